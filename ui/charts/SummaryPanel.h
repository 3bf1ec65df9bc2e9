// The flight summary beside the charts: launch, burst, extremes, tropopause, lapse rate and cloud base.
#pragma once

#include "sounding/Sounding.h"
#include "ui/charts/DisplayUnits.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class TSummaryPanel : public QWidget {
    Q_OBJECT

public:
    explicit TSummaryPanel(QWidget* parent = nullptr);

    void Show(const TFlightSummary& summary, const TDisplayUnits& units);
    // The value shown beside a caption, such as "Tropopause"; empty for an unknown caption.
    QString Value(const QString& caption) const;

private:
    QLabel* AddRow(const QString& caption);

    std::vector<std::pair<QString, QLabel*>> Rows;
};

// The summary's lines as caption and value, in the order shown.
std::vector<std::pair<QString, QString>> SummaryLines(const TFlightSummary& summary,
                                                      const TDisplayUnits& units);
