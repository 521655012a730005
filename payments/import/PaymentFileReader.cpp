#include "payments/import/PaymentFileReader.h"

#include <algorithm>

#include "common/messages/MessageService.h"

#include <QIODevice>

bool PaymentFileReader::nextLine(QByteArray *line)
{
    // Room for 1023 characters and the terminating NUL readLine writes.
    const qint64 length = m_device.readLine(m_buffer, sizeof m_buffer);
    if (length <= 0)
        return false;
    qint64 end = length;
    if (m_buffer[end - 1] == '\n') {
        --end;
    } else if (m_buffer[end - 1] == '\r' && end == MaxLineLength) {
        // The cut fell inside a CR LF pair: the pair is one line end, so the
        // LF belongs to this line rather than making an empty one.
        char next = 0;
        if (m_device.peek(&next, 1) == 1 && next == '\n') {
            m_device.skip(1);
            --end;
        }
    }
    if (end > 0 && m_buffer[end - 1] == '\r' && m_buffer[length - 1] == '\n')
        --end;
    line->setRawData(m_buffer, uint(end));   // no copy; valid until the next call
    m_lineLength = end;
    ++m_linesRead;
    return true;
}

QString PaymentFileReader::position() const
{
    constexpr qint64 kShown = 40;
    QString start = QString::fromLatin1(m_buffer, qsizetype(std::min(m_lineLength, kShown)));
    // Control characters would break the message box's lines.
    for (QChar &c : start)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    if (m_lineLength > kShown)
        start += QStringLiteral("...");
    if (start.trimmed().isEmpty())
        return QStringLiteral("line %1 is empty").arg(m_linesRead);
    return QStringLiteral("line %1: %2").arg(m_linesRead).arg(start);
}

namespace {

inline bool isBlank(char c)
{
    return c >= 1 && c <= 32;
}

inline QString emptyField()
{
    return QStringLiteral("");
}

} // namespace

QStringList splitImportLine(const QByteArray &line)
{
    QStringList fields;
    fields.reserve(17);   // a contractor's line has 17 fields, a shift's 14: none is grown
    const char *p = line.constData();
    const char *const end = p + qstrnlen(p, size_t(line.size()));   // a NUL ends the line

    while (p < end && isBlank(*p))
        ++p;
    while (p < end) {
        if (*p == '"') {
            QByteArray value;
            const char *run = ++p;
            bool closed = false;
            while (p < end && !closed) {
                if (*p != '"') {
                    ++p;
                    continue;
                }
                value.append(run, p - run);
                ++p;
                if (p < end && *p == '"')
                    run = p++;       // a doubled quote: the second one is data
                else
                    closed = true;
            }
            if (!closed)
                value.append(run, p - run);   // no closing quote: the rest of the line
            // An empty field is an empty text, never a null one, which a
            // bound parameter would turn into NULL.
            fields << (value.isEmpty() ? emptyField() : QString::fromLatin1(value));
        } else {
            const char *start = p;
            while (p < end && *p != ',' && !isBlank(*p))
                ++p;
            fields << QString::fromLatin1(start, p - start);
        }
        while (p < end && isBlank(*p))
            ++p;
        if (p < end && *p == ',') {
            if (p + 1 == end)
                fields << emptyField();   // a comma ending the line adds an empty field
            ++p;
            while (p < end && isBlank(*p))
                ++p;
        }
    }
    return fields;
}

std::optional<QString> ReadImportLine(PaymentFileReader &reader, QStringList *fields,
                                      MessageService &messages)
{
    QByteArray line;
    if (!reader.nextLine(&line))
        return std::nullopt;
    fields->clear();
    *fields = splitImportLine(line);
    if (fields->isEmpty()) {
        messages.showMessage(QStringLiteral("Corrupt import file\n") + reader.position());
        return QStringLiteral("E");
    }
    return fields->first();
}
