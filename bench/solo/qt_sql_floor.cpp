// The floor of this stack for a small command: the least a Qt program does to
// list the data sets, with nothing of ours. A core application, Qt's SQLite
// driver and one query, printed as vorpay datasets prints it.
//
//   build/bin/bench_qt_sql_floor DB
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open())
        return 1;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT DataSet, Label FROM FileNames ORDER BY DataSet")))
        return 1;
    while (query.next())
        std::printf("%s\t%s\n", query.value(0).toString().toUtf8().constData(),
                    query.value(1).toString().toUtf8().constData());
    return 0;
}
