// Background colour and hint of edit boxes that report invalid input.
#include "ui/EditMarking.h"

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <cmath>

namespace {

constexpr QPalette::ColorGroup Groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Screen luminance of a colour, with the soft clamp for near-black, as the accessible perceptual
// contrast algorithm (APCA) defines it.
double ScreenLuminance(const QColor& colour) {
    const double y = 0.2126729 * std::pow(colour.redF(), 2.4) + 0.7151522 * std::pow(colour.greenF(), 2.4) +
                     0.0721750 * std::pow(colour.blueF(), 2.4);
    return y < 0.022 ? y + std::pow(0.022 - y, 1.414) : y;
}

// The size of the perceived lightness contrast of text on a background (APCA's Lc without its sign
// and low-contrast cut-offs).
double LightnessContrast(const QColor& text, const QColor& background) {
    const double t = ScreenLuminance(text);
    const double b = ScreenLuminance(background);
    return b > t ? (std::pow(b, 0.56) - std::pow(t, 0.57)) * 1.14
                 : (std::pow(t, 0.62) - std::pow(b, 0.65)) * 1.14;
}

} // namespace

QColor ContrastingTextColour(const QColor& background) {
    // The older ratio of relative luminances rates black on saturated red higher, although white
    // reads markedly better there; the perceptual measure agrees with the eye.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return LightnessContrast(white, background) > LightnessContrast(black, background) ? white : black;
}

void MarkEditInvalid(QLineEdit& edit, const QString& hint) {
    const QColor red(255, 0, 0);
    QPalette palette = edit.palette();
    for (QPalette::ColorGroup group : Groups) {
        palette.setColor(group, QPalette::Base, red);
        palette.setColor(group, QPalette::Text, ContrastingTextColour(red));
    }
    edit.setPalette(palette);
    edit.setToolTip(hint);
}

void MarkEditValid(QLineEdit& edit, const QString& hint) {
    // Taken from the application's palette for this kind of widget, so a style's own colours per
    // group (active, inactive, disabled) come back as they were.
    const QPalette normal = QApplication::palette(&edit);
    QPalette palette = edit.palette();
    for (QPalette::ColorGroup group : Groups)
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
            palette.setBrush(group, role, normal.brush(group, role));
    edit.setPalette(palette);
    edit.setToolTip(hint);
}
