// `vorpay import` as a user runs it: the built program on a temporary
// settings file and store.

#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray kMonth =
    "A,\"November 2026\"\n"
    "B,NOV2026\n"
    "H,1001,Dr,Anna,Hale,,,,,,999,,,,,N,N\n"
    "H,1002,Mr,Ben,Cole,,,,,,6.5,,,,,N,N\n"
    "D,1001,\"01 Nov 2026\",Eastbrook,Evening,,85,425,0,0,,,425,0\n"
    "D,1002,2/11/2026,Eastbrook,Night,,90,900,0,0,,,900,0\n";

using Run = VorpayRun;

} // namespace

// A typical case writes its input into m_dir, runs the program through vorpay() and reads the
// outcome back with query(). init() replaces the directory, so no case sees what another one
// imported.
class TestVorpayImport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usageErrors_data();
    void usageErrors();
    void importsAndPrintsOneLine();
    void refusesWithoutOverwrite();
    void overwriteReplaces();
    void stopsWithStatusOne_data();
    void stopsWithStatusOne();

private:
    Run vorpay(const QStringList &args);
    QStringList query(const QString &statement);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_db;
    QString m_ini;
};

void TestVorpayImport::init()
{
    // Qt Test calls init() before every test function and every data row. Assigning the new
    // directory destroys the previous QTemporaryDir, which removes its files, so the store starts
    // out empty.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = m_dir->filePath(QStringLiteral("VorPayments.db"));
    // The rate has three decimals and the import test expects 9.35 in the store, so this value
    // also covers the rounding.
    m_ini = writeTestFile(*m_dir, QStringLiteral("VorPayments.ini"), "[DEFAULTS]\r\nSuperannuation=9.345\r\n");
    writeTestFile(*m_dir, QStringLiteral("nov.pay"), kMonth);
}

Run TestVorpayImport::vorpay(const QStringList &args)
{
    return runVorpay(args, m_ini, testStoreAddress(m_db), m_dir->path());
}

// Opens the store in the test's own process and returns the first column of each row. A store that
// does not open or a statement that fails gives an empty list; the cases all expect at least one
// row, so such a failure shows up as a mismatch.
QStringList TestVorpayImport::query(const QString &statement)
{
    QStringList rows;
    RecordingMessageService messages;
    PaymentStore store(messages);
    if (store.open(testStoreLocation(m_db), nullptr)) {
        QSqlQuery q(store.database());
        if (q.exec(statement))
            while (q.next())
                rows << q.value(0).toString();
    }
    return rows;
}

void TestVorpayImport::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{QStringLiteral("import")};
    QTest::newRow("only the option") << QStringList{QStringLiteral("import"), QStringLiteral("--overwrite")};
    // Neither file is created, so status 2 also shows that the arguments are checked before a file
    // is opened.
    QTest::newRow("two files") << QStringList{QStringLiteral("import"), QStringLiteral("a.pay"), QStringLiteral("b.pay")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("import"), QStringLiteral("nov.pay"), QStringLiteral("--force")};
}

void TestVorpayImport::usageErrors()
{
    QFETCH(QStringList, args);
    const Run run = vorpay(args);
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(QLatin1String("Usage: vorpay import FILE [--overwrite]")));
    QVERIFY(run.out.isEmpty());
}

void TestVorpayImport::importsAndPrintsOneLine()
{
    const Run run = vorpay({QStringLiteral("import"), QStringLiteral("nov.pay")});
    // Compared first, so that a failing run reports the program's own message and not just a
    // status.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("NOV2026\tNovember 2026\t2 contractors\t2 shifts\n"));
    // The settings file's default rate replaced "999".
    QCOMPARE(query(QStringLiteral("SELECT id || '=' || annuity FROM Headers ORDER BY id")),
             QStringList({QStringLiteral("1001=9.35"), QStringLiteral("1002=6.5")}));
}

void TestVorpayImport::refusesWithoutOverwrite()
{
    QCOMPARE(vorpay({QStringLiteral("import"), QStringLiteral("nov.pay")}).status, 0);
    // The name differs from the stored NOV2026 only in letter case and still counts as the same
    // data set. The question quotes the new file's spelling.
    writeTestFile(*m_dir, QStringLiteral("again.pay"), "A,Other\nB,nov2026\nH,9,,,,,,,,,1,,,,,N,N\n");

    const Run run = vorpay({QStringLiteral("import"), QStringLiteral("again.pay")});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QStringLiteral("nov2026 already exist - Overwrite?\n"));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(query(QStringLiteral("SELECT id FROM Headers ORDER BY id")),
             QStringList({QStringLiteral("1001"), QStringLiteral("1002")}));
    QCOMPARE(query(QStringLiteral("SELECT Label FROM FileNames")), QStringList{QStringLiteral("November 2026")});
}

void TestVorpayImport::overwriteReplaces()
{
    QCOMPARE(vorpay({QStringLiteral("import"), QStringLiteral("nov.pay")}).status, 0);
    writeTestFile(*m_dir, QStringLiteral("again.pay"), "A,Other\nB,nov2026\nH,9,,,,,,,,,1,,,,,N,N\n");

    const Run run = vorpay({QStringLiteral("import"), QStringLiteral("again.pay"), QStringLiteral("--overwrite")});
    QCOMPARE(run.status, 0);
    // The question is still written, as the window would ask it.
    QCOMPARE(run.err, QStringLiteral("nov2026 already exist - Overwrite?\n"));
    QCOMPARE(run.out, QStringLiteral("nov2026\tOther\t1 contractors\t0 shifts\n"));
    QCOMPARE(query(QStringLiteral("SELECT DataSet || ':' || id FROM Headers")), QStringList{QStringLiteral("nov2026:9")});
    // The replaced month had two shifts and the new file has none, so zero shows that the old
    // details were deleted, not merged.
    QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Details")), QStringList{QStringLiteral("0")});
}

void TestVorpayImport::stopsWithStatusOne_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // The same lines as the window's message, on stderr.
    QTest::newRow("not a payment file")
        << QByteArray("hello\n")
        << QStringLiteral("Corrupt import file\nline 1: hello\nThe file must start with an A line (its label) and a B"
                          " line (its data set name).\n");
    QTest::newRow("short D record") << (kMonth + "D,1001,3/11/2026\n")
                                    << QStringLiteral("List index out of bounds (3)\nline 7: D,1001,3/11/2026\n"
                                                      "The line has too few fields.\n");
}

void TestVorpayImport::stopsWithStatusOne()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    writeTestFile(*m_dir, QStringLiteral("bad.pay"), file);
    const Run run = vorpay({QStringLiteral("import"), QStringLiteral("bad.pay")});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, message);
    QVERIFY(run.out.isEmpty());
    // In the short D row two good shifts precede the bad line, so zero means that shifts read
    // before the error are not kept.
    QCOMPARE(query(QStringLiteral("SELECT count(*) FROM Details")), QStringList{QStringLiteral("0")});

    const Run missing = vorpay({QStringLiteral("import"), QStringLiteral("missing.pay")});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.err, QStringLiteral("Error opening missing.pay\nNo such file or directory\n"));
}

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestVorpayImport)
#include "tst_vorpayimport.moc"
