// Automatic detection: the ticks, success on two equal valid broadcasts, failure at 100 ticks, Retry.
#include "ui/FormAutoConfigure.h"

#include "support/Keys.h"
#include "support/ScriptedDialogs.h"
#include "ui/GlyphButton.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// arg() replaces %1 and leaves the second percent sign, so Detecting(1) ends in "1%".
QString Detecting(int percent) {
    return QStringLiteral("Detecting configuration string %1%").arg(percent);
}

// Plays the main window's part: keeps the broadcasts received, forgets them when detection starts.
class AutoConfigure : public ::testing::Test {
protected:
    void SetUp() override {
        Form.OnStartDetection = [this] {
            ++Starts;
            Broadcasts.clear();
        };
        // The form gets plain pointers to frames that Broadcasts owns, valid until
        // OnStartDetection clears the list. With one broadcast Previous is null, with none both
        // are.
        Form.OnGetConfigFrames = [this](TConfigFramePair& frames) {
            const std::size_t n = Broadcasts.size();
            frames.Latest = n >= 1 ? Broadcasts[n - 1].get() : nullptr;
            frames.Previous = n >= 2 ? Broadcasts[n - 2].get() : nullptr;
        };
        Form.OnAccept = [this] {
            ++Accepted;
            // Taken while the callback runs, because a check made after the key press could not
            // tell whether the form was hidden before or after accepting.
            HiddenBeforeAccept = !Form.isVisible();
        };
        Form.OnCancel = [this] { ++Cancelled; };
    }

    // Time keeps its default here; a test in which the age of a broadcast matters sets it
    // afterwards.
    void Broadcast(const std::string& text) {
        auto frame = std::make_unique<TUlvaneResult>();
        frame->RawData = text;
        frame->FrameKind = fkConfiguration;
        Broadcasts.push_back(std::move(frame));
    }

    // Calls the timer's handler directly, so a hundred ticks need no hundred seconds.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            Form.Timer1Timer();
    }

    QString Status() const { return Form.StatusLabel->text(); }

    ScriptedDialogs Dialogs;
    TAutoConfigureForm Form;
    std::vector<std::unique_ptr<TUlvaneResult>> Broadcasts;
    int Starts = 0;
    int Accepted = 0;
    int Cancelled = 0;
    bool HiddenBeforeAccept = false;
};

// The two early broadcasts are equal and valid, so they would count as a match if they survived
// show(). The third one then stands alone, and the first tick moves on to 1% instead of
// succeeding.
TEST_F(AutoConfigure, ShowingStartsADetectionThatIgnoresEarlierBroadcasts) {
    Broadcast("4AR:TNN");
    Broadcast("4AR:TNN");
    Form.show();
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Status(), Detecting(0));
    EXPECT_EQ(Form.ProgressBar->value(), 0);
    EXPECT_FALSE(Form.OkButton->isEnabled());
    EXPECT_TRUE(Form.CancelButton->isEnabled());
    EXPECT_TRUE(Form.Timer1->isActive());
    EXPECT_EQ(Form.Timer1->interval(), 1000);

    Broadcast("4AR:TNN");
    Tick();
    EXPECT_EQ(Status(), Detecting(1));
    EXPECT_FALSE(Form.OkButton->isEnabled());
}

// Name becomes part of the test's name, so it must be unique in the table and hold just letters
// and digits.
struct BroadcastCase {
    const char* Name;
    std::vector<std::string> Texts;
    bool Detected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const BroadcastCase& row, std::ostream* os) {
    *os << row.Name;
}

// AutoConfigure already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class AutoConfigureBroadcasts : public AutoConfigure, public ::testing::WithParamInterface<BroadcastCase> {};

// One broadcast arrives before each tick.
TEST_P(AutoConfigureBroadcasts, SucceedOnlyOnTheNewestTwoBeingEqualAndValid) {
    Form.show();
    for (const std::string& text : GetParam().Texts) {
        Broadcast(text);
        Tick();
    }
    const int ticks = static_cast<int>(GetParam().Texts.size());
    if (GetParam().Detected) {
        EXPECT_EQ(Status(), QStringLiteral("Success!"));
        EXPECT_EQ(Form.ProgressBar->value(), 100);
        EXPECT_TRUE(Form.OkButton->isEnabled());
        EXPECT_FALSE(Form.Timer1->isActive());
        // One expected string serves all the detected cases, because each of them ends in two
        // "4AR:TNN". The form returns its own spelling, with an underscore, not the received text.
        EXPECT_EQ(Form.Config.GetConfigString(), "4AR:_TNN");
    } else {
        EXPECT_EQ(Status(), Detecting(ticks));
        EXPECT_FALSE(Form.OkButton->isEnabled());
        EXPECT_TRUE(Form.Timer1->isActive());
    }
}

// In SecondPairMatches tick 2 compares two different strings and tick 3 finds the pair. In
// ValidAfterInvalid ticks 2 and 3 fail, on an invalid pair and on an unequal one, and tick 4
// succeeds. A matching pair has to stand last, since the loop goes on ticking through the whole
// list.
INSTANTIATE_TEST_SUITE_P(
    Pairs, AutoConfigureBroadcasts,
    ::testing::Values(BroadcastCase{"SingleBroadcast", {"4AR:TNN"}, false},
                      BroadcastCase{"EqualAndValid", {"4AR:TNN", "4AR:TNN"}, true},
                      BroadcastCase{"SecondPairMatches", {"4BP:TTPUNNNF", "4AR:TNN", "4AR:TNN"}, true},
                      BroadcastCase{"LetterCaseDiffers", {"4ar:tnn", "4AR:TNN"}, false},
                      BroadcastCase{"EqualButInvalid", {"4AR:TFN", "4AR:TFN", "4AR:TFN"}, false},
                      BroadcastCase{"ValidAfterInvalid", {"4AR:TFN", "4AR:TFN", "4AR:TNN", "4AR:TNN"}, true}),
    [](const auto& test) { return std::string(test.param.Name); });

// The lone broadcast stays in the list for all the ticks and must not be paired with itself.
TEST_F(AutoConfigure, FailsAtTheHundredthTickAndRetryStartsAgain) {
    Form.show();
    Broadcast("4AR:TNN");
    Tick(99);
    EXPECT_EQ(Status(), Detecting(99));
    EXPECT_TRUE(Form.Timer1->isActive());

    Tick();
    EXPECT_EQ(Status(), QStringLiteral("Failed to detect config string"));
    EXPECT_EQ(Form.ProgressBar->value(), 100);
    EXPECT_FALSE(Form.Timer1->isActive());
    EXPECT_FALSE(Form.OkButton->isEnabled());

    Form.RetryButton->click();
    EXPECT_EQ(Starts, 2);
    EXPECT_EQ(Status(), Detecting(0));
    EXPECT_TRUE(Form.Timer1->isActive());
}

// The pair arrives after tick 99, so tick 100 has to look for a match before it gives up.
TEST_F(AutoConfigure, AMatchOnTheHundredthTickStillSucceeds) {
    Form.show();
    Tick(99);
    Broadcast("4AR:TNN");
    Broadcast("4AR:TNN");
    Tick();
    EXPECT_EQ(Status(), QStringLiteral("Success!"));
    EXPECT_TRUE(Form.OkButton->isEnabled());
}

TEST_F(AutoConfigure, RetryAfterSuccessDisablesOkAndKeepsTheTimersRhythm) {
    Form.show();
    Broadcast("4AR:TNN");
    Tick(3);
    const int runningTimer = Form.Timer1->timerId();
    Form.RetryButton->click();
    // QTimer takes a new id when it is restarted. The same id shows that Retry during a running
    // detection leaves the current second to run out.
    EXPECT_EQ(Form.Timer1->timerId(), runningTimer);
    EXPECT_EQ(Status(), Detecting(0));

    Broadcast("4AR:TNN");
    Broadcast("4AR:TNN");
    Tick();
    ASSERT_TRUE(Form.OkButton->isEnabled());
    Form.RetryButton->click();
    EXPECT_FALSE(Form.OkButton->isEnabled());
    EXPECT_EQ(Status(), Detecting(0));
    EXPECT_EQ(Form.ProgressBar->value(), 0);
    EXPECT_TRUE(Form.Timer1->isActive());
    // One start from show(), one from Retry while detecting, one from Retry after the success.
    EXPECT_EQ(Starts, 3);
}

TEST_F(AutoConfigure, EnterPressesOkOnlyAfterADetectionWhateverHasTheFocus) {
    Form.show();
    Form.RetryButton->setFocus();
    // OK is still disabled. Enter must do nothing at all here, not even press the focused Retry,
    // which would raise Starts to 2.
    PressKey(Form, Qt::Key_Return);
    EXPECT_EQ(Accepted, 0);
    EXPECT_EQ(Starts, 1);
    EXPECT_TRUE(Form.isVisible());

    Broadcast("4BP:T_TPUNNNF");
    Broadcast("4BP:T_TPUNNNF");
    Tick();
    // Focus on Retry: Enter still means OK, it must not start the detection again.
    Form.RetryButton->setFocus();
    PressKey(Form, Qt::Key_Return);
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Accepted, 1);
    EXPECT_TRUE(HiddenBeforeAccept);
    // The underscores come from the form's Config: the broadcast had one of them, the result has
    // three.
    EXPECT_EQ(Form.Config.GetConfigString(), "4BP:T_T_P_UNNNF");
}

TEST_F(AutoConfigure, GivingUpSaysWhatToDoAndEnterPressesRetry) {
    Form.show();
    Tick(100);
    EXPECT_EQ(Form.Label1->text(), QStringLiteral("Turn it off and on, then Retry"));
    // After giving up Enter means Retry, whereas during a detection it does nothing.
    PressKey(Form, Qt::Key_Return);
    EXPECT_EQ(Starts, 2);
    EXPECT_EQ(Status(), Detecting(0));
    EXPECT_EQ(Form.Label1->text(), QStringLiteral("Please turn on your Ulvane now"));
    EXPECT_EQ(Accepted, 0);
}

TEST_F(AutoConfigure, RetryCountsTheBroadcastsOfTheLastMinute) {
    // Times are counted in days, so a second is 1/86400 of one.
    constexpr double Second = 1.0 / 86400.0;
    const double now = 46000.5;
    Form.Clock = [now] { return now; };
    Form.show();
    Tick(100);
    // The user switched the sonde off and on: its broadcasts came before Retry was pressed.
    Broadcast("4BR:TPUVNNNF");
    Broadcast("4BR:TPUVNNNF");
    // show() cleared the list, so indexes 0 and 1 are the two broadcasts just added, 50 and 40
    // seconds old.
    Broadcasts[0]->Time = now - 50 * Second;
    Broadcasts[1]->Time = now - 40 * Second;
    Form.RetryButton->click();
    // No tick has run since the click, so Retry itself found the pair. It must have asked for the
    // frames before OnStartDetection cleared them.
    EXPECT_EQ(Status(), QStringLiteral("Success!"));
    EXPECT_EQ(Form.Config.GetConfigString(), "4BR:_T_P_UVNNNF");

    // One recent broadcast pairs with the next one; an older one does not.
    Broadcast("4AR:TNN");
    Broadcast("4AR:TNN");
    // At 90 seconds the first is too old and at 30 the second still counts, so Retry finds one
    // usable broadcast and stays at 0%.
    Broadcasts[0]->Time = now - 90 * Second;
    Broadcasts[1]->Time = now - 30 * Second;
    Form.RetryButton->click();
    EXPECT_EQ(Status(), Detecting(0));
    Broadcast("4AR:TNN");
    // The list now holds one frame, as Retry cleared it. The success shows that the form
    // remembered the recent broadcast by itself.
    Tick();
    EXPECT_EQ(Status(), QStringLiteral("Success!"));
    EXPECT_EQ(Form.Config.GetConfigString(), "4AR:_TNN");
}

TEST_F(AutoConfigure, WindowManagerCloseAndEscapeActAsCancel) {
    Form.show();
    Form.close();
    EXPECT_EQ(Cancelled, 1);
    EXPECT_FALSE(Form.isVisible());

    // The form is shown again because Escape needs an open window; each of the two ways adds one
    // to Cancelled.
    Form.show();
    QTest::keyClick(&Form, Qt::Key_Escape);
    EXPECT_EQ(Cancelled, 2);
    EXPECT_EQ(Accepted, 0);
}

} // namespace
