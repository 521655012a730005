#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Reader and writer of an initialisation file (sections of key=value lines)
// with the rules both programs rely on:
// - section and key names match without regard to letter case;
// - a value is the text after the first "=", trimmed, at most 2047 characters;
// - a missing file, section or key gives the caller's default;
// - writing a key replaces its line where it stands or adds it at the end of
//   its section; a missing section is appended, a missing file created; every
//   other line (comments, blanks, other keys) is kept.
// Every write goes straight to the file, as the platform's own calls did, so
// the keys written before a refused write stay written.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }
    // Re-reads the file; false (with errorString) when it exists but cannot be read.
    bool reload();

    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // A whole number other than 0 is true, 0 false, anything else the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // A whole number in decimal; anything else gives the default.
    int readInt(const QString &section, const QString &key, int defaultValue) const;
    // Read as text (defaultText when missing), then its leading decimal number.
    double readDouble(const QString &section, const QString &key, const QString &defaultText) const;
    // The values of a section in file order, keys dropped.
    QStringList readSectionValues(const QString &section) const;
    bool sectionExists(const QString &section) const;

    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool writeInt(const QString &section, const QString &key, int value);
    bool writeDouble(const QString &section, const QString &key, double value);
    // Removes the section with every line in it; a missing section is no error.
    bool eraseSection(const QString &section);
    // Erases the section, then writes each value under the keys "1", "2", ...;
    // no values leaves no section.
    bool replaceSectionValues(const QString &section, const QStringList &values);

    // Why the last read or write failed.
    const QString &errorString() const { return m_error; }

    // The value rules, for the editor's boxes as well as the file (a decimal
    // is read by parseDecimalText, common/text/DecimalText.h).
    static QString formatDecimal(double value);                // shortest form, 15 significant digits
    static std::optional<int> parseWholeNumber(const QString &text);

    static constexpr int MaxValueLength = 2047;

private:
    struct Entry
    {
        int line;
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        int headerLine;   // -1: lines before the first section
        int endLine;      // one past the section's last line
        QList<Entry> entries;
    };

    static QList<Section> parse(const QStringList &lines);
    const Section *findSection(const QString &name) const;
    bool load(QStringList &lines, QString &eol, bool &bom);
    bool store(const QStringList &lines, const QString &eol, bool bom);
    bool rewrite(const std::function<void(QStringList &lines)> &change);

    QString m_path;
    QStringList m_lines;
    QList<Section> m_sections;
    QString m_error;
};
