#include "common/settings/KeyringModule.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("VorPayments");
const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
// A locked keyring asks the user for its password; a job that gets no answer
// in this time is given up rather than hang a scheduled run.
constexpr int AnswerTimeoutMs = 120000;

// Runs the job and waits for it; false with *error when it failed.
bool run(QKeychain::Job &job, QString *error, bool *missing = nullptr)
{
    if (missing)
        *missing = false;
    if (!QCoreApplication::instance()) {
        *error = QStringLiteral("the keyring needs a running program");
        return false;
    }
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(AnswerTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        *error = QStringLiteral("the keyring did not answer in %1 seconds").arg(AnswerTimeoutMs / 1000);
        return false;
    }
    if (job.error() == QKeychain::NoError)
        return true;
    if (missing)
        *missing = job.error() == QKeychain::EntryNotFound;
    *error = job.errorString().isEmpty() ? QStringLiteral("the keyring refused") : job.errorString();
    return false;
}

bool serviceAvailable()
{
    // The loader has checked that a session bus is named.
    if (!QCoreApplication::instance())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(SecretsName).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(SecretsName);
}

bool readEntry(const QString &entry, QString *secret, QString *error, bool *missing)
{
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(entry);
    if (!run(job, error, missing))
        return false;
    *secret = job.textData();
    return true;
}

bool writeEntry(const QString &entry, const QString &secret, QString *error)
{
    QKeychain::WritePasswordJob job(Service);
    job.setKey(entry);
    job.setTextData(secret);
    return run(job, error);
}

bool removeEntry(const QString &entry, QString *error)
{
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(entry);
    bool missing = false;
    return run(job, error, &missing) || missing;
}

const KeyringModule kModule{serviceAvailable, readEntry, writeEntry, removeEntry};

} // namespace

// The Secret Service through QtKeychain, loaded by common/settings/Keyring.
extern "C" Q_DECL_EXPORT const KeyringModule *vorKeyringModule()
{
    return &kModule;
}
