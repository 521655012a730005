#pragma once

#include "common/messages/MessageService.h"

#include <cstdio>

// Writes messages to a stream (stderr for the command-line tool) and answers
// every question with a fixed answer.
class StreamMessageService : public MessageService
{
public:
    explicit StreamMessageService(FILE *stream = stderr, bool answer = false)
        : m_stream(stream), m_answer(answer) {}

    void showMessage(const QString &text) override;
    bool askYesNo(const QString &text) override;

    void setAnswer(bool answer) { m_answer = answer; }
    // Number of messages and questions written so far.
    int count() const { return m_count; }

private:
    FILE *m_stream;
    bool m_answer;
    int m_count = 0;
};
