/*
 * Reads a PDF back by running pdftotext and parsing what it prints. pdfWords() takes the -bbox
 * markup and turns each word into a page number, a position in mm and plain text, while
 * pdfLayoutText() returns the -layout text as it comes. Both wait up to 60 seconds for the tool.
 */
#include "tests/support/PdfWords.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// PDF positions are in points, 72 to the inch: 36 points become 12.7 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

QString unescape(QString text)
{
    // &amp; goes last, so that "&amp;lt;" ends as the literal "&lt;" and is not unescaped twice
    // into "<".
    return text.replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

QString pdftotextPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

bool pdfWords(const QString &path, QList<PdfWord> *words, int *pages, QString *error)
{
    words->clear();
    const QString tool = pdftotextPath();
    QProcess process;
    if (!tool.isEmpty()) {
        process.start(tool, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        process.waitForFinished(60000);
    }
    if (tool.isEmpty() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = tool.isEmpty() ? QStringLiteral("pdftotext is not installed")
                                    : QStringLiteral("pdftotext failed on %1").arg(path);
        return false;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Only the word alternative fills group 1, so an empty group means a page tag: it raises
        // the number given to the words after it.
        if (m.capturedLength(1) == 0) {
            ++page;
            continue;
        }
        words->append({page, m.captured(1).toDouble() * kMmPerPoint, m.captured(2).toDouble() * kMmPerPoint,
                       m.captured(3).toDouble() * kMmPerPoint, unescape(m.captured(4))});
    }
    if (pages)
        *pages = page;
    return true;
}

QString pdfLayoutText(const QString &path, int *pages)
{
    const QString tool = pdftotextPath();
    if (tool.isEmpty())
        return QString();
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so their count is the page count.
    if (pages)
        *pages = int(text.count(QLatin1Char('\f')));
    return text;
}
