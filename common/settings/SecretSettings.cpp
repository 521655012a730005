#include "common/settings/SecretSettings.h"

#include "common/settings/Keyring.h"
#include "common/settings/SecretProtection.h"

#include <QRandomGenerator>

namespace {

const QLatin1String MarkerPrefix("keyring:");

// A new entry per settings file and key, so that two settings files on one
// account never share a secret by accident.
QString newEntry(const SettingKey &key)
{
    return QStringLiteral("%1/%2#%3")
        .arg(key.section, key.key)
        .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

QString secretPlaceText(SecretPlace place)
{
    switch (place) {
    case SecretPlace::Keyring:
        return QStringLiteral("keyring");
    case SecretPlace::SettingsFile:
        return QStringLiteral("settings file");
    case SecretPlace::None:
        break;
    }
    return QStringLiteral("nowhere");
}

bool isKeyringMarker(const QString &stored)
{
    return stored.startsWith(MarkerPrefix) && stored.size() > MarkerPrefix.size();
}

StoredSecret readSecret(const IniFile &ini, const SettingKey &key)
{
    StoredSecret secret;
    secret.stored = readText(ini, key);
    if (secret.stored.isEmpty())
        return secret;
    if (!isKeyringMarker(secret.stored)) {
        secret.place = SecretPlace::SettingsFile;
        secret.clear = revealSecret(secret.stored);
        if (secret.clear.isEmpty() && isProtectedSecret(secret.stored))
            secret.problem = QStringLiteral("cannot be read on this account (it was saved by another user, or is damaged)");
        return secret;
    }
    secret.place = SecretPlace::Keyring;
    QString error;
    bool missing = false;
    if (!Keyring::available())
        secret.problem = QStringLiteral("is kept in the desktop's keyring, which does not answer here");
    else if (!Keyring::read(secret.stored.mid(MarkerPrefix.size()), &secret.clear, &error, &missing))
        secret.problem = missing ? QStringLiteral("is no longer in the desktop's keyring")
                                 : QStringLiteral("could not be read from the desktop's keyring (%1)").arg(error);
    return secret;
}

bool writeSecret(IniFile &ini, const SettingKey &key, const QString &clear, SecretPlace *place, QString *failure)
{
    const QString stored = readText(ini, key);
    const QString oldEntry = isKeyringMarker(stored) ? stored.mid(MarkerPrefix.size()) : QString();
    SecretPlace where = SecretPlace::None;
    QString text;
    QString error;
    if (clear.isEmpty()) {
        // A keyring that does not answer keeps its entry; the file no longer names it.
        if (!oldEntry.isEmpty() && Keyring::available())
            Keyring::remove(oldEntry, &error);
    } else {
        const QString entry = oldEntry.isEmpty() ? newEntry(key) : oldEntry;
        if (Keyring::available() && Keyring::write(entry, clear, &error)) {
            where = SecretPlace::Keyring;
            text = MarkerPrefix + entry;
        } else {
            // No keyring, or one that refused (a locked keyring's prompt
            // turned down): protected in the file, as without one.
            QString keyFile;
            if (!protectSecret(clear, &text, &keyFile)) {
                if (failure)
                    *failure = keyFile;
                return false;
            }
            where = SecretPlace::SettingsFile;
        }
    }
    if (!ini.writeString(key.section, key.key, text)) {
        if (failure)
            *failure = ini.path();
        return false;
    }
    if (place)
        *place = where;
    return true;
}

bool saveSecret(IniFile &ini, const SettingKey &key, const StoredSecret &loaded, const QString &typed,
                QString *failure)
{
    if (typed != loaded.clear)
        return writeSecret(ini, key, typed, nullptr, failure);
    if (loaded.stored.isEmpty() || loaded.place == SecretPlace::Keyring)
        return true;
    // In the file: an older clear value is protected now, and a readable one
    // moves to the keyring when one answers. One this account cannot read
    // stays as it is.
    const bool olderClear = !isProtectedSecret(loaded.stored);
    if (olderClear || (!loaded.unreadable() && Keyring::available()))
        return writeSecret(ini, key, loaded.clear, nullptr, failure);
    return true;
}
