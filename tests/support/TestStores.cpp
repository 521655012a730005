/*
 * Gives a test a store location from a file path: the file itself, or a database on a PostgreSQL
 * server when VOR_TEST_STORE asks for one. The server and the map from paths to databases sit in
 * one static object that the functions here share without a lock. Whichever call first needs the
 * server starts it; after a failed start or a stop, later calls get null and the stored reason.
 */
#include "tests/support/TestStores.h"

#include "tests/support/PostgresServer.h"
#include "tests/support/SkipUnlessCi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct SharedServer
{
    std::unique_ptr<PostgresServer> server;
    QString whyNot;
    // Set before the one attempt to start and not cleared by a stop, so neither a failure nor a
    // stop leads to a second start.
    bool tried = false;
    QHash<QString, QString> databases;   // test path -> database
};

SharedServer &shared()
{
    static SharedServer instance;
    return instance;
}

} // namespace

bool testStoreIsPostgres()
{
    return qEnvironmentVariable("VOR_TEST_STORE").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

PostgresServer *sharedPostgresServer(QString *whyNot)
{
    SharedServer &s = shared();
    if (!s.tried) {
        s.tried = true;
        s.server = std::make_unique<PostgresServer>();
        if (!s.server->start(&s.whyNot))
            s.server.reset();
        else {
            // For programs that never call stopSharedPostgresServer().
            qAddPostRoutine(stopSharedPostgresServer);
            // vorpay started by a test finds the password where libpq looks.
            qputenv("PGPASSWORD", s.server->password().toUtf8());
        }
    }
    if (!s.server && whyNot)
        *whyNot = s.whyNot;
    return s.server.get();
}

void stopSharedPostgresServer()
{
    SharedServer &s = shared();
    // May run twice, from ~BothStoresTest and then as a post routine; the second call finds no
    // server and changes nothing.
    if (s.server) {
        s.server.reset();
        s.whyNot = QStringLiteral("the shared PostgreSQL test server has been stopped");
    }
}

void requireSharedPostgresServer()
{
    QString whyNot;
    if (sharedPostgresServer(&whyNot))
        return;
    const bool ci = runsUnderCi();
    std::fprintf(stderr, ci ? "PostgreSQL cases failed: no server under CI: %s\n" : "PostgreSQL cases skipped: %s\n",
                 qPrintable(whyNot));
    // std::_Exit need not flush stdio buffers, so without these calls the reason or earlier test
    // output could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing to clean up, and the application object is still on main's
    // stack: no exit handlers.
    std::_Exit(ci ? 1 : 77);
}

StoreLocation testStoreLocation(const QString &path)
{
    StoreLocation location;
    location.path = path;
    if (!testStoreIsPostgres())
        return location;
    SharedServer &s = shared();
    PostgresServer *server = sharedPostgresServer();
    // The absolute path is the key, so "rows.db" and its full path reach the same database while
    // the working directory stays the same.
    const QString key = QFileInfo(path).absoluteFilePath();
    if (server && !s.databases.contains(key)) {
        QString error;
        const QString name = server->createDatabase(&error);
        if (name.isEmpty())
            qWarning("cannot make a test database: %s", qPrintable(error));
        // An empty name is stored too, so a failed creation is not tried again for this path.
        s.databases.insert(key, name);
    }
    location.driver = StoreLocation::Driver::PostgreSQL;
    // Without a server the location still says PostgreSQL, with placeholder values, so the test
    // does not quietly run on the SQLite file instead.
    location.host = server ? server->host() : QStringLiteral("127.0.0.1");
    location.port = server ? server->port() : 1;
    location.name = s.databases.value(key, QStringLiteral("no-server"));
    location.user = server ? server->user() : QString();
    location.password = server ? server->password() : QString();
    location.sslMode = QStringLiteral("disable");
    return location;
}

QString testStoreAddress(const QString &path)
{
    const StoreLocation location = testStoreLocation(path);
    if (!location.isPostgres())
        return path;
    return QStringLiteral("postgresql://%1@%2:%3/%4?sslmode=disable")
        .arg(location.user, location.host)
        .arg(location.port)
        .arg(location.name);
}
