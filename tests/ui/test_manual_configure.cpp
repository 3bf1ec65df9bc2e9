// The manual configuration dialog: parsing on OK and Enter, the red marking, Cancel and reopening.
#include "ui/FormManualConfigure.h"

#include "support/EditColours.h"
#include "support/ScriptedDialogs.h"
#include "ui/GlyphButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Tooltip of the edit while nothing is wrong. A rejected string replaces it with the parser's
// message, and reopening the dialog must bring it back.
const QString DefaultHint = QStringLiteral("Enter an Ulvane configuration string here.");

// Holds one dialog and counts how often it reports acceptance or cancellation. Dialogs is declared
// before Form, so the scripted answers are in place before the form is built and until after it is
// gone.
class ManualConfigure : public ::testing::Test {
protected:
    void SetUp() override {
        Form.OnAccept = [this] {
            ++Accepted;
            // Noted inside the callback, because by the time a test could look, the form would be
            // hidden in either order. The dialog has to hide itself first and report afterwards.
            HiddenBeforeAccept = !Form.isVisible();
        };
        Form.OnCancel = [this] { ++Cancelled; };
    }

    // Opens the dialog on a given configuration, loading it before the form is shown. The record
    // lives only until this function returns, so the form cannot rely on it afterwards.
    void Open(const std::string& config) {
        TUlvaneResult source;
        source.SetConfigString(config);
        Form.LoadConfig(source);
        Form.show();
    }

    ScriptedDialogs Dialogs;
    TManualConfigureForm Form;
    int Accepted = 0;
    int Cancelled = 0;
    bool HiddenBeforeAccept = false;
};

// Shown without LoadConfig, so this is the form's own starting configuration. The underscore comes
// from formatting: 4AR:TNN reads back as 4AR:_TNN.
TEST_F(ManualConfigure, OpensWithTheFormattedConfigurationUnmarked) {
    Form.show();
    EXPECT_EQ(Form.ConfigStringEdit->text(), QStringLiteral("4AR:_TNN"));
    EXPECT_EQ(EditBackground(*Form.ConfigStringEdit), NormalBackground(*Form.ConfigStringEdit));
    EXPECT_EQ(Form.ConfigStringEdit->toolTip(), DefaultHint);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Manual Ulvane Configuration"));
    EXPECT_EQ(Form.size(), QSize(313, 169));
    EXPECT_EQ(Form.CancelButton->toolTip(), QStringLiteral("Dont' change anything"));
    // What is typed replaces the string shown.
    QTest::keyClicks(Form.ConfigStringEdit, QStringLiteral("4BR:TPUVNNNF"));
    EXPECT_EQ(Form.ConfigStringEdit->text(), QStringLiteral("4BR:TPUVNNNF"));
}

// One string that the parser refuses, with the message expected for it. Name becomes the last part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct RejectedString {
    const char* Name;
    QString Text;
    QString Message;
};
// GoogleTest finds this function by the type of its argument and prints the name for a failing
// row, where it would otherwise dump the bytes of the struct.
void PrintTo(const RejectedString& row, std::ostream* os) {
    *os << row.Name;
}

class ManualConfigureRejects : public ManualConfigure,
                               public ::testing::WithParamInterface<RejectedString> {};

TEST_P(ManualConfigureRejects, WithTheParserMessageInEditAndErrorBox) {
    Form.show();
    Form.ConfigStringEdit->setText(GetParam().Text);
    Form.OkButton->click();

    EXPECT_EQ(Dialogs.Errors, QStringList{GetParam().Message});
    EXPECT_EQ(EditBackground(*Form.ConfigStringEdit), QColor(255, 0, 0));
    EXPECT_EQ(Form.ConfigStringEdit->toolTip(), GetParam().Message);
    // The rejected text stays in the edit as typed, so that it can be corrected instead of entered
    // again.
    EXPECT_EQ(Form.ConfigStringEdit->text(), GetParam().Text);
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Accepted, 0);
}

// The lower case 4ar:tfn is reported as type F and model 4A, so case is folded before checking.
// 4AR:TNNN has one channel more than the valid 4AR:TNN. In the Blank row the first space of the
// message is the refused character itself, so blanks are not skipped.
INSTANTIATE_TEST_SUITE_P(
    Strings, ManualConfigureRejects,
    ::testing::Values(
        RejectedString{"TooShort", QStringLiteral("4AR:"),
                       QStringLiteral("Configuration string is too short")},
        RejectedString{"Model", QStringLiteral("9ZR:TNN"), QStringLiteral("9Z is not a valid model")},
        RejectedString{"ChannelType", QStringLiteral("4ar:tfn"),
                       QStringLiteral("Channel type F is not valid for model 4A, channel 2")},
        RejectedString{"TooLong", QStringLiteral("4AR:TNNN"),
                       QStringLiteral("Configuration string is too long for model 4A")},
        RejectedString{"Blank", QStringLiteral("4AR: TNN"), QStringLiteral("  is not a valid channel type")}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(ManualConfigure, EnterAcceptsOncePerKeyPressAfterACorrection) {
    Form.show();
    Form.ConfigStringEdit->setText(QStringLiteral("4AR:TFN"));
    QTest::keyClick(Form.ConfigStringEdit, Qt::Key_Return);
    // One error for one key press: Enter must not reach the parser twice, for instance through
    // both the edit and the default button.
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    EXPECT_TRUE(Form.isVisible());

    Form.ConfigStringEdit->setText(QStringLiteral("4bp:t_tpunnnf"));
    QTest::keyClick(Form.ConfigStringEdit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Accepted, 1);
    EXPECT_TRUE(HiddenBeforeAccept);
    EXPECT_EQ(Dialogs.Errors.size(), 1);
    // Typed underscores are kept and missing ones added: t_tpu becomes T_T_P_U, while TTPU without
    // any becomes _TT_P_U in AcceptingLeavesTheCallersRecordAlone.
    EXPECT_EQ(Form.Config.GetConfigString(), "4BP:T_T_P_UNNNF");
}

TEST_F(ManualConfigure, ReopeningAfterAFailedAttemptAndCancelStartsClean) {
    Open("4AR:TNN");
    // The doubled underscore makes this string fail, which leaves the edit marked when Cancel is
    // clicked. Accepted is still 0 at the end of the test.
    Form.ConfigStringEdit->setText(QStringLiteral("4AR:__TNN"));
    Form.OkButton->click();
    Form.CancelButton->click();
    EXPECT_EQ(Cancelled, 1);
    EXPECT_FALSE(Form.isVisible());

    Open("4CR:TPUVVVFFB");
    EXPECT_EQ(Form.ConfigStringEdit->text(), QStringLiteral("4CR:_T_P_UVVVFFB"));
    EXPECT_EQ(EditBackground(*Form.ConfigStringEdit), NormalBackground(*Form.ConfigStringEdit));
    EXPECT_EQ(Form.ConfigStringEdit->toolTip(), DefaultHint);
    EXPECT_EQ(Accepted, 0);
}

TEST_F(ManualConfigure, AcceptingLeavesTheCallersRecordAlone) {
    TUlvaneResult source;
    source.SetConfigString("4AR:TNN");
    Form.LoadConfig(source);
    Form.show();
    Form.ConfigStringEdit->setText(QStringLiteral("4BP:TTPUNNNF"));
    Form.OkButton->click();
    EXPECT_EQ(Accepted, 1);
    // The caller's record keeps its old configuration; the accepted one is read from Form.Config,
    // which is where an OnAccept handler finds it.
    EXPECT_EQ(source.GetConfigString(), "4AR:_TNN");
    EXPECT_EQ(Form.Config.GetConfigString(), "4BP:_TT_P_UNNNF");
}

TEST_F(ManualConfigure, ClosingTheWindowAndEscapeActAsCancel) {
    Form.show();
    Form.close();
    // Exactly one cancel for each way of leaving, so the count goes to 1 here and to 2 after
    // Escape. Hiding the form must not report a second time.
    EXPECT_EQ(Cancelled, 1);
    EXPECT_FALSE(Form.isVisible());

    Form.show();
    QTest::keyClick(Form.ConfigStringEdit, Qt::Key_Escape);
    EXPECT_EQ(Cancelled, 2);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Accepted, 0);
}

} // namespace
