/*
 * Works out which payment store to open, from the settings file or from an address typed by the
 * user, and names it for messages. readStoreLocation gives a complete StoreLocation, which
 * parseStoreAddress can then take as its defaults, replacing the parts the address names. Problems
 * with saved values travel inside the structure instead of failing the read.
 */
#include "common/settings/StoreLocation.h"

#include "common/settings/IniFile.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/SettingsKeys.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

QString StoreLocation::display() const
{
    if (!isPostgres())
        return QDir::toNativeSeparators(path);
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    // A host with a colon is an IPv6 address and needs brackets to keep it apart from the port:
    // "::1" becomes "[::1]:5432".
    return text + (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
        + QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + name;
}

StoreLocation readStoreLocation(const IniFile &ini, const QString &sqlitePath)
{
    namespace K = SettingKeys;
    // The server's details are filled in for SQLite too, so that a PostgreSQL address can still
    // take its missing parts from them.
    StoreLocation location;
    location.path = sqlitePath;
    location.host = readText(ini, K::DatabaseHost);
    location.port = readWholeNumber(ini, K::DatabasePort);
    if (!portNumberProblem(ini, K::DatabasePort).isEmpty())
        location.settingsProblem = QStringLiteral("[%1] %2=%3 in the settings is not a port number (1 to 65535).")
                                       .arg(K::DatabasePort.section, K::DatabasePort.key,
                                            readText(ini, K::DatabasePort).trimmed());
    location.name = readText(ini, K::DatabaseName);
    location.user = readText(ini, K::DatabaseUser);
    const StoredSecret password = readSecret(ini, K::DatabasePassword);
    location.password = password.clear;
    location.passwordProblem = password.problem;
    const QString mode = readText(ini, K::DatabaseSSLMode).trimmed();
    // An empty value leaves the structure's "prefer". The mode is not checked against
    // isKnownSslMode here, so an unknown one is passed on as written.
    if (!mode.isEmpty())
        location.sslMode = mode;
    if (readText(ini, K::DatabaseDriver).trimmed().compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        location.driver = StoreLocation::Driver::PostgreSQL;
    return location;
}

// The comparison is exact, so "Require" is not known.
bool isKnownSslMode(const QString &mode)
{
    static const char *const modes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    for (const char *known : modes)
        if (mode == QLatin1String(known))
            return true;
    return false;
}

// *location is overwritten with the defaults before the text is read, so after a false return it
// holds those, perhaps partly replaced, and should not be used.
bool parseStoreAddress(const QString &text, const StoreLocation &defaults, StoreLocation *location,
                       QString *error)
{
    *location = defaults;
    if (!text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        location->driver = StoreLocation::Driver::SQLite;
        location->path = text;
        return true;
    }
    const QUrl url(text, QUrl::StrictMode);
    // Drops the path's leading slash: "/pay" gives "pay". "/pay/old" is refused, since the name
    // may hold no further slash.
    const QString name = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        // As typed (an invalid address has no text of Qt's), less any password.
        static const QRegularExpression password(QStringLiteral("^([a-z]+://[^:@/]*):[^@/]*@"),
                                                 QRegularExpression::CaseInsensitiveOption);
        *error = QStringLiteral("%1 is not a PostgreSQL address: write postgresql://user@host:port/name.")
                     .arg(QString(text).replace(password, QStringLiteral("\\1@")));
        return false;
    }
    if (!url.password().isEmpty()) {
        *error = QStringLiteral("%1 holds a password, which every user of this computer can read in the list of"
                                " running programs. Leave it out of the address and keep it in the settings"
                                " ([Database] Password, through VorControl), in PGPASSWORD or in ~/.pgpass.")
                     .arg(url.toString(QUrl::RemovePassword));
        return false;
    }
    location->driver = StoreLocation::Driver::PostgreSQL;
    location->host = url.host();
    // The port comes from the address, else from the defaults, else 5432 when theirs is zero or
    // negative.
    location->port = url.port(defaults.port > 0 ? defaults.port : 5432);
    location->name = name;
    if (!url.userName().isEmpty())
        location->user = url.userName();
    const QString mode = QUrlQuery(url).queryItemValue(QStringLiteral("sslmode"));
    if (!mode.isEmpty()) {
        if (!isKnownSslMode(mode)) {
            *error = QStringLiteral("Unknown SSL mode %1: use disable, allow, prefer, require, verify-ca or"
                                    " verify-full.").arg(mode);
            return false;
        }
        location->sslMode = mode;
    }
    return true;
}
