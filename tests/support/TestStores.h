#pragma once

#include "common/settings/StoreLocation.h"

#include <QString>
#include <QTest>

class PostgresServer;

// Test programs marked BOTH_STORES (tests/CMakeLists.txt) run twice: on
// SQLite, and with VOR_TEST_STORE=postgresql against a PostgreSQL server
// started for the process.
bool testStoreIsPostgres();

// The process's server: started on first use, stopped at exit and not
// started again. Null when it cannot start, with *whyNot saying why. Call it
// from the main thread.
PostgresServer *sharedPostgresServer(QString *whyNot = nullptr);
void stopSharedPostgresServer();

// Starts the shared server, or prints "PostgreSQL cases skipped: <why>" and
// ends the process with status 77, which ctest counts as skipped. Under CI
// (CI=true) it prints "PostgreSQL cases failed: no server under CI: <why>"
// and ends with status 1 instead: CI must run them.
void requireSharedPostgresServer();

// The store a test names by a file path: in the SQLite run that file; in the
// PostgreSQL run a database of the shared server, made empty at the first use
// of the path and the same database at every later one (a test that reopens
// a store finds what it left there). The location carries the password.
StoreLocation testStoreLocation(const QString &path);
// The same store as vorpay's --db value (the PostgreSQL password reaches
// vorpay through PGPASSWORD, set for the process when the server starts).
QString testStoreAddress(const QString &path);

// The test object of a BOTH_STORES program: in the PostgreSQL run the server
// is up before the first case and stopped after the last, while the
// application object still exists.
template<class TestObject>
class BothStoresTest : public TestObject
{
public:
    BothStoresTest()
    {
        if (testStoreIsPostgres())
            requireSharedPostgresServer();
    }
    ~BothStoresTest() { stopSharedPostgresServer(); }
};

// As QTEST_MAIN and QTEST_GUILESS_MAIN.
#define VOR_TEST_MAIN_BOTH_STORES(TestObject) QTEST_MAIN(BothStoresTest<TestObject>)
#define VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestObject) QTEST_GUILESS_MAIN(BothStoresTest<TestObject>)
