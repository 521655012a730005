/*
 * Checks the invoice mail from its smallest pieces up to the message a server receives. The layout
 * tests give buildInvoiceMessage a fixed boundary and time, so the result can be compared line by
 * line. Other tests check the boundary, date and Message-ID on their own. The rest send mail with
 * SendInvoiceMail over a real SmtpSession to a ScriptedSmtpServer, then take the received lines
 * apart, once with Python's parser. A script must have one reply for each command the session
 * sends, in that order.
 */
#include "common/settings/PaymentSettings.h"
#include "payments/documents/invoice/InvoiceMail.h"
#include "payments/mail/SmtpSession.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/TestFiles.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// In the shape makeMailBoundary gives: a prefix of 15 characters, then groups of 3, 6, 9 and 9 hex
// digits. A delimiter line puts "--" before it, which is why those lines start with six dashes and
// not four.
const QString kBoundary = QStringLiteral("----=_NextPart_000_0012A3_00BCDEF45.6789ABCDE");
// Day, month, hour, minute and second all have one digit, so wrong padding shows: the Date line
// wants "3 Mar" and "09:05:07", the Message-ID wants 20060303090507.
const QDateTime kWhen(QDate(2006, 3, 3), QTime(9, 5, 7), Qt::UTC);

// Lines 1 to 19 of every message for the parts below.
const QStringList kHead{
    QStringLiteral("From: \"Vor Payments\" <pay@example.org>"),
    QStringLiteral("To: <dr.jones@example.org>"),
    QStringLiteral("Subject: Vor Payment Details"),
    QStringLiteral("Date: Fri, 3 Mar 2006 09:05:07 +0000"),
    QStringLiteral("Message-ID: <20060303090507.000_0012A3_00BCDEF45.6789ABCDE@example.org>"),
    QStringLiteral("MIME-Version: 1.0"),
    QStringLiteral("Content-Type: multipart/mixed;"),
    QStringLiteral("        boundary=\"----=_NextPart_000_0012A3_00BCDEF45.6789ABCDE\""),
    QStringLiteral("X-Mailer: Vor Payment System V1.0"),
    QString(),
    QStringLiteral("This is a multi-part message in MIME format."),
    QString(),
    QStringLiteral("------=_NextPart_000_0012A3_00BCDEF45.6789ABCDE"),
    QStringLiteral("Content-Type: text/plain;"),
    QStringLiteral("        charset=\"us-ascii\""),
    QStringLiteral("Content-Transfer-Encoding: 7bit"),
    QString(),
    QStringLiteral("Dear Dr Jones,"),
    QString(),
};

// The head of an attachment block named name, up to its empty line 7.
QStringList blockHead(const QString &name)
{
    // The filename line is the sixth and the empty line the seventh, so the content starts two
    // lines after the file name. sentOverTheSession counts on that.
    return {QStringLiteral("------=_NextPart_000_0012A3_00BCDEF45.6789ABCDE"),
            QStringLiteral("Content-Type: application/pdf;"),
            QStringLiteral("        name=\"") + name + QLatin1Char('"'),
            QStringLiteral("Content-Transfer-Encoding: base64"),
            QStringLiteral("Content-Disposition: attachment;"),
            QStringLiteral("        filename=\"") + name + QLatin1Char('"'),
            QString()};
}

// The names the recipient sees. The files on disk have other names, such as invoice.pdf, so a mail
// that took its name from the path would fail.
const QString kInvoiceName = QStringLiteral("Jones_NOV2026.pdf");
const QString kSoloName = QStringLiteral("Jones_Solo_NOV2026.pdf");
// The closing delimiter has "--" after the boundary as well as before it; it appears once, after
// the last attachment.
const QString kEnd = QStringLiteral("------=_NextPart_000_0012A3_00BCDEF45.6789ABCDE--");

} // namespace

// The slots can run in any order; what they share is the German default locale, under which a date
// written with the user's locale would come out with German names.
class MailMessageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Day and month names stay English whatever the user's language.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // afterGreeting holds the text and an empty line, then for each file its head, its base64
    // lines and an empty line, and last the closing delimiter.
    void messageLayout_data()
    {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QByteArrayList>("files");   // the invoice, then the Solo form if any
        QTest::addColumn<QStringList>("afterGreeting");

        // A full base64 line: 54 bytes make 54 / 3 * 4 = 72 characters, and bytes of zero encode
        // as "A".
        const QString a72(72, QLatin1Char('A'));
        // No bytes give no base64 line, so the empty line that ends the head is followed directly
        // by the one before the closing delimiter.
        QTest::newRow("empty text, invoice of 0 bytes")
            << QStringList() << QByteArrayList{QByteArray()}
            << QStringList{QString()} + blockHead(kInvoiceName) + QStringList{QString(), kEnd};
        // Exactly one full line, which must not bring a second, empty content line with it.
        QTest::newRow("invoice of 54 bytes")
            << QStringList{QStringLiteral("Please find attached.")} << QByteArrayList{QByteArray(54, '\0')}
            << QStringList{QStringLiteral("Please find attached."), QString()} + blockHead(kInvoiceName)
                   + QStringList{a72, QString(), kEnd};
        // One byte more than a line holds: the single zero byte left over becomes "AA==" on a line
        // of its own.
        QTest::newRow("invoice of 55 bytes")
            << QStringList() << QByteArrayList{QByteArray(55, '\0')}
            << QStringList{QString()} + blockHead(kInvoiceName) + QStringList{a72, QStringLiteral("AA=="), QString(), kEnd};
        // The message lines keep their periods as typed; the doubling belongs to the wire form,
        // which messageLayout compares separately.
        QTest::newRow("text lines with periods are kept as they are")
            << QStringList{QStringLiteral("."), QStringLiteral("..two"), QString(), QStringLiteral("Regards")}
            << QByteArrayList{QByteArray("%PDF")}
            << QStringList{QStringLiteral("."), QStringLiteral("..two"), QString(), QStringLiteral("Regards"), QString()}
                   + blockHead(kInvoiceName) + QStringList{QStringLiteral("JVBERg=="), QString(), kEnd};
        // Six bytes make eight characters without padding. The delimiter between the two files is
        // the plain one, with no "--" at its end.
        QTest::newRow("invoice and Solo form")
            << QStringList{QStringLiteral("Thanks")} << QByteArrayList{QByteArray("%PDF-1"), QByteArray("%PDF-2")}
            << QStringList{QStringLiteral("Thanks"), QString()} + blockHead(kInvoiceName)
                   + QStringList{QStringLiteral("JVBERi0x"), QString()} + blockHead(kSoloName)
                   + QStringList{QStringLiteral("JVBERi0y"), QString(), kEnd};
    }
    void messageLayout()
    {
        QFETCH(QStringList, text);
        QFETCH(QByteArrayList, files);
        QFETCH(QStringList, afterGreeting);

        // In order: sender name, sender address, recipient, name for the greeting, text lines, and
        // the attachments, which are added below.
        InvoiceMailParts parts{QStringLiteral("Vor Payments"), QStringLiteral("pay@example.org"),
                               QStringLiteral("dr.jones@example.org"), QStringLiteral("Dr Jones"), text, {}};
        const QStringList names{kInvoiceName, kSoloName};
        // The number of files sets how many names are used, so the Solo name comes in just for the
        // row with two files.
        for (qsizetype i = 0; i < files.size(); ++i)
            parts.attachments << MailAttachment{names.at(i), files.at(i)};
        QCOMPARE(buildInvoiceMessage(parts, kBoundary, kWhen), kHead + afterGreeting);
        // The bytes a session sends are those lines, dot-stuffed, in CR LF.
        QCOMPARE(invoiceMessageData(parts, kBoundary, kWhen), messageWireData(kHead + afterGreeting));
    }

    void boundaryShape()
    {
        // A fixed seed gives the same 500 boundaries on each run, so the share checked at the end
        // does not vary by chance.
        QRandomGenerator random(20261130);
        QMap<QChar, int> seen;
        int digits = 0;
        int drawn = 0;
        QSet<QString> distinct;
        for (int n = 0; n < 500; ++n) {
            const QString b = makeMailBoundary(random);
            distinct << b;
            // 15 characters of prefix, 3 separators and 3 + 6 + 9 + 9 = 27 hex digits.
            QCOMPARE(b.size(), 45);
            QVERIFY(b.startsWith(QLatin1String("----=_NextPart_")));
            QCOMPARE(b.at(18), QLatin1Char('_'));
            QCOMPARE(b.at(25), QLatin1Char('_'));
            QCOMPARE(b.at(35), QLatin1Char('.'));
            // Checks what lies after the prefix, leaving out the three separators, and counts it.
            // Small letters a to f are refused.
            for (int i = 15; i < 45; ++i) {
                if (i == 18 || i == 25 || i == 35)
                    continue;
                const QChar c = b.at(i);
                QVERIFY2(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')), qPrintable(b));
                ++seen[c];
                digits += c.isDigit();
                ++drawn;
            }
        }
        QCOMPARE(distinct.size(), 500);
        // Each of the sixteen hex digits turned up at least once among the 500 * 27 = 13500 drawn.
        QCOMPARE(seen.size(), 16);
        // A kind is drawn first, so half the characters are digits (not 10 in 16).
        const double share = double(digits) / drawn;
        // An even draw from sixteen digits would give a share of 10 / 16 = 0.625 and fail. Around
        // one half the spread for 13500 draws is about 0.0043, so these bounds lie some seven
        // times that away.
        QVERIFY2(share > 0.47 && share < 0.53, qPrintable(QString::number(share)));
    }

    // The time is written in UTC with "+0000" whatever offset it was given in, and the names are
    // English under the German locale.
    void dateLine_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("expected");
        QTest::newRow("morning, one-digit day") << kWhen << QStringLiteral("Fri, 3 Mar 2006 09:05:07 +0000");
        QTest::newRow("last second of a Sunday")
            << QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59), Qt::UTC) << QStringLiteral("Sun, 30 Jun 2024 23:59:59 +0000");
        // 22:00 at five hours west is 03:00 UTC on the next day, so the weekday, day, month and
        // year all change.
        QTest::newRow("local time west of UTC, next year in UTC")
            << QDateTime(QDate(2026, 12, 31), QTime(22, 0, 0), Qt::OffsetFromUTC, -5 * 3600)
            << QStringLiteral("Fri, 1 Jan 2027 03:00:00 +0000");
    }
    void dateLine()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, expected);
        QCOMPARE(mailDateText(when), expected);
    }

    // The Solo form goes along when Solo mode is on and the contractor is not marked noSolo. A
    // test address takes the recipient's place, in the RCPT TO command and in the To header.
    void sentOverTheSession_data()
    {
        QTest::addColumn<bool>("soloMode");
        QTest::addColumn<bool>("noSolo");
        QTest::addColumn<QString>("testAddress");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<int>("attachments");
        QTest::newRow("Solo form goes along") << true << false << QString() << "dr.jones@example.org" << 2;
        QTest::newRow("no-Solo contractor") << true << true << QString() << "dr.jones@example.org" << 1;
        QTest::newRow("Solo mode off, test address") << false << false << "clerk@example.org" << "clerk@example.org" << 1;
    }
    void sentOverTheSession()
    {
        QFETCH(bool, soloMode);
        QFETCH(bool, noSolo);
        QFETCH(QString, testAddress);
        QFETCH(QString, recipient);
        QFETCH(int, attachments);

        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // The greeting, then the replies to EHLO, MAIL FROM, RCPT TO, DATA and the message. The
        // message takes one reply for all its lines, after the closing ".".
        server.addScript({QStringLiteral("220 ok"), QStringLiteral("250 ok"), QStringLiteral("250 ok"),
                          QStringLiteral("250 ok"), QStringLiteral("354 go"), QStringLiteral("250 queued")});
        SmtpSession session;
        session.setTimeouts({3000, 3000});
        MailServerSettings plain;
        plain.server = QStringLiteral("127.0.0.1");
        plain.port = server.port();
        // An empty text means success, here as for SendInvoiceMail below.
        QCOMPARE(session.ConnectMailServer(plain), QString());

        QTemporaryDir dir;
        // 40960 bytes make 758 full base64 lines and a last one for 28 bytes. The array can start
        // uninitialized because the loop fills each byte, from a seeded generator.
        QByteArray invoice(40 * 1024, Qt::Uninitialized);
        QRandomGenerator content(7);
        for (char &c : invoice)
            c = char(content.bounded(256));
        // 18 bytes, so 24 base64 characters on a single line; the check at the end reads just that
        // line.
        const QByteArray solo("%PDF-1.4 Solo form");

        PaymentSettings settings;
        settings.MailFromAddress = QStringLiteral("pay@example.org");
        settings.MailFromName = QStringLiteral("Vor Payments");
        // A line with a lone "." would end the message early if it went out as it is, and "..x"
        // would lose a period at the receiver.
        settings.MailTextLines = {QStringLiteral("Please find attached."), QStringLiteral("."), QStringLiteral("..x")};
        settings.MailTestAddress = testAddress;
        settings.SoloMode = soloMode;
        InvoiceMailRequest mail{writeTestFile(dir, QStringLiteral("invoice.pdf"), invoice), kInvoiceName,
                                QStringLiteral("dr.jones@example.org"), QStringLiteral("Dr Jones"), noSolo,
                                writeTestFile(dir, QStringLiteral("solo.pdf"), solo), kSoloName};
        // The clock is fixed, so the date and the start of the Message-ID are known. The boundary
        // is drawn from this generator and is read back from the message further down.
        QRandomGenerator random(1);
        QCOMPARE(SendInvoiceMail(session, settings, mail, {[] { return kWhen; }, &random}), QString());

        const QStringList got = server.lines();
        QCOMPARE(got.mid(1, 3), (QStringList{QStringLiteral("MAIL FROM:<pay@example.org>"),
                                             QStringLiteral("RCPT TO:<") + recipient + QLatin1Char('>'),
                                             QStringLiteral("DATA")}));
        // From here the lines follow kHead: index 1 is To, 3 the date, 4 the Message-ID, 7 the
        // boundary and 17 the greeting. The text starts at 19.
        const QStringList data = got.mid(4);
        QCOMPARE(data.at(1), QStringLiteral("To: <") + recipient + QLatin1Char('>'));
        QCOMPARE(data.at(3), QStringLiteral("Date: Fri, 3 Mar 2006 09:05:07 +0000"));
        QVERIFY2(data.at(4).startsWith(QLatin1String("Message-ID: <20060303090507.")), qPrintable(data.at(4)));
        QVERIFY2(data.at(4).endsWith(QLatin1String("@example.org>")), qPrintable(data.at(4)));
        QCOMPARE(data.at(17), QStringLiteral("Dear Dr Jones,"));
        // Dot-stuffed on the way: "." goes as "..", "..x" as "...x".
        QCOMPARE(data.mid(19, 3), (QStringList{QStringLiteral("Please find attached."), QStringLiteral(".."),
                                               QStringLiteral("...x")}));
        // Section 1 is what stands between the first two quotes of that line.
        const QString boundary = data.at(7).section(QLatin1Char('"'), 1, 1);
        // The server records the "." that ends DATA too, so it comes after the closing delimiter.
        QCOMPARE(data.mid(data.size() - 2), (QStringList{QStringLiteral("--") + boundary + QStringLiteral("--"),
                                                         QStringLiteral(".")}));
        QCOMPARE(data.count(QStringLiteral("Content-Type: application/pdf;")), attachments);

        // The attachments decode to the files' bytes.
        const qsizetype first = data.indexOf(QStringLiteral("        filename=\"") + kInvoiceName + QLatin1Char('"')) + 2;
        QByteArray decoded;
        // Stops at the empty line that ends the block. Each line can be decoded alone, since 72
        // characters are whole groups of four and carry 54 whole bytes.
        for (qsizetype i = first; !data.at(i).isEmpty(); ++i) {
            QVERIFY(data.at(i).size() <= 72);
            decoded += QByteArray::fromBase64(data.at(i).toLatin1());
        }
        QCOMPARE(decoded, invoice);
        if (attachments == 2) {
            const qsizetype second = data.indexOf(QStringLiteral("        filename=\"") + kSoloName + QLatin1Char('"')) + 2;
            QCOMPARE(QByteArray::fromBase64(data.at(second).toLatin1()), solo);
        }
    }

    // The message as sent, read back by Python's email parser (the strict
    // default policy): no defects, the headers as written, a Message-ID at
    // the sender's domain, and each attachment decoding to its file's bytes.
    void pythonEmailParserReadsTheMessage()
    {
        const QString python = QStringLiteral("/usr/bin/python3");
        if (!QFileInfo::exists(python)) {
            // With CI set to "true" a missing Python is a failure, so this check cannot drop out
            // of those runs unnoticed; elsewhere the test is skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("no /usr/bin/python3 to read the message with");
            QSKIP("no /usr/bin/python3 to read the message with");
        }
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript({QStringLiteral("220 ok"), QStringLiteral("250 ok"), QStringLiteral("250 ok"),
                          QStringLiteral("250 ok"), QStringLiteral("354 go"), QStringLiteral("250 queued")});
        SmtpSession session;
        session.setTimeouts({3000, 3000});
        MailServerSettings plain;
        plain.server = QStringLiteral("127.0.0.1");
        plain.port = server.port();
        QCOMPARE(session.ConnectMailServer(plain), QString());

        QTemporaryDir dir;
        // Bytes that base64 lines must carry whole: every value, a line's
        // worth of periods, and a length that leaves padding.
        QByteArray invoice(54 * 40 + 1, Qt::Uninitialized);
        // Every seventh byte is a period, the others follow their index modulo 256. Since 7 does
        // not divide 256, a value that a period replaced in one round appears in another. The
        // length is 2161 bytes: 40 full lines and one byte that needs padding.
        for (qsizetype i = 0; i < invoice.size(); ++i)
            invoice[i] = char(i % 7 == 0 ? '.' : i % 256);
        // Lines of periods inside a file: base64 has no period, so dot-stuffing must not touch
        // them.
        const QByteArray solo("%PDF-1.4\n.\n..\n");
        PaymentSettings settings;
        settings.MailFromAddress = QStringLiteral("payments@vor-ooh.example.org");
        settings.MailFromName = QStringLiteral("Vor Out of Hours");
        settings.MailTextLines = {QStringLiteral("Please find attached."), QStringLiteral("."), QString(),
                                  QStringLiteral("Regards")};
        settings.SoloMode = true;
        const InvoiceMailRequest mail{writeTestFile(dir, QStringLiteral("invoice.pdf"), invoice), kInvoiceName,
                                      QStringLiteral("dr.jones@example.org"), QStringLiteral("Dr Jones"), false,
                                      writeTestFile(dir, QStringLiteral("solo.pdf"), solo), kSoloName};
        // No generator is given this time, so the boundary is not known beforehand; none of the
        // checks below needs it.
        QCOMPARE(SendInvoiceMail(session, settings, mail, {[] { return kWhen; }, nullptr}), QString());

        // The DATA lines as the receiver keeps them: dot-stuffing undone.
        QStringList data = server.lines().mid(4);
        // The "." that ends DATA is not part of the message, so it must not reach the file Python
        // reads.
        QCOMPARE(data.takeLast(), QStringLiteral("."));
        QByteArray message;
        // A line that starts with a period loses one, so ".." becomes "." again. The server stored
        // the lines without CR LF, which is put back here.
        for (const QString &line : std::as_const(data))
            message += (line.startsWith(QLatin1Char('.')) ? line.mid(1) : line).toUtf8() + "\r\n";
        const QString file = writeTestFile(dir, QStringLiteral("message.eml"), message);

        QProcess process;
        // The script gets the path of the message and prints what it found as one JSON object.
        process.start(python, {ScriptedSmtpServer::testFile("parse_mail.py"), file});
        QVERIFY(process.waitForFinished(30000));
        // Compared before the JSON is read, so that a Python traceback shows up as the failure
        // itself and not as a row of empty values.
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
        const QJsonObject got = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        // An absent key would read as an empty array as well; output without usable JSON fails at
        // the type, checked next.
        QCOMPARE(got.value(QLatin1String("defects")).toArray(), QJsonArray());
        QCOMPARE(got.value(QLatin1String("type")).toString(), QStringLiteral("multipart/mixed"));
        QCOMPARE(got.value(QLatin1String("from_address")).toString(), settings.MailFromAddress);
        QCOMPARE(got.value(QLatin1String("from_name")).toString(), settings.MailFromName);
        QCOMPARE(got.value(QLatin1String("date")).toString(), QStringLiteral("2006-03-03T09:05:07+00:00"));
        // The part after the "@" of MailFromAddress.
        QCOMPARE(got.value(QLatin1String("message_id_domain")).toString(), QStringLiteral("vor-ooh.example.org"));
        const QJsonObject headers = got.value(QLatin1String("headers")).toObject();
        QCOMPARE(headers.value(QLatin1String("Subject")).toString(), QStringLiteral("Vor Payment Details"));
        QCOMPARE(headers.value(QLatin1String("To")).toString(), QStringLiteral("dr.jones@example.org"));
        QCOMPARE(headers.value(QLatin1String("MIME-Version")).toString(), QStringLiteral("1.0"));

        const QJsonArray parts = got.value(QLatin1String("parts")).toArray();
        // The text, the invoice and the Solo form, in that order.
        QCOMPARE(parts.size(), 3);
        const QJsonObject text = parts.at(0).toObject();
        QCOMPARE(text.value(QLatin1String("type")).toString(), QStringLiteral("text/plain"));
        QCOMPARE(text.value(QLatin1String("charset")).toString(), QStringLiteral("us-ascii"));
        // In MIME the line break just before a delimiter belongs to the delimiter. So of
        // "Regards", the empty line and the delimiter, a single CR LF stays at the end of the
        // text.
        QCOMPARE(text.value(QLatin1String("text")).toString(),
                 QStringLiteral("Dear Dr Jones,\r\n\r\nPlease find attached.\r\n.\r\n\r\nRegards\r\n"));
        const QList<std::pair<QString, QByteArray>> files{{kInvoiceName, invoice}, {kSoloName, solo}};
        // Part 0 is the text, so file i is part i + 1. The contents are compared by their SHA-256,
        // which fits into JSON as hex where raw bytes would not.
        for (int i = 0; i < 2; ++i) {
            const QJsonObject part = parts.at(i + 1).toObject();
            QCOMPARE(part.value(QLatin1String("type")).toString(), QStringLiteral("application/pdf"));
            QCOMPARE(part.value(QLatin1String("disposition")).toString(), QStringLiteral("attachment"));
            QCOMPARE(part.value(QLatin1String("filename")).toString(), files.at(i).first);
            QCOMPARE(part.value(QLatin1String("sha256")).toString(),
                     QString::fromLatin1(QCryptographicHash::hash(files.at(i).second, QCryptographicHash::Sha256).toHex()));
        }
    }

    // Message-IDs: unique per message, at the sender's domain.
    void messageIdShape()
    {
        QRandomGenerator random(3);
        QSet<QString> ids;
        // The time and the sender are the same for each one, so the difference must come from the
        // boundary.
        for (int n = 0; n < 200; ++n)
            ids << mailMessageId(makeMailBoundary(random), kWhen, QStringLiteral("pay@vor.example.org"));
        QCOMPARE(ids.size(), 200);
        // The time as 14 digits, a period, then the boundary without its "----=_NextPart_" prefix,
        // and the sender's domain.
        const QRegularExpression shape(QStringLiteral("^<20060303090507\\.[0-9A-F]{3}_[0-9A-F]{6}_[0-9A-F]{9}\\.[0-9A-F]{9}"
                                                      "@vor\\.example\\.org>$"));
        for (const QString &id : std::as_const(ids))
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        // An address without "@" has no domain to use, so a fixed one takes its place. The ending
        // .invalid is reserved and belongs to no real host.
        QCOMPARE(mailMessageId(kBoundary, kWhen, QStringLiteral("no-at-sign")),
                 QStringLiteral("<20060303090507.000_0012A3_00BCDEF45.6789ABCDE@vor-payments.invalid>"));
    }

    // One of the two files exists in each row. The Solo row shows that the second file is checked
    // too before the mail begins, not just the first.
    void unreadableAttachmentStopsBeforeAnyCommand_data()
    {
        QTest::addColumn<bool>("invoiceMissing");
        QTest::newRow("invoice file missing") << true;
        QTest::newRow("Solo form missing") << false;
    }
    void unreadableAttachmentStopsBeforeAnyCommand()
    {
        QFETCH(bool, invoiceMissing);
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // Replies for the greeting and EHLO alone; a further command would be answered with "554
        // script exhausted" and would show in server.lines().
        server.addScript({QStringLiteral("220 ok"), QStringLiteral("250 ok")});
        SmtpSession session;
        MailServerSettings plain;
        plain.server = QStringLiteral("127.0.0.1");
        plain.port = server.port();
        QCOMPARE(session.ConnectMailServer(plain), QString());

        QTemporaryDir dir;
        const QString present = writeTestFile(dir, QStringLiteral("present.pdf"), "%PDF");
        const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
        PaymentSettings settings;
        // Solo mode is on and noSolo is false below, so the Solo form is wanted and its absence
        // matters.
        settings.SoloMode = true;
        const InvoiceMailRequest mail{invoiceMissing ? missing : present, kInvoiceName,
                                      QStringLiteral("dr.jones@example.org"), QStringLiteral("Dr Jones"), false,
                                      invoiceMissing ? present : missing, kSoloName};
        // Stays empty if nothing is thrown, and then the comparison below fails.
        QString error;
        try {
            SendInvoiceMail(session, settings, mail);
        } catch (const MailError &e) {
            error = e.text();
        }
        QCOMPARE(error, QStringLiteral("Cannot open %1: No such file or directory").arg(missing));
        // The EHLO from ConnectMailServer is all the server saw: no MAIL FROM was sent that would
        // have to be undone.
        QCOMPARE(server.lines(), QStringList{ScriptedSmtpServer::ehloLine()});
        // The failure concerns this one mail; the session stays open.
        QVERIFY(session.isConnected());
    }
};

// Runs with a QCoreApplication, enough for sockets and QProcess, so no display is needed.
QTEST_GUILESS_MAIN(MailMessageTest)
#include "tst_mail_message.moc"
