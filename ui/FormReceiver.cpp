// The Receiver window's layout.
#include "ui/FormReceiver.h"

#include "exchange/StatusChannel.h"
#include "ui/Waterfall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr int LogLines = 2000;

} // namespace

TReceiverForm::TReceiverForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Receiver"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    HintLabel = new QLabel(
        QStringLiteral("The sonde's tone is the bright dashed line; click on another signal to follow it."),
        this);
    HintLabel->setWordWrap(true);
    SearchButton = new QPushButton(QStringLiteral("&Search the tone"), this);
    SearchButton->setToolTip(
        QStringLiteral("Let the decoder find the strongest Morse tone between 300 and 2000 Hz"));
    top->addWidget(HintLabel, 1);
    top->addWidget(SearchButton);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    Waterfall = new TWaterfall(splitter);
    Log = new QPlainTextEdit(splitter);
    Log->setReadOnly(true);
    Log->setMaximumBlockCount(LogLines);
    Log->setAccessibleName(QStringLiteral("Decoder messages"));
    splitter->addWidget(Waterfall);
    splitter->addWidget(Log);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    resize(640, 480);

    connect(Waterfall, &TWaterfall::ToneChosen, this, &TReceiverForm::ToneChosen);
    connect(SearchButton, &QPushButton::clicked, this, [this] { emit ToneChosen(0.0); });
}

void TReceiverForm::AddStatus(const DecoderStatus& status) {
    Waterfall->AddRow(status);
}

void TReceiverForm::AddLogLine(const QString& line) {
    Log->appendPlainText(line);
}
