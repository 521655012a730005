#pragma once

#include "payments/check/MonthCheck.h"

#include <QAbstractTableModel>

// The findings of a month check as a table: Severity, Kind, Contractor,
// Detail, with a filter by severity. Read-only.
class MonthFindingsModel : public QAbstractTableModel
{
public:
    enum Column { ColSeverity, ColKind, ColContractor, ColDetail, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setFindings(QList<MonthFinding> findings);
    // "" for every finding, else "problem" or "note".
    void setSeverity(const QString &severity);
    QString severity() const { return m_severity; }

    // The finding shown at row (nullptr out of range).
    const MonthFinding *finding(int row) const;
    // The findings shown, in order.
    const QList<const MonthFinding *> &shown() const { return m_shown; }
    // "Surname (ID)", or the ID alone when the surname is not known.
    static QString contractorText(const MonthFinding &finding);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void filter();

    QList<MonthFinding> m_findings;
    QList<const MonthFinding *> m_shown;
    QString m_severity;
};
