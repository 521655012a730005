/*
 * Gives a benchmark its own PostgreSQL server and times programs run as child processes. start()
 * has to succeed first, because it finds the psql that creating and dropping databases rely on.
 * Those commands go through timedProcess with the arguments and environment built here, while
 * benchmarks without a server use timedProcess on its own.
 */
#include "bench/common/BenchPostgres.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

bool BenchPostgres::start(QString *whyNot)
{
    // Looked for before the server is started, so a missing client is reported without starting
    // one.
    m_psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (m_psql.isEmpty()) {
        *whyNot = QStringLiteral("the psql client is not installed (Debian package postgresql-client)");
        return false;
    }
    return m_server.start(whyNot);
}

QString BenchPostgres::freshDatabase(QString *error)
{
    const QString name = m_server.createDatabase(error);
    // The test server commits without waiting for its log, for a quick
    // start; a real server waits (the default), and only then can the
    // vacuum after an import mark the new rows visible to all, which the
    // pay pass's index-only read needs. Measure as on a real server.
    if (!name.isEmpty()
        && timedProcess(m_psql, psqlArguments(QStringLiteral("postgres"),
                                              {QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(name)}),
                        environment()) < 0) {
        *error = QStringLiteral("cannot set synchronous_commit for %1").arg(name);
        return QString();
    }
    return name;
}

void BenchPostgres::dropDatabase(const QString &name)
{
    // Connects to the postgres database because PostgreSQL cannot drop the one a session is
    // connected to. The result is not passed on; a failure shows as a line on stderr.
    timedProcess(m_psql, psqlArguments(QStringLiteral("postgres"), {QStringLiteral("DROP DATABASE ") + name}),
                 environment());
}

StoreLocation BenchPostgres::location(const QString &name) const
{
    StoreLocation location;
    location.driver = StoreLocation::Driver::PostgreSQL;
    location.host = m_server.host();
    location.port = m_server.port();
    location.name = name;
    location.user = m_server.user();
    location.password = m_server.password();
    return location;
}

QStringList BenchPostgres::psqlArguments(const QString &name, const QStringList &commands) const
{
    // ON_ERROR_STOP makes psql end with a non-zero exit code after a failed command, which
    // timedProcess turns into -1.
    QStringList args{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-d"), address(name)};
    for (const QString &command : commands)
        args << QStringLiteral("-c") << command;
    return args;
}

QProcessEnvironment BenchPostgres::environment() const
{
    // A copy, so the password is set for the child processes and not for this one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), m_server.password());
    return environment;
}

double timedProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                    QByteArray *output, int exitCode)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // A program that tries to read input gets the end of it at once instead of waiting for someone
    // to type.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    // Waits at most 1800000 ms, which is 30 minutes. A program that cannot be started, runs too
    // long, crashes or exits with another code is a failure.
    if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != exitCode) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return -1;
    }
    // The time includes starting the process and is taken before its output is copied.
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output)
        *output = process.readAllStandardOutput();
    return ms;
}
