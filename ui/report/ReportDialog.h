// File > Flight report...: the title block (place, date, class) and notes to print, then the file.
#pragma once

#include "report/FlightReport.h"
#include "ui/FlightExport.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;

class TReportDialog : public QDialog {
    Q_OBJECT

public:
    explicit TReportDialog(QWidget* parent = nullptr);

    void SetTitle(const TReportTitle& title);
    TReportTitle Title() const;

    QLineEdit* PlaceEdit = nullptr;
    QLineEdit* DateEdit = nullptr;
    QLineEdit* ClassEdit = nullptr;
    QPlainTextEdit* NotesEdit = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};

// What the report is made of when OK is pressed: the flight shown then, and the data files that no
// report may replace.
struct TReportFlightSource {
    std::function<TFlightToExport()> Flight;
    std::function<std::vector<std::string>()> FlightFiles;
};

// Opens the dialog over parent without waiting for it, filled with the remembered place and class and
// the flight's date; nothing but a box when the flight has no rows. On OK it remembers the title
// block, asks for the file through the user dialogs and writes the report, naming in an error box a
// file it could not write.
TReportDialog* OpenFlightReport(QWidget* parent, const TReportFlightSource& source);
