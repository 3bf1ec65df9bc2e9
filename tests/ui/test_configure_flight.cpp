// The flight configuration dialog: elevation checks and markings, the sub-dialogs, Cancel and reopening.
#include "ui/FormConfigureFlight.h"

#include "codec/CommonUtilities.h"
#include "support/EditColours.h"
#include "support/Keys.h"
#include "support/ScriptedDialogs.h"
#include "ui/EditMarking.h"
#include "ui/FormAutoConfigure.h"
#include "ui/FormManualConfigure.h"
#include "ui/GlyphButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Works the flight configuration dialog through its public controls, with real automatic and
// manual sub-dialogs attached and error boxes captured as text. The fixture counts accept and
// cancel callbacks, so a test can tell which way the dialog ended as well as what it kept. Opening
// a sub-dialog disables the flight dialog until the sub-dialog ends, and a chosen configuration
// then appears in the label and in Config. The last two tests need no fixture: they check the
// choice of text colour and the window flags.
const QString ElevationHint = QStringLiteral("Enter the elevation at which you will launch your Ulvane");

class ConfigureFlight : public ::testing::Test {
protected:
    void SetUp() override {
        Flight.SetSubDialogs(Auto, Manual);
        Flight.OnAccept = [this] {
            ++Accepted;
            // Taken inside the callback, since afterwards it could not be told whether the dialog
            // was hidden before or after the call.
            HiddenBeforeAccept = !Flight.isVisible();
        };
        Flight.OnCancel = [this] { ++Cancelled; };
    }
    QString ShownConfig() const { return Flight.UlvaneConfigLabel->text(); }

    ScriptedDialogs Dialogs;
    TAutoConfigureForm Auto;
    TManualConfigureForm Manual;
    // Declared after Auto and Manual, which it was given in SetUp, so it is destroyed before them.
    TConfigureFlightForm Flight;
    int Accepted = 0;
    int Cancelled = 0;
    bool HiddenBeforeAccept = false;
};

TEST_F(ConfigureFlight, FirstOpeningShowsTheDefaultConfigurationAndAnEmptyElevation) {
    Flight.show();
    EXPECT_EQ(ShownConfig(), QStringLiteral("4AR:_TNN"));
    EXPECT_EQ(Flight.ElevationEdit->text(), QString());
    EXPECT_EQ(Flight.ElevationEdit->toolTip(), ElevationHint);
    EXPECT_EQ(Flight.windowTitle(), QStringLiteral("Configure Flight Parameters"));
    EXPECT_EQ(Flight.size(), QSize(437, 389));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(Flight.minimumSize(), Flight.maximumSize());
    EXPECT_FALSE(Flight.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Flight.Label4->text(), QStringLiteral("Manually enter your Ulvane's "));
}

TEST_F(ConfigureFlight, ElevationErrorsKeepTheDialogOpenUntilANumberIsTyped) {
    struct Attempt {
        QString Text;
        QString Message;
    };
    // A single blank is reported as a bad number, not as a missing one: the first message is for a
    // box with no text at all.
    const std::vector<Attempt> attempts{
        {QString(), QStringLiteral("You must enter a launch elevation")},
        {QStringLiteral("abc"), QStringLiteral("Elevation is not a valid number")},
        {QStringLiteral(" "), QStringLiteral("Elevation is not a valid number")},
    };
    Flight.show();
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.Text.toStdString());
        // Without this the errors of earlier attempts would stay in the list, and the comparison
        // with exactly one message would fail from the second attempt on.
        Dialogs.Errors.clear();
        Flight.ElevationEdit->setText(attempt.Text);
        Flight.OkButton->click();
        EXPECT_EQ(Dialogs.Errors, QStringList{attempt.Message});
        EXPECT_EQ(EditBackground(*Flight.ElevationEdit), QColor(255, 0, 0));
        EXPECT_EQ(Flight.ElevationEdit->toolTip(), attempt.Message);
        EXPECT_TRUE(Flight.isVisible());
        // The value a new dialog starts with; a rejected text must not reach it.
        EXPECT_EQ(Flight.LaunchElevation, 0.0);
    }
    EXPECT_EQ(Accepted, 0);

    // Typed into the same opening of the dialog, so this also shows that three rejected attempts
    // leave it usable.
    Flight.ElevationEdit->setText(QStringLiteral("1200"));
    Flight.OkButton->click();
    EXPECT_EQ(Accepted, 1);
    EXPECT_TRUE(HiddenBeforeAccept);
    EXPECT_EQ(Flight.LaunchElevation, 1200.0);
    EXPECT_EQ(EditBackground(*Flight.ElevationEdit), NormalBackground(*Flight.ElevationEdit));
    EXPECT_EQ(Flight.ElevationEdit->toolTip(), ElevationHint);
}

// One elevation text together with the decimal separator it is read under.
struct ElevationCase {
    const char* Name;
    std::string DecimalSeparator;
    QString Text;
    std::optional<double> Elevation; // none: rejected as not a number
};
void PrintTo(const ElevationCase& row, std::ostream* os) {
    *os << row.Name;
}

// Takes over the fixture's dialogs and counters and adds the table row as parameter.
class ConfigureFlightElevations : public ConfigureFlight,
                                  public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(ConfigureFlightElevations, ReadInTheUsersNotation) {
    TFormatSettings settings;
    settings.DecimalSeparator = GetParam().DecimalSeparator;
    // The two separators must differ, so the thousands mark becomes a point where the decimal mark
    // is a comma.
    settings.ThousandSeparator = GetParam().DecimalSeparator == "," ? "." : ",";
    // Puts the settings in force for this test's scope, so the cases do not depend on the
    // machine's locale or on each other.
    const ScopedFormatSettings scope(settings);
    // A value that no row expects. It shows that a rejected text leaves the old elevation alone,
    // and that "  +0 " really stores 0.
    Flight.LaunchElevation = 7;
    Flight.show();
    Flight.ElevationEdit->setText(GetParam().Text);
    Flight.OkButton->click();
    if (GetParam().Elevation) {
        EXPECT_EQ(Accepted, 1);
        EXPECT_DOUBLE_EQ(Flight.LaunchElevation, *GetParam().Elevation);
    } else {
        EXPECT_EQ(Dialogs.Errors, QStringList{QStringLiteral("Elevation is not a valid number")});
        EXPECT_EQ(Flight.LaunchElevation, 7.0);
    }
}

// The same number passes or fails by locale: "1,5E3" is 1500 with a decimal comma, while "1.5" is
// refused there even though the point is the thousands mark. Blanks around a number are allowed, a
// unit after it is not.
INSTANTIATE_TEST_SUITE_P(Texts, ConfigureFlightElevations,
                         ::testing::Values(ElevationCase{"Negative", ".", QStringLiteral("-15"), -15.0},
                                           ElevationCase{"Exponent", ".", QStringLiteral("1.5E3"), 1500.0},
                                           ElevationCase{"Blanks", ".", QStringLiteral("  +0 "), 0.0},
                                           ElevationCase{"CommaLocale", ",", QStringLiteral("1,5E3"), 1500.0},
                                           ElevationCase{
                                               "PointInCommaLocale", ",", QStringLiteral("1.5"), {}},
                                           ElevationCase{"Unit", ".", QStringLiteral("1200m"), {}}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ConfigureFlight, ManualChoiceStaysAfterCancelAndShowsAtTheNextOpening) {
    Flight.show();
    Flight.ElevationEdit->setText(QStringLiteral("350"));
    Flight.ManualButton->click();
    EXPECT_FALSE(Flight.isEnabled());
    ASSERT_TRUE(Manual.isVisible());
    // The manual dialog starts from the configuration the flight dialog holds, not from an empty
    // box.
    EXPECT_EQ(Manual.ConfigStringEdit->text(), QStringLiteral("4AR:_TNN"));

    Manual.ConfigStringEdit->setText(QStringLiteral("4BP:T_TPUNNNF"));
    QTest::keyClick(Manual.ConfigStringEdit, Qt::Key_Return);
    EXPECT_TRUE(Flight.isEnabled());
    // The label shows the configuration with its underscores filled in, so it differs from the
    // typed 4BP:T_TPUNNNF.
    EXPECT_EQ(ShownConfig(), QStringLiteral("4BP:T_T_P_UNNNF"));

    // Cancel reports the cancellation and hides the dialog but rolls nothing back: the
    // configuration and the elevation text are both there at the next opening.
    Flight.CancelButton->click();
    EXPECT_EQ(Cancelled, 1);
    EXPECT_EQ(Accepted, 0);
    EXPECT_FALSE(Flight.isVisible());

    Flight.show();
    EXPECT_EQ(ShownConfig(), QStringLiteral("4BP:T_T_P_UNNNF"));
    EXPECT_EQ(Flight.ElevationEdit->text(), QStringLiteral("350"));
}

TEST_F(ConfigureFlight, DetectedConfigurationIsTakenOver) {
    TUlvaneResult broadcast;
    broadcast.RawData = "4CR:TPUVVVFFB";
    // Both frames point to the same result, so the previous and the latest broadcast agree. The
    // callback and the frames refer to the local variable, which must stay alive while the
    // automatic dialog can still ask for frames.
    Auto.OnGetConfigFrames = [&](TConfigFramePair& frames) { frames.Previous = frames.Latest = &broadcast; };
    Flight.show();
    Flight.AutomaticButton->click();
    EXPECT_FALSE(Flight.isEnabled());
    ASSERT_TRUE(Auto.isVisible());

    // Calls the timer's handler directly, so one poll happens now and the test need not wait for
    // the timer.
    Auto.Timer1Timer();
    Auto.OkButton->click();
    EXPECT_TRUE(Flight.isEnabled());
    EXPECT_FALSE(Auto.isVisible());
    EXPECT_EQ(ShownConfig(), QStringLiteral("4CR:_T_P_UVVVFFB"));
    EXPECT_EQ(Flight.Config.GetConfigString(), "4CR:_T_P_UVVVFFB");
}

TEST_F(ConfigureFlight, CancelledSubDialogsEnableTheDialogAndChangeNothing) {
    Flight.show();
    Flight.AutomaticButton->click();
    // Closing the window counts as cancelling here, just as the Cancel button does for the manual
    // dialog below.
    Auto.close();
    EXPECT_TRUE(Flight.isEnabled());

    Flight.ManualButton->click();
    Manual.ConfigStringEdit->setText(QStringLiteral("4AR:TFN"));
    Manual.OkButton->click();
    // OK did not accept 4AR:TFN: the flight dialog is still disabled, so the manual dialog has not
    // ended. Cancel must then discard that text.
    EXPECT_FALSE(Flight.isEnabled());
    Manual.CancelButton->click();
    EXPECT_TRUE(Flight.isEnabled());
    EXPECT_EQ(ShownConfig(), QStringLiteral("4AR:_TNN"));
    EXPECT_EQ(Flight.Config.GetConfigString(), "4AR:_TNN");
    // Neither count can be negative, so a sum of zero means that neither callback ran.
    EXPECT_EQ(Accepted + Cancelled, 0);
}

TEST_F(ConfigureFlight, WindowManagerCloseActsAsCancelExceptWhileASubDialogIsOpen) {
    Flight.show();
    Flight.ManualButton->click();
    // Refused while the manual dialog is open; otherwise the sub-dialog would be left without the
    // dialog it reports to.
    Flight.close();
    EXPECT_TRUE(Flight.isVisible());
    EXPECT_EQ(Cancelled, 0);

    Manual.CancelButton->click();
    Flight.close();
    EXPECT_FALSE(Flight.isVisible());
    EXPECT_EQ(Cancelled, 1);
}

TEST_F(ConfigureFlight, EnterPressesOkWhicheverButtonHasTheFocusAndEscapeCancels) {
    Flight.show();
    Flight.ElevationEdit->setText(QStringLiteral("12"));
    PressKey(Flight, Qt::Key_Return);
    EXPECT_EQ(Accepted, 1);
    EXPECT_EQ(Flight.LaunchElevation, 12.0);

    // By default Qt lets Return press a focused push button in a dialog, which would open a
    // sub-dialog here. OK must win instead.
    for (QPushButton* focused : {Flight.AutomaticButton, Flight.ManualButton}) {
        SCOPED_TRACE(focused->text().toStdString());
        // The previous OK hid the dialog, so it is shown again for each button. The elevation 12
        // is still in the box, which lets OK succeed without typing.
        Flight.show();
        focused->setFocus();
        PressKey(Flight, Qt::Key_Return);
        EXPECT_FALSE(Auto.isVisible());
        EXPECT_FALSE(Manual.isVisible());
        EXPECT_FALSE(Flight.isVisible());
    }
    // One acceptance from the first Return and one from each of the two focused buttons.
    EXPECT_EQ(Accepted, 3);

    Flight.show();
    PressKey(Flight, Qt::Key_Escape);
    EXPECT_EQ(Cancelled, 1);
    EXPECT_FALSE(Flight.isVisible());
}

TEST_F(ConfigureFlight, AutomaticAndManualHaveTheirAltKeys) {
    Flight.show();
    PressKey(Flight, Qt::Key_M, Qt::AltModifier);
    // A button pressed by its Alt key shows itself pressed for a moment before it acts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Manual.isVisible(); }));
    EXPECT_FALSE(Flight.isEnabled());
    // Escape goes to the sub-dialog and ends that alone. The flight dialog must be enabled again
    // before it can take the next Alt key.
    PressKey(Manual, Qt::Key_Escape);
    EXPECT_TRUE(Flight.isEnabled());

    PressKey(Flight, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Auto.isVisible(); }));
    PressKey(Auto, Qt::Key_Escape);
    EXPECT_TRUE(Flight.isEnabled());
    EXPECT_TRUE(Flight.isVisible());
}

TEST_F(ConfigureFlight, ABadElevationIsReportedAndTheFocusReturnsToItsBoxInReadableRed) {
    Flight.show();
    // Puts the focus elsewhere first, so that finding it in the elevation box afterwards proves it
    // was moved there.
    Flight.ManualButton->setFocus();
    Flight.ElevationEdit->setText(QStringLiteral("12 m"));
    PressKey(Flight, Qt::Key_Return);
    EXPECT_EQ(Dialogs.Errors, QStringList{QStringLiteral("Elevation is not a valid number")});
    EXPECT_EQ(QApplication::focusWidget(), Flight.ElevationEdit);
    // The whole text is selected so that typing replaces it. If it were not, the digits typed
    // below would be added to "12 m" and the number would be rejected again.
    EXPECT_EQ(Flight.ElevationEdit->selectedText(), QStringLiteral("12 m"));
    EXPECT_EQ(EditBackground(*Flight.ElevationEdit), QColor(255, 0, 0));
    // The text colour changes along with the background, to stay readable on red.
    EXPECT_EQ(Flight.ElevationEdit->palette().color(QPalette::Text), QColor(Qt::white));

    // Typed over and accepted: the box has the normal colours again.
    QTest::keyClicks(Flight.ElevationEdit, QStringLiteral("12"));
    PressKey(Flight, Qt::Key_Return);
    EXPECT_EQ(Flight.LaunchElevation, 12.0);
    // Compared with the application's palette for this widget, not with a fixed colour, so the
    // test holds under any theme.
    EXPECT_EQ(Flight.ElevationEdit->palette().color(QPalette::Text),
              QApplication::palette(Flight.ElevationEdit).color(QPalette::Text));
}

TEST_F(ConfigureFlight, AfterAConfigurationTypingGoesToTheElevation) {
    Flight.show();
    Flight.ManualButton->click();
    Manual.ConfigStringEdit->setText(QStringLiteral("4BR:TPUVNNNF"));
    QTest::keyClick(Manual.ConfigStringEdit, Qt::Key_Return);
    // The dialog was disabled while Manual was open, which took the focus from its controls.
    ASSERT_EQ(Flight.focusWidget(), Flight.ElevationEdit);
    // The keys go to whichever widget has the focus, as a user's would, instead of to the
    // elevation box by name.
    QTest::keyClicks(Flight.focusWidget(), QStringLiteral("150"));
    PressKey(Flight, Qt::Key_Return);
    EXPECT_EQ(Accepted, 1);
    EXPECT_EQ(Flight.LaunchElevation, 150.0);
}

// Once OK has marked the box, changes to its text are judged as they happen: the mark and the
// tooltip go without another press of OK.
TEST_F(ConfigureFlight, TheRedMarkGoesOnceTheTypedElevationIsValid) {
    Flight.show();
    Flight.ElevationEdit->setText(QStringLiteral("abc"));
    PressKey(Flight, Qt::Key_Return);
    ASSERT_EQ(EditBackground(*Flight.ElevationEdit), QColor(255, 0, 0));
    Flight.ElevationEdit->setText(QStringLiteral("12 m")); // still wrong: still marked
    EXPECT_EQ(EditBackground(*Flight.ElevationEdit), QColor(255, 0, 0));
    Flight.ElevationEdit->setText(QStringLiteral("12"));
    EXPECT_EQ(EditBackground(*Flight.ElevationEdit), NormalBackground(*Flight.ElevationEdit));
    EXPECT_EQ(Flight.ElevationEdit->toolTip(), ElevationHint);
}

TEST(ContrastingTextColour, PicksTheColourThatReadsBetter) {
    struct Case {
        QColor Background, Text;
    };
    // Full red takes white text but the pale red (255, 200, 200) takes black, and yellow takes
    // black while dark blue takes white, so brightness matters and not just the hue. The first
    // case is the pair used for a rejected elevation.
    for (const Case& c : {Case{QColor(255, 0, 0), Qt::white}, Case{QColor(255, 255, 255), Qt::black},
                          Case{QColor(255, 200, 200), Qt::black}, Case{QColor(0, 0, 128), Qt::white},
                          Case{QColor(255, 255, 0), Qt::black}}) {
        SCOPED_TRACE(c.Background.name().toStdString());
        EXPECT_EQ(ContrastingTextColour(c.Background), c.Text);
    }
}

TEST(DialogFrames, FlightAndAutomaticDialogsAskForATitleWithoutButtons) {
    TAutoConfigureForm automatic;
    TConfigureFlightForm flight;
    // The casts give the list one element type; the two dialogs are of different classes.
    for (QWidget* dialog : {static_cast<QWidget*>(&automatic), static_cast<QWidget*>(&flight)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        const Qt::WindowFlags flags = dialog->windowFlags();
        // The mask keeps the window type and strips the hint bits, which are checked one by one
        // below.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        // With this hint Qt leaves out its default title bar buttons, so a button appears only if
        // its own flag is set.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        for (Qt::WindowType button :
             {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
              Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint})
            EXPECT_FALSE(flags & button) << button;
        // Both dialogs share this base class. The cast gives null for an object of another type.
        EXPECT_NE(qobject_cast<TConfigurationDialog*>(dialog), nullptr);

        // A window manager that minimises it anyway gets it back at once.
        dialog->show();
        dialog->setWindowState(Qt::WindowMinimized);
        // The window state may change a little later through the event loop, so the check waits
        // for it instead of reading it once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isMinimized(); }));
        EXPECT_TRUE(dialog->isVisible());
    }
}

} // namespace
