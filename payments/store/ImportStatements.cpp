#include "payments/store/ImportStatements.h"

#include "payments/store/PaymentStore.h"
#include "payments/store/Statement.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// A failure here leaves the import's transaction going, on either store.
bool runBound(PaymentStore &store, const QString &statement, const QVariantList &values)
{
    return store.runStep([&] {
        QSqlQuery query(store.database());
        return runStatement(query, statement, values, nullptr);
    });
}

} // namespace

bool importDataSetExists(PaymentStore &store, const QString &dataSet, bool *exists)
{
    *exists = false;
    // Details and FileNames count too: a data set stored without contractors
    // would otherwise get a second copy of its shifts mixed into the new one.
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT DISTINCT DataSet FROM Headers WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM Details WHERE DataSet = ?"
            " UNION SELECT DISTINCT DataSet FROM FileNames WHERE DataSet = ?")))
        return false;
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    query.addBindValue(dataSet);
    if (!query.exec())
        return false;
    *exists = query.next();
    return true;
}

bool importDeleteDataSet(PaymentStore &store, const QString &dataSet)
{
    return runBound(store, QStringLiteral("DELETE FROM Headers WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM Details WHERE DataSet = ?"), {dataSet})
        && runBound(store, QStringLiteral("DELETE FROM FileNames WHERE DataSet = ?"), {dataSet});
}

bool importInsertFileName(PaymentStore &store, const QString &dataSet, const QString &label)
{
    return runBound(store, QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES (?, ?)"),
                    {dataSet, label});
}

int importWidenCache(PaymentStore &store)
{
    const QString setting = store.dialect().pageCacheSetting();
    if (setting.isEmpty())
        return 0;   // the server sizes its own cache
    QSqlQuery query(store.database());
    if (!query.exec(setting) || !query.next())
        return 0;
    const int previous = query.value(0).toInt();
    query.finish();
    // 16 MiB of pages: a long month's inserts then rarely spill to the file
    // before the commit (a million shifts in a third of the time).
    query.exec(QStringLiteral("%1 = -16384").arg(setting));
    return previous;
}

void importRestoreCache(PaymentStore &store, int previous)
{
    if (previous == 0)
        return;
    QSqlQuery query(store.database());
    query.exec(QStringLiteral("%1 = %2").arg(store.dialect().pageCacheSetting()).arg(previous));
}

bool importBegin(PaymentStore &store, QString *reason)
{
    // The write lock from the start: the record numbers read then stay ours
    // until the commit, even with a second program on the same store.
    return store.beginWrite(reason);
}

bool importCommit(PaymentStore &store, QString *reason)
{
    if (!store.commitWrite(reason))
        return false;
    // A failure here changes nothing that was stored (see the dialect).
    if (const QString statement = store.dialect().afterImportStatement(); !statement.isEmpty())
        QSqlQuery(store.database()).exec(statement);
    return true;
}

void importRollback(PaymentStore &store)
{
    store.rollbackWrite();
}
