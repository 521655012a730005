/*
 * Asks the store's dialect what kind of refusal an error is; isActionable() and explain() both
 * start from that answer, one for a yes or no, the other for a message.
 */
#include "payments/store/PaymentStore.h"

#include <QSqlError>

// A refusal of either engine put in words a clerk can act on.

PaymentStore::Refusal PaymentStore::refusalOf(const QSqlError &error) const
{
    return dialect().refusalOf(error);
}

bool PaymentStore::isActionable(const QSqlError &error) const
{
    const Refusal refusal = refusalOf(error);
    // NotADatabase does not count, although explain() has its own words for it.
    return refusal == Refusal::Busy || refusal == Refusal::ReadOnly || refusal == Refusal::Full;
}

QString PaymentStore::explain(const QSqlError &error) const
{
    const QString where = m_location.display();
    switch (refusalOf(error)) {
    case Refusal::Busy:
        return QStringLiteral("The database %1 is busy: another program is writing to it. Try again in a moment.")
            .arg(where);
    case Refusal::ReadOnly:
        // One arg() call fills both places, so a "%2" within the location stays as it is.
        return QStringLiteral("The database %1 is read-only: %2").arg(where, dialect().readOnlyAdvice());
    case Refusal::Full:
        return QStringLiteral("The disk holding the database %1 is full.").arg(where);
    case Refusal::NotADatabase:
        return QStringLiteral("%1 is not a payment database.").arg(where);
    case Refusal::Other:
        break;
    }
    // Only Other gets here; this text is not given the store's location.
    return dialect().errorText(error);
}
