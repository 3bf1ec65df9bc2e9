// The manual configuration dialog: parses the typed configuration string on OK or Enter.
#include "ui/FormManualConfigure.h"

#include "ui/EditMarking.h"
#include "ui/EventHandler.h"
#include "ui/GlyphButton.h"
#include "ui/UserDialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

namespace {

// Lets the user type a configuration string and keeps the parsed result in Config. LoadConfig
// fills Config, FormShow writes its string into the edit box, and OK or Enter parses the text back
// into it. A string the parser refuses is marked and reported while the dialog stays open;
// otherwise the dialog closes through OnAccept, or through OnCancel when cancelled. LoadConfig
// therefore has to run before the dialog is shown.
QLabel* MakeHeadingLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(DialogFont(19));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The spacer and two labels end at 17 + 23 + 23 = 63, above the edit box, which starts at 80.
constexpr int Spacer1Height = 17;
constexpr int LabelHeight = 23;
constexpr int Panel1Height = 41;

} // namespace

TManualConfigureForm::TManualConfigureForm(QWidget* parent) : TConfigurationDialog(parent, Qt::Window) {
    CreateControls();
    FormCreate();
}

void TManualConfigureForm::CreateControls() {
    setWindowTitle(QStringLiteral("Manual Ulvane Configuration"));

    Spacer1 = new QWidget(this);
    Label1 = MakeHeadingLabel(this, QStringLiteral("Please enter your Ulvane"));
    Label2 = MakeHeadingLabel(this, QStringLiteral("configuration string:"));
    ConfigStringEdit = new QLineEdit(this);
    // From 64 to 249 in a window 313 wide, so 64 pixels stay free on each side at the initial
    // size.
    ConfigStringEdit->setGeometry(64, 80, 185, 21);
    // Sends the box's key presses through eventFilter first, where Enter is caught.
    ConfigStringEdit->installEventFilter(this);
    Panel1 = new QWidget(this);
    OkButton = PlaceDialogButton(Panel1, QStringLiteral("OK"), TGlyph::CheckMark, 64,
                                 QStringLiteral("Use this configuration"));
    CancelButton = PlaceDialogButton(Panel1, QStringLiteral("Cancel"), TGlyph::Cross, 174,
                                     QStringLiteral("Dont' change anything"));
    SetDialogButtons(*OkButton, *CancelButton);

    setTabOrder(ConfigStringEdit, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(OkButton, &QPushButton::clicked, this, Handler(this, &TManualConfigureForm::OkButtonClick));
    connect(CancelButton, &QPushButton::clicked, this,
            Handler(this, &TManualConfigureForm::CancelButtonClick));

    // Comes last because resizeEvent uses the spacer, labels and panel, whose pointers have no
    // value until they are created above.
    resize(313, 169);
}

void TManualConfigureForm::resizeEvent(QResizeEvent* event) {
    // Panels and labels span the width; the edit box keeps its place; Panel1 stays at the bottom.
    const int w = event->size().width();
    Spacer1->setGeometry(0, 0, w, Spacer1Height);
    Label1->setGeometry(0, Spacer1Height, w, LabelHeight);
    Label2->setGeometry(0, Spacer1Height + LabelHeight, w, LabelHeight);
    // At the initial height of 169 the panel starts at 128, clear of the edit box, which ends at
    // 101.
    Panel1->setGeometry(0, event->size().height() - Panel1Height, w, Panel1Height);
    TConfigurationDialog::resizeEvent(event);
}

void TManualConfigureForm::LoadConfig(const TUlvaneResult& source) {
    Config.Assign(source);
}

void TManualConfigureForm::FormCreate() {
    Config.SetConfigString("4AR:TNN");
}

void TManualConfigureForm::FormShow() {
    ConfigStringEdit->setText(QString::fromLatin1(Config.GetConfigString()));
    MarkEditValid(*ConfigStringEdit, QStringLiteral("Enter an Ulvane configuration string here."));
    // Selected, as an edit box entered from the keyboard is: the string typed replaces the one shown
    // instead of running on after it ("4AR:_TNN4BR:TPUVNNNF").
    ConfigStringEdit->selectAll();
}

bool TManualConfigureForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ConfigStringEdit && event->type() == QEvent::KeyPress)
        return ConfigStringEditKeyPress(*static_cast<QKeyEvent*>(event));
    return TConfigurationDialog::eventFilter(watched, event);
}

bool TManualConfigureForm::ConfigStringEditKeyPress(const QKeyEvent& key) {
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // Taken here, so the window's default button does not run OK a second time for the same press.
    if (!key.isAutoRepeat())
        RunHandler([this] { OkButtonClick(); });
    // A repeated press from a held key is swallowed as well, without running OK again.
    return true;
}

void TManualConfigureForm::OkButtonClick() {
    try {
        // Latin-1 keeps one typed character one byte, so the parser's messages quote it whole.
        Config.SetConfigString(ConfigStringEdit->text().toLatin1().toStdString());
    } catch (const EUlvaneConfigStringError& error) {
        const QString message = QString::fromLatin1(error.what());
        MarkEditInvalid(*ConfigStringEdit, message);
        UserDialogs().Error(this, message);
        // Leaves the dialog open with the typed text in place, so that it can be corrected.
        return;
    }
    HideAndRaise(OnAccept);
}

void TManualConfigureForm::CancelButtonClick() {
    // The typed text is never parsed on this path, so Config stays as it was.
    HideAndRaise(OnCancel);
}
