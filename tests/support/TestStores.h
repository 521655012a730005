#pragma once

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
// ends the process with status 77, which ctest counts as skipped.
void requireSharedPostgresServer();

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
