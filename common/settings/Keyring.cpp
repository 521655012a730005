#include "common/settings/Keyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("VorPayments");
const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
// A locked keyring asks the user for its password; a job that gets no answer
// in this time is given up rather than hang a scheduled run.
constexpr int AnswerTimeoutMs = 120000;

bool sessionBusNamed()
{
    // Without an address libdbus would try to launch a bus of its own (and
    // with a display, ask X for one); only the user's running bus counts.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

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

} // namespace

namespace Keyring {

bool available()
{
    if (!QCoreApplication::instance() || !sessionBusNamed())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(SecretsName).value())
        return true;
    return bus.interface()->activatableServiceNames().value().contains(SecretsName);
}

bool read(const QString &entry, QString *secret, QString *error, bool *missing)
{
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(entry);
    if (!run(job, error, missing))
        return false;
    *secret = job.textData();
    return true;
}

bool write(const QString &entry, const QString &secret, QString *error)
{
    QKeychain::WritePasswordJob job(Service);
    job.setKey(entry);
    job.setTextData(secret);
    return run(job, error);
}

bool remove(const QString &entry, QString *error)
{
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(entry);
    bool missing = false;
    return run(job, error, &missing) || missing;
}

} // namespace Keyring
