#pragma once

#include <QString>

// What the keyring module (common/keyring, built as a module that the
// programs load on first use) offers. The keyring's libraries (QtKeychain,
// Qt D-Bus) then load only for a program that reaches the keyring, not at
// every start of vorpay.
struct KeyringModule
{
    bool (*available)();
    bool (*read)(const QString &entry, QString *secret, QString *error, bool *missing);
    bool (*write)(const QString &entry, const QString &secret, QString *error);
    bool (*remove)(const QString &entry, QString *error);
};

// The module's one exported function.
extern "C" using KeyringModuleEntry = const KeyringModule *();
#define VOR_KEYRING_MODULE_ENTRY "vorKeyringModule"
