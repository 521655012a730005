// vorpay copy-store: a store copied into another, SQLite or PostgreSQL on
// either side, keeps every row, every value with its type (a double to the
// last bit) and the order rows are listed in; a copy that cannot finish, or
// whose figures do not match, leaves its target as it was.

#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/SkipUnlessCi.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace {

// Drives the vorpay program as a separate process and judges each copy by reading the stores
// themselves. dumpOf() turns a store into a list of typed lines, and equality of two such lists is
// the measure used for a complete copy as well as for an untouched target. initTestCase builds one
// source from an imported month plus rows of difficult values and keeps its dump; the tests copy
// from it, or from a changed duplicate of it, into targets of their own. Faults are provoked with
// triggers, file permissions and bad values, and the server tests share one PostgreSQL server with
// a database for each.
const QString kSample = QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay");
// Text a careless copy would quote, escape or recode wrongly.
const QString kAwkward =
    QString::fromUtf8("It's a \\ back\\slash,\ttab and\nnew line: caf\u00e9 Zo\u00eb \u2603 \u65e5\u672c");
// Doubles whose shortest text has 17 digits, or that no short decimal reaches.
const double kPointThree = 0.1 + 0.2;
// Lies between 2^26 and 2^27, where neighbouring doubles are 2^-26 apart. A trigger below adds
// exactly that step, so a new value outside this range needs a new step there and in initTestCase.
const double kManyDigits = 123456789.12345678;
const double kThird = 1.0 / 3.0;
// The smallest double above zero. A copy that rounds, or prints too few digits, turns it into 0.
const double kTiny = std::numeric_limits<double>::denorm_min();

// Names a table and the column that fixes its row order in a dump. Both strings are pasted into
// the SQL as they are, so they must be plain identifiers.
struct TableOrder
{
    const char *table;
    const char *key;
    bool keyCopied = true;   // false: the key only orders the rows, each store numbers its own
};
// The tables appear in a dump in this order. A table missing here would be compared by no test, so
// a new table of the store needs an entry. For MailLog and AuditLog the seq is part of the dump
// and must survive the copy; for Headers just the order it gives must.
const TableOrder kTables[] = {{"Headers", "seq", false}, {"Details", "recno"}, {"FileNames", "DataSet"},
                              {"MailLog", "seq"}, {"AuditLog", "seq"}};

// Sets the path alone and leaves the driver at its default, which is what a file store uses.
StoreLocation fileStore(const QString &path)
{
    StoreLocation location;
    location.path = path;
    return location;
}

// The location with which the test itself opens a server's store. It carries the password
// explicitly, while serverAddress() names the same database for the vorpay process without one.
// Both switch SSL off.
StoreLocation serverStore(const PostgresServer &server, const QString &database)
{
    StoreLocation location;
    location.driver = StoreLocation::Driver::PostgreSQL;
    location.host = server.host();
    location.port = server.port();
    location.name = database;
    location.user = server.user();
    location.password = server.password();
    location.sslMode = QStringLiteral("disable");
    return location;
}

// vorpay takes the password from PGPASSWORD, which the shared server sets.
QString serverAddress(const PostgresServer &server, const QString &database)
{
    return server.address(database) + QStringLiteral("?sslmode=disable");
}

// A value with its type: a SQLite value by its storage class, a double by
// its bits. A PostgreSQL date reads as the ISO text SQLite keeps.
QString typed(const QVariant &value)
{
    // Tested before the type, because an SQL NULL still carries its column's type in the QVariant
    // and would otherwise print as an empty text or a zero.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Double:
        // The bits as 16 hex digits show differences that a short decimal hides: 0.3 gives
        // 3fd3333333333333, while 0.1 + 0.2 gives 3fd3333333333334.
        return QStringLiteral("real:%1").arg(std::bit_cast<quint64>(value.toDouble()), 16, 16, QLatin1Char('0'));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:   // QPSQL's bigint
        return QStringLiteral("int:%1").arg(value.toLongLong());
    case QMetaType::QDate:
        // Gives a server date and a SQLite text the same form, such as "text:2028-02-29", so dumps
        // from both kinds of store can be compared directly.
        return QStringLiteral("text:") + value.toDate().toString(Qt::ISODate);
    case QMetaType::QString:
        return QStringLiteral("text:") + value.toString();
    default:
        // A type not foreseen above keeps its own name in the line, so it shows up as a difference
        // and does not pass for text.
        return QStringLiteral("%1:%2").arg(QLatin1String(value.typeName()), value.toString());
    }
}

// Every row of every table in key or stored order, one line a row. Empty
// with *error when the store cannot be read.
QStringList dumpOf(const StoreLocation &at, QString *error)
{
    RecordingMessageService messages;
    PaymentStore store(messages);
    if (!store.open(at, error))
        return {};
    QStringList lines;
    QSqlQuery query(store.database());
    for (const TableOrder &table : kTables) {
        // SELECT * follows the table's own column order, so two dumps agree only when both stores
        // declare their columns in the same order. ORDER BY is needed since SQL promises no row
        // order without it.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2")
                            .arg(QLatin1String(table.table), QLatin1String(table.key)))) {
            *error = query.lastError().text();
            return {};
        }
        while (query.next()) {
            QStringList values{QLatin1String(table.table)};
            for (int i = 0; i < query.record().count(); ++i) {
                // Compared without regard to case because PostgreSQL folds unquoted column names
                // to lower case.
                if (!table.keyCopied
                    && query.record().fieldName(i).compare(QLatin1String(table.key), Qt::CaseInsensitive) == 0)
                    continue;
                values << typed(query.value(i));
            }
            // A text with a line break stays inside one list entry, as the entries are never
            // joined and split again.
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Values are bound by position, so they must be in the order of the question marks. On false the
// reason is in query.lastError(), whether preparing or running failed.
bool execBound(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// A null that still has a type, for columns that are to hold NULL; typed() prints it as NULL,
// apart from an empty text.
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());
const QVariant kNullNumber = QVariant(QMetaType::fromType<double>());

// A data set of awkward values beside an imported month, and two mail
// records whose seq leaves gaps.
bool addAwkwardRows(const QString &path, QString *error)
{
    RecordingMessageService messages;
    PaymentStore store(messages);
    if (!store.open(path, error))
        return false;
    StoreRows rows(store);
    // The chain stops at the first insert that fails, and rows.error is then passed on. Values
    // match the column names by position. Other tests name these rows: the shifts 900001 and
    // 900002, the contractor X2 and the data set ODD2026 appear in triggers and expected messages.
    // The quote in the id O'1 would break a statement pasted together from text.
    const bool written =
        rows.dataSet(QStringLiteral("ODD2026"), kAwkward)
        && rows.contractors(QStringLiteral("ODD2026"),
                            {"id", "title", "fname", "sname", "add1", "add2", "town", "county", "postcode", "annuity",
                             "email", "nino", "nhspsno", "pct", "paygross", "nosolo"},
                            {{QStringLiteral("O'1"), QStringLiteral("Dr"), kAwkward, QStringLiteral("O'Brien"),
                              kNullText, QString(), QStringLiteral("Wrenford"), kAwkward, QStringLiteral("XK4 7QT"),
                              kPointThree, QStringLiteral("o'brien@example.org"), QStringLiteral("QQ123401A"),
                              QStringLiteral("3104471"), QStringLiteral("7ZA"), QStringLiteral("N"), QStringLiteral("N")},
                             {QStringLiteral("X2"), QStringLiteral("Dr"), QStringLiteral("Zo\u00eb"),
                              QStringLiteral("\u00c5str\u00f6m"), QStringLiteral("1 \\ Row"), kNullText, kNullText,
                              kNullText, kNullText, kManyDigits, kNullText, kNullText, kNullText, kNullText,
                              QStringLiteral("Y"), QStringLiteral("Y")}})
        && rows.shifts(QStringLiteral("ODD2026"),
                       {"recno", "id", "Shift_Date", "Location", "Shift", "Times", "Rate", "Total", "AdjustmentTime",
                        "AdjustmentRate", "Extra", "Notes", "superfee", "nonsuperfee"},
                       {{900001, QStringLiteral("O'1"), QStringLiteral("2028-02-29"), kAwkward,
                         QStringLiteral("Evening"), QStringLiteral("18:00-23:00"), kThird, kPointThree, 30, 85.5, 1,
                         kAwkward, kManyDigits, kTiny},
                        {900002, QStringLiteral("X2"), QStringLiteral("2026-11-01"), QStringLiteral("Telephone Hub"),
                         QStringLiteral("Overnight"), kNullText, 1e-7, 2.675, 0, kNullNumber, -1, kNullText,
                         -1234.5678901234567, 1e300}});
    if (!written) {
        *error = rows.error;
        return false;
    }
    // The mail log is no table of a month's fixture: its rows keep their
    // own statement, with the seq the copy must keep.
    QSqlQuery q(store.database());
    // The seq is given explicitly as 3 and 17. A copy that numbered the rows anew would produce 1
    // and 2 and be noticed.
    const QString mail = QStringLiteral("INSERT INTO MailLog (seq, DataSet, id, email, recipient, time, outcome, error)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // If the first insert fails the second is not run, so q.lastError() below still belongs to the
    // one that failed.
    const bool ok =
        execBound(q, mail,
                  {3, QStringLiteral("ODD2026"), QStringLiteral("O'1"), QStringLiteral("o'brien@example.org"),
                   QStringLiteral("test@example.org"), QStringLiteral("2026-12-01T09:30:00Z"),
                   QStringLiteral("failed"), kAwkward})
        && execBound(q, mail,
                  {17, QStringLiteral("NOV2026"), QStringLiteral("4101"), QStringLiteral("h.ashworth@example.org"),
                   QStringLiteral("h.ashworth@example.org"), QStringLiteral("2026-12-01T09:31:00Z"),
                   QStringLiteral("sent"), QString()});
    if (!ok)
        *error = q.lastError().text();
    return ok;
}

// Runs one statement on a SQLite file outside the program: a test's own
// change to a store.
bool onFile(const QString &path, const QString &statement, QString *error)
{
    // A fixed connection name is enough because the connection is removed again before the
    // function returns.
    const QString name = QStringLiteral("tst-copystore-raw");
    bool ok = false;
    {
        // The inner block matters: db and query must be destroyed before removeDatabase(), which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(statement);
        // Either opening or the statement may have failed, so both error texts are joined. They
        // are read here, while both objects still exist.
        if (!ok)
            *error = query.lastError().text() + db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// m_source and m_sourceDump are made once and shared, so no test may write to the source; one that
// needs a different source changes a copy of the file. Targets have names of their own inside
// m_dir, which keeps the tests, and the rows of a data-driven test, from meeting each other's
// stores.
class CopyStoreTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_source;
    QStringList m_sourceDump;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // No test creates this file. Passing its path keeps the runs from depending on the settings of
    // whoever runs the tests.
    QString settings() const { return path(QStringLiteral("none.ini")); }

    VorpayRun copyStore(const QString &from, const QString &to, bool replace = false)
    {
        // The stores are named by --from and --to alone. copy-store rejects a --db beside them, as
        // one of the refusals below checks.
        QStringList args{QStringLiteral("copy-store"), QStringLiteral("--from"), from, QStringLiteral("--to"), to};
        if (replace)
            args << QStringLiteral("--replace");
        return runVorpay(args, settings());
    }

    // A store of its own holding one data set other than the source's, with
    // a mail record: what "left as it was" is measured against.
    QString storeWithOtherData(const QString &name)
    {
        // Returns the path, or an empty string when the store could not be opened or filled. The
        // store object is local, so it is gone before a vorpay process uses the file.
        const QString file = path(name);
        RecordingMessageService messages;
        PaymentStore store(messages);
        if (!store.open(file, nullptr))
            return QString();
        StoreRows rows(store);
        // Writes one row each to FileNames, Headers, Details and MailLog. Tests count on the four
        // dump lines this gives, so a further row here means changing their numbers too.
        const bool ok =
            rows.dataSet(QStringLiteral("OLD2026"), QStringLiteral("Old month"))
            && rows.contractors(QStringLiteral("OLD2026"), {"id", "sname", "annuity"}, {{"1", "Kept", 9.8}})
            && rows.shifts(QStringLiteral("OLD2026"), {"recno", "id", "Shift_Date", "Total"},
                           {{7, "1", "2026-01-05", 99.99}})
            && recordMailAttempt(store,
                                 {QStringLiteral("OLD2026"), QStringLiteral("1"), QStringLiteral("a@example.org"),
                                  QStringLiteral("a@example.org"), QDateTime(), QStringLiteral("sent"), QString()},
                                 nullptr);
        return ok ? file : QString();
    }

    QStringList dump(const StoreLocation &at)
    {
        QString error;
        const QStringList lines = dumpOf(at, &error);
        // An empty list can mean an unreadable store or one without rows. The warning prints the
        // error, if there is one, since the list itself cannot tell the two apart.
        if (lines.isEmpty())
            qWarning("cannot read %s: %s", qPrintable(at.display()), qPrintable(error));
        return lines;
    }

    // The report: one line per table with its rows and figures, then
    // "copied". Rows and recno are exact; each money figure must be the sum
    // of its own column (checked loosely: the database adds in another order).
    void checkReport(const QString &out)
    {
        // Five table lines and "copied" each end in a newline, so the split gives 6 + 1 = 7 parts
        // and the last is empty.
        const QStringList lines = out.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.last(), QString());
        QCOMPARE(lines[5], QStringLiteral("copied"));
        const QRegularExpression headers(QStringLiteral("^Headers\\t(\\d+)\\tannuity=(\\S+)$"));
        const QRegularExpression details(QStringLiteral(
            "^Details\\t(\\d+)\\trecno=(\\d+)\\tTotal=(\\S+)\\tsuperfee=(\\S+)\\tnonsuperfee=(\\S+)$"));
        const QRegularExpressionMatch h = headers.match(lines[0]);
        const QRegularExpressionMatch d = details.match(lines[1]);
        QVERIFY2(h.hasMatch(), qPrintable(lines[0]));
        QVERIFY2(d.hasMatch(), qPrintable(lines[1]));

        RecordingMessageService messages;
        PaymentStore store(messages);
        // The expected figures are read from the source, whichever copy is being reported, since a
        // faithful copy must have the same ones.
        QVERIFY(store.open(m_source, nullptr));
        QSqlQuery q(store.database());
        // Scalar subqueries bring the figures of five tables into one row: 0 and 1 are for
        // Headers, 2 to 6 for Details, 7 to 9 are the remaining row counts. SQLite's total() gives
        // 0.0 for no values where sum() would give NULL.
        QVERIFY(q.exec(QStringLiteral("SELECT (SELECT count(*) FROM Headers), (SELECT total(annuity) FROM Headers),"
                                      " count(*), sum(recno), total(Total), total(superfee), total(nonsuperfee),"
                                      " (SELECT count(*) FROM FileNames), (SELECT count(*) FROM MailLog),"
                                      " (SELECT count(*) FROM AuditLog) FROM Details")));
        QVERIFY(q.next());
        // The tolerance is relative because the columns differ hugely in size: one shift's
        // nonsuperfee is 1e300, where a fixed margin would mean nothing. An expected 0 has to be
        // met exactly.
        const auto near = [](const QString &printed, double expected) {
            bool ok = false;
            const double value = printed.toDouble(&ok);
            return ok && std::fabs(value - expected) <= 1e-9 * std::fabs(expected);
        };
        QCOMPARE(h.captured(1).toLongLong(), q.value(0).toLongLong());
        QVERIFY2(near(h.captured(2), q.value(1).toDouble()), qPrintable(lines[0]));
        QCOMPARE(d.captured(1).toLongLong(), q.value(2).toLongLong());
        QCOMPARE(d.captured(2).toLongLong(), q.value(3).toLongLong());
        // Captures 3, 4 and 5 are Total, superfee and nonsuperfee, and stand against columns 4, 5
        // and 6 of the query.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(near(d.captured(3 + i), q.value(4 + i).toDouble()), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("FileNames\t%1").arg(q.value(7).toLongLong()));
        QCOMPARE(lines[3], QStringLiteral("MailLog\t%1").arg(q.value(8).toLongLong()));
        QCOMPARE(lines[4], QStringLiteral("AuditLog\t%1").arg(q.value(9).toLongLong()));
        QVERIFY(q.value(9).toLongLong() > 0);   // the source's import at least
    }

    // vorpay pay gives the same figures, to the penny and in the same order,
    // on both stores.
    void checkSamePay(const QString &a, const QString &b)
    {
        // Two data sets in two output forms make four comparisons. ODD2026 brings the difficult
        // values into the pay calculation, and the plain and JSON outputs are compared as text, so
        // a different row order fails too.
        for (const QString &dataSet : {QStringLiteral("NOV2026"), QStringLiteral("ODD2026")}) {
            for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("--json")}}) {
                const QStringList args = QStringList{QStringLiteral("pay"), dataSet} + extra;
                const VorpayRun first = runVorpay(args, settings(), a);
                const VorpayRun second = runVorpay(args, settings(), b);
                QVERIFY2(first.status == 0, qPrintable(first.err));
                QVERIFY2(second.status == 0, qPrintable(second.err));
                // Demands more than one line first, as two empty outputs would also be equal.
                QVERIFY(first.out.count(QLatin1Char('\n')) > 1);
                QCOMPARE(second.out, first.out);
            }
        }
    }


private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Confirms that 1/67108864 takes kManyDigits to the very next double. The "one bit of one
        // fee" case is worth its name only while this holds.
        QCOMPARE(kManyDigits + 1.0 / 67108864, std::nextafter(kManyDigits, 1e300));
        m_source = path(QStringLiteral("source.db"));
        const VorpayRun imported = runVorpay({QStringLiteral("import"), kSample}, settings(), m_source);
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QString error;
        QVERIFY2(addAwkwardRows(m_source, &error), qPrintable(error));
        m_sourceDump = dump(fileStore(m_source));
        // Guards the comparisons that follow: a source that came out nearly empty would make them
        // pass without proving much.
        QVERIFY(m_sourceDump.size() > 200);
        // The awkward values went in with their types.
        QVERIFY(m_sourceDump.contains(QStringLiteral("FileNames|text:ODD2026|text:") + kAwkward));
        // recno is the first column of Details, so this text picks out the single shift 900001.
        // Its date is a leap day, which a wrong date conversion would shift or lose.
        QVERIFY(m_sourceDump.filter(QStringLiteral("Details|int:900001|")).first().contains(
            QStringLiteral("|text:2028-02-29|")));
    }

    // The server tests share one server, so it is stopped here after the last of them and not by a
    // test.
    void cleanupTestCase() { stopSharedPostgresServer(); }

    void copyKeepsEveryRowValueAndType()
    {
        const QString target = path(QStringLiteral("copy.db"));
        const VorpayRun run = copyStore(m_source, target);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.err, QString());
        checkReport(run.out);
        // Compares whole lists, so a missing, additional, altered or differently ordered row
        // fails. AuditLog is included: the copy may not add an entry of its own to the target.
        QCOMPARE(dump(fileStore(target)), m_sourceDump);
        checkSamePay(m_source, target);
        // The copy of the copy reports the same figures, to the last digit.
        const VorpayRun again = copyStore(target, path(QStringLiteral("copy2.db")));
        QVERIFY2(again.status == 0, qPrintable(again.err));
        // checkReport() allows for rounding in the sums. Here the program printed both reports, so
        // their text must be identical.
        QCOMPARE(again.out, run.out);
    }

    // Any row at all in the target, even one mail record, is data a clerk
    // may need: without --replace nothing is touched; with it the target
    // ends up holding exactly the source.
    void targetHoldingDataNeedsReplace_data()
    {
        // Each statement puts one row into a different table, to show that the refusal does not
        // depend on a data set being present.
        QTest::addColumn<QString>("statement");
        QTest::newRow("a data set") << QStringLiteral("INSERT INTO FileNames VALUES ('DEC2026', 'December')");
        QTest::newRow("a contractor") << QStringLiteral("INSERT INTO Headers (DataSet, id) VALUES ('DEC2026', '1')");
        QTest::newRow("a shift") << QStringLiteral("INSERT INTO Details (recno, DataSet) VALUES (5, 'DEC2026')");
        QTest::newRow("a mail record") << QStringLiteral("INSERT INTO MailLog (DataSet, id) VALUES ('DEC2026', '1')");
    }
    void targetHoldingDataNeedsReplace()
    {
        QFETCH(QString, statement);
        // The tag in the name gives each case its own file, so no case starts with what an earlier
        // one left.
        const QString target = path(QStringLiteral("held-%1.db").arg(QTest::currentDataTag()));
        // Any command that opens a store would do; this one creates the file with its tables,
        // which the INSERT needs.
        const VorpayRun made = runVorpay({QStringLiteral("datasets")}, settings(), target);
        QVERIFY2(made.status == 0, qPrintable(made.err));
        QString error;
        QVERIFY2(onFile(target, statement, &error), qPrintable(error));
        const QStringList before = dump(fileStore(target));
        // A single line shows that making the store added no row itself, so the refusal below is
        // due to the statement's row.
        QCOMPARE(before.size(), 1);

        const VorpayRun refused = copyStore(m_source, target);
        QCOMPARE(refused.status, 1);
        QCOMPARE(refused.out, QString());
        QVERIFY2(refused.err.contains(QStringLiteral("already holds data")), qPrintable(refused.err));
        QVERIFY2(refused.err.contains(QStringLiteral("--replace")), qPrintable(refused.err));
        QCOMPARE(dump(fileStore(target)), before);

        const VorpayRun replaced = copyStore(m_source, target, true);
        QVERIFY2(replaced.status == 0, qPrintable(replaced.err));
        // Equality with the source also proves that the row held before is gone.
        QCOMPARE(dump(fileStore(target)), m_sourceDump);
    }

    // Failures at several points of a --replace copy, made by triggers in
    // the target: the delete, the rows copied so far and any change are all
    // undone. The last three are faults the final check alone can see.
    void failedCopyLeavesTargetAsItWas_data()
    {
        // Each trigger is the part after CREATE TRIGGER and its name. The strings are built after
        // initTestCase has run, so m_source is already set when the last one uses it.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("expected");
        // 900002 is the highest recno in the source, and the error arises while rows are being
        // written, after the target's own data has been deleted in the same copy.
        QTest::newRow("last shift refused")
            << QStringLiteral("BEFORE INSERT ON Details WHEN NEW.recno = 900002"
                              " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
            << QStringLiteral("Details row recno 900002 could not be copied: refused by the test");
        // The copied superfee of 900001 is kManyDigits, and the trigger raises it by one unit in
        // the last place. Row counts stay right and a comparison rounded to pennies would see no
        // change, so the check of the sums has to be exact.
        QTest::newRow("one bit of one fee")
            // 2^-26 is one unit in the last place of kManyDigits.
            << QStringLiteral("AFTER INSERT ON Details WHEN NEW.recno = 900001 BEGIN UPDATE Details"
                              " SET superfee = superfee + 1.0 / 67108864 WHERE recno = NEW.recno; END")
            << QStringLiteral("Details superfee sums to");
        // X2 has kManyDigits as its annuity. Setting it to 0 leaves the number of contractors
        // unchanged, so the sum alone gives it away.
        QTest::newRow("an annuity")
            << QStringLiteral("AFTER INSERT ON Headers WHEN NEW.id = 'X2' BEGIN UPDATE Headers SET annuity = 0"
                              " WHERE rowid = NEW.rowid; END")
            << QStringLiteral("Headers annuity sums to");
        // The source has NOV2026 and ODD2026. The trigger adds a third row when ODD2026 arrives;
        // its own insert does not meet the WHEN condition, so it does not fire again.
        QTest::newRow("a data set too many")
            << QStringLiteral("AFTER INSERT ON FileNames WHEN NEW.DataSet = 'ODD2026' BEGIN INSERT INTO FileNames"
                              " VALUES ('EXTRA2026', 'x'); END")
            << QStringLiteral("FileNames has 2 rows in %1 but 3 in the copy").arg(m_source);
    }
    void failedCopyLeavesTargetAsItWas()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, expected);
        const QString target =
            storeWithOtherData(QStringLiteral("failing %1.db").arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(!target.isEmpty());
        QString error;
        // The trigger is stored in the target file and so acts inside the vorpay process. It is no
        // table row, so it does not appear in the dumps.
        QVERIFY2(onFile(target, QStringLiteral("CREATE TRIGGER test_fault ") + trigger, &error), qPrintable(error));
        const QStringList before = dump(fileStore(target));
        QCOMPARE(before.size(), 4);

        const VorpayRun run = copyStore(m_source, target, true);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QCOMPARE(dump(fileStore(target)), before);
    }

    // A target the user may not write to: nothing changes. Root writes any
    // file, so as root the copy runs as nobody.
    void readOnlyTargetLeftAsItWas()
    {
        // The effective user decides what may be written, so that is the one asked for.
        const bool asRoot = geteuid() == 0;
        if (asRoot && QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("runuser is not installed, and root may write any file");
        // Folders of their own are needed here: their permissions are changed, and m_dir, which
        // QTemporaryDir opens to its owner alone, could not be entered by nobody.
        QTemporaryDir sourceDir, targetDir;
        const QString source = sourceDir.filePath(QStringLiteral("source.db"));
        const QString target = targetDir.filePath(QStringLiteral("target.db"));
        QVERIFY(QFile::copy(m_source, source));
        QVERIFY(QFile::copy(storeWithOtherData(QStringLiteral("readonly.db")), target));
        // Taken while the folder is still writable, because reading a store writes a file beside
        // it.
        const QStringList before = dump(fileStore(target));
        // The source's folder is open to all, as reading a store writes its
        // shared-memory file beside it; the target and its folder only read.
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(sourceDir.path(), all | QFile::WriteGroup | QFile::WriteOther));
        QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Taking write permission from the folder as well keeps new files, such as SQLite's
        // journal, from being created beside the target.
        QVERIFY(QFile::setPermissions(targetDir.path(), all & ~QFile::WriteOwner));
        // A failed check returns from the test at once, and the temporary folder could then not be
        // emptied. The guard is declared after targetDir, so it runs before the folder is removed.
        auto writable = qScopeGuard([&] { QFile::setPermissions(targetDir.path(), all); });

        // The command is put together by hand, as it may have to be started through runuser as
        // another user.
        const QStringList args{QStringLiteral(VOR_BIN_DIR "/vorpay"),
                               QStringLiteral("--settings"),
                               settings(),
                               QStringLiteral("copy-store"),
                               QStringLiteral("--from"),
                               source,
                               QStringLiteral("--to"),
                               target,
                               QStringLiteral("--replace")};
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited HOME may be a folder that nobody cannot enter. The temporary folder serves
        // as both home and working directory, as any user may use it.
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        // The "--" ends runuser's own options, so that --settings and what follows reach vorpay.
        if (asRoot)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                                           QStringLiteral("--")} + args);
        else
            p.start(args.first(), args.mid(1));
        // False when the program could not be started or is still running after 60 seconds; the
        // exit code is worth reading only once this has passed.
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("is read-only")), qPrintable(err));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString());
        // The permissions are now restored by a call whose result is checked, since the dump that
        // follows needs a writable folder. The guard has nothing left to do.
        writable.dismiss();
        QVERIFY(QFile::setPermissions(targetDir.path(), all));
        QCOMPARE(dump(fileStore(target)), before);
    }

    // Refusals before anything is written: no store is made or changed.
    void refusalsChangeNothing_data()
    {
        // Status 2 goes with a command line that cannot be accepted, status 1 with a well-formed
        // command whose stores rule the copy out.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        const QString source = path(QStringLiteral("source.db"));
        const QString fresh = path(QStringLiteral("never-made.db"));
        const auto copy = [](const QString &from, const QString &to) {
            return QStringList{QStringLiteral("copy-store"), QStringLiteral("--from"), from, QStringLiteral("--to"),
                               to};
        };
        QTest::newRow("no target") << QStringList{QStringLiteral("copy-store"), QStringLiteral("--from"), source} << 2
                                   << QStringLiteral("Usage: vorpay copy-store");
        QTest::newRow("no source") << QStringList{QStringLiteral("copy-store"), QStringLiteral("--to"), fresh} << 2
                                   << QStringLiteral("Usage: vorpay copy-store");
        // --from has no value of its own here. Taking the next word would make "--to" the source,
        // so this has to count as misuse.
        QTest::newRow("option for a value")
            << QStringList{QStringLiteral("copy-store"), QStringLiteral("--from"), QStringLiteral("--to"), fresh} << 2
            << QStringLiteral("Usage: vorpay copy-store");
        QTest::newRow("stray word") << copy(source, fresh) + QStringList{QStringLiteral("now")} << 2
                                    << QStringLiteral("Usage: vorpay copy-store");
        QTest::newRow("--db as well") << QStringList{QStringLiteral("--db"), source} + copy(source, fresh) << 2
                                      << QStringLiteral("not with --db");
        QTest::newRow("unreadable address") << copy(source, QStringLiteral("postgresql://vor@/")) << 2
                                            << QStringLiteral("is not a PostgreSQL address");
        QTest::newRow("missing source") << copy(path(QStringLiteral("missing.db")), fresh) << 1
                                        << QStringLiteral("missing.db does not exist");
        // --replace is given so that the refusal cannot come from the target already holding data.
        QTest::newRow("onto itself") << copy(source, source) + QStringList{QStringLiteral("--replace")} << 1
                                     << QStringLiteral("are the same database");
        // The added "/./" makes a different text for the same file, so comparing the two paths as
        // written would not be enough.
        QTest::newRow("onto itself by another path")
            << copy(source, m_dir.path() + QStringLiteral("/./source.db")) + QStringList{QStringLiteral("--replace")}
            << 1 << QStringLiteral("are the same database");
    }
    void refusalsChangeNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, expected);
        const VorpayRun run = runVorpay(args, settings());
        QCOMPARE(run.status, status);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(expected), qPrintable(run.err));
        QVERIFY(!QFile::exists(path(QStringLiteral("never-made.db"))));
        // SQLite creates a missing file when it opens one for writing, so a mistyped source must
        // be caught before that.
        QVERIFY(!QFile::exists(path(QStringLiteral("missing.db"))));
        QCOMPARE(dump(fileStore(m_source)), m_sourceDump);
    }

    // A source an older release left with a data set stored twice: the new
    // store would refuse the second copy, so the copy says which and the
    // file it made is gone again.
    void dataSetStoredTwiceIsRefusedUpFront()
    {
        const QString source = path(QStringLiteral("twice.db"));
        QVERIFY(QFile::copy(m_source, source));
        {
            RecordingMessageService messages;
            PaymentStore store(messages);
            QString error;
            QVERIFY2(store.open(source, &error), qPrintable(error));
            // The index has to go first, because it stands for the rule that the next insert
            // breaks. The block around this closes the store before vorpay reads the file.
            QVERIFY(QSqlQuery(store.database()).exec(QStringLiteral("DROP INDEX FileNamesUnique")));
            StoreRows rows(store);
            // The name differs from NOV2026 in case alone and still has to count as the same data
            // set.
            QVERIFY2(rows.dataSet(QStringLiteral("nov2026"), QStringLiteral("again")), qPrintable(rows.error));
        }
        const QString target = path(QStringLiteral("from-twice.db"));
        const VorpayRun run = copyStore(source, target);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("NOV2026 more than once")), qPrintable(run.err));
        QVERIFY(!QFile::exists(target));
        // SQLite keeps a "-wal" file beside a store in write-ahead mode. Removing the unfinished
        // target has to include it.
        QVERIFY(!QFile::exists(target + QStringLiteral("-wal")));
    }

    // SQLite to PostgreSQL and back: every value, type, bit and order comes
    // home, and vorpay pays the same on all three stores.
    void roundTripThroughPostgres()
    {
        QString whyNot;
        PostgresServer *pg = sharedPostgresServer(&whyNot);
        // The macro has to leave the test here, as pg is used without a further check below. The
        // same holds for the other server tests.
        if (!pg)
            VOR_SKIP_UNLESS_CI(qPrintable(QStringLiteral("no PostgreSQL server: ") + whyNot));
        QString error;
        // A new, empty database, so the copy needs no --replace and no other test's rows are in
        // the way. An empty name means that creating it failed.
        const QString database = pg->createDatabase(&error);
        QVERIFY2(!database.isEmpty(), qPrintable(error));
        const QString back = path(QStringLiteral("back.db"));

        const VorpayRun there = copyStore(m_source, serverAddress(*pg, database));
        QVERIFY2(there.status == 0, qPrintable(there.err));
        checkReport(there.out);
        // The server is checked on its own before the way back, so that two opposite errors cannot
        // cancel out unseen.
        QCOMPARE(dump(serverStore(*pg, database)), m_sourceDump);
        const VorpayRun home = copyStore(serverAddress(*pg, database), back);
        QVERIFY2(home.status == 0, qPrintable(home.err));
        QCOMPARE(home.out, there.out);
        QCOMPARE(dump(fileStore(back)), m_sourceDump);

        checkSamePay(m_source, serverAddress(*pg, database));
        checkSamePay(m_source, back);
    }

    // seq keeps its values; a mail recorded on the copy afterwards comes
    // after them rather than reusing one.
    void mailRecordedAfterCopyComesLast_data()
    {
        QTest::addColumn<bool>("onServer");
        QTest::newRow("PostgreSQL") << true;
        QTest::newRow("SQLite") << false;
    }
    void mailRecordedAfterCopyComesLast()
    {
        QFETCH(bool, onServer);
        QString whyNot;
        // Stays null in the SQLite case, so each later use of pg is tied to onServer.
        PostgresServer *pg = onServer ? sharedPostgresServer(&whyNot) : nullptr;
        if (onServer && !pg)
            VOR_SKIP_UNLESS_CI(qPrintable(QStringLiteral("no PostgreSQL server: ") + whyNot));
        QString error;
        const QString database = onServer ? pg->createDatabase(&error) : QString();
        QVERIFY2(!onServer || !database.isEmpty(), qPrintable(error));
        // The test opens the store through this location, while vorpay is given an address or a
        // path for the same store.
        const StoreLocation at = onServer ? serverStore(*pg, database) : fileStore(path(QStringLiteral("mail.db")));
        const VorpayRun run = copyStore(m_source, onServer ? serverAddress(*pg, database) : at.path);
        QVERIFY2(run.status == 0, qPrintable(run.err));

        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY2(store.open(at, &error), qPrintable(error));
        // Two attempts, so that the number after the first new one is tried as well.
        for (const char *outcome : {"failed", "sent"})
            QVERIFY2(recordMailAttempt(store, {QStringLiteral("NOV2026"), QStringLiteral("4102"),
                                               QStringLiteral("b@example.org"), QStringLiteral("b@example.org"),
                                               QDateTime(), QLatin1String(outcome), QString()},
                                       &error),
                     qPrintable(error));
        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("SELECT seq, id FROM MailLog ORDER BY seq")));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        // The copied records come first with the seq values given in addAwkwardRows().
        QCOMPARE(rows.mid(0, 2), (QStringList{QStringLiteral("3 O'1"), QStringLiteral("17 4101")}));
        QCOMPARE(rows.size(), 4);
        // A PostgreSQL sequence is not moved on by rows inserted with their own numbers, so the
        // copy has to see to it that new ones start above 17. For a line such as "18 4102",
        // section() gives the 18.
        QVERIFY2(rows[2].endsWith(QLatin1String(" 4102")) && rows[2].section(QLatin1Char(' '), 0, 0).toInt() > 17,
                 qPrintable(rows.join(QLatin1String(", "))));
        QList<MailLogEntry> history;
        QVERIFY(mailHistory(store, QStringLiteral("NOV2026"), &history, &error));
        // The copied record 17 and the two new ones belong to NOV2026; record 3 belongs to ODD2026
        // and is not counted.
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.last().outcome, QStringLiteral("sent"));
    }

    // A source value a PostgreSQL store cannot hold, found halfway through a
    // --replace copy: the server's store keeps what it held, and the clerk
    // learns which row and column.
    void failedCopyIntoPostgresLeavesItAsItWas()
    {
        QString whyNot;
        PostgresServer *pg = sharedPostgresServer(&whyNot);
        if (!pg)
            VOR_SKIP_UNLESS_CI(qPrintable(QStringLiteral("no PostgreSQL server: ") + whyNot));
        QString error;
        const QString database = pg->createDatabase(&error);
        QVERIFY2(!database.isEmpty(), qPrintable(error));
        // Fills the server's store with the four old rows, which must still be there at the end.
        const VorpayRun seeded = copyStore(storeWithOtherData(QStringLiteral("old-for-server.db")),
                                           serverAddress(*pg, database));
        QVERIFY2(seeded.status == 0, qPrintable(seeded.err));
        const QStringList before = dump(serverStore(*pg, database));
        QCOMPARE(before.size(), 4);

        const QString source = path(QStringLiteral("bad-date.db"));
        QVERIFY(QFile::copy(m_source, source));
        // SQLite takes any text in this column, whereas the server's column holds dates. The row
        // changed is the shift with the highest recno, so others have gone in before it is
        // reached.
        QVERIFY2(onFile(source, QStringLiteral("UPDATE Details SET Shift_Date = '31/11/2026' WHERE recno = 900002"),
                        &error),
                 qPrintable(error));
        // Without --replace the answer must be the one about held data, so this refusal comes
        // before the bad date is reported.
        const VorpayRun refused = copyStore(source, serverAddress(*pg, database));
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("already holds data")), qPrintable(refused.err));
        const VorpayRun failed = copyStore(source, serverAddress(*pg, database), true);
        QCOMPARE(failed.status, 1);
        QCOMPARE(failed.out, QString());
        QVERIFY2(failed.err.contains(
                     QStringLiteral("Details row recno 900002: Shift_Date \"31/11/2026\" is not a date")),
                 qPrintable(failed.err));
        QCOMPARE(dump(serverStore(*pg, database)), before);
    }

    // One database under two names of its server is still one database.
    void serverDatabaseOntoItselfIsRefused()
    {
        QString whyNot;
        PostgresServer *pg = sharedPostgresServer(&whyNot);
        if (!pg)
            VOR_SKIP_UNLESS_CI(qPrintable(QStringLiteral("no PostgreSQL server: ") + whyNot));
        QString error;
        const QString database = pg->createDatabase(&error);
        QVERIFY2(!database.isEmpty(), qPrintable(error));
        const VorpayRun seeded = copyStore(m_source, serverAddress(*pg, database));
        QVERIFY2(seeded.status == 0, qPrintable(seeded.err));
        // Same user, port and database, but with localhost as the host. The addresses differ as
        // text, so sameness has to be found out from the databases themselves.
        const QString otherName = QStringLiteral("postgresql://%1@localhost:%2/%3?sslmode=disable")
                                      .arg(pg->user())
                                      .arg(pg->port())
                                      .arg(database);
        // With --replace, a copy that went ahead would delete the very rows it is meant to read.
        // The dump afterwards shows that they are still there.
        const VorpayRun run = copyStore(serverAddress(*pg, database), otherName, true);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("are the same database")), qPrintable(run.err));
        QCOMPARE(dump(serverStore(*pg, database)), m_sourceDump);
    }
};

// Nothing here needs a window, so this main function sets up a QCoreApplication and the test runs
// without a display.
QTEST_GUILESS_MAIN(CopyStoreTest)
#include "tst_copystore.moc"
