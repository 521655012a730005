/*
 * Messages and questions alike are counted, written as one line in the local encoding and flushed
 * at once, so they appear immediately.
 */
#include "common/messages/StreamMessageService.h"

void StreamMessageService::showMessage(const QString &text)
{
    ++m_count;
    std::fprintf(m_stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(m_stream);
}

bool StreamMessageService::askYesNo(const QString &text)
{
    ++m_count;
    std::fprintf(m_stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(m_stream);
    return m_answer;
}
