/*
 * Writes and reads the MailLog table, which holds one row per mail attempt. An attempt is either
 * recorded whole by recordMailAttempt(), or opened as pending by beginMailAttempt() and closed by
 * completeMailAttempt() through the seq the first call gave. Both readers go in seq order and pass
 * the stored outcome through outcomeOf(), so a row never closed reads as in-doubt.
 */
#include "payments/store/MailLog.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Used for writing and for parsing, so both must change together, and rows already stored must
// still parse. T and Z are quoted literals: Z tells the parser nothing about the time zone.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

const QString kPending = QStringLiteral("pending");

// A row still pending is one whose program ended before the server's answer.
QString outcomeOf(const QString &stored)
{
    return stored == kPending ? QStringLiteral("in-doubt") : stored;
}

QString timeText(const QDateTime &time)
{
    // 14:30 at UTC+2 is stored as 12:30:00Z; an invalid time becomes the present moment.
    return (time.isValid() ? time.toUTC() : QDateTime::currentDateTimeUtc()).toString(kTimeFormat);
}

} // namespace

bool recordMailAttempt(const PaymentStore &store, const MailLogEntry &entry, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    return runStatement(query,
               QStringLiteral("INSERT INTO MailLog (DataSet, id, email, recipient, time, outcome, error)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {entry.dataSet, entry.id, entry.email, entry.recipient, timeText(entry.time), entry.outcome,
                entry.error},
               error);
}

bool beginMailAttempt(const PaymentStore &store, const MailLogEntry &entry, qint64 *seq, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    // The entry's own outcome and error are ignored here: the row starts as pending with an empty
    // error. RETURNING gives the number of this very row, with no second query.
    if (!runStatement(query,
                      QStringLiteral("INSERT INTO MailLog (DataSet, id, email, recipient, time, outcome, error)"
                                     " VALUES (?, ?, ?, ?, ?, ?, '') RETURNING seq"),
                      {entry.dataSet, entry.id, entry.email, entry.recipient, timeText(entry.time), kPending},
                      error))
        return false;
    if (!query.next()) {
        *error = QStringLiteral("the new mail log row was not numbered");
        return false;
    }
    *seq = query.value(0).toLongLong();
    query.finish();   // ends the statement, and so its write
    return true;
}

bool completeMailAttempt(const PaymentStore &store, qint64 seq, const MailLogEntry &entry, QString *error)
{
    QSqlQuery query(store.database());
    // The time is replaced too, so a closed row shows the time of its completion, not of its
    // start.
    return runStatement(query, QStringLiteral("UPDATE MailLog SET outcome = ?, error = ?, time = ? WHERE seq = ?"),
                        {entry.outcome, entry.error, timeText(entry.time), seq}, error);
}

bool mailHistory(const PaymentStore &store, const QString &dataSet, QList<MailLogEntry> *entries, QString *error)
{
    entries->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query,
             QStringLiteral("SELECT DataSet, id, email, recipient, time, outcome, error FROM MailLog"
                            " WHERE DataSet = ? ORDER BY seq"),
             {dataSet}, error))
        return false;
    while (query.next()) {
        MailLogEntry entry;
        entry.dataSet = query.value(0).toString();
        entry.id = query.value(1).toString();
        entry.email = query.value(2).toString();
        entry.recipient = query.value(3).toString();
        entry.time = QDateTime::fromString(query.value(4).toString(), kTimeFormat);
        // The parsed time counts as local until this relabels it without shifting the clock: 12:30
        // stays 12:30, now in UTC. Converting with toUTC() instead would move it by the local
        // offset.
        entry.time.setTimeSpec(Qt::UTC);
        entry.outcome = outcomeOf(query.value(5).toString());
        entry.error = query.value(6).toString();
        entries->append(entry);
    }
    return true;
}

bool latestMailOutcomes(const PaymentStore &store, const QString &dataSet, QHash<QString, QString> *outcomes,
                        QString *error)
{
    outcomes->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT id, outcome FROM MailLog WHERE DataSet = ? ORDER BY seq"), {dataSet},
             error))
        return false;
    // insert() replaces the value of an existing key, so in seq order the last attempt wins. Keys
    // are lower-cased: rows for AB1 and then ab1 leave one entry, ab1, with the second outcome,
    // and a lookup must use lower case as well.
    while (query.next())
        outcomes->insert(query.value(0).toString().toLower(), outcomeOf(query.value(1).toString()));
    return true;
}
