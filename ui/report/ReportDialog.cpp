// The report's dialog and what its OK does.
#include "ui/report/ReportDialog.h"

#include "sounding/Export.h"
#include "ui/EventHandler.h"
#include "ui/QtText.h"
#include "ui/UserDialogs.h"
#include "ui/report/FlightReportFile.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace {

// Asks for the title block of a flight report, then for a file, and writes the report there.
// OpenFlightReport fills the dialog and returns while it is still open; the rest happens in the
// handler of its accepted signal, which remembers the title and calls WriteChosenReport. The
// flight is fetched from the source twice, for the check and the date at opening and again for
// writing. Cancelling the dialog remembers and writes nothing.
std::string FromQString(const QString& text) {
    return text.trimmed().toStdString();
}

// Beside the data file: "flight_report.pdf" for "flight.txt".
QString ProposedName(const std::string& dataFile) {
    if (dataFile.empty())
        return QStringLiteral("flight_report.pdf");
    const std::filesystem::path source(dataFile);
    // Only the last extension is dropped: "/data/flight.v2.txt" gives
    // "/data/flight.v2_report.pdf". The path's bytes are decoded as a file name, the reverse of
    // the encodeName used when writing.
    return QFile::decodeName((source.parent_path() / (source.stem().string() + "_report.pdf")).c_str());
}

void WriteChosenReport(QWidget* parent, const TReportFlightSource& source, const TReportTitle& title) {
    // Fetched anew, so the report holds the flight as the source gives it now, not as it was when
    // the dialog opened.
    const TFlightToExport flight = source.Flight();
    const QString chosen = ChooseFileToWrite(parent, source.FlightFiles(), [&] {
        return UserDialogs().ChooseExportFile(parent, QStringLiteral("Save the flight report"),
                                              ProposedName(flight.DataFile),
                                              QStringLiteral("PDF documents (*.pdf)"));
    });
    // An empty name means that no file was chosen, and the report is quietly dropped.
    if (chosen.isEmpty())
        return;
    try {
        WriteFlightReport(QFile::encodeName(chosen).toStdString(), flight, title);
    } catch (const EExportError& error) {
        UserDialogs().Error(parent, ToQString(error.what()));
    }
}

} // namespace

TReportDialog::TReportDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Flight report"));
    PlaceEdit = new QLineEdit(this);
    DateEdit = new QLineEdit(this);
    ClassEdit = new QLineEdit(this);
    NotesEdit = new QPlainTextEdit(this);
    PlaceEdit->setPlaceholderText(QStringLiteral("where the balloon was launched"));
    ClassEdit->setPlaceholderText(QStringLiteral("the class or group"));
    NotesEdit->setPlaceholderText(
        QStringLiteral("printed above the lines left for notes; may be left empty"));
    // Tab moves on to the next field instead of putting a tab character into the notes.
    NotesEdit->setTabChangesFocus(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Place:"), PlaceEdit);
    form->addRow(QStringLiteral("&Date:"), DateEdit);
    form->addRow(QStringLiteral("&Class:"), ClassEdit);
    form->addRow(QStringLiteral("&Notes:"), NotesEdit);
    auto* hint = new QLabel(
        QStringLiteral("The report holds the summary, the charts, the skew-T and the standard-levels table "
                       "in the units and with the reference the Charts window uses. The place and the "
                       "class are remembered."),
        this);
    hint->setWordWrap(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the caption changes: the button keeps its Ok role and so still sends accepted.
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Save report..."));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(Buttons);
    resize(460, 340);
}

void TReportDialog::SetTitle(const TReportTitle& title) {
    PlaceEdit->setText(ToQString(title.Place));
    DateEdit->setText(ToQString(title.Date));
    ClassEdit->setText(ToQString(title.ClassName));
    NotesEdit->setPlainText(ToQString(title.Notes));
}

TReportTitle TReportDialog::Title() const {
    // The one-line fields lose the spaces around them, so " Hill " becomes "Hill"; the notes keep
    // their spaces and blank lines as typed.
    return {FromQString(PlaceEdit->text()), FromQString(DateEdit->text()), FromQString(ClassEdit->text()),
            NotesEdit->toPlainText().toStdString()};
}

TReportDialog* OpenFlightReport(QWidget* parent, const TReportFlightSource& source) {
    const TFlightToExport flight = source.Flight();
    // No dialog is made for a flight without rows, so a caller must be ready for a null result.
    if (flight.Sounding.Points().empty()) {
        UserDialogs().Information(parent, QStringLiteral("There are no rows for a report."));
        return nullptr;
    }
    auto* dialog = new TReportDialog(parent);
    // The dialog deletes itself once closed, so the returned pointer is good only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TReportTitle title = RememberedReportTitle();
    // The remembered title has no date, so the flight supplies one, which the user can still
    // change.
    title.Date = FlightDate(flight.Sounding);
    dialog->SetTitle(title);
    // The handler runs after this function has returned, so it holds its own copy of the source
    // instead of the reference. The file chooser and messages get the parent, as the dialog is
    // closing by then.
    QObject::connect(dialog, &QDialog::accepted, dialog, Handler([dialog, parent, source] {
                         const TReportTitle typed = dialog->Title();
                         // Stored before the file is chosen, so the place and class are kept even
                         // if the user cancels there or the writing fails.
                         RememberReportTitle(typed);
                         WriteChosenReport(parent, source, typed);
                     }));
    // Unlike exec, open returns at once, so the signal must be connected before it.
    dialog->open();
    return dialog;
}
