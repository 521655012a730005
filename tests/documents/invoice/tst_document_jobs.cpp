// A month's documents drawn on one thread and on several (vorpay --jobs):
// the same files with the same text, the same lines in the same order, the
// same failures in the same places, and the mails of a send run in the
// run's order.

#include "tests/documents/invoice/InvoiceFixture.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kContractors = 24;

QString contractorId(int c)
{
    return QStringLiteral("G%1").arg(c, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestDocumentJobs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_ini;

    void writeSettings(const QByteArray &extra = QByteArray())
    {
        m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"),
                              "[LAYOUT]\nName=Vor Out of Hours\n[DEFAULTS]\nSolo=1\nSuperannuation=6\n"
                              "Employerannuation=14\n[SOLO]\nNHSPSAuthority=EASTMARCH OUT OF HOURS\n"
                              "NHSEACode=W301\n" + extra);
    }

    // One run into a folder of its own; the folder's name is taken out of
    // the output so that two runs compare.
    VorpayRun runInto(const QStringList &command, const QString &dir, const QString &jobs)
    {
        VorpayRun run = runVorpay(command + QStringList{QStringLiteral("--dir"), dir, QStringLiteral("--jobs"), jobs},
                                  m_ini, m_db);
        run.out.replace(dir, QStringLiteral("DIR"));
        run.err.replace(dir, QStringLiteral("DIR"));
        return run;
    }

private Q_SLOTS:
    // Contractors with from none to a few pages of shifts, in an order
    // unlike surname order; every fifth is a no-Solo one.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("store.db"));
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(m_db, nullptr));
        InvoiceFixture f{store};
        f.label(QStringLiteral("March 2006"));
        for (int c = 0; c < kContractors; ++c) {
            InvoiceFixture::Contractor contractor;
            contractor.id = contractorId(c);
            contractor.sname = QStringLiteral("Surname%1").arg((c * 7) % kContractors, 2, 10, QLatin1Char('0'));
            contractor.fname = QStringLiteral("First%1").arg(c);
            contractor.nosolo = c % 5 == 4 ? QStringLiteral("Y") : QStringLiteral("N");
            f.contractor(contractor);
            for (int s = 0; s < (c * 13) % 70; ++s)
                f.shift(contractor.id, 80.0 + s, s % 3 == 0 ? 1 : 0, 30, 42.0 + c,
                        s % 4 == 0 ? QStringLiteral("Note %1 of %2").arg(s).arg(contractor.id) : QString());
        }
        writeSettings();
    }

    void sameDocumentsWithAnyNumberOfJobs_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("blocked");   // a file that cannot be written: a folder is in its place
        QTest::addColumn<int>("files");
        QTest::newRow("invoices") << QStringList{"invoices", "03_2006"} << QStringLiteral("G05_Surname11_03_2006.pdf")
                                  << kContractors - 1;
        QTest::newRow("solo forms") << QStringList{"solo", "03_2006", "--all"}
                                    << QStringLiteral("G05_Surname11_Solo_03_2006.pdf")
                                    << kContractors - kContractors / 5 - 1;
    }
    void sameDocumentsWithAnyNumberOfJobs()
    {
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        QFETCH(QStringList, command);
        QFETCH(QString, blocked);
        QFETCH(int, files);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
        const QString one = m_dir.filePath(tag + QStringLiteral("-one"));
        const QString many = m_dir.filePath(tag + QStringLiteral("-many"));
        for (const QString &dir : {one, many})
            QVERIFY(QDir().mkpath(QDir(dir).filePath(blocked)));

        const VorpayRun single = runInto(command, one, QStringLiteral("1"));
        const VorpayRun pooled = runInto(command, many, QStringLiteral("4"));
        QCOMPARE(single.status, 1);   // the blocked file
        QCOMPARE(pooled.status, single.status);
        QCOMPARE(pooled.out, single.out);
        QCOMPARE(pooled.err, single.err);
        QVERIFY(!single.err.isEmpty());
        const QStringList lines = single.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), files);
        QVERIFY(!single.out.contains(blocked));

        // Surname order, as the lines say; the files are those lines.
        QStringList names = QDir(one).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        QCOMPARE(QDir(many).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name), names);
        QStringList surnames;
        for (const QString &line : lines)
            surnames << line.section(u'_', 1, 1);
        QStringList sorted = surnames;
        sorted.sort();
        QCOMPARE(surnames, sorted);
        for (const QString &line : lines) {
            const QString name = line.mid(4);   // after "DIR/"
            QVERIFY2(names.contains(name), qPrintable(line));
            const QString text = pdfLayoutText(QDir(one).filePath(name));
            QVERIFY2(text.contains(name.section(u'_', 1, 1)), qPrintable(name));
            QCOMPARE(pdfLayoutText(QDir(many).filePath(name)), text);
        }
    }

    void jobsMustBeAWholeNumber_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("invoices, none") << QStringList{"invoices", "03_2006", "--dir", "d", "--jobs", "0"};
        QTest::newRow("invoices, a word") << QStringList{"invoices", "03_2006", "--dir", "d", "--jobs", "all"};
        QTest::newRow("solo, negative") << QStringList{"solo", "03_2006", "--all", "--dir", "d", "--jobs", "-2"};
        QTest::newRow("send, a word") << QStringList{"send", "03_2006", "--yes", "--jobs", "many"};
    }
    void jobsMustBeAWholeNumber()
    {
        QFETCH(QStringList, args);
        const VorpayRun run = runVorpay(args, m_ini, m_db, m_dir.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("Usage: vorpay ")), qPrintable(run.err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("d"))));
    }

    // The pipeline of a send run: the mails go in surname order, one
    // refusal stays in its place, and every line is as with one job.
    void sendKeepsTheRunOrder()
    {
        QStringList outs;
        for (const QString &jobs : {QStringLiteral("1"), QStringLiteral("4")}) {
            ScriptedSmtpServer server;
            if (!server.start())
                VOR_SKIP_UNLESS_CI("no test server on 127.0.0.1");
            QStringList script = smtpLogin();
            for (int c = 0; c < kContractors; ++c)
                script += c == 9 ? smtpRecipientRefused() : smtpAccepted();
            server.addScript(script);
            writeSettings(QStringLiteral("[EMail]\nServer=127.0.0.1\nSMTPPort=%1\nSecurity=None\nLogin=payroll\n"
                                         "Password=pw\nFromAddress=payroll@example.org\n")
                              .arg(server.port())
                              .toUtf8());
            const AsyncVorpayRun run = runVorpayServing(
                {QStringLiteral("--settings"), m_ini, QStringLiteral("--db"), m_db, QStringLiteral("send"),
                 QStringLiteral("03_2006"), QStringLiteral("--yes"), QStringLiteral("--jobs"), jobs});
            QCOMPARE(run.status, 1);
            const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), kContractors);
            QVERIFY2(lines.at(9).contains(QStringLiteral("\tfailed\t")), qPrintable(lines.at(9)));
            // The server saw the recipients in the order of the lines.
            QStringList recipients;
            for (const ScriptedSmtpServer::Received &received : std::as_const(server.received))
                if (received.line.startsWith(QLatin1String("RCPT TO:<")))
                    recipients << received.line.mid(9).chopped(1);
            QStringList emails;
            for (const QString &line : lines)
                emails << line.section(u'\t', 1, 1);
            QCOMPARE(recipients, emails);
            outs << run.out;
        }
        QCOMPARE(outs.at(1), outs.at(0));
        writeSettings();
    }
};

QTEST_MAIN(TestDocumentJobs)
#include "tst_document_jobs.moc"
