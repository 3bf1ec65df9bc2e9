// The browser test's window: loads a data file on the Saved Data page, shares it on 127.0.0.1:PORT,
// prints the page's address and replays the flight at SPEED until it is ended. It runs on the
// offscreen platform with a home of its own, as the window tests do.
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"
#include "ui/FormMain.h"
#include "ui/FormShare.h"
#include "ui/Forms.h"
#include "ui/ReceiverControl.h"
#include "ui/ReplayBar.h"
#include "web/LocalAddresses.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: replay_page DATAFILE PORT SPEED\n";
        return 2;
    }
    const QString dataFile = QString::fromLocal8Bit(argv[1]);
    const int port = std::stoi(argv[2]);
    const double speed = std::stod(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TCaldrineApplication app(argc, argv);
    // No decoder and no link to one: only the saved flight is shown.
    DecoderStarter() = nullptr;
    ReceiverFactory() = [] { return std::unique_ptr<TUlvaneReceiver>(); };
    ScriptedDialogs dialogs;
    dialogs.SavedFileAnswers.push_back(dataFile);
    TForms forms;
    TMainForm& main = *forms.Main;
    main.show();
    main.LoadMenuItem->trigger();
    if (main.SavedFlight().Sounding.Points().empty()) {
        std::cerr << "replay_page: " << dialogs.Errors.join(QLatin1Char('\n')).toStdString() << "\n";
        return 1;
    }
    auto* share = main.findChild<TShareForm*>();
    share->AddressBox->setCurrentText(QStringLiteral("127.0.0.1"));
    share->PortBox->setValue(port);
    share->ShareButton->click();
    if (!share->Server().Running()) {
        std::cerr << "replay_page: " << share->AddressLabel->text().toStdString() << "\n";
        return 1;
    }
    main.ReplayBar->SetSpeed(speed);
    main.ReplayBar->PlayButton->click();
    std::cout << "Sharing the flight at "
              << ShareAddress("127.0.0.1", share->Server().Port(), share->Server().Token()) << std::endl;
    return QApplication::exec();
}
