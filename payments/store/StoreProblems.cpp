#include "payments/store/PaymentStore.h"

#include "payments/store/AuditLog.h"

#include <QSqlError>
#include <QSqlQuery>

// What the store's own check finds wrong with it (vorpay check, the backup's
// check of its copy).

QStringList PaymentStore::duplicateDataSets() const
{
    QStringList names;
    QSqlQuery query(database());
    if (query.exec(dialect().duplicateDataSetsStatement()))
        while (query.next())
            names << query.value(0).toString();
    return names;
}

bool PaymentStore::checkProblems(QStringList *problems, QString *error) const
{
    problems->clear();
    QSqlQuery query(database());
    // The server keeps its own files sound; what can be asked of it is
    // whether the store answers.
    if (!query.exec(dialect().integrityStatement())) {
        if (error)
            *error = explain(query.lastError());
        return false;
    }
    while (dialect().integrityRowsAreProblems() && query.next()) {
        const QString line = query.value(0).toString();
        if (line != QLatin1String("ok"))
            *problems << line;
    }
    for (const QString &name : duplicateDataSets())
        *problems << QStringLiteral("The data set %1 is stored more than once: import it again with"
                                    " overwrite to keep one copy.").arg(name);
    // The audit trail is written in time order; a row earlier than the one
    // before it means a clock set back or rows written by something else.
    if (database().tables().contains(QStringLiteral("auditlog"), Qt::CaseInsensitive)
        && !auditTimeProblems(*this, problems, error))
        return false;
    return true;
}
