// The frame that the three configuration dialogs share: font, centring, keys, closing, buttons.
#pragma once

#include "ui/GlyphButton.h"

#include <QFont>
#include <QWidget>
#include <functional>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;

// The font every dialog asks for, at a character height in pixels (8 pt is 11 px).
QFont DialogFont(int pixelHeight);

// What the configuration dialogs have in common: the window font, centring on the main window and
// FormShow at every show, Enter pressing the default button and Escape the cancel button, and a
// close request from the window manager acting as Cancel (ignored while another dialog has the input).
class TConfigurationDialog : public QWidget {
public:
    explicit TConfigurationDialog(QWidget* parent, Qt::WindowFlags flags);

    virtual void FormShow() = 0;

protected:
    void SetDialogButtons(QPushButton& defaultButton, QPushButton& cancelButton);
    // A dialog hides itself before it tells its owner the outcome, so the owner may show it again.
    void HideAndRaise(const std::function<void()>& event);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CentreOnMainForm();

    QPushButton* DefaultButton = nullptr;
    QPushButton* EscapeButton = nullptr;
};

// An OK, Retry or Cancel button of a dialog's button panel: 75 x 25 at x on the panel's top edge.
TGlyphButton* PlaceDialogButton(QWidget* panel, const QString& text, TGlyph glyph, int x,
                                const QString& hint);

// Shows a window without blocking its opener, in front and with the input.
void ShowModelessly(QWidget& window);
