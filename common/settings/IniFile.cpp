/*
 * Keeps an initialisation file in memory twice: as its plain text lines, and as sections and
 * entries that point back into those lines by index. Readers answer from the parsed copy, so they
 * see the file as it stood at the last reload or successful write. Writers edit a fresh copy of
 * the lines taken from disk, save it whole, and only then replace both memory copies. The indexes
 * hold only for the line list they were parsed from, which is why each edit parses its own list
 * first.
 */
#include "common/settings/IniFile.h"

#include "common/text/DecimalText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value must stay on its own line: a line break in it would start new keys.
QString oneLine(const QString &value)
{
    QString result = value;
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

} // namespace

// The result of the first read is dropped here: a file that cannot be read acts as an empty one,
// and only errorString() tells the two apart.
IniFile::IniFile(const QString &path) : m_path(path)
{
    reload();
}

bool IniFile::reload()
{
    QString eol;
    bool bom = false;
    QStringList lines;
    const bool ok = load(lines, eol, bom);
    // A failed read also forgets the earlier lines, so readers give their defaults instead of
    // outdated values.
    m_lines = ok ? lines : QStringList();
    m_sections = parse(m_lines);
    return ok;
}

// Fills only its arguments, never m_lines, so a caller can give up without disturbing what readers
// see. The line ending and byte order mark are handed back for store() to write again.
bool IniFile::load(QStringList &lines, QString &eol, bool &bom)
{
    lines.clear();
    eol = QStringLiteral("\n");
    bom = false;
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bom = true;
        bytes.remove(0, 3);
    }
    // Files written by older releases are in a single-byte code page.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // One invalid sequence makes the whole file count as Latin-1, where every byte is some
    // character. As store() writes UTF-8, the first write converts such a file.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // A single CR LF anywhere sets the ending for all lines at the next write.
    if (text.contains(QLatin1String("\r\n")))
        eol = QStringLiteral("\r\n");
    lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty tail. The tail is dropped because store() ends
    // every line, the last included; kept, it would add a blank line at each write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

bool IniFile::store(const QStringList &lines, const QString &eol, bool bom)
{
    QByteArray bytes;
    if (bom)
        bytes = "\xEF\xBB\xBF";
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += eol.toLatin1();
    }
    // A file without any write permission is read-only, even to an
    // administrator who could otherwise write it.
    const QFileInfo existing(m_path);
    if (existing.isFile()
        && !(existing.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
        m_error = QStringLiteral("%1 is read-only").arg(m_path);
        return false;
    }
    // Write beside the file and rename, so a failed write never leaves half a file.
    QSaveFile file(m_path);
    // Where the folder does not allow a temporary file, this lets QSaveFile write into the
    // settings file itself.
    file.setDirectWriteFallback(true);
    // The order matters: commit() puts the new text in place, so it is reached only once every
    // byte was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}

bool IniFile::rewrite(const std::function<void(QStringList &)> &change)
{
    // Start from the file as it is now, so keys that another program wrote
    // since this one read it are kept.
    QStringList lines;
    QString eol;
    bool bom = false;
    if (!load(lines, eol, bom))
        return false;
    change(lines);
    if (!store(lines, eol, bom))
        return false;
    m_lines = lines;
    m_sections = parse(m_lines);
    return true;
}

// Section 0 is always the lines before any header, perhaps none. For "[Mail]", "Port=25", "",
// "[X]" it ends at 0, Mail runs from 0 to 3 and X from 3 to 4, so blank lines and comments belong
// to the section above them.
QList<IniFile::Section> IniFile::parse(const QStringList &lines)
{
    QList<Section> sections;
    Section current{QString(), -1, 0, {}};
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            current.endLine = i;
            sections << current;
            // Without a closing bracket the rest of the line is the name: "[Mail" has size 5, and
            // mid(1, 4) gives "Mail".
            int close = line.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = line.size();
            current = Section{line.mid(1, close - 1).trimmed(), i, i + 1, {}};
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        current.entries << Entry{i, line.left(eq).trimmed(),
                                 line.mid(eq + 1).trimmed().left(MaxValueLength)};
    }
    current.endLine = int(lines.size());
    sections << current;
    return sections;
}

// The pointer leads into m_sections and is good only until the next reload or write.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // The first section of that name counts; lines before any section never do.
    for (const Section &section : m_sections) {
        if (section.headerLine >= 0 && sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

// The first of several equal keys wins. A key present with nothing after "=" gives an empty text,
// not the default.
QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    if (const Section *s = findSection(section)) {
        for (const Entry &entry : s->entries) {
            if (sameName(entry.key, key))
                return entry.value;
        }
    }
    return defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    const std::optional<int> number = parseWholeNumber(readString(section, key));
    return number ? *number != 0 : defaultValue;
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
    return parseWholeNumber(readString(section, key)).value_or(defaultValue);
}

double IniFile::readDouble(const QString &section, const QString &key, const QString &defaultText) const
{
    return parseDecimalText(readString(section, key, defaultText));
}

QStringList IniFile::readSectionValues(const QString &section) const
{
    QStringList values;
    if (const Section *s = findSection(section)) {
        for (const Entry &entry : s->entries)
            values << entry.value;
    }
    return values;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString clean = oneLine(value);
    return rewrite([&](QStringList &lines) {
        const QList<Section> sections = parse(lines);
        for (const Section &s : sections) {
            // Picks the first section of that name, as findSection() does, so a value written is
            // the one read back.
            if (s.headerLine < 0 || !sameName(s.name, section))
                continue;
            int insertAt = s.headerLine + 1;
            for (const Entry &entry : s.entries) {
                if (sameName(entry.key, key)) {
                    lines[entry.line] = entry.key + QLatin1Char('=') + clean;
                    return;
                }
                // A new key goes after the last entry, ahead of any blank lines that set off the
                // next section.
                insertAt = entry.line + 1;
            }
            lines.insert(insertAt, key + QLatin1Char('=') + clean);
            return;
        }
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + clean;
    });
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeInt(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeDouble(const QString &section, const QString &key, double value)
{
    return writeString(section, key, formatDecimal(value));
}

bool IniFile::eraseSection(const QString &section)
{
    return rewrite([&](QStringList &lines) {
        const QList<Section> sections = parse(lines);
        // Taken before anything is removed, since endLine counts in the unedited list.
        const qsizetype lineCount = lines.size();
        bool removedLast = false;
        // Every section of that name goes, last first so line numbers hold.
        for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
            if (it->headerLine >= 0 && sameName(it->name, section)) {
                removedLast = removedLast || it->endLine == lineCount;
                lines.remove(it->headerLine, it->endLine - it->headerLine);
            }
        }
        // The blank line that set off a last section goes with it; other
        // blank lines stay where they are.
        while (removedLast && !lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
    });
}

// Each value is a file write of its own, so three values cost four writes, and the section moves
// to the end of the file.
bool IniFile::replaceSectionValues(const QString &section, const QStringList &values)
{
    if (!eraseSection(section))
        return false;
    for (int i = 0; i < values.size(); ++i) {
        if (!writeString(section, QString::number(i + 1), values.at(i)))
            return false;
    }
    return true;
}

QString IniFile::formatDecimal(double value)
{
    // Negative zero also compares equal to 0.0 and is written without its sign.
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0");
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0.3.
    return QString::number(value, 'g', 15);
}

std::optional<int> IniFile::parseWholeNumber(const QString &text)
{
    // [+-]?\d+ and nothing else, scanned by hand as parseDecimalText is.
    const qsizetype first = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    // The size test refuses an empty text and a lone sign, which all_of would accept as an empty
    // range.
    if (text.size() == first || !std::all_of(text.cbegin() + first, text.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Digits alone are not enough: "3000000000" passes the scan but does not fit an int, so it
    // gives no value.
    return ok ? std::optional<int>(value) : std::nullopt;
}
