// The About box: fixed-size texts stacked from the top, an Ok button below them.
#include "ui/FormAbout.h"

#include "ui/Application.h"
#include "ui/ConfigurationDialog.h"
#include "ui/EventHandler.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {

// Builds a box of fixed size once, in the constructor, and afterwards only shows and hides it.
// FormCreate stacks spacers and texts by advancing a running offset, each text in a font shrunk to
// fit, and places the button at a fixed position. Showing the box centres it again if a window was
// given for that.
constexpr int ClientWidth = 348;
constexpr int ClientHeight = 232;

// Tahoma at the given height, made smaller where a wider substitute font would cut the text off.
QFont FittingFont(int pixels, const QString& text, int width) {
    // Measures again after each one-pixel step. At 8 pixels it stops even if the text is still too
    // wide, so a 16-pixel text shrinks by eight steps at most.
    QFont font = TahomaPixels(pixels);
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

void TAboutForm::FormCreate() {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About CaldrineEdu"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(TahomaPixels(11));

    int top = 0;
    // Both helpers capture top by reference, so the order of the calls below is the order on the
    // screen.
    auto addSpace = [&](int height) {
        auto* panel = new QWidget(this);
        panel->setGeometry(0, top, ClientWidth, height);
        top += height;
        return panel;
    };
    auto addText = [&](int height, int pixels, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setFont(FittingFont(pixels, text, ClientWidth - 8));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(0, top, ClientWidth, height);
        top += height;
        return label;
    };
    // The eight heights add up to 164, which leaves 28 pixels before the button at 192.
    Panel1 = addSpace(33);
    Label1 = addText(23, 19, QStringLiteral("Caldrine - Educational"));
    Panel5 = addSpace(17);
    Label2 = addText(19, 16, QStringLiteral("Version 1.1"));
    Panel4 = addSpace(27);
    Label4 = addText(19, 16, QStringLiteral("Copyright (c) 2026 The Caldrine developers"));
    Panel3 = addSpace(7);
    Label3 = addText(19, 16, QStringLiteral("GPL-3.0-or-later"));

    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    OkButton->setGeometry(136, 192, 75, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, Handler(this, &TAboutForm::OkButtonClick));
}

void TAboutForm::OkButtonClick() {
    hide();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show, such as a restore after minimising, comes from the window system and
    // must not move the box from where the user put it.
    if (!event->spontaneous() && CentringWindow != nullptr)
        CentreWindow(*this, CentringWindow);
}
