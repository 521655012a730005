#include "payments/state/MainState.h"
#include "payments/import/PaymentImport.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// Contractors who share a surname list in the order they were stored, on
// either engine, whatever space a replaced month left behind.
class StoreOrderTest : public QObject
{
    Q_OBJECT

private:
    // A month of contractors who all share one of two surnames and one
    // initial, so that only the order of storing tells them apart. Long
    // enough to fill more than one page of the server's table.
    static QByteArray month(const QString &dataSet, int contractors, const QString &firstName)
    {
        QByteArray file = QStringLiteral("A,\"%1 month\"\r\nB,%1\r\n").arg(dataSet).toUtf8();
        for (int i = 0; i < contractors; ++i)
            file += QStringLiteral("H,%1,Dr,%2%3,%4,\"%3 Long Road\",\"Upper Flat\",Wrenford,Eastmarch,\"XK4 7QT\","
                                   "999,someone@example.org,QQ123401A,3104471,7ZA,N,N\r\n")
                        .arg(5000 + i).arg(firstName).arg(i).arg(i % 2 ? QStringLiteral("Jones") : QStringLiteral("Smith"))
                        .toUtf8();
        for (int i = 0; i < contractors; ++i)
            file += QStringLiteral("D,%1,\"01 Nov 2026\",Base,Day,08:00-18:00,90.00,%2.00,0,0,,,%2.00,0.00\r\n")
                        .arg(5000 + i).arg(100 + i).toUtf8();
        return file;
    }

    // vorpay contractors as the fixture's order says: Jones before Smith,
    // each in the order of the file.
    static QString expectedContractors(int contractors, const QString &firstName)
    {
        QString text;
        for (const int odd : {1, 0})
            for (int i = odd; i < contractors; i += 2)
                text += QStringLiteral("%1,%2 (%3)\n")
                            .arg(odd ? QStringLiteral("Jones") : QStringLiteral("Smith"), firstName.left(1))
                            .arg(5000 + i);
        return text;
    }

    struct Outputs
    {
        QString contractors;
        QString pay;
        QByteArray summary;
    };

    // Imports a month, replaces it, imports another whose contractors have
    // the same surnames, all on one connection as the window does (the
    // server then fills the replaced month's space after the end of its
    // table), and reads the second month back through vorpay.
    static Outputs importsOnto(const StoreLocation &location, const QString &address, QTemporaryDir &dir)
    {
        Outputs out;
        RecordingMessageService messages;
        PaymentStore store(messages);
        QString error;
        if (!store.open(location, &error)) {
            qWarning("%s", qPrintable(error));
            return out;
        }
        MainState state;
        const auto import = [&](const QString &name, const QByteArray &text) {
            return ImportPaymentFile(writeTestFile(dir, name, text), state, store, messages).stored;
        };
        messages.answers = {true};
        if (!import(QStringLiteral("oct.pay"), month(QStringLiteral("OCT2026"), 120, QStringLiteral("Alice")))
            || !import(QStringLiteral("oct-again.pay"), month(QStringLiteral("OCT2026"), 120, QStringLiteral("Bert"))))
            return out;
        // What the server's own vacuum does a minute later, on a connection
        // of its own: this one still goes on writing where it stopped.
        if (store.isPostgres()) {
            PaymentStore vacuum(messages);
            if (!vacuum.open(location, &error) || !QSqlQuery(vacuum.database()).exec(QStringLiteral("VACUUM Headers")))
                return out;
        }
        if (!import(QStringLiteral("dec.pay"), month(QStringLiteral("DEC2026"), 120, QStringLiteral("Cara"))))
            return out;
        // The server keeps a row where it has room, not in the order rows
        // were stored: a row written again moves to the end of the table.
        if (store.isPostgres()
            && !QSqlQuery(store.database())
                    .exec(QStringLiteral("UPDATE Headers SET sname = sname WHERE DataSet = 'DEC2026'"
                                         " AND id IN ('5000', '5001')")))
            return out;
        store.close();
        const QString settings = dir.filePath(QStringLiteral("VorPayments.ini"));
        out.contractors = runVorpay({QStringLiteral("contractors"), QStringLiteral("DEC2026")}, settings, address).out;
        out.pay = runVorpay({QStringLiteral("pay"), QStringLiteral("DEC2026")}, settings, address).out;
        const QString csv = dir.filePath(QStringLiteral("summary.csv"));
        runVorpay({QStringLiteral("summary"), QStringLiteral("DEC2026"), QStringLiteral("--pdf"),
                   dir.filePath(QStringLiteral("summary.pdf")), QStringLiteral("--csv"), csv},
                  settings, address);
        QFile file(csv);
        if (file.open(QIODevice::ReadOnly))
            out.summary = file.readAll();
        return out;
    }

    // The ids of a CSV's lines after its heading, in order.
    static QStringList idsOf(const QString &csv, int column)
    {
        QStringList ids;
        const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            ids << lines.at(i).split(QLatin1Char(',')).value(column);
        return ids;
    }

private Q_SLOTS:
    void tiesListInStoredOrderAfterAReplacedMonth()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("ties.db"));
        const Outputs here = importsOnto(testStoreLocation(path), testStoreAddress(path), dir);
        QCOMPARE(here.contractors, expectedContractors(120, QStringLiteral("Cara")));
        QStringList order;
        for (const QString &line : here.contractors.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            order << line.section(QLatin1Char('('), 1).chopped(1);
        QCOMPARE(idsOf(here.pay, 0), order);
        QVERIFY(!here.summary.isEmpty());
        if (!testStoreIsPostgres())
            return;
        // The same files on a SQLite store give the same bytes.
        QTemporaryDir fileDir;
        QVERIFY(fileDir.isValid());
        StoreLocation file;
        file.path = fileDir.filePath(QStringLiteral("ties.db"));
        const Outputs there = importsOnto(file, file.path, fileDir);
        QCOMPARE(here.contractors, there.contractors);
        QCOMPARE(here.pay, there.pay);
        QCOMPARE(here.summary, there.summary);
    }

    // A store of an older release, whose tables have no order column, gets
    // one that keeps the order it listed ties in; SELECT * keeps its columns
    // where they were, the new one after them.
    void olderStoreUpgradesInPlace()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("older.db"));
        const StoreLocation location = testStoreLocation(path);
        const QStringList headerColumns{"DataSet", "id", "title", "fname", "sname", "add1", "add2", "town",
                                        "county", "postcode", "annuity", "email", "nino", "nhspsno", "pct",
                                        "paygross", "nosolo"};
        RecordingMessageService messages;
        {
            // An empty store first, then its two tables as the older release
            // made them.
            PaymentStore store(messages);
            QString error;
            QVERIFY2(store.open(location, &error), qPrintable(error));
            QSqlQuery q(store.database());
            for (const QString &statement : {
                     QStringLiteral("DROP TABLE Headers"), QStringLiteral("DROP TABLE FileNames"),
                     QStringLiteral("CREATE TABLE Headers (DataSet text, id text, title text, fname text, sname text,"
                                    " add1 text, add2 text, town text, county text, postcode text,"
                                    " annuity decimal(10,2), email text, nino text, nhspsno text, pct text,"
                                    " paygross text, nosolo text)"),
                     QStringLiteral("CREATE INDEX HeadersByDataSet ON Headers (DataSet, sname)"),
                     QStringLiteral("CREATE TABLE FileNames (DataSet text NOT NULL, Label text)")})
                QVERIFY2(q.exec(statement), qPrintable(statement + QLatin1Char(' ') + q.lastError().text()));
            StoreRows fixture(store);
            QVERIFY2(fixture.dataSet(QStringLiteral("NOV2026"), QStringLiteral("November"))
                         && fixture.dataSet(QStringLiteral("OCT2026"), QStringLiteral("October")),
                     qPrintable(fixture.error));
            QVERIFY2(fixture.contractors(QStringLiteral("NOV2026"), {"id", "fname", "sname", "annuity"},
                                         {{"3", "Cara", "Smith", 999}, {"1", "Alice", "Smith", 5},
                                          {"2", "Bert", "Jones", 7}, {"4", "Dan", "Smith", 8}}),
                     qPrintable(fixture.error));
        }
        PaymentStore store(messages);
        QString error;
        QVERIFY2(store.open(location, &error), qPrintable(error));
        QList<PaymentStore::ContractorRow> rows;
        QVERIFY2(store.contractorsOf(QStringLiteral("NOV2026"), &rows, &error), qPrintable(error));
        QStringList ids;
        for (const PaymentStore::ContractorRow &row : rows)
            ids << row.id;
        QCOMPARE(ids, (QStringList{"2", "3", "1", "4"}));
        QList<PaymentStore::DataSetRow> sets;
        QVERIFY2(store.fileNames(&sets, &error), qPrintable(error));
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0).dataSet, QStringLiteral("NOV2026"));
        QCOMPARE(sets.at(1).dataSet, QStringLiteral("OCT2026"));

        QSqlQuery q(store.database());
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM Headers ORDER BY seq")));
        const QSqlRecord record = q.record();
        QCOMPARE(record.count(), headerColumns.size() + 1);
        for (int i = 0; i < headerColumns.size(); ++i)
            QCOMPARE(record.fieldName(i).toLower(), headerColumns.at(i).toLower());
        QCOMPARE(record.fieldName(headerColumns.size()).toLower(), QStringLiteral("seq"));
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("annuity")).toDouble(), 999.0);
        // A month imported now follows the older rows.
        StoreRows later(store);
        QVERIFY2(later.contractors(QStringLiteral("NOV2026"), {"id", "fname", "sname"}, {{"5", "Eve", "Smith"}}),
                 qPrintable(later.error));
        QVERIFY2(store.contractorsOf(QStringLiteral("NOV2026"), &rows, &error), qPrintable(error));
        QCOMPARE(rows.last().id, QStringLiteral("5"));
        // The next start finds the store ready and keeps its rows.
        store.close();
        QVERIFY2(store.open(location, &error), qPrintable(error));
        QVERIFY2(store.contractorsOf(QStringLiteral("NOV2026"), &rows, &error), qPrintable(error));
        QCOMPARE(rows.size(), 5);
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(StoreOrderTest)
#include "tst_storeorder.moc"
