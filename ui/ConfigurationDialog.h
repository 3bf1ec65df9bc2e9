// The frame that the three configuration dialogs share: font, centring, keys, closing, buttons.
#pragma once

#include "ui/GlyphButton.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <functional>

class QPushButton;
class QEvent;
class QShowEvent;

// The font every dialog asks for, at a character height in pixels (8 pt is 11 px).
QFont DialogFont(int pixelHeight);

// What the configuration dialogs have in common: the window font, centring on the main window and
// FormShow at every show, Enter pressing the default button while it is enabled (whichever control
// has the focus) and Escape the cancel button, and a close request from the window manager acting as
// Cancel (ignored while another dialog has the input). Shown modelessly: nothing waits for them.
class TConfigurationDialog : public QDialog {
    Q_OBJECT

public:
    explicit TConfigurationDialog(QWidget* parent, Qt::WindowFlags flags);

    virtual void FormShow() = 0;
    // The window the dialog is centred on at every show; the screen when there is none.
    void CentreOn(const QWidget* window) { CentringWindow = window; }
    // Escape and the window manager's close request.
    void reject() override;

protected:
    void SetDialogButtons(QPushButton& defaultButton, QPushButton& cancelButton);
    // A dialog hides itself before it tells its owner the outcome, so the owner may show it again.
    void HideAndRaise(const std::function<void()>& event);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Centre();
    // The dialog asked for a frame without buttons (the flight and the automatic dialog).
    bool HasTitleOnlyFrame() const;

    QPointer<const QWidget> CentringWindow;
    QPushButton* EscapeButton = nullptr;
};

// Places window's frame centred on owner's (on the screen without an owner).
void CentreWindow(QWidget& window, const QWidget* owner);

// A button of a dialog: Enter never presses it unless it is the default button; Space does when it
// has the focus.
QPushButton* PrepareDialogButton(QPushButton* button, const QString& hint);

// An OK, Retry or Cancel button of a dialog's button panel: 75 x 25 at x on the panel's top edge.
TGlyphButton* PlaceDialogButton(QWidget* panel, const QString& text, TGlyph glyph, int x,
                                const QString& hint);

// Shows a window without blocking its opener, in front and with the input.
void ShowModelessly(QWidget& window);
