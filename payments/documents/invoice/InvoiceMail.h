#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QRandomGenerator;
class SmtpSession;
struct PaymentSettings;

// The invoice mail: a MIME message with a short text and one or two PDF
// attachments, built as a list of lines and sent as one mail transaction.

struct MailAttachment
{
    QString name;         // the name the recipient sees
    QByteArray content;
};

struct InvoiceMailParts
{
    QString fromName;
    QString fromAddress;
    QString recipient;
    QString greetingName;           // "Dear " greetingName ","
    QStringList textLines;          // after the greeting, unchanged
    QList<MailAttachment> attachments;   // the invoice first, then the Solo form
};

// "----=_NextPart_", 3, 6, 9 and 9 characters of digits and A to F,
// separated by "_", "_" and ".": 45 characters in all.
QString makeMailBoundary(QRandomGenerator &random);
// "Fri, 3 Mar 2006 09:05:07 +0000": the time in UTC, English names.
QString mailDateText(const QDateTime &when);
// "<yyyyMMddhhmmss.RANDOM@domain>": the boundary's random part and the time,
// at the domain of the sender's address, for the Message-ID header.
QString mailMessageId(const QString &boundary, const QDateTime &when, const QString &fromAddress);
// The content in base64, 54 bytes (72 characters) a line; none for no bytes.
QStringList base64Lines(const QByteArray &content);
void appendBase64Lines(QStringList &lines, const QByteArray &content);
// The message lines, without line endings and before dot-stuffing.
QStringList buildInvoiceMessage(const InvoiceMailParts &parts, const QString &boundary, const QDateTime &when);
// The same message as it goes over the wire after DATA: each line
// dot-stuffed and ended in CR LF, UTF-8; the closing "." not included.
// Built straight into bytes: no text line for each base64 line.
QByteArray invoiceMessageData(const InvoiceMailParts &parts, const QString &boundary, const QDateTime &when);
void appendInvoiceMessageData(QByteArray &out, const InvoiceMailParts &parts, const QString &boundary,
                              const QDateTime &when);
// The content in base64 in that wire form: 72 characters and CR LF a line.
void appendBase64Wire(QByteArray &out, const QByteArray &content);

// What the caller knows of one contractor's mail.
struct InvoiceMailRequest
{
    QString invoiceFile;    // path of the invoice PDF just written
    QString invoiceName;    // its attachment name
    QString recipient;      // the contractor's address
    QString greetingName;   // title, a space, surname
    bool noSolo = false;    // this contractor has no Solo form
    QString soloFile;       // path of the Solo form PDF
    QString soloName;       // its attachment name
};

// Where "now" and the boundary's randomness come from; tests replace them.
struct MailMessageSource
{
    std::function<QDateTime()> clock;   // empty: the system clock
    QRandomGenerator *random = nullptr; // null: the global generator
};

// Mails one contractor's documents over a ready session: the Solo form goes
// along when settings.SoloMode is on and the contractor is not a no-Solo one;
// a set test address replaces the recipient. Returns "" when the server
// accepted the message, otherwise the error text. Throws MailError, before
// any command is sent, when an attachment cannot be read (naming the file and
// the reason), and when a line cannot be written.
// beforeFinalDot and *inDoubt are SmtpSession::SendMailTransaction's.
QString SendInvoiceMail(SmtpSession &session, const PaymentSettings &settings, const InvoiceMailRequest &mail,
                        const MailMessageSource &source = {}, const std::function<QString()> &beforeFinalDot = {},
                        bool *inDoubt = nullptr);
