/*
 * Lets the user pick the first and last data set of a statement from two lists with the same
 * entries. Each entry shows a label but carries the data set's name as item data, and range()
 * returns those names.
 */
#include "payments/ui/statement/StatementRangeDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Selects the entry for chosen, or the one at index fallback when chosen is not in the list.
QComboBox *dataSetList(QWidget *parent, const char *name, const QList<StatementDataSet> &dataSets,
                       const QString &chosen, int fallback)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    for (const StatementDataSet &d : dataSets)
        list->addItem(QStringLiteral("%1 (%2)").arg(d.label, d.dataSet), d.dataSet);
    // MatchFixedString ignores case, so "nov2026" finds "NOV2026". findData returns -1 when
    // nothing matches.
    const int at = list->findData(chosen, Qt::UserRole, Qt::MatchFixedString);
    list->setCurrentIndex(at >= 0 ? at : fallback);
    return list;
}

} // namespace

StatementRangeDialog::StatementRangeDialog(const QList<StatementDataSet> &dataSets, const StatementRange &initial,
                                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("StatementRange"));
    setWindowTitle(QStringLiteral("Statement"));

    cbFrom = dataSetList(this, "cbFrom", dataSets, initial.from, 0);
    // With no data sets the fallback is -1, which for a combo box means no selection.
    cbTo = dataSetList(this, "cbTo", dataSets, initial.to, int(dataSets.size()) - 1);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // Without data sets there is nothing to choose, so the dialog can only be cancelled.
    OKBtn->setEnabled(!dataSets.isEmpty());
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&From:"), cbFrom);
    form->addRow(QStringLiteral("&To:"), cbTo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Both names are empty strings when the lists have no entries.
StatementRange StatementRangeDialog::range() const
{
    return {cbFrom->currentData().toString(), cbTo->currentData().toString()};
}
