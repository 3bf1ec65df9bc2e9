// The main window from the keyboard: Alt keys of its buttons and the font size keys.
#include "support/Keys.h"
#include "support/MainWindowFixture.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

using MainKeyboardTest = MainWindowFixture;

TEST_F(MainKeyboardTest, AltKeysRunStopAndClear) {
    PressKey(*Main, Qt::Key_R, Qt::AltModifier);
    // A button pressed by its Alt key shows itself pressed for a moment before it acts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Forms->ConfigureFlight->isVisible(); }));
    EXPECT_FALSE(Main->isEnabled());

    Dialogs.NewFileAnswers.push_back(PathInFolder(QStringLiteral("keys.txt")));
    Forms->ConfigureFlight->ElevationEdit->setText(QStringLiteral("100"));
    PressKey(*Forms->ConfigureFlight, Qt::Key_Return);
    ASSERT_EQ(Main->State(), asRunning);

    Dialogs.ConfirmAnswers = {true, true};
    PressKey(*Main, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Main->State() == asStopped; }));
    PressKey(*Main, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Main->State() == asIdle; }));
    EXPECT_EQ(Dialogs.Confirmations.size(), 2);
}

TEST_F(MainKeyboardTest, ControlPlusAndMinusChangeTheFontSize) {
    struct Step {
        Qt::Key Key;
        int Characters;
    };
    for (const Step& step : {Step{Qt::Key_Plus, 20}, Step{Qt::Key_Equal, 24}, Step{Qt::Key_Minus, 20},
                             Step{Qt::Key_Minus, 16}}) {
        PressKey(*Main, step.Key, Qt::ControlModifier);
        EXPECT_EQ(Main->CurrentDataGrid->font().pixelSize(), step.Characters) << step.Key;
    }
}
