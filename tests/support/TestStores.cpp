#include "tests/support/TestStores.h"

#include "tests/support/PostgresServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct SharedServer
{
    std::unique_ptr<PostgresServer> server;
    QString whyNot;
    bool tried = false;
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
        else
            // For programs that never call stopSharedPostgresServer().
            qAddPostRoutine(stopSharedPostgresServer);
    }
    if (!s.server && whyNot)
        *whyNot = s.whyNot;
    return s.server.get();
}

void stopSharedPostgresServer()
{
    SharedServer &s = shared();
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
    std::fprintf(stderr, "PostgreSQL cases skipped: %s\n", qPrintable(whyNot));
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing to clean up, and the application object is still on main's
    // stack: no exit handlers.
    std::_Exit(77);
}
