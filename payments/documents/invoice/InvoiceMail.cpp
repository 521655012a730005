/*
 * Builds the invoice mail as MIME text and sends it over an open SMTP session. SendInvoiceMail
 * reads the attachments, draws a boundary, takes the time once and has the whole message written
 * into the session's buffer before it starts the transaction. One template sets the order of the
 * message lines, and a sink decides whether they become a list of strings or wire bytes. Base64 is
 * therefore encoded twice over, once for each form, and the two encoders must give the same
 * characters.
 */
#include "payments/documents/invoice/InvoiceMail.h"

#include "common/settings/PaymentSettings.h"
#include "payments/mail/SmtpSession.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace {

// Bytes per base64 line: 54 bytes give 72 characters.
constexpr qsizetype kBytesPerLine = 54;
// Leading white space makes a header line the continuation of the one above it, so the parameters
// written with this indent belong to the Content-Type or Content-Disposition before them.
const QString kIndent(8, QLatin1Char(' '));

// First picks digit or letter with equal chance, then the character. A given digit thus comes up
// once in 20 on average, a given letter from A to F once in 12.
QChar boundaryChar(QRandomGenerator &random)
{
    if (random.bounded(2) == 0)
        return QLatin1Char(char('0' + random.bounded(10)));
    return QLatin1Char(char('A' + random.bounded(6)));
}

QString boundaryRun(QRandomGenerator &random, int length)
{
    QString run;
    run.reserve(length);
    for (int i = 0; i < length; ++i)
        run += boundaryChar(random);
    return run;
}

QByteArray readAttachment(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MailError(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    QByteArray content = file.readAll();
    // readAll has no failure result of its own; a read that breaks off just returns fewer bytes.
    // The error state tells that apart from a short or empty file, which is accepted.
    if (file.error() != QFileDevice::NoError)
        throw MailError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return content;
}

} // namespace

// The underscores are not in the base64 alphabet, so no line of an encoded attachment can be
// mistaken for a separator.
QString makeMailBoundary(QRandomGenerator &random)
{
    return QStringLiteral("----=_NextPart_") + boundaryRun(random, 3) + QLatin1Char('_') + boundaryRun(random, 6)
           + QLatin1Char('_') + boundaryRun(random, 9) + QLatin1Char('.') + boundaryRun(random, 9);
}

// Takes the names from its own tables because the header needs English whatever the locale. The
// time must be valid: dayOfWeek() and month() count from 1, hence the -1 in both lookups, and an
// invalid date gives 0.
QString mailDateText(const QDateTime &when)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 +0000")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString mailMessageId(const QString &boundary, const QDateTime &when, const QString &fromAddress)
{
    // The boundary's 27 random characters make it unique; the time keeps
    // ids of different days apart at a glance.
    const qsizetype at = fromAddress.lastIndexOf(QLatin1Char('@'));
    QString domain = at >= 0 ? fromAddress.mid(at + 1).trimmed() : QString();
    // An address written as a name with the address in angle brackets leaves a ">" at the end of
    // the domain, which would close the id too early. Such a domain, an empty one or one with a
    // space inside gives way to a fixed name under the reserved "invalid" top-level domain.
    if (domain.isEmpty() || domain.contains(QLatin1Char('>')) || domain.contains(QLatin1Char(' ')))
        domain = QStringLiteral("vor-payments.invalid");
    // The fixed prefix "----=_NextPart_" is 15 characters long, so mid(15) leaves the random runs
    // with their separators. A change to the prefix in makeMailBoundary must be matched here.
    return QLatin1Char('<') + when.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('.')
           + boundary.mid(15) + QLatin1Char('@') + domain + QLatin1Char('>');
}

QStringList base64Lines(const QByteArray &content)
{
    QStringList lines;
    appendBase64Lines(lines, content);
    return lines;
}

void appendBase64Lines(QStringList &lines, const QByteArray &content)
{
    // Standard alphabet, "=" fill; each line encodes its own 54 bytes, so
    // padding can stand only at the end of the last line. Twelve bits at a
    // time: a table of every pair of characters, as the two UTF-16 units a
    // QString holds.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Entry i holds the characters for the upper and the lower six bits of i. Built once, on the
    // first call.
    static const auto pairs = [] {
        std::array<char16_t, 2 * 4096> table{};
        for (int i = 0; i < 4096; ++i) {
            table[2 * i] = char16_t(alphabet[i >> 6]);
            table[2 * i + 1] = char16_t(alphabet[i & 63]);
        }
        return table;
    }();

    const auto *bytes = reinterpret_cast<const uchar *>(content.constData());
    const qsizetype size = content.size();
    lines.reserve(lines.size() + (size + kBytesPerLine - 1) / kBytesPerLine);
    for (qsizetype at = 0; at < size; at += kBytesPerLine) {
        const qsizetype chunk = std::min(kBytesPerLine, size - at);
        // Four characters for every three bytes begun: 54 bytes give 72, one or two bytes give 4.
        // The string starts uninitialized, so the loop and the tail below must fill every place.
        QString line((chunk + 2) / 3 * 4, Qt::Uninitialized);
        auto *out = reinterpret_cast<char16_t *>(line.data());
        const uchar *in = bytes + at;
        qsizetype left = chunk;
        for (; left >= 3; left -= 3, in += 3, out += 4) {
            // Three bytes make 24 bits, looked up as two halves of 12. "Man" is 0x4D616E: 0x4D6
            // gives "TW" and 0x16E gives "Fu".
            const uint group = (uint(in[0]) << 16) | (uint(in[1]) << 8) | in[2];
            std::memcpy(out, &pairs[2 * (group >> 12)], 2 * sizeof(char16_t));
            std::memcpy(out + 2, &pairs[2 * (group & 0xfff)], 2 * sizeof(char16_t));
        }
        // One or two bytes are left, which happens only on the last line, as 54 divides by 3.
        // Missing bits count as zero: "M" alone becomes "TQ==".
        if (left > 0) {
            const uint group = (uint(in[0]) << 16) | (left == 2 ? uint(in[1]) << 8 : 0u);
            out[0] = char16_t(alphabet[(group >> 18) & 63]);
            out[1] = char16_t(alphabet[(group >> 12) & 63]);
            out[2] = left == 2 ? char16_t(alphabet[(group >> 6) & 63]) : u'=';
            out[3] = u'=';
        }
        lines << line;
    }
}

namespace {

// The message goes to one of two places: a list of lines (what tests and the
// fuzz target read), or the bytes that go over the wire, dot-stuffed and
// ended in CR LF, with the attachments encoded straight into them. One
// builder writes both, so they cannot differ.
struct LineSink
{
    QStringList &lines;
    void text(const QString &line) { lines << line; }
    void base64(const QByteArray &content) { appendBase64Lines(lines, content); }
};

struct WireSink
{
    QByteArray &out;
    void text(const QString &line) { appendWireLine(out, line); }
    void base64(const QByteArray &content) { appendBase64Wire(out, content); }
};

// A sink needs text() for one line and base64() for a whole attachment. The empty lines are part
// of the format: the first ends the mail headers, and one after each part's own headers starts
// that part's content.
template <typename Sink>
void buildMessage(Sink &sink, const InvoiceMailParts &parts, const QString &boundary, const QDateTime &when)
{
    const QString separator = QStringLiteral("--") + boundary;
    for (const QString &line :
         {QStringLiteral("From: \"") + parts.fromName + QStringLiteral("\" <") + parts.fromAddress + QLatin1Char('>'),
          QStringLiteral("To: <") + parts.recipient + QLatin1Char('>'), QStringLiteral("Subject: Vor Payment Details"),
          QStringLiteral("Date: ") + mailDateText(when),
          QStringLiteral("Message-ID: ") + mailMessageId(boundary, when, parts.fromAddress),
          QStringLiteral("MIME-Version: 1.0"), QStringLiteral("Content-Type: multipart/mixed;"),
          kIndent + QStringLiteral("boundary=\"") + boundary + QLatin1Char('"'),
          QStringLiteral("X-Mailer: Vor Payment System V1.0"), QString(),
          QStringLiteral("This is a multi-part message in MIME format."), QString(), separator,
          QStringLiteral("Content-Type: text/plain;"), kIndent + QStringLiteral("charset=\"us-ascii\""),
          QStringLiteral("Content-Transfer-Encoding: 7bit"), QString(),
          QStringLiteral("Dear ") + parts.greetingName + QLatin1Char(','), QString()})
        sink.text(line);
    for (const QString &line : parts.textLines)
        sink.text(line);
    sink.text(QString());
    for (qsizetype i = 0; i < parts.attachments.size(); ++i) {
        const MailAttachment &attachment = parts.attachments.at(i);
        // The first attachment already has the empty line written after the text; later ones need
        // their own between the base64 and the separator.
        if (i > 0)
            sink.text(QString());
        const QString quotedName = QLatin1Char('"') + attachment.name + QLatin1Char('"');
        for (const QString &line : {separator, QStringLiteral("Content-Type: application/pdf;"),
                                    kIndent + QStringLiteral("name=") + quotedName,
                                    QStringLiteral("Content-Transfer-Encoding: base64"),
                                    QStringLiteral("Content-Disposition: attachment;"),
                                    kIndent + QStringLiteral("filename=") + quotedName, QString()})
            sink.text(line);
        sink.base64(attachment.content);
    }
    sink.text(QString());
    // The boundary with "--" at both ends closes the multipart message; without it a reader cannot
    // tell that the last attachment is complete.
    sink.text(separator + QStringLiteral("--"));
}

// An upper bound for reserving. Each attachment counts seven header lines and the empty line
// before the separator, then its base64 lines: 108 bytes fill two lines but count as three.
qsizetype attachedLines(const InvoiceMailParts &parts)
{
    qsizetype lines = 0;
    for (const MailAttachment &a : parts.attachments)
        lines += 8 + a.content.size() / kBytesPerLine + 1;
    return lines;
}

} // namespace

QStringList buildInvoiceMessage(const InvoiceMailParts &parts, const QString &boundary, const QDateTime &when)
{
    QStringList lines;
    // 22 is the number of fixed lines in buildMessage: 19 up to the one after the greeting, one
    // after the text and two at the end.
    lines.reserve(22 + parts.textLines.size() + attachedLines(parts));
    LineSink sink{lines};
    buildMessage(sink, parts, boundary, when);
    return lines;
}

QByteArray invoiceMessageData(const InvoiceMailParts &parts, const QString &boundary, const QDateTime &when)
{
    QByteArray out;
    appendInvoiceMessageData(out, parts, boundary, when);
    return out;
}

// Appends, so what out already holds stays in front of the message.
void appendInvoiceMessageData(QByteArray &out, const InvoiceMailParts &parts, const QString &boundary,
                              const QDateTime &when)
{
    // The sizes are generous estimates that spare repeated reallocation; the array still grows if
    // they fall short. 74 is a full base64 line with CR LF. A UTF-16 unit takes at most three
    // bytes in UTF-8, and the 3 added to each text line covers CR LF and a stuffed period.
    qsizetype size = out.size() + 2048;
    for (const MailAttachment &a : parts.attachments)
        size += 512 + (a.content.size() / kBytesPerLine + 1) * 74;
    for (const QString &line : parts.textLines)
        size += line.size() * 3 + 3;
    out.reserve(size);
    WireSink sink{out};
    buildMessage(sink, parts, boundary, when);
}

void appendBase64Wire(QByteArray &out, const QByteArray &content)
{
    // As appendBase64Lines, into bytes: 54 bytes a line, each line ended in
    // CR LF. No base64 line begins with a period, so none needs stuffing.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const auto pairs = [] {
        std::array<char, 2 * 4096> table{};
        for (int i = 0; i < 4096; ++i) {
            table[2 * i] = alphabet[i >> 6];
            table[2 * i + 1] = alphabet[i & 63];
        }
        return table;
    }();
    const auto *bytes = reinterpret_cast<const uchar *>(content.constData());
    const qsizetype size = content.size();
    const qsizetype used = out.size();
    // The exact final length: four characters for every three bytes begun, plus CR LF for each
    // line. 55 bytes need 76 + 4 = 80, which is 72 + 2 for the first line and 4 + 2 for the
    // second. This holds only while kBytesPerLine is a multiple of 3, so that padding occurs once.
    out.resize(used + (size + 2) / 3 * 4 + (size + kBytesPerLine - 1) / kBytesPerLine * 2);
    // Taken after the resize, which may move the buffer.
    char *to = out.data() + used;
    for (qsizetype at = 0; at < size; at += kBytesPerLine) {
        const uchar *in = bytes + at;
        qsizetype left = std::min(kBytesPerLine, size - at);
        for (; left >= 3; left -= 3, in += 3, to += 4) {
            const uint group = (uint(in[0]) << 16) | (uint(in[1]) << 8) | in[2];
            std::memcpy(to, &pairs[2 * (group >> 12)], 2);
            std::memcpy(to + 2, &pairs[2 * (group & 0xfff)], 2);
        }
        if (left > 0) {
            const uint group = (uint(in[0]) << 16) | (left == 2 ? uint(in[1]) << 8 : 0u);
            to[0] = alphabet[(group >> 18) & 63];
            to[1] = alphabet[(group >> 12) & 63];
            to[2] = left == 2 ? alphabet[(group >> 6) & 63] : '=';
            to[3] = '=';
            to += 4;
        }
        *to++ = '\r';
        *to++ = '\n';
    }
    out.truncate(to - out.constData());
}

QString SendInvoiceMail(SmtpSession &session, const PaymentSettings &settings, const InvoiceMailRequest &mail,
                        const MailMessageSource &source, const std::function<QString()> &beforeFinalDot,
                        bool *inDoubt)
{
    // The result serves both the To header and the transaction below, so the message and its
    // envelope name the same recipient.
    const QString recipient = settings.mailRecipient(mail.recipient);

    InvoiceMailParts parts{settings.MailFromName, settings.MailFromAddress, recipient, mail.greetingName,
                           settings.MailTextLines, {}};
    // Both files are read before the first command: a file that cannot be
    // read leaves the session untouched.
    parts.attachments << MailAttachment{mail.invoiceName, readAttachment(mail.invoiceFile)};
    // The Solo file is opened only when it is to be sent, so its path and name may stay empty
    // otherwise.
    if (settings.SoloMode && !mail.noSolo)
        parts.attachments << MailAttachment{mail.soloName, readAttachment(mail.soloFile)};

    QRandomGenerator *random = source.random ? source.random : QRandomGenerator::global();
    // Read once, so that the Date header and the Message-ID carry the same moment.
    const QDateTime now = source.clock ? source.clock() : QDateTime::currentDateTimeUtc();
    // This is the session's own buffer, not a copy. It is emptied first because the message is
    // appended, and resize(0) keeps the memory for the next mail.
    QByteArray &data = session.messageBuffer();
    data.resize(0);
    appendInvoiceMessageData(data, parts, makeMailBoundary(*random), now);
    return session.SendMailTransaction(settings.MailFromAddress, recipient, data, beforeFinalDot, inDoubt);
}
