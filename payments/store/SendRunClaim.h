#pragma once

#include <QElapsedTimer>
#include <QString>

class PaymentStore;

// A send run's claim on its data set, held in the store (table SendRuns), so
// that two runs of one data set (two vorpay send, two clerks on one shared
// store, the window and vorpay) never mail a contractor twice. The claim
// names who holds it; a run refreshes it after every contractor, which
// writes at most once every kRefreshSeconds. A claim
// whose program is gone expires: at once on the same computer, after
// kExpiryMinutes without a refresh from another.
class SendRunClaim
{
public:
    static constexpr int kExpiryMinutes = 10;
    // Well inside the expiry; a write (a wait for the disk) per contractor
    // would only slow the run.
    static constexpr int kRefreshSeconds = 30;

    explicit SendRunClaim(const PaymentStore &store);
    ~SendRunClaim();   // releases a claim still held
    SendRunClaim(const SendRunClaim &) = delete;
    SendRunClaim &operator=(const SendRunClaim &) = delete;

    // Claims the data set. False with the text for the user in *error:
    // "A send run for NOV2026 is already running (started HH:MM by USER on
    // HOST).", or the store's reason.
    bool claim(const QString &dataSet, QString *error);
    // Tells other programs this run is still alive.
    void refresh();
    void release();

private:
    const PaymentStore &m_store;
    QString m_dataSet;
    QString m_token;   // empty: nothing held
    QElapsedTimer m_sinceBeat;   // since the claim or its last refresh
};
