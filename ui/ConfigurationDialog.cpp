// The frame that the three configuration dialogs share.
#include "ui/ConfigurationDialog.h"

#include "ui/EventHandler.h"
#include "ui/WindowFrame.h"

#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

QFont DialogFont(int pixelHeight) {
    // Where Tahoma is missing, a condensed face keeps the texts within the places laid out for it;
    // the ordinary substitute is wide enough to cut off the longest labels at the window's edge.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(pixelHeight);
    return font;
}

TConfigurationDialog::TConfigurationDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setFont(DialogFont(11));
    setModal(false);
}

void TConfigurationDialog::SetDialogButtons(QPushButton& defaultButton, QPushButton& cancelButton) {
    EscapeButton = &cancelButton;
    defaultButton.setDefault(true);
}

void TConfigurationDialog::HideAndRaise(const std::function<void()>& event) {
    hide();
    if (event)
        event();
}

void TConfigurationDialog::reject() {
    // The dialog hides itself through Cancel; while a sub-dialog has the input, nothing happens.
    if (isVisible() && isEnabled() && EscapeButton != nullptr && EscapeButton->isEnabled())
        EscapeButton->click();
}

void TConfigurationDialog::Centre() {
    CentreWindow(*this, CentringWindow);
}

void TConfigurationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Centre();
    if (HasTitleOnlyFrame())
        AskForTitleOnlyFrame(*this);
    RunHandler([this] { FormShow(); });
}

bool TConfigurationDialog::HasTitleOnlyFrame() const {
    constexpr Qt::WindowFlags Buttons = Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                        Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    return (windowFlags() & Qt::CustomizeWindowHint) && !(windowFlags() & Buttons);
}

void TConfigurationDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Some window managers keep a minimise command for every window whatever it asks for. A dialog
    // without that button comes straight back: minimised, it would hide the only window that takes
    // input while its opener stays disabled.
    if (event->type() == QEvent::WindowStateChange && HasTitleOnlyFrame() && isMinimized())
        QMetaObject::invokeMethod(
            this, [this] { showNormal(); }, Qt::QueuedConnection);
}

void CentreWindow(QWidget& window, const QWidget* owner) {
    QRect area;
    if (owner != nullptr)
        area = owner->frameGeometry();
    else if (const QScreen* display = window.screen(); display != nullptr)
        area = display->availableGeometry();
    else
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    window.move(frame.topLeft());
}

QPushButton* PrepareDialogButton(QPushButton* button, const QString& hint) {
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

TGlyphButton* PlaceDialogButton(QWidget* panel, const QString& text, TGlyph glyph, int x,
                                const QString& hint) {
    auto* button = new TGlyphButton(text, glyph, panel);
    button->setGeometry(x, 0, 75, 25);
    PrepareDialogButton(button, hint);
    return button;
}

void ShowModelessly(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}
