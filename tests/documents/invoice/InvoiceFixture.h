/*
 * Seeds a payment store by plain SQL, supplies the replies a scripted mail server gives, and runs
 * vorpay as a child process. A label, a contractor and that contractor's shifts are separate
 * inserts, tied together by the data set name the fixture holds and by the contractor's id. The
 * reply lists are stages of one SMTP conversation: a caller joins one login and then one list for
 * each mail, in sending order. The runner waits in an event loop rather than blocking, so a server
 * living in the test process can answer the child.
 */
#pragma once

#include "payments/store/PaymentStore.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariant>

// Contractors and shifts written straight into a store, and the scripts a
// test mail server plays for a send.
struct InvoiceFixture
{
    // Held by reference, so the store must be open and must outlive the fixture.
    PaymentStore &store;
    QString dataSet = QStringLiteral("03_2006");

    void label(const QString &text)
    {
        // By default a failed QVERIFY returns from this helper only: the test is marked failed,
        // but its caller carries on.
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO FileNames (DataSet, Label) VALUES (?, ?)")));
        q.addBindValue(dataSet);
        q.addBindValue(text);
        QVERIFY(q.exec());
    }

    struct Contractor
    {
        QString id;
        QString sname;
        QString fname = QStringLiteral("Ann");
        QString email;
        QString add2 = QStringLiteral("Quarry Road");
        double annuity = 6.0;
        QString paygross = QStringLiteral("N");
        QString nosolo = QStringLiteral("N");
    };

    void contractor(const QString &id, const QString &sname)
    {
        Contractor c;
        c.id = id;
        c.sname = sname;
        contractor(c);
    }

    void contractor(const Contractor &c)
    {
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO Headers (DataSet, id, title, fname, sname, add1, add2, town, county, postcode, annuity,"
            " email, nino, nhspsno, pct, paygross, nosolo)"
            " VALUES (?, ?, 'Dr', ?, ?, '1 Mill Lane', ?, 'Kelsbury', 'Eastmarch', 'XK7 2LD', ?, ?,"
            " 'QQ123456A', '3104471', '7ZA', ?, ?)")));
        const QString email = c.email.isEmpty() ? c.id.toLower() + QStringLiteral("@example.org") : c.email;
        // Bound by position: the nine values must stay in the order of the nine question marks,
        // between which fixed texts stand.
        for (const QVariant &v : {QVariant(dataSet), QVariant(c.id), QVariant(c.fname), QVariant(c.sname),
                                  QVariant(c.add2), QVariant(c.annuity), QVariant(email), QVariant(c.paygross),
                                  QVariant(c.nosolo)})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }

    // A shift: fee, and an adjustment of Extra x minutes x hourly rate / 60.
    void shift(const QString &id, double total, int extra = 0, int minutes = 0, double rate = 0.0,
               const QString &notes = QString())
    {
        QSqlQuery q(store.database());
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO Details (DataSet, id, Shift_Date, Location, Shift, Times, Rate, Total, AdjustmentTime,"
            " AdjustmentRate, Extra, Notes, superfee, nonsuperfee)"
            " VALUES (?, ?, '2006-03-01', 'Base', 'Evening', '18:30-23:00', 90, ?, ?, ?, ?, ?, ?, 0)")));
        // The product is in doubles, so part hours count: 855 + 1 x 95 x 90 / 60 = 997.50. An
        // extra of -1 deducts. The result is stored as superfee, with nonsuperfee fixed at 0.
        const double net = total + extra * rate * minutes / 60.0;
        for (const QVariant &v : {QVariant(dataSet), QVariant(id), QVariant(total), QVariant(minutes),
                                  QVariant(rate), QVariant(extra), QVariant(notes), QVariant(net)})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
};

// Replies of a server that logs the client in (AUTH LOGIN), before any mail.
inline QStringList smtpLogin()
{
    return {QStringLiteral("220 ok"), QStringLiteral("250-mail\n250 AUTH LOGIN"), QStringLiteral("334 VXNlcm5hbWU6"),
            QStringLiteral("334 UGFzc3dvcmQ6"), QStringLiteral("235 welcome")};
}
// Replies to one accepted mail: MAIL FROM, RCPT TO, DATA, the message.
inline QStringList smtpAccepted()
{
    return {QStringLiteral("250 ok"), QStringLiteral("250 ok"), QStringLiteral("354 go"), QStringLiteral("250 queued")};
}
// Replies to a mail whose recipient is refused: MAIL FROM, RCPT TO, then RSET.
inline QStringList smtpRecipientRefused()
{
    return {QStringLiteral("250 ok"), QStringLiteral("550 no such user"), QStringLiteral("250 reset")};
}

// Runs vorpay while this process's event loop serves the test's mail server.
struct AsyncVorpayRun
{
    // Stays -1 unless the program ends normally, so a crash or a timeout never looks like an exit
    // code.
    int status = -1;
    QString out;
    QString err;
};
inline AsyncVorpayRun runVorpayServing(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child must not inherit the platform plugin chosen for the test process.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started emits no finished signal, so without this the loop would
    // run until the timeout.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(VOR_BIN_DIR "/vorpay"), args);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // The killed child is waited for, so that the QProcess is not destroyed while it runs.
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}
