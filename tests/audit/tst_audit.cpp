// The audit trail and the approval of a month, through vorpay as a clerk's
// script would use them, on SQLite and on PostgreSQL: each path writes its
// rows, a change whose row cannot be written is not made, and an approval
// lasts only while the month stays as approved.

#include "payments/check/Approval.h"
#include "payments/check/MonthData.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/review/ShiftEditing.h"
#include "payments/store/AuditLog.h"
#include "payments/store/MonthFingerprint.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestStores.h"
#include "tests/support/Vorpay.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestAudit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ini;
    int m_count = 0;
    QString m_db;

    VorpayRun run(const QStringList &args) { return runVorpay(args, m_ini, testStoreAddress(m_db)); }

    // The audit lines without their time and user, which differ run by run.
    QStringList auditLines(const QStringList &extra = {})
    {
        const VorpayRun audit = run(QStringList{QStringLiteral("audit"), QStringLiteral("NOV2026")} + extra);
        if (audit.status != 0)
            qWarning("%s", qPrintable(audit.err));
        QStringList lines;
        for (const QString &line : audit.out.split(u'\n', Qt::SkipEmptyParts))
            lines << line.section(u'\t', 2);
        return lines;
    }

private Q_SLOTS:
    void init()
    {
        m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"), "[DEFAULTS]\nSuperannuation=6\n");
        m_db = m_dir.filePath(QStringLiteral("audit%1.db").arg(++m_count));
        const VorpayRun import =
            run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay")});
        QVERIFY2(import.status == 0, qPrintable(import.err));
    }

    // Three shifts changed, one deleted and one added through vorpay shift:
    // the import and the five changes, with old and new values, oldest first.
    void eachChangeWritesItsRow()
    {
        for (const QStringList &args :
             {QStringList{"shift", "set", "NOV2026", "1", "--total", "500"},
              QStringList{"shift", "set", "NOV2026", "2", "--notes", "late finish", "--times", "18:00-23:30"},
              QStringList{"shift", "set", "NOV2026", "3", "--adj-time", "00:30", "--adj-rate", "90", "--extra", "extra"},
              QStringList{"shift", "set", "NOV2026", "5", "--total", "900.00"},   // as stored: no row
              QStringList{"shift", "delete", "NOV2026", "4"},
              QStringList{"shift", "add", "NOV2026", "4101", "--date", "30/11/26", "--location", "Wrenford Base",
                          "--times", "08:00-12:00", "--total", "300"}}) {
            const VorpayRun r = run(args);
            QVERIFY2(r.status == 0, qPrintable(args.join(u' ') + u'\n' + r.err));
        }
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines[0].startsWith(QStringLiteral("import\t\t\tfile november-2026.pay; 21190 bytes; SHA-256 "
                                                    "aab15ab45e3f3dcd4ac42520f9bf10b2ebb0177019d9e19492f9508be8848594;"
                                                    " 12 contractors; 194 shifts")),
                 qPrintable(lines[0]));
        QCOMPARE(lines.mid(1, 3), (QStringList{
            "shift-change\t1\t4102\tTotal: 900.00 -> 500.00; superfee: 900.00 -> 500.00",
            "shift-change\t2\t4103\tTimes: 08:00-18:00 -> 18:00-23:30; Notes:  -> late finish",
            "shift-change\t3\t4105\tAdjustmentTime: 00:00 -> 00:30; AdjustmentRate: 0.00 -> 90.00; Extra: 0 -> 1;"
            " superfee: 900.00 -> 945.00"}));
        QVERIFY2(lines[4].startsWith(QStringLiteral("shift-delete\t4\t4106\tShift_Date: 2026-11-01; Location: Mobile"
                                                    " Car East;")),
                 qPrintable(lines[4]));
        QVERIFY2(lines[5].startsWith(QStringLiteral("shift-add\t195\t4101\tShift_Date: 2026-11-30; Location: Wrenford"
                                                    " Base;")),
                 qPrintable(lines[5]));
        // One contractor's rows, and the user on each line.
        QCOMPARE(auditLines({QStringLiteral("--id"), QStringLiteral("4103")}).size(), 1);
        const VorpayRun full = run({QStringLiteral("audit"), QStringLiteral("NOV2026")});
        const QString user = full.out.section(u'\t', 1, 1);
        QVERIFY2(user.contains(u'@'), qPrintable(user));
        QCOMPARE(user.contains(QStringLiteral(" as ")), testStoreIsPostgres());
    }

    // A replaced month says so; a second import without --overwrite writes
    // nothing.
    void replacedMonthIsRecorded()
    {
        QCOMPARE(run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay")}).status, 1);
        const VorpayRun again = run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"),
                                     QStringLiteral("--overwrite")});
        QVERIFY2(again.status == 0, qPrintable(again.err));
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("replace\t\t\tfile november-2026.pay;")));
        QVERIFY(lines[1].endsWith(QStringLiteral("; replaced the month stored before")));
    }

    // A store that refuses the audit row: the change is not made either.
    void changeWithoutItsRowIsNotMade()
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(m_db), nullptr));
        QSqlQuery q(store.database());
        if (store.isPostgres()) {
            QVERIFY2(q.exec(QStringLiteral("CREATE FUNCTION refuse_audit() RETURNS trigger LANGUAGE plpgsql AS"
                                           " $$ BEGIN RAISE EXCEPTION 'audit refused'; END $$")),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AuditLog FOR EACH ROW"
                                          " EXECUTE FUNCTION refuse_audit()")));
        } else {
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AuditLog"
                                          " BEGIN SELECT RAISE(ABORT, 'audit refused'); END")));
        }
        const auto total = [&] {
            QSqlQuery t(store.database());
            return t.exec(QStringLiteral("SELECT Total FROM Details WHERE recno = 1")) && t.next() ? t.value(0).toDouble()
                                                                                               : -1.0;
        };
        const auto shifts = [&] {
            QSqlQuery t(store.database());
            return t.exec(QStringLiteral("SELECT count(*) FROM Details")) && t.next() ? t.value(0).toInt() : -1;
        };

        const VorpayRun set = run({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("NOV2026"),
                                   QStringLiteral("1"), QStringLiteral("--total"), QStringLiteral("1.00")});
        QCOMPARE(set.status, 1);
        QVERIFY2(set.err.contains(QStringLiteral("The change was not saved: its record in the audit trail could not"
                                                 " be written (")),
                 qPrintable(set.err));
        QVERIFY2(set.err.contains(QStringLiteral("audit refused")), qPrintable(set.err));
        QCOMPARE(total(), 900.0);

        QString error;
        bool refused = false;
        QVERIFY(!storeShiftDelete(store, QStringLiteral("NOV2026"), 1, &error, nullptr, &refused));
        QVERIFY(refused);
        ShiftRecordValues values = blankShift(QDate(2026, 11, 30));
        values.total = 10.0;
        QCOMPARE(storeNewShift(store, QStringLiteral("NOV2026"), QStringLiteral("4101"), values, &error, &refused), -1);
        QCOMPARE(shifts(), 194);
        QCOMPARE(total(), 900.0);

        // Nor is a month imported without its row.
        const VorpayRun import = run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/december-2026.pay")});
        QCOMPARE(import.status, 1);
        QVERIFY2(import.err.contains(QStringLiteral("its record in the audit trail could not be written")),
                 qPrintable(import.err));
        QCOMPARE(run({QStringLiteral("datasets")}).out.count(u'\n'), 1);
    }

    // Approved, voided by a change and by a replaced month, approved again.
    void approvalLastsWhileTheMonthStays()
    {
        const auto state = [&] {
            const VorpayRun r = run({QStringLiteral("approvals"), QStringLiteral("NOV2026")});
            return QString::number(r.status) + u' ' + r.out.trimmed().section(QStringLiteral(" by "), 0, 0);
        };
        QCOMPARE(state(), QStringLiteral("1 not approved"));
        const VorpayRun approve = run({QStringLiteral("approve"), QStringLiteral("NOV2026")});
        QVERIFY2(approve.status == 0 && approve.out.startsWith(QStringLiteral("approved by ")), qPrintable(approve.err));
        QCOMPARE(state(), QStringLiteral("0 approved"));

        QCOMPARE(run({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("NOV2026"), QStringLiteral("1"),
                      QStringLiteral("--total"), QStringLiteral("910")}).status, 0);
        QCOMPARE(state(), QStringLiteral("1 changed since approved"));
        QCOMPARE(run({QStringLiteral("approve"), QStringLiteral("NOV2026")}).status, 0);
        QCOMPARE(state(), QStringLiteral("0 approved"));

        // The same file again is still a new month: its shifts are new rows.
        QCOMPARE(run({QStringLiteral("import"), QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"),
                      QStringLiteral("--overwrite")}).status, 0);
        QCOMPARE(state(), QStringLiteral("1 changed since approved"));
    }

    // Approvals keep their meaning across releases and engines: the sample
    // month's fingerprint as approvals record it now, and one recorded before
    // the shifts were hashed in blocks (by the release before), still read as
    // approved, on either engine, until the month changes.
    void earlierApprovalsStillHold()
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(m_db), nullptr));
        QString fingerprint, error;
        QVERIFY2(monthFingerprint(store, QStringLiteral("NOV2026"), &fingerprint, &error), qPrintable(error));
        QCOMPARE(fingerprint, QStringLiteral("442206f813481f45e662073fbc335bfcf0338f35ebf9e15e04064d43d8cf339c"));

        AuditEntry earlier = auditEntryNow(store, QStringLiteral("NOV2026"), kAuditApprove);
        earlier.detail =
            QStringLiteral("fingerprint f09179f4c3d651186eccf04f305144fdcf769500f1c420fc2734f64a210a6d24");
        QVERIFY2(recordAudit(store, earlier, &error), qPrintable(error));
        ApprovalState state;
        QVERIFY2(readApprovalState(store, QStringLiteral("NOV2026"), &state, &error), qPrintable(error));
        QCOMPARE(state.kind, ApprovalState::Approved);

        QCOMPARE(run({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("NOV2026"), QStringLiteral("1"),
                      QStringLiteral("--total"), QStringLiteral("910")}).status, 0);
        QVERIFY2(readApprovalState(store, QStringLiteral("NOV2026"), &state, &error), qPrintable(error));
        QCOMPARE(state.kind, ApprovalState::ChangedSince);
    }

    // A month large enough that its shifts are read in parts on several
    // connections: the fingerprint is the one a single pass gives, and a
    // change among the last shifts voids the approval as one among the first
    // does.
    void largeMonthFingerprint()
    {
        QByteArray file;
        for (QByteArray line : readTestFile(QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay")).split('\n'))
            if (!line.startsWith("D,"))
                file += line.replace("NOV2026", "BIG2026") + '\n';
        // Twelve contractors, 28 days, 72 twenty-minute slots a day: no two
        // shifts overlap, except the last, stored twice.
        QByteArray shift;
        for (int n = 0; n < 24000; ++n) {
            const int slot = n / (12 * 28);
            shift = QStringLiteral("D,%1,\"%2 Nov 2026\",\"Wrenford Base\",\"Evening\",%3-%4,85.00,425.00,0,0,,"
                                   "\"shift %5\",425.00,0.00\n")
                        .arg(4101 + n % 12)
                        .arg(1 + (n / 12) % 28, 2, 10, QLatin1Char('0'))
                        .arg(QTime(0, 0).addSecs(slot * 1200).toString(QStringLiteral("hh:mm")),
                             QTime(0, 0).addSecs(slot * 1200 + 1200).toString(QStringLiteral("hh:mm")))
                        .arg(n)
                        .toUtf8();
            file += shift;
        }
        file += shift;
        const QString pay = writeTestFile(m_dir, QStringLiteral("big.pay"), file);
        QCOMPARE(run({QStringLiteral("import"), pay}).status, 0);

        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(testStoreLocation(m_db), nullptr));
        const auto fingerprints = [&] {
            QString parts, single, error;
            if (!monthFingerprint(store, QStringLiteral("BIG2026"), &parts, &error))
                qWarning("%s", qPrintable(error));
            // Inside a transaction the shifts are read in one pass.
            store.database().transaction();
            if (!monthFingerprint(store, QStringLiteral("BIG2026"), &single, &error))
                qWarning("%s", qPrintable(error));
            store.database().rollback();
            return std::pair{parts, single};
        };
        const auto [before, beforeSingle] = fingerprints();
        // Six blocks of record numbers, hashed alike by both engines' paths.
        QCOMPARE(before, QStringLiteral("dc9af3598df956a9f69783b44a460f4a5eb0e6116774a875c04e6bdf07a5e1c9"));
        QCOMPARE(before, beforeSingle);

        // The month check reads such a month's shifts on a second connection
        // too: it finds what it finds when all is read on one.
        const auto findings = [&] {
            MonthCheckResult result;
            QString error;
            if (!runMonthCheck(store, QStringLiteral("BIG2026"), QStringLiteral("NOV2026"), PaymentRules(), 50,
                               &result, &error))
                qWarning("%s", qPrintable(error));
            QStringList lines;
            for (const MonthFinding &f : std::as_const(result.findings))
                lines << f.kind + u' ' + f.id + u' ' + f.detail;
            return lines;
        };
        // Shifts without a date, or on SQLite with a number or a text that
        // is not a date, are read all the same when the month is read by days.
        QSqlQuery odd(store.database());
        QVERIFY2(odd.exec(QStringLiteral("UPDATE Details SET Shift_Date = %1 WHERE recno IN (SELECT recno FROM"
                                         " Details WHERE DataSet = 'BIG2026' ORDER BY recno LIMIT 3)")
                              .arg(store.isPostgres() ? QStringLiteral("NULL")
                                                      : QStringLiteral("CASE recno % 3 WHEN 0 THEN NULL"
                                                                       " WHEN 1 THEN 42 ELSE 'not a date' END"))),
                 qPrintable(odd.lastError().text()));
        const QStringList checked = findings();
        QCOMPARE(checked.filter(QStringLiteral("outside-month")).size(), 3);
        store.database().transaction();
        QCOMPARE(findings(), checked);
        store.database().rollback();
        // The twice-stored shift is among the last read.
        QCOMPARE(checked.filter(QStringLiteral("duplicate-shift")).size(), 1);

        QCOMPARE(run({QStringLiteral("approve"), QStringLiteral("BIG2026")}).status, 0);
        QSqlQuery last(store.database());
        QVERIFY(last.exec(QStringLiteral("SELECT max(recno) FROM Details WHERE DataSet = 'BIG2026'")) && last.next());
        const QString lastShift = last.value(0).toString();
        QCOMPARE(run({QStringLiteral("shift"), QStringLiteral("set"), QStringLiteral("BIG2026"), lastShift,
                      QStringLiteral("--notes"), QStringLiteral("changed")}).status, 0);
        // A statement of this connection still open keeps its view of the
        // store from before the change: the two parts must not mix views.
        const auto [stale, staleSingle] = fingerprints();
        QCOMPARE(stale, staleSingle);
        last.finish();
        QCOMPARE(run({QStringLiteral("approvals"), QStringLiteral("BIG2026")}).status, 1);

        const auto [after, afterSingle] = fingerprints();
        QVERIFY(after != before);
        QCOMPARE(after, afterSingle);
    }

    // With ApproverNotEditor the clerk who made the last change may not
    // approve; another login may. Root runs the other login's step as nobody.
    void fourEyes()
    {
        writeTestFile(m_dir, QStringLiteral("VorPayments.ini"),
                      "[DEFAULTS]\nSuperannuation=6\n[CHECK]\nApproverNotEditor=1\n");
        const VorpayRun mine = run({QStringLiteral("approve"), QStringLiteral("NOV2026")});
        QCOMPARE(mine.status, 1);
        QVERIFY2(mine.err.contains(QStringLiteral("NOV2026 was last changed by ")) &&
                     mine.err.contains(QStringLiteral("another user must approve it.")),
                 qPrintable(mine.err));

        if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty())
            QSKIP("another login is needed: run as root with runuser to approve as nobody");
        // nobody writes the store's journal beside it and reads the settings.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(m_dir.path(), open));
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::setPermissions(m_dir.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                                            | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup);
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        other.setProcessEnvironment(env);
        other.setWorkingDirectory(QDir::tempPath());
        other.start(QStringLiteral("runuser"),
                    {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                     QStringLiteral(VOR_BIN_DIR "/vorpay"), QStringLiteral("--settings"), m_ini, QStringLiteral("--db"),
                     testStoreAddress(m_db), QStringLiteral("approve"), QStringLiteral("NOV2026")});
        QVERIFY(other.waitForFinished(60000));
        QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
        QVERIFY2(other.readAllStandardOutput().startsWith("approved by nobody@"), "not approved as nobody");
        const VorpayRun state = run({QStringLiteral("approvals"), QStringLiteral("NOV2026")});
        QCOMPARE(state.status, 0);
        QVERIFY2(state.out.startsWith(QStringLiteral("approved by nobody@")), qPrintable(state.out));
    }

    // vorpay check finds rows out of time order.
    void checkFindsRowsOutOfOrder()
    {
        QCOMPARE(run({QStringLiteral("check")}).out, QStringLiteral("ok\n"));
        {
            RecordingMessageService messages;
            PaymentStore store(messages);
            QVERIFY(store.open(testStoreLocation(m_db), nullptr));
            AuditEntry early = auditEntryNow(store, QStringLiteral("NOV2026"), kAuditShiftChange);
            early.time = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
            QVERIFY(recordAudit(store, early, nullptr));
        }
        const VorpayRun check = run({QStringLiteral("check")});
        QCOMPARE(check.status, 1);
        QVERIFY2(check.out.contains(QStringLiteral("AuditLog row 2 (2020-01-01T00:00:00.000Z) is earlier than row 1")),
                 qPrintable(check.out));
    }
};

VOR_TEST_GUILESS_MAIN_BOTH_STORES(TestAudit)
#include "tst_audit.moc"
