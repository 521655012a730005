#pragma once

#include <QString>

// The desktop's keyring (a Secret Service on the session bus), through
// QtKeychain. Calls wait for the answer in a local event loop, so they need
// an application object; without a session bus or without a Secret Service
// on it, available() is false and nothing is asked.
namespace Keyring {

// True when a Secret Service answers (or can be started) on the session bus.
bool available();

// Each returns false with *error saying why; read() of an entry that is not
// there sets *missing.
bool read(const QString &entry, QString *secret, QString *error, bool *missing = nullptr);
bool write(const QString &entry, const QString &secret, QString *error);
// Removing an entry that is not there succeeds.
bool remove(const QString &entry, QString *error);

} // namespace Keyring
