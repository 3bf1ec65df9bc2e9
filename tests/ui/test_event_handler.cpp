// Handlers that raise: the error is reported inside the handler and never leaves it.
#include "support/MainWindowFixture.h"

#include "ui/EventHandler.h"

#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

TEST(EventHandler, ReportsWhatAConnectedHandlerRaisesAndReturnsNormally) {
    ScriptedDialogs dialogs;
    QPushButton button;
    int ran = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, Handler([&] {
        ++ran;
        if (ran == 1)
            throw std::runtime_error("first click failed");
        throw 42;
    }));
    EXPECT_NO_THROW(button.click());
    EXPECT_NO_THROW(button.click());
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(dialogs.Errors,
              (QStringList{QStringLiteral("first click failed"), QStringLiteral("Unknown error")}));
}

using WindowHandlerTest = MainWindowFixture;

TEST_F(WindowHandlerTest, AStateGuardRaisedThroughADialogsEventIsReportedThere) {
    Main->RunButton->click();
    Main->SetState(asStopped);
    Forms->ConfigureFlight->ElevationEdit->setText(QStringLiteral("5"));
    // A direct click: nothing between the button and the test would catch what escaped the handler.
    EXPECT_NO_THROW(Forms->ConfigureFlight->OkButton->click());
    EXPECT_EQ(Dialogs.Errors,
              QStringList{QStringLiteral("HandleFlightConfigurationSuccess reached from state <asStopped>")});
    EXPECT_EQ(Main->State(), asStopped);
    EXPECT_TRUE(Main->isEnabled());
}
