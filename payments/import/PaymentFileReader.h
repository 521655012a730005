#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class MessageService;
class QIODevice;

// Reads a payment file line by line as a stream. A line is at most 1023
// characters including its line end; a longer one is cut there and the rest
// comes back as a line of its own. CR LF and LF both end a line, and the last
// line may lack a line end.
class PaymentFileReader
{
public:
    static constexpr int MaxLineLength = 1023;

    explicit PaymentFileReader(QIODevice &device) : m_device(device) {}

    // The next line without its line end; false at end of file.
    bool nextLine(QByteArray *line);
    // Lines read so far.
    qint64 linesRead() const { return m_linesRead; }
    // Where the line read last stands, for a message: "line 30: " and the
    // start of the line ("D,4101,31/02/2026,E,Day,,1,1,0,0,,,1,0", cut with
    // "..." after 40 characters).
    QString position() const;

private:
    QIODevice &m_device;
    qint64 m_linesRead = 0;
    qint64 m_lineLength = 0;
    char m_buffer[MaxLineLength + 1];
};

// Splits one line (8-bit text, read as Latin-1) into its comma-separated
// fields: blanks and control characters around a field are dropped, a field
// starting with a double quote runs to its closing quote (a doubled quote
// stands for one), an unquoted field ends at a comma or a blank, two commas
// enclose an empty field and a comma ending the line adds one. A NUL byte
// ends the line.
QStringList splitImportLine(const QByteArray &line);

// Reads the next line into *fields and returns its kind (field 0). An empty
// line, or one without any field, shows "Corrupt import file" and gives "E".
// At end of file returns no value, so a line whose field 0 is empty is not
// taken for the end.
std::optional<QString> ReadImportLine(PaymentFileReader &reader, QStringList *fields,
                                      MessageService &messages);
