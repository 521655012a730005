#pragma once

#include "common/settings/StoreLocation.h"
#include "tests/support/PostgresServer.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The PostgreSQL half of a benchmark: a throw-away server of its own, fresh
// databases on it, and the psql client to compare with. Child processes get
// the password through PGPASSWORD, so that no command line shows it.
class BenchPostgres
{
public:
    // False with *whyNot when psql is missing or the server cannot start.
    bool start(QString *whyNot);

    // A new, empty database: its name, or empty with *error.
    QString freshDatabase(QString *error);
    // Drops a database this server made; a million shifts each would fill
    // the temporary folder otherwise.
    void dropDatabase(const QString &name);
    // postgresql://vor@127.0.0.1:PORT/NAME
    QString address(const QString &name) const { return m_server.address(name); }
    // The same database for a PaymentStore in this process, password included.
    StoreLocation location(const QString &name) const;

    QString psql() const { return m_psql; }
    // psql on one database: no ~/.psqlrc, quiet, stopping at the first error,
    // each of `commands` given as its own -c.
    QStringList psqlArguments(const QString &name, const QStringList &commands) const;
    // This process's environment with PGPASSWORD set.
    QProcessEnvironment environment() const;

private:
    PostgresServer m_server;
    QString m_psql;
};

// Runs a program to its end in the given environment; its wall time in ms,
// or -1 after a line on stderr when it exits other than with exitCode. Its
// output goes to *output when given.
double timedProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                    QByteArray *output = nullptr, int exitCode = 0);
