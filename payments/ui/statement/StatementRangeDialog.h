#pragma once

#include "payments/documents/statement/ContractorStatement.h"

#include <QDialog>

class QComboBox;
class QPushButton;

// "Statement": the months a statement covers, as two lists of the stored
// data sets in month order, From and To.
class StatementRangeDialog : public QDialog
{
    Q_OBJECT
public:
    // dataSets in month order; initial names the entries chosen at first
    // (the first and the last when a name is not among them).
    StatementRangeDialog(const QList<StatementDataSet> &dataSets, const StatementRange &initial,
                         QWidget *parent = nullptr);

    // The data sets chosen.
    StatementRange range() const;

    QComboBox *cbFrom = nullptr;
    QComboBox *cbTo = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};
