// libFuzzer target: the invoice mail built from any texts and attachment
// bytes. Every attachment must come back whole from the base64 lines, and no
// line may be longer than a mail line may be.

#include "payments/documents/invoice/InvoiceMail.h"
#include "payments/mail/SmtpSession.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first bytes make the texts, the rest the attachment.
    const qsizetype cut = size > 0 ? bytes.at(0) & 0x3f : 0;
    const QString text = QString::fromUtf8(bytes.mid(1, cut));
    const QByteArray content = bytes.mid(1 + cut);

    InvoiceMailParts parts;
    parts.fromName = text;
    parts.fromAddress = QStringLiteral("payments@example.org");
    parts.recipient = QStringLiteral("gp@example.org");
    parts.greetingName = text;
    parts.textLines = text.split(QLatin1Char('\n'));
    parts.attachments = {{QStringLiteral("invoice.pdf"), content}};
    const QStringList lines = buildInvoiceMessage(parts, QStringLiteral("----=_NextPart_000_000000_000000000.000000000"),
                                                  QDateTime::fromSecsSinceEpoch(qint64(size), Qt::UTC));

    QByteArray decoded;
    for (const QString &line : base64Lines(content)) {
        if (line.size() > 76)
            std::abort();
        decoded += QByteArray::fromBase64(line.toLatin1());
    }
    if (decoded != content)
        std::abort();
    if (lines.isEmpty())
        std::abort();
    // The wire form built straight into bytes is the lines' own.
    if (invoiceMessageData(parts, QStringLiteral("----=_NextPart_000_000000_000000000.000000000"),
                           QDateTime::fromSecsSinceEpoch(qint64(size), Qt::UTC))
        != messageWireData(lines))
        std::abort();
    return 0;
}
