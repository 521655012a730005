#pragma once

#include "common/settings/IniFile.h"
#include "common/settings/SettingsKeys.h"

#include <QString>

// The secret settings (the mail and database passwords, the OAuth client
// secret and refresh token). Where the desktop's keyring answers, the secret
// is kept there and the settings file holds only a marker naming its entry;
// elsewhere (a server, a scheduled job) the file holds it protected with the
// user's key (SecretProtection). Every program reads both forms.

enum class SecretPlace { None, SettingsFile, Keyring };

struct StoredSecret
{
    QString clear;                         // in clear, in memory only; empty when none or unreadable
    SecretPlace place = SecretPlace::None;
    QString stored;                        // the settings file's text: marker, protected form or (older) clear
    // Why a saved value could not be read, to follow the key's name ("cannot be
    // read on this account ..."); "" when read or none.
    QString problem;

    bool unreadable() const { return !problem.isEmpty(); }
};

// "keyring" or "settings file", as vorpay prints it.
QString secretPlaceText(SecretPlace place);

// True when the stored text is a keyring marker.
bool isKeyringMarker(const QString &stored);

StoredSecret readSecret(const IniFile &ini, const SettingKey &key);

// Saves a value: in the keyring where one answers (reusing the entry the file
// names), else protected in the settings file; an empty value removes it from
// both. Nothing is ever written in clear. On failure *failure names what
// could not be written (the keyring, the key file or the settings file).
bool writeSecret(IniFile &ini, const SettingKey &key, const QString &clear, SecretPlace *place = nullptr,
                 QString *failure = nullptr);

// The settings editor's save of a secret box: a value as loaded keeps its
// place, also one this account cannot read; an older value in clear is
// protected now; and one readable in the file moves to the keyring once a
// keyring answers. `typed` is what the box holds now.
bool saveSecret(IniFile &ini, const SettingKey &key, const StoredSecret &loaded, const QString &typed,
                QString *failure = nullptr);
