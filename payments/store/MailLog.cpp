#include "payments/store/MailLog.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

} // namespace

QString MailLogCreateStatement()
{
    // seq keeps the order of recording, whatever the clock did meanwhile.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS MailLog ("
                          " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " DataSet TEXT COLLATE NOCASE NOT NULL, id TEXT COLLATE NOCASE,"
                          " email TEXT, recipient TEXT, time TEXT, outcome TEXT, error TEXT)");
}

bool RecordMailAttempt(const PaymentStore &store, const MailLogEntry &entry, QString *error)
{
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    const QDateTime utc = entry.time.isValid() ? entry.time.toUTC() : QDateTime::currentDateTimeUtc();
    return runStatement(query,
               QStringLiteral("INSERT INTO MailLog (DataSet, id, email, recipient, time, outcome, error)"
                              " VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {entry.dataSet, entry.id, entry.email, entry.recipient, utc.toString(kTimeFormat), entry.outcome,
                entry.error},
               error);
}

bool MailHistory(const PaymentStore &store, const QString &dataSet, QList<MailLogEntry> *entries, QString *error)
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
        entry.time.setTimeSpec(Qt::UTC);
        entry.outcome = query.value(5).toString();
        entry.error = query.value(6).toString();
        entries->append(entry);
    }
    return true;
}

bool LatestMailOutcomes(const PaymentStore &store, const QString &dataSet, QHash<QString, QString> *outcomes,
                        QString *error)
{
    outcomes->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!runStatement(query, QStringLiteral("SELECT id, outcome FROM MailLog WHERE DataSet = ? ORDER BY seq"), {dataSet},
             error))
        return false;
    while (query.next())
        outcomes->insert(query.value(0).toString().toLower(), query.value(1).toString());
    return true;
}
