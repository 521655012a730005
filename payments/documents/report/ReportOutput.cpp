#include "payments/documents/report/ReportOutput.h"

#include <QBuffer>
#include <QHash>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <optional>

QFont toQFont(const ReportFont &font)
{
    QFont f(font.family);
    f.setPointSizeF(font.pointSize);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // Unhinted: the widths measured for layout hold on every device.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void warmUpDrawing()
{
    // A page in each face the documents use: the font database, the font
    // files and the PDF writer's first set-up are all done here, once.
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (const char *family : {"Arial", "Times New Roman"})
        for (const bool bold : {false, true}) {
            ReportFont font;
            font.family = QString::fromLatin1(family);
            font.pointSize = 10;
            font.bold = bold;
            painter.setFont(toQFont(font));
            painter.drawText(QPointF(100, 100), QStringLiteral("0123456789 £.,"));
        }
}

namespace {

// The text an item prints within its own box: a text that would run past
// the box (into the next column, or below a one-line box when it wraps) is
// cut to one line that ends in an ellipsis, so the reader sees it goes on.
QString measuredWithinColumn(const QPainter &painter, const PlacedItem &item, const QRectF &box, int flags)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    // A pixel of rounding either way; a line's height is measured more
    // loosely than the box a one-line item was given.
    const QSizeF slack(1.0, box.height() * 0.05 + 1.0);
    const QRectF room = box.adjusted(0, 0, slack.width(), box.height() > 0 ? slack.height() : 1e9);
    const QRectF needed = metrics.boundingRect(QRectF(box.topLeft(), QSizeF(box.width(), 1e9)),
                                               flags & ~Qt::TextDontClip, item.text);
    if (needed.width() <= room.width() && needed.height() <= room.height() && !item.cut)
        return item.text;
    // A wrapping box that cannot hold its lines shows the first of them;
    // lines of their own (an address) are each cut at the box's edge.
    if (item.wordWrap && !item.cut)
        return metrics.elidedText(QString(item.text).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")),
                                  Qt::ElideRight, box.width());
    QStringList lines = item.text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, box.width());
    return lines.join(QLatin1Char('\n'));
}

// The same text in the same font and box comes back document after
// document (a base, a shift's times, a heading): measuring it each time
// cost an eighth of drawing an invoice on one core. What is measured
// depends only on the key's parts (the painter holds the item's font), so a
// text found is the one measuring would give. One cache for each drawing
// thread; emptied when it grows large.
QString textWithinColumn(const QPainter &painter, const PlacedItem &item, const QRectF &box, int flags)
{
    // A text sized to itself fills its box already, unless the layout cut it.
    if (!item.keepInBox || (item.sizedToText && !item.cut))
        return item.text;
    const ReportFont &font = item.font;
    const QPaintDevice *device = painter.device();
    QByteArray key;
    const auto add = [&key](const auto &value) { key.append(reinterpret_cast<const char *>(&value), sizeof value); };
    add(font.pointSize);
    add(box.width());
    add(box.height());
    add(flags);
    add(device->logicalDpiX());
    add(device->logicalDpiY());
    add(char(int(font.bold) | int(font.italic) << 1 | int(font.underline) << 2 | int(item.wordWrap) << 3
             | int(item.cut) << 4));
    key += font.family.toUtf8();
    key += '\0';
    key += QByteArrayView(reinterpret_cast<const char *>(item.text.utf16()), item.text.size() * 2);
    thread_local QHash<QByteArray, QString> measured;
    if (const auto found = measured.constFind(key); found != measured.constEnd())
        return *found;
    if (measured.size() >= 20000)
        measured.clear();
    const QString text = measuredWithinColumn(painter, item, box, flags);
    measured.insert(key, text);
    return text;
}

} // namespace

void paintReportPage(QPainter &painter, const ReportLayout &layout, int pageIndex, double dotsPerMm)
{
    if (pageIndex < 0 || pageIndex >= layout.pages.size())
        return;
    const auto toDevice = [&](const QRectF &mm) {
        return QRectF((layout.marginLeft + mm.x()) * dotsPerMm, (layout.marginTop + mm.y()) * dotsPerMm,
                      mm.width() * dotsPerMm, mm.height() * dotsPerMm);
    };
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Setting a font makes the painter find its font engine again, which cost
    // as much as drawing the text: set it only when it changes.
    std::optional<ReportFont> fontSet;
    for (const PlacedBand &band : layout.pages[pageIndex].bands) {
        for (const PlacedItem &item : band.items) {
            const QRectF r = toDevice(item.rect);
            switch (item.kind) {
            case ItemKind::HRule:
            case ItemKind::Frame: {
                QPen pen(Qt::black);
                pen.setWidthF(item.lineWidth * dotsPerMm);
                painter.setPen(pen);
                if (item.kind == ItemKind::HRule)
                    painter.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
                else
                    painter.drawRect(r);
                break;
            }
            default: {
                if (item.text.isEmpty())
                    break;
                painter.setPen(Qt::black);
                if (fontSet != item.font) {
                    painter.setFont(toQFont(item.font));
                    fontSet = item.font;
                }
                int flags = Qt::AlignTop | Qt::TextDontClip;
                flags |= item.align == ItemAlign::Right    ? Qt::AlignRight
                         : item.align == ItemAlign::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
                if (item.wordWrap)
                    flags |= Qt::TextWordWrap;
                painter.drawText(r, flags, textWithinColumn(painter, item, r, flags));
                break;
            }
            }
        }
    }
    painter.restore();
}

void paintReportPages(QPainter &painter, QPagedPaintDevice &device, const ReportLayout &layout, int first,
                      int last)
{
    if (last < 0 || last >= layout.pages.size())
        last = int(layout.pages.size()) - 1;
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    for (int page = std::max(0, first); page <= last; ++page) {
        if (page > std::max(0, first))
            device.newPage();
        paintReportPage(painter, layout, page, dotsPerMm);
    }
}

void setUpDevicePage(QPagedPaintDevice &device, const ReportLayout &layout)
{
    device.setPageLayout(QPageLayout(QPageSize(layout.pageSize), layout.orientation, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
}

namespace {

// The one way a report becomes PDF, into a file or into memory: the same
// writer settings give the same bytes either way.
bool paintLayoutPdf(QIODevice &device, const ReportLayout &layout, const PdfFrontPage &frontPage)
{
    QPdfWriter writer(&device);
    writer.setResolution(1200);
    writer.setTitle(layout.documentTitle);
    writer.setCreator(QStringLiteral("Vor Payment System"));
    setUpDevicePage(writer, layout);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    if (frontPage) {
        frontPage(painter, writer);
        writer.newPage();
    }
    paintReportPages(painter, writer, layout);
    painter.end();
    return true;
}

} // namespace

bool writeLayoutPdf(const ReportLayout &layout, const QString &path, QString *error, const PdfFrontPage &frontPage)
{
    if (!layout.ok()) {
        if (error)
            *error = layout.failure;
        return false;
    }
    // Written beside the target and renamed over it on success, so a reader
    // never sees half a file and a failure leaves the old file alone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!paintLayoutPdf(file, layout, frontPage)) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool layoutPdfBytes(const ReportLayout &layout, QByteArray *pdf, QString *error)
{
    pdf->clear();
    if (!layout.ok()) {
        if (error)
            *error = layout.failure;
        return false;
    }
    QBuffer buffer(pdf);
    buffer.open(QIODevice::WriteOnly);
    if (!paintLayoutPdf(buffer, layout, {})) {
        pdf->clear();
        if (error)
            *error = QStringLiteral("The PDF could not be drawn.");
        return false;
    }
    return true;
}

bool writePdfBytes(const QByteArray &pdf, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(pdf) != pdf.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool exportReportPdf(Report &report, const QString &path, QString *error)
{
    return writeLayoutPdf(layoutReport(report), path, error);
}

namespace {

QString csvField(QString text)
{
    // A spreadsheet runs a cell that starts with = + @ as a formula; names come
    // from outside files. Amounts ("-12.00") are left as printed.
    if (!text.isEmpty() && (text.front() == u'=' || text.front() == u'+' || text.front() == u'@'))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

bool writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QByteArray layoutCsv(const ReportLayout &layout)
{
    QByteArray out;
    for (const QStringList &line : reportTextLines(layout, {BandKind::Detail, BandKind::Summary})) {
        QStringList fields;
        for (const QString &text : line)
            fields << csvField(text);
        out += fields.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

bool writeLayoutCsv(const ReportLayout &layout, const QString &path, QString *error)
{
    if (!layout.ok()) {
        if (error)
            *error = layout.failure;
        return false;
    }
    return writeBytes(path, layoutCsv(layout), error);
}

bool writeLayoutOdf(const ReportLayout &layout, const QString &path, QString *error)
{
    if (!layout.ok()) {
        if (error)
            *error = layout.failure;
        return false;
    }
    QTextDocument document;
    QTextCursor cursor(&document);
    const QList<BandKind> all = {BandKind::PageHeader, BandKind::Title,   BandKind::ColumnHeader,
                                 BandKind::Detail,     BandKind::Summary, BandKind::PageFooter};
    bool firstLine = true;
    for (int page = 0; page < layout.pages.size(); ++page) {
        ReportLayout one = layout;
        one.pages = {layout.pages[page]};
        bool firstOfPage = true;
        for (const QStringList &line : reportTextLines(one, all)) {
            QTextBlockFormat format;
            if (firstOfPage && page > 0)
                format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            if (firstLine)
                cursor.setBlockFormat(format);
            else
                cursor.insertBlock(format);
            cursor.insertText(line.join(u'\t'));
            firstLine = false;
            firstOfPage = false;
        }
    }
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, "odf");
        if (!writer.write(&document)) {
            if (error)
                *error = QStringLiteral("Cannot write %1").arg(path);
            return false;
        }
    }
    return writeBytes(path, bytes, error);
}
