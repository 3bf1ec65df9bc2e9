// Push buttons that carry a small drawn glyph beside their caption, greyed while disabled.
#pragma once

#include <QPixmap>
#include <QPushButton>

enum class TGlyph { CheckMark, Cross, CirclingArrows };

// The glyph drawn at 16 x 16 pixels: in colour (green check mark, red cross, green circling arrows),
// or in the greyed, embossed form a disabled button shows.
QPixmap DrawGlyph(TGlyph glyph, bool enabled);

class TGlyphButton : public QPushButton {
    Q_OBJECT

public:
    TGlyphButton(const QString& text, TGlyph glyph, QWidget* parent);
};
