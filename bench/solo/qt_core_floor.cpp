// The same listing as bench_qt_sql_floor without Qt SQL: a core application
// that reads the store through SQLite's own library. What a small command
// would cost if it did not open the store through Qt's driver.
//
//   build/bin/bench_qt_core_floor DB
#include <QCoreApplication>
#include <QString>

#include <sqlite3.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    sqlite3_stmt *query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT DataSet, Label FROM FileNames ORDER BY DataSet", -1, &query, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return 1;
    }
    const auto text = [query](int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, column)),
                                 sqlite3_column_bytes(query, column));
    };
    while (sqlite3_step(query) == SQLITE_ROW)
        std::printf("%s\t%s\n", text(0).toUtf8().constData(), text(1).toUtf8().constData());
    sqlite3_finalize(query);
    sqlite3_close(db);
    return 0;
}
