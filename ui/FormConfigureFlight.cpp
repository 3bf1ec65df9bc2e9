// The flight configuration dialog: configuration string from a sub-dialog, launch elevation typed in.
#include "ui/FormConfigureFlight.h"

#include "codec/CommonUtilities.h"
#include "ui/EditMarking.h"
#include "ui/EventHandler.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormManualConfigure.h"
#include "ui/GlyphButton.h"
#include "ui/UserDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the flight configuration dialog and gathers a configuration, a launch elevation and the
// already-flying choice for the main window. Automatic and Manual each disable this dialog and
// open a sub-dialog, whose outcome comes back through callbacks that enable it again; an accepted
// one replaces Config and moves the focus to the elevation. OK checks the elevation, stores it
// with the check box in the public fields and then hands control on through OnAccept.
// SetSubDialogs has to run before Automatic or Manual is used, since both pointers start as null.
QLabel* PlaceLabel(QWidget* parent, const QString& text, int x, int y, int pixelHeight = 11) {
    auto* label = new QLabel(text, parent);
    // A height of 11 keeps the font inherited from the parent. Any other height must be set before
    // adjustSize, which measures the text in the current font.
    if (pixelHeight != 11)
        label->setFont(DialogFont(pixelHeight));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The result is a plain QPushButton pointer, so CreateControls stores the OK and Cancel glyph
// buttons in their own fields first and ignores what this returns for them.
QPushButton* PlaceButton(QPushButton* button, const QRect& geometry, const QString& hint) {
    button->setGeometry(geometry);
    return PrepareDialogButton(button, hint);
}

// Passed with each valid marking of the edit, where ShowElevationError passes its error message
// instead.
const QString ElevationHint = QStringLiteral("Enter the elevation at which you will launch your Ulvane");

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so with the title hint alone the window
// has no close button in its frame.
TConfigureFlightForm::TConfigureFlightForm(QWidget* parent)
    : TConfigurationDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::MSWindowsFixedSizeDialogHint) {
    CreateControls();
    FormCreate();
}

void TConfigureFlightForm::CreateControls() {
    setWindowTitle(QStringLiteral("Configure Flight Parameters"));
    // The controls stand at absolute pixel positions without a layout, so the size is fixed and
    // has to change together with the coordinates below.
    setFixedSize(437, 389);

    Label1 = PlaceLabel(this, QStringLiteral("Ulvane Configuration:"), 48, 24, 16);
    UlvaneConfigLabel = PlaceLabel(this, QString(), 233, 24, 16);
    AutomaticButton =
        PlaceButton(new QPushButton(QStringLiteral("&Automatic"), this), QRect(72, 76, 113, 25),
                    QStringLiteral("Listen for a configuration string broadcast from the Ulvane"));
    Label2 = PlaceLabel(this, QStringLiteral("Get configuration automatically from"), 226, 69);
    Label3 = PlaceLabel(this, QStringLiteral("the Ulvane. (Not valid for model 6B)."), 226, 88);
    ManualButton = PlaceButton(new QPushButton(QStringLiteral("&Manual"), this), QRect(72, 144, 113, 25),
                               QStringLiteral("Choose this if you know your Ulvane's configuration string."));
    Label4 = PlaceLabel(this, QStringLiteral("Manually enter your Ulvane's "), 226, 136);
    Label5 = PlaceLabel(this, QStringLiteral("configuration string (Valid for all models). "), 226, 155);
    Label7 = PlaceLabel(this, QStringLiteral("Launch Elevation"), 48, 216, 16);
    ElevationEdit = new QLineEdit(this);
    ElevationEdit->setGeometry(72, 256, 74, 21);
    Label6 = PlaceLabel(this, QStringLiteral("Meters"), 152, 259);
    Label9 = PlaceLabel(this, QStringLiteral("Enter the launch elevation here"), 226, 259);
    AlreadyFlyingBox = new QCheckBox(QStringLiteral("The sonde is already &flying"), this);
    AlreadyFlyingBox->move(72, 290);
    AlreadyFlyingBox->adjustSize();
    AlreadyFlyingBox->setToolTip(
        QStringLiteral("Capture begins after the launch: the altitudes start from the "
                       "standard atmosphere's height of the first pressure received"));
    OkButton = new TGlyphButton(QStringLiteral("OK"), TGlyph::CheckMark, this);
    PlaceButton(OkButton, QRect(110, 328, 75, 25), QStringLiteral("Accept this flight configuration"));
    CancelButton = new TGlyphButton(QStringLiteral("Cancel"), TGlyph::Cross, this);
    PlaceButton(CancelButton, QRect(226, 328, 75, 25),
                QStringLiteral("Don't change the flight configuration now"));
    SetDialogButtons(*OkButton, *CancelButton);

    // Each call puts its second widget right after its first, so the chain must be built from
    // front to back. A new control needs its own link in the right place.
    setTabOrder(AutomaticButton, ManualButton);
    setTabOrder(ManualButton, ElevationEdit);
    setTabOrder(ElevationEdit, AlreadyFlyingBox);
    setTabOrder(AlreadyFlyingBox, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(AutomaticButton, &QPushButton::clicked, this,
            Handler(this, &TConfigureFlightForm::AutomaticButtonClick));
    connect(ManualButton, &QPushButton::clicked, this,
            Handler(this, &TConfigureFlightForm::ManualButtonClick));
    connect(OkButton, &QPushButton::clicked, this, Handler(this, &TConfigureFlightForm::OkButtonClick));
    connect(ElevationEdit, &QLineEdit::textChanged, this,
            Handler(this, &TConfigureFlightForm::ElevationEditChange));
    connect(CancelButton, &QPushButton::clicked, this,
            Handler(this, &TConfigureFlightForm::CancelButtonClick));
}

void TConfigureFlightForm::FormCreate() {
    // The configuration in force until a sub-dialog is accepted: FormShow displays it and Manual
    // is loaded with it.
    Config.SetConfigString("4AR:TNN");
}

// Keeps the addresses without owning the dialogs, so both must outlive their use here. It also
// overwrites their OnAccept and OnCancel. Success has one handler per dialog because each reads
// its own dialog's Config; cancelling needs nothing from either, so both share one.
void TConfigureFlightForm::SetSubDialogs(TAutoConfigureForm& automatic, TManualConfigureForm& manual) {
    AutoConfigure = &automatic;
    ManualConfigure = &manual;
    automatic.OnAccept = Handler(this, &TConfigureFlightForm::HandleAutoConfigurationSuccess);
    automatic.OnCancel = Handler(this, &TConfigureFlightForm::HandleConfigurationFailure);
    manual.OnAccept = Handler(this, &TConfigureFlightForm::HandleManualConfigurationSuccess);
    manual.OnCancel = Handler(this, &TConfigureFlightForm::HandleConfigurationFailure);
}

// Brings the label up to date and takes away a red mark left from an earlier showing. The typed
// elevation itself stays in the edit.
void TConfigureFlightForm::FormShow() {
    ShowConfig();
    MarkEditValid(*ElevationEdit, ElevationHint);
}

void TConfigureFlightForm::AutomaticButtonClick() {
    // Keeps clicks and keys away from this dialog while the sub-dialog is open. TakeInput undoes
    // it, so each outcome handler has to call that.
    setEnabled(false);
    ShowModelessly(*AutoConfigure);
}

void TConfigureFlightForm::ManualButtonClick() {
    setEnabled(false);
    // Manual gets the current configuration before it appears; Automatic is given none.
    ManualConfigure->LoadConfig(Config);
    ShowModelessly(*ManualConfigure);
}

// All checks come before the first field is written, so a rejected elevation leaves
// LaunchElevation and AlreadyFlying as they were and the dialog open.
void TConfigureFlightForm::OkButtonClick() {
    const QString text = ElevationEdit->text();
    if (text.isEmpty()) {
        ShowElevationError(QStringLiteral("You must enter a launch elevation"));
        return;
    }
    double elevation = 0;
    try {
        // ElevationEditChange converts with the same function and format settings. Keep the two
        // alike, or the red mark would vanish for text that is refused here.
        elevation = StrToFloat(text.toStdString(), GetUserFormatSettings());
    } catch (const EConvertError&) {
        ShowElevationError(QStringLiteral("Elevation is not a valid number"));
        return;
    }
    // The fields must be filled before OnAccept is handed on, because the main window's handler
    // reads them from this dialog.
    LaunchElevation = elevation;
    AlreadyFlying = AlreadyFlyingBox->isChecked();
    MarkEditValid(*ElevationEdit, ElevationHint);
    HideAndRaise(OnAccept);
}

void TConfigureFlightForm::CancelButtonClick() {
    HideAndRaise(OnCancel);
}

void TConfigureFlightForm::HandleAutoConfigurationSuccess() {
    // Comes first because Qt gives no focus to a widget in a disabled window, so FocusElevation
    // would have no effect before it.
    TakeInput();
    Config.Assign(AutoConfigure->Config);
    ShowConfig();
    FocusElevation();
}

void TConfigureFlightForm::HandleManualConfigurationSuccess() {
    TakeInput();
    Config.Assign(ManualConfigure->Config);
    ShowConfig();
    FocusElevation();
}

void TConfigureFlightForm::ElevationEditChange() {
    // Only a value that OK would accept takes the red mark away; a wrong one keeps it until then.
    if (ElevationEdit->text().isEmpty())
        return;
    try {
        // A trial conversion whose result is dropped; LaunchElevation changes only on OK.
        StrToFloat(ElevationEdit->text().toStdString(), GetUserFormatSettings());
    } catch (const EConvertError&) {
        return;
    }
    MarkEditValid(*ElevationEdit, ElevationHint);
}

void TConfigureFlightForm::FocusElevation() {
    // The next thing to type is the elevation: after a configuration, typing goes there at once.
    ElevationEdit->setFocus(Qt::OtherFocusReason);
    ElevationEdit->selectAll();
}

// Gives the input back and leaves Config alone, so the label needs no update.
void TConfigureFlightForm::HandleConfigurationFailure() {
    TakeInput();
}

void TConfigureFlightForm::ShowElevationError(const QString& message) {
    // The mark is set before the box opens, so the field is already red behind it. The focus is
    // set after the box, which takes it while open.
    MarkEditInvalid(*ElevationEdit, message);
    UserDialogs().Error(this, message);
    // Back where the correction is typed, with the rejected text selected to be typed over.
    ElevationEdit->setFocus(Qt::OtherFocusReason);
    ElevationEdit->selectAll();
}

void TConfigureFlightForm::TakeInput() {
    setEnabled(true);
    raise();
    activateWindow();
}

void TConfigureFlightForm::ShowConfig() {
    UlvaneConfigLabel->setText(QString::fromStdString(Config.GetConfigString()));
    // The label was created empty and no layout resizes it, so without this a longer text would be
    // cut off.
    UlvaneConfigLabel->adjustSize();
}
