#include "payments/store/ContractorList.h"

QString contractorEntry(const QString &sname, const QString &fname, const QString &id)
{
    return QStringLiteral("%1,%2 (%3)").arg(sname, fname.left(1), id);
}

QString idFromEntry(const QString &entry)
{
    const qsizetype open = entry.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    // Up to, not including, the last character (the closing bracket).
    const qsizetype length = entry.size() - 1 - (open + 1);
    return length > 0 ? entry.mid(open + 1, length) : QStringLiteral("");
}
