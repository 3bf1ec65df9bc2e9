// The frame that the three configuration dialogs share.
#include "ui/ConfigurationDialog.h"

#include "ui/FormMain.h"
#include "ui/Forms.h"

#include <QCloseEvent>
#include <QKeyEvent>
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

TConfigurationDialog::TConfigurationDialog(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    setFont(DialogFont(11));
}

void TConfigurationDialog::SetDialogButtons(QPushButton& defaultButton, QPushButton& cancelButton) {
    DefaultButton = &defaultButton;
    EscapeButton = &cancelButton;
    DefaultButton->setDefault(true);
}

void TConfigurationDialog::HideAndRaise(const std::function<void()>& event) {
    hide();
    if (event)
        event();
}

void TConfigurationDialog::CentreOnMainForm() {
    const QWidget* main = MainForm;
    const QRect area = main != nullptr ? main->frameGeometry() : screen()->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void TConfigurationDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    CentreOnMainForm();
    FormShow();
}

void TConfigurationDialog::keyPressEvent(QKeyEvent* event) {
    // A focused button takes Enter itself (its auto-default); Enter elsewhere means the default button.
    QPushButton* target = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        target = DefaultButton;
    else if (event->key() == Qt::Key_Escape)
        target = EscapeButton;
    if (target == nullptr) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat() && target->isEnabled())
        target->click();
}

void TConfigurationDialog::closeEvent(QCloseEvent* event) {
    if (!isVisible()) {
        event->accept();
        return;
    }
    // The dialog hides itself through Cancel; while a sub-dialog has the input, nothing happens.
    event->ignore();
    if (isEnabled() && EscapeButton != nullptr)
        EscapeButton->click();
}

TGlyphButton* PlaceDialogButton(QWidget* panel, const QString& text, TGlyph glyph, int x,
                                const QString& hint) {
    auto* button = new TGlyphButton(text, glyph, panel);
    button->setGeometry(x, 0, 75, 25);
    button->setToolTip(hint);
    button->setAutoDefault(true);
    return button;
}

void ShowModelessly(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}
