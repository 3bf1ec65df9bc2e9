// The flight summary beside the charts, in the chosen units and the locale's decimal separator.
#include "ui/charts/SummaryPanel.h"

#include "sounding/Presentation.h"
#include "ui/QtText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>

// Turns a flight summary into caption and value pairs and shows them as rows of labels. The
// constructor makes the rows from the captions of a default summary, and Show later fills in the
// values by position, so both depend on SummaryLines giving the same captions in the same order.
// Value reads the text back from the labels by caption.
std::vector<std::pair<QString, QString>> SummaryLines(const TFlightSummary& summary,
                                                      const TDisplayUnits& units) {
    std::vector<std::pair<QString, QString>> lines;
    for (const TSummaryItem& item : SummaryItems(summary, units, DecimalPointOf(QLocale())))
        lines.emplace_back(ToQString(item.Label), ToQString(item.Value));
    return lines;
}

TSummaryPanel::TSummaryPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* title = new QLabel(QStringLiteral("<b>Flight summary</b>"), this);
    layout->addRow(title);
    // The values of the default summary are dropped here, so the value labels stay blank until
    // Show runs.
    for (const auto& [caption, value] : SummaryLines(TFlightSummary(), TDisplayUnits()))
        AddRow(caption);
    setMinimumWidth(200);
}

QLabel* TSummaryPanel::AddRow(const QString& caption) {
    auto* value = new QLabel(this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // Plain text keeps a character such as "<" in a value from being read as markup.
    value->setTextFormat(Qt::PlainText);
    auto* label = new QLabel(QStringLiteral("<i>%1</i>").arg(caption), this);
    static_cast<QFormLayout*>(layout())->addRow(label, value);
    Rows.emplace_back(caption, value);
    return value;
}

void TSummaryPanel::Show(const TFlightSummary& summary, const TDisplayUnits& units) {
    const auto lines = SummaryLines(summary, units);
    // Stops at the shorter of the two lists; a row beyond the last line keeps its earlier text.
    for (std::size_t i = 0; i < lines.size() && i < Rows.size(); ++i)
        Rows[i].second->setText(lines[i].second);
    // A warning must be seen before the figures are believed.
    Rows.front().second->setStyleSheet(
        summary.Warning.empty() ? QString() : QStringLiteral("color: #b00020; font-weight: bold"));
}

QString TSummaryPanel::Value(const QString& caption) const {
    for (const auto& [name, label] : Rows)
        if (name == caption)
            return label->text();
    return {};
}
