// The standard-levels table beside the charts: the flight, its reference and their differences at
// 1000 to 10 mbar, in the units the charts use.
#pragma once

#include "sounding/StandardLevels.h"
#include "ui/charts/DisplayUnits.h"

#include <QTableWidget>
#include <vector>

class TLevelsTable : public QTableWidget {
    Q_OBJECT

public:
    explicit TLevelsTable(QWidget* parent = nullptr);

    // The levels, and what the reference columns compare with ("Standard atmosphere (1976)"; empty
    // for none, which leaves those columns out).
    void Show(const std::vector<TLevelComparison>& levels, const TDisplayUnits& units,
              const QString& referenceName);
    // The text of a cell, for the levels from the ground up.
    QString Cell(int row, int column) const;
};
