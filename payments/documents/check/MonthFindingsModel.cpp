/*
 * Shows findings as table rows, narrowed to one severity on request. The model owns the full list
 * and keeps a second list of pointers into it for the rows that pass the filter; views and callers
 * read through that second list. Every change to the findings or the severity rebuilds the
 * pointers inside a model reset, so no view sees a row from the old state.
 */
#include "payments/documents/check/MonthFindingsModel.h"

#include <QBrush>
#include <QColor>

// The severity filter set earlier stays in force for the new findings. Pointers got from finding()
// or shown() before this call must not be used after it.
void MonthFindingsModel::setFindings(QList<MonthFinding> findings)
{
    beginResetModel();
    m_findings = std::move(findings);
    // The old pointers refer to the list just replaced, so they are rebuilt before the reset ends
    // and views read again.
    filter();
    endResetModel();
}

void MonthFindingsModel::setSeverity(const QString &severity)
{
    beginResetModel();
    m_severity = severity;
    filter();
    endResetModel();
}

// Keeps the order of m_findings. The match is exact, so a severity that no finding has leaves the
// table empty.
void MonthFindingsModel::filter()
{
    m_shown.clear();
    for (const MonthFinding &f : std::as_const(m_findings))
        if (m_severity.isEmpty() || f.severity == m_severity)
            m_shown.append(&f);
}

const MonthFinding *MonthFindingsModel::finding(int row) const
{
    return row >= 0 && row < m_shown.size() ? m_shown.at(row) : nullptr;
}

QString MonthFindingsModel::contractorText(const MonthFinding &finding)
{
    return finding.sname.isEmpty() ? finding.id : QStringLiteral("%1 (%2)").arg(finding.sname, finding.id);
}

int MonthFindingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int MonthFindingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MonthFindingsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which finding() gives nullptr, so it ends here too.
    const MonthFinding *f = finding(index.row());
    if (!f)
        return {};
    if (role == Qt::ForegroundRole && index.column() == ColSeverity && f->severity == QLatin1String("problem"))
        return QBrush(QColor(0xb0, 0x1c, 0x1c));
    // Tooltips give the same text as the cell itself.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColSeverity:
        return f->severity;
    case ColKind:
        return f->kind;
    case ColContractor:
        return contractorText(*f);
    case ColDetail:
        return f->detail;
    default:
        return {};
    }
}

QVariant MonthFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles are left to Qt's default, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum, which indexes this array; a new column needs its title
    // here.
    static const char *const titles[] = {"Severity", "Kind", "Contractor", "Detail"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}
