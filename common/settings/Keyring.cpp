#include "common/settings/Keyring.h"

#include "common/settings/KeyringModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace {

// Beside the program (a build, a portable copy, or vorpay-full installed),
// then where the package puts it for a program in bin/.
const KeyringModule *loadModule()
{
    if (!QCoreApplication::instance())
        return nullptr;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &place : {dir, dir + QStringLiteral("/../libexec/vorpayments")}) {
        QLibrary library(place + QStringLiteral("/libvorkeyring"));
        if (auto entry = reinterpret_cast<KeyringModuleEntry *>(library.resolve(VOR_KEYRING_MODULE_ENTRY)))
            return entry();   // stays loaded: QLibrary does not unload on destruction
    }
    return nullptr;
}

const KeyringModule *module()
{
    static std::once_flag once;
    static const KeyringModule *loaded = nullptr;
    std::call_once(once, [] { loaded = loadModule(); });
    return loaded;
}

// The user's running session bus. Without one there is nothing to ask and
// nothing to load (and libdbus would try to launch a bus of its own).
bool sessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

const QString NoModule = QStringLiteral("the keyring module (libvorkeyring) is not installed");

} // namespace

namespace Keyring {

bool available()
{
    if (!sessionBusNamed())
        return false;
    const KeyringModule *m = module();
    return m && m->available();
}

bool read(const QString &entry, QString *secret, QString *error, bool *missing)
{
    if (missing)
        *missing = false;
    const KeyringModule *m = module();
    if (!m) {
        *error = NoModule;
        return false;
    }
    bool notThere = false;
    const bool ok = m->read(entry, secret, error, &notThere);
    if (missing)
        *missing = notThere;
    return ok;
}

bool write(const QString &entry, const QString &secret, QString *error)
{
    const KeyringModule *m = module();
    if (!m) {
        *error = NoModule;
        return false;
    }
    return m->write(entry, secret, error);
}

bool remove(const QString &entry, QString *error)
{
    const KeyringModule *m = module();
    if (!m) {
        *error = NoModule;
        return false;
    }
    return m->remove(entry, error);
}

} // namespace Keyring
