#pragma once

#include <QString>

class IniFile;

// Where the payment store lives: a SQLite file (the default) or a database
// on a PostgreSQL server shared by several clerks.
struct StoreLocation
{
    enum class Driver { SQLite, PostgreSQL };

    Driver driver = Driver::SQLite;
    QString path;                       // SQLite: the database file
    QString host;                       // PostgreSQL: server name or address
    int port = 5432;
    QString name;                       // database name
    QString user;
    QString password;                   // in clear, in memory only; empty: PGPASSWORD or ~/.pgpass
    QString sslMode = QStringLiteral("prefer");
    // What the settings file says wrongly of this store, for the message that
    // stops a PostgreSQL store opening ("" when nothing): a Port that is not
    // a port number.
    QString settingsProblem;
    // Why a saved Password cannot be read here (another user's key, a damaged
    // value, a keyring that does not answer; SecretSettings); "" when read.
    QString passwordProblem;

    bool isPostgres() const { return driver == Driver::PostgreSQL; }
    // How messages name the store: the file's path, or
    // postgresql://user@host:port/name (never the password).
    QString display() const;
};

// The [Database] section of the settings file; a missing or unknown Driver
// means SQLite, whose file is sqlitePath.
StoreLocation readStoreLocation(const IniFile &ini, const QString &sqlitePath);

// Reads vorpay's --db value: a postgresql:// (or postgres://) address
// "postgresql://[user@]host[:port]/name[?sslmode=MODE]" keeps the password,
// SSL mode and any part the address leaves out from defaults; any other
// text is a SQLite file. False with *error for an address that cannot be
// read, and for one that holds a password: every user of the computer sees
// a program's command line.
bool parseStoreAddress(const QString &text, const StoreLocation &defaults, StoreLocation *location, QString *error);

// The SSL modes PostgreSQL's client library accepts.
bool isKnownSslMode(const QString &mode);
