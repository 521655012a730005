/*
 * Uses a row of SendRuns as a lock on a data set between programs. claim() inserts the row under a
 * fresh token, refresh() renews its heartbeat, and release(), which the destructor also calls,
 * deletes it. The last two match the token as well as the data set, so a run whose claim was taken
 * over cannot touch its successor's row.
 */
#include "payments/store/SendRunClaim.h"

#include "payments/leftovers/Leftovers.h"
#include "payments/store/LocalUser.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(kTimeFormat);
}

// The claim found in the way, copied from its SendRuns row; both times stay text in kTimeFormat
// until they are needed.
struct Holder
{
    QString token;
    QString started;
    QString heartbeat;
    QString login;
    QString host;
    qint64 pid = 0;

    // Left by a run that is no longer there.
    bool expired() const
    {
        // A process number means something only on the computer that gave it, so the host is
        // compared first.
        if (host == localHostName() && processIsGone(pid))
            return true;
        const QDateTime beat = QDateTime::fromString(heartbeat, kTimeFormat);
        return !beat.isValid()
            || beat.addSecs(qint64(SendRunClaim::kExpiryMinutes) * 60) < QDateTime::currentDateTimeUtc();
    }

    QString busyText(const QString &dataSet) const
    {
        QDateTime start = QDateTime::fromString(started, kTimeFormat);
        // The quoted Z in the format is plain text to the parser, so the time comes out as local.
        // This relabels it as UTC without moving the clock: a stored 03:15 then shows as 13:15
        // where local time is ten hours ahead.
        start.setTimeSpec(Qt::UTC);
        return QStringLiteral("A send run for %1 is already running (started %2 by %3 on %4).")
            .arg(dataSet, start.toLocalTime().toString(QStringLiteral("HH:mm")), login, host);
    }
};

} // namespace

SendRunClaim::SendRunClaim(const PaymentStore &store) : m_store(store)
{
}

SendRunClaim::~SendRunClaim()
{
    // Runs a statement on m_store, so the store must outlive this object.
    release();
}

bool SendRunClaim::claim(const QString &dataSet, QString *error)
{
    // Gives up this object's earlier claim first; otherwise a second call for the same data set
    // would run into its own row.
    release();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The primary key lets one insert through; a claim found in the way is
    // taken away only when it has expired, and only that very claim (its
    // token), so of two runs finding the same stale claim just one goes on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlQuery insert(m_store.database());
        const QString now = nowText();
        QString reason;
        if (runStatement(insert,
                         QStringLiteral("INSERT INTO SendRuns (DataSet, token, started, heartbeat, login, host, pid)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {dataSet, token, now, now, localLoginName(), localHostName(), QCoreApplication::applicationPid()},
                         &reason)) {
            // Set only once the row is in, so that after a refused claim release() has nothing to
            // delete.
            m_dataSet = dataSet;
            m_token = token;
            m_sinceBeat.start();
            return true;
        }
        QSqlQuery read(m_store.database());
        read.setForwardOnly(true);
        QString readError;
        if (!runStatement(read,
                          QStringLiteral("SELECT token, started, heartbeat, login, host, pid FROM SendRuns"
                                         " WHERE DataSet = ?"),
                          {dataSet}, &readError)
            || !read.next()) {
            // Nothing in the way: the insert failed for a reason of its own.
            *error = QStringLiteral("The send run cannot be started: %1").arg(reason);
            return false;
        }
        Holder holder;
        holder.token = read.value(0).toString();
        holder.started = read.value(1).toString();
        holder.heartbeat = read.value(2).toString();
        holder.login = read.value(3).toString();
        holder.host = read.value(4).toString();
        holder.pid = read.value(5).toLongLong();
        // Ends the read before the same connection goes on to the DELETE.
        read.finish();
        // Only the first attempt may remove a claim. A row in the way on the second means another
        // run got in first, and it is reported as busy.
        if (attempt > 0 || !holder.expired()) {
            *error = holder.busyText(dataSet);
            return false;
        }
        QSqlQuery remove(m_store.database());
        if (!runStatement(remove, QStringLiteral("DELETE FROM SendRuns WHERE DataSet = ? AND token = ?"),
                          {dataSet, holder.token}, &reason)) {
            *error = QStringLiteral("The send run cannot be started: %1").arg(reason);
            return false;
        }
    }
    return false;
}

void SendRunClaim::refresh()
{
    if (m_token.isEmpty() || m_sinceBeat.elapsed() < qint64(kRefreshSeconds) * 1000)
        return;
    // Restarted before the write, whose failure is ignored: the next try comes a full interval
    // later, not with the next contractor.
    m_sinceBeat.restart();
    QSqlQuery query(m_store.database());
    QString ignored;
    runStatement(query, QStringLiteral("UPDATE SendRuns SET heartbeat = ? WHERE DataSet = ? AND token = ?"),
                 {nowText(), m_dataSet, m_token}, &ignored);
}

void SendRunClaim::release()
{
    if (m_token.isEmpty())
        return;
    QSqlQuery query(m_store.database());
    QString ignored;
    runStatement(query, QStringLiteral("DELETE FROM SendRuns WHERE DataSet = ? AND token = ?"), {m_dataSet, m_token},
                 &ignored);
    // Cleared even when the DELETE failed; the row then stays until another run finds it expired.
    // A further release() does nothing.
    m_token.clear();
}
