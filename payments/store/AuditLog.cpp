/*
 * Writes and reads the rows of the AuditLog table. auditEntryNow() starts an entry and
 * recordAudit() inserts it on the store's connection, so it joins a transaction already open
 * there. The functions that return entries differ in their WHERE and ORDER BY text and share
 * readEntries(), which converts each row with entryOf(). Times are stored as UTC text of fixed
 * width, which auditTimeProblems() compares as strings.
 */
#include "payments/store/AuditLog.h"

#include "payments/store/LocalUser.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Milliseconds, so that rows written within one second keep their order.
const QString kStoredTime = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");

// entryOf() reads these columns by position, so a change of order here must be made there too.
const char kColumns[] = "seq, time, login, host, dbuser, DataSet, action, recno, id, detail";

AuditEntry entryOf(const QSqlQuery &query)
{
    AuditEntry e;
    e.seq = query.value(0).toLongLong();
    e.time = QDateTime::fromString(query.value(1).toString(), kStoredTime);
    // The Z in the pattern is a quoted literal, so parsing gives a local time; this relabels it as
    // UTC without shifting the hour.
    e.time.setTimeSpec(Qt::UTC);
    e.login = query.value(2).toString();
    e.host = query.value(3).toString();
    e.dbUser = query.value(4).toString();
    e.dataSet = query.value(5).toString();
    e.action = query.value(6).toString();
    e.recno = query.value(7).toInt();
    e.id = query.value(8).toString();
    e.detail = query.value(9).toString();
    return e;
}

// where goes into the SQL as it stands, so it holds fixed text and ? marks only; values supplies
// the data in the order of the marks. The list is cleared first, so a statement that fails leaves
// it empty.
bool readEntries(const PaymentStore &store, const QString &where, const QVariantList &values,
                 QList<AuditEntry> *entries, QString *error)
{
    entries->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT %1 FROM AuditLog %2").arg(QLatin1String(kColumns), where),
                      values, error))
        return false;
    while (query.next())
        entries->append(entryOf(query));
    return true;
}

} // namespace

QString AuditEntry::userText() const
{
    QString text = login + QLatin1Char('@') + host;
    if (!dbUser.isEmpty())
        text += QStringLiteral(" as ") + dbUser;
    return text;
}

QString AuditEntry::timeText() const
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// recno stays 0 and id and detail stay empty until the caller sets them.
AuditEntry auditEntryNow(const PaymentStore &store, const QString &dataSet, const QString &action)
{
    AuditEntry e;
    e.time = QDateTime::currentDateTimeUtc();
    e.login = localLoginName();
    e.host = localHostName();
    e.dbUser = store.isPostgres() ? store.location().user : QString();
    e.dataSet = dataSet;
    e.action = action;
    return e;
}

bool recordAudit(const PaymentStore &store, const AuditEntry &entry, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // An entry without a valid time is stamped now; any other is converted to UTC, since the
    // stored text ends in Z whatever the entry's zone.
    const QDateTime time = entry.time.isValid() ? entry.time.toUTC() : QDateTime::currentDateTimeUtc();
    return runStatement(query,
                        QStringLiteral("INSERT INTO AuditLog (time, login, host, dbuser, DataSet, action, recno, id,"
                                       " detail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {time.toString(kStoredTime), entry.login, entry.host, entry.dbUser, entry.dataSet,
                         entry.action, entry.recno, entry.id, entry.detail},
                        error);
}

bool readAudit(const PaymentStore &store, const QString &dataSet, const QString &id, QList<AuditEntry> *entries,
               QString *error)
{
    // An empty id means no filter, so rows stored with an empty id cannot be asked for on their
    // own.
    if (id.isEmpty())
        return readEntries(store, QStringLiteral("WHERE DataSet = ? ORDER BY seq"), {dataSet}, entries, error);
    return readEntries(store, QStringLiteral("WHERE DataSet = ? AND id = ? ORDER BY seq"), {dataSet, id}, entries,
                       error);
}

bool latestAudit(const PaymentStore &store, const QString &dataSet, const QStringList &actions, AuditEntry *entry,
                 bool *found, QString *error)
{
    QList<AuditEntry> entries;
    QString where = QStringLiteral("WHERE DataSet = ?");
    QVariantList values{dataSet};
    // One mark for each action: two actions give "IN (?,?)", and values then holds the data set
    // followed by both names.
    if (!actions.isEmpty()) {
        where += QStringLiteral(" AND action IN (%1)").arg(QStringList(actions.size(), QStringLiteral("?")).join(u','));
        for (const QString &action : actions)
            values << action;
    }
    if (!readEntries(store, where + QStringLiteral(" ORDER BY seq DESC LIMIT 1"), values, &entries, error))
        return false;
    *found = !entries.isEmpty();
    // *entry is left untouched when there is no row; that still counts as success, so callers must
    // look at *found.
    if (*found)
        *entry = entries.first();
    return true;
}

// Deletions are not considered: if a shift's last row is a shift-delete, the result is the add or
// change before it.
bool latestShiftAudit(const PaymentStore &store, const QString &dataSet, int recno, AuditEntry *entry, bool *found,
                      QString *error)
{
    QList<AuditEntry> entries;
    if (!readEntries(store,
                     QStringLiteral("WHERE DataSet = ? AND recno = ? AND action IN (?, ?) ORDER BY seq DESC LIMIT 1"),
                     {dataSet, recno, kAuditShiftAdd, kAuditShiftChange}, &entries, error))
        return false;
    *found = !entries.isEmpty();
    if (*found)
        *entry = entries.first();
    return true;
}

bool auditTimeProblems(const PaymentStore &store, QStringList *problems, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT seq, time FROM AuditLog ORDER BY seq"), {}, error))
        return false;
    QString before;
    qint64 beforeSeq = 0;
    while (query.next()) {
        const QString time = query.value(1).toString();
        // Comparing texts gives time order because the fields run from year down to milliseconds,
        // each at full width.
        if (!before.isEmpty() && time < before)
            problems->append(QStringLiteral("AuditLog row %1 (%2) is earlier than row %3 (%4) written before it")
                                 .arg(query.value(0).toLongLong())
                                 .arg(time)
                                 .arg(beforeSeq)
                                 .arg(before));
        // Each row is measured against its direct predecessor, not the latest time so far: 09:00,
        // 08:00, 08:30 reports only the second.
        before = time;
        beforeSeq = query.value(0).toLongLong();
    }
    return true;
}

QString auditRefusedMessage(const QString &reason)
{
    return QStringLiteral("The change was not saved: its record in the audit trail could not be written (%1).")
        .arg(reason);
}
