// Times one SMTP session mailing 300 invoices, each with a 40 KB invoice and
// a 25 KB Solo form, to a sink server on 127.0.0.1 (in its own thread) that
// offers PIPELINING, the way a mail run does it: status line, message built
// from the files, dot-stuffed, sent. The floor writes the same message bytes
// through a plain socket with the same pipelined commands and replies; its
// bytes are prepared before the clock starts, so the session's building of
// them counts against it. Prints figures; checks nothing.
#include "bench/common/SinkSmtp.h"
#include "common/settings/PaymentSettings.h"
#include "payments/documents/invoice/InvoiceMail.h"
#include "payments/mail/SmtpSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kMessages = 300;
constexpr int kRounds = 11;

QString writeFile(const QTemporaryDir &dir, const QString &name, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random{quint32(size)};
    for (char &c : bytes)
        c = char(random.bounded(256));
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// The session as a mail run uses it; milliseconds for all the messages.
double timeSession(quint16 port, const PaymentSettings &settings, const InvoiceMailRequest &mail)
{
    QString statusLine;   // what the window's status bar would hold
    SmtpSession session([&statusLine](const QString &text) { statusLine = text; });
    const QString error = session.ConnectMailServer({QStringLiteral("127.0.0.1"), port, {}, {}, QStringLiteral("None"), {}, {}, {}, {}});
    if (!error.isEmpty())
        qFatal("%s", qPrintable(error));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; ++i) {
        const QString result = SendInvoiceMail(session, settings, mail);
        if (!result.isEmpty())
            qFatal("%s", qPrintable(result));
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    session.close();
    return ms;
}

QByteArray readReply(QTcpSocket &socket)
{
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(20000))
            qFatal("floor: no reply");
    return socket.readLine();
}

// The same pipelined commands and message bytes through a plain socket, no
// status line, no building; milliseconds for all the messages.
double timeFloor(quint16 port, const QByteArray &from, const QByteArray &to, const QByteArray &data)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(20000))
        qFatal("floor: no connection");
    readReply(socket);
    socket.write("EHLO [127.0.0.1]\r\n");
    while (!readReply(socket).startsWith("250 "))
        ;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMessages; ++i) {
        socket.write("MAIL FROM:<" + from + ">\r\nRCPT TO:<" + to + ">\r\nDATA\r\n");
        readReply(socket);
        readReply(socket);
        readReply(socket);
        socket.write(data);
        socket.write(".\r\n");
        if (!readReply(socket).startsWith("250"))
            qFatal("floor: message refused");
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    socket.disconnectFromHost();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir dir;
    PaymentSettings settings;
    settings.MailFromAddress = QStringLiteral("pay@vor-ooh.example.org");
    settings.MailFromName = QStringLiteral("Vor Out of Hours Payments");
    settings.MailTextLines = {QStringLiteral("Please find attached your pro-forma invoice for this month."),
                              QString(), QStringLiteral("Regards"), QStringLiteral("Payments Office")};
    settings.SoloMode = true;
    const InvoiceMailRequest mail{writeFile(dir, QStringLiteral("invoice.pdf"), 40 * 1024),
                                  QStringLiteral("Jones_NOV2026.pdf"), QStringLiteral("dr.jones@example.org"),
                                  QStringLiteral("Dr Jones"), false,
                                  writeFile(dir, QStringLiteral("solo.pdf"), 25 * 1024),
                                  QStringLiteral("Jones_Solo_NOV2026.pdf")};

    // The floor's message: the same lines, dot-stuffed, as bytes.
    QFile invoice(mail.invoiceFile);
    QFile solo(mail.soloFile);
    if (!invoice.open(QIODevice::ReadOnly) || !solo.open(QIODevice::ReadOnly))
        qFatal("cannot read the attachments");
    QRandomGenerator random(1);
    const InvoiceMailParts parts{settings.MailFromName, settings.MailFromAddress, mail.recipient, mail.greetingName,
                                 settings.MailTextLines,
                                 {{mail.invoiceName, invoice.readAll()}, {mail.soloName, solo.readAll()}}};
    const QByteArray data = invoiceMessageData(parts, makeMailBoundary(random), QDateTime::currentDateTimeUtc());

    SinkSmtpServer sink;
    const quint16 port = sink.startAndWait();

    QList<double> session;
    QList<double> floor;
    for (int round = 0; round < kRounds; ++round) {
        session << timeSession(port, settings, mail);
        floor << timeFloor(port, settings.MailFromAddress.toUtf8(), mail.recipient.toUtf8(), data);
    }
    // The best round of each: the machine is shared, and other work only
    // ever adds time.
    const double sessionMs = *std::min_element(session.begin(), session.end());
    const double floorMs = *std::min_element(floor.begin(), floor.end());

    out << kMessages << " messages of " << data.size() << " bytes (40 KB and 25 KB attachments), one session, "
        << "best of " << kRounds << " rounds\n";
    out << "session (status line, building, dot-stuffing): " << QString::number(sessionMs, 'f', 1) << " ms, "
        << QString::number(kMessages * 1000.0 / sessionMs, 'f', 1) << " messages/s\n";
    out << "floor (prepared bytes, plain socket):          " << QString::number(floorMs, 'f', 1) << " ms, "
        << QString::number(kMessages * 1000.0 / floorMs, 'f', 1) << " messages/s\n";
    // Each round times both back to back, so a round's ratio sees the same
    // load on the shared machine; its median is the steadier figure.
    QList<double> ratios;
    for (int round = 0; round < kRounds; ++round)
        ratios << session.at(round) / floor.at(round);
    std::sort(ratios.begin(), ratios.end());
    out << "ratio session / floor, best of each: " << QString::number(sessionMs / floorMs, 'f', 2)
        << "; median of the rounds' ratios: " << QString::number(ratios.at(kRounds / 2), 'f', 2)
        << " (goal: at most 1.30)\n";
    out << "command: build/bin/bench_mail\n";
    out.flush();

    sink.quit();
    sink.wait();
    return 0;
}
