#include "payments/documents/report/ReportLayout.h"

#include "payments/documents/report/ReportOutput.h"
#include "payments/state/ReportClock.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Texts are measured at the PDF writer's resolution so that widths agree
// with the output to a hundredth of a millimetre.
constexpr double kMeasureDpi = 1200.0;
constexpr double kMeasureDotsPerMm = kMeasureDpi / 25.4;

const QImage &measureDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        image.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return image;
    }();
    return device;
}

bool isTextKind(ItemKind kind)
{
    return kind != ItemKind::HRule && kind != ItemKind::Frame;
}

// measureText() with the font's metrics already made.
QSizeF measureWith(const QFontMetricsF &metrics, const QString &text, double maxWidth)
{
    if (text.isEmpty())
        return QSizeF(0.0, metrics.height() / kMeasureDotsPerMm);
    int flags = Qt::AlignLeft | Qt::AlignTop;
    double boxWidth = 1e7;
    if (maxWidth > 0.0) {
        flags |= Qt::TextWordWrap;
        boxWidth = maxWidth * kMeasureDotsPerMm;
    }
    const QRectF box = metrics.boundingRect(QRectF(0, 0, boxWidth, 1e7), flags, text);
    // boundingRect gives the advance, as drawText places the text.
    return box.size() / kMeasureDotsPerMm;
}

// The advances of the characters a figure is written with ("-1,234.56") in
// one font, so that a figure is measured by adding them up rather than by
// laying it out: a Solo summary measures thousands of figures, and laying
// them out took 20 of its 260 ms. The sum is exact only where no two of these
// characters kern or join, which is checked once for the font (true of
// Liberation Sans, not of Liberation Serif), and where the last character
// does not reach past its advance, as a slanted one can (the layout counts
// that overhang); otherwise the figure is laid out as any text.
class FigureAdvances
{
public:
    explicit FigureAdvances(const QFontMetricsF &metrics)
    {
        for (int i = 0; i < kCount; ++i) {
            const QString one = QString(QChar(kChars[i]));
            m_advance[i] = metrics.horizontalAdvance(one);
            m_endsAtAdvance[i] = measureWith(metrics, one, 0.0).width() == m_advance[i] / kMeasureDotsPerMm;
        }
        for (int a = 0; a < kCount; ++a) {
            for (int b = 0; b < kCount; ++b) {
                const QChar pair[] = {QChar(kChars[a]), QChar(kChars[b])};
                if (metrics.horizontalAdvance(QString(pair, 2)) != m_advance[a] + m_advance[b])
                    return;
            }
        }
        m_exact = true;
    }

    // The width of text in dots; -1 where text holds another character, or
    // the font kerns these or its last one overhangs.
    double width(const QString &text) const
    {
        if (!m_exact)
            return -1.0;
        double width = 0.0;
        qsizetype last = -1;
        for (QChar c : text) {
            const char16_t *found = std::char_traits<char16_t>::find(kChars, kCount, c.unicode());
            if (!found)
                return -1.0;
            last = found - kChars;
            width += m_advance[last];
        }
        return last >= 0 && m_endsAtAdvance[last] ? width : -1.0;
    }

private:
    static constexpr char16_t kChars[] = u"0123456789.,-";
    static constexpr int kCount = int(std::size(kChars)) - 1;
    double m_advance[kCount] = {};
    bool m_endsAtAdvance[kCount] = {};
    bool m_exact = false;
};

// A font's metrics, and the advances of its figures once one is measured.
struct FontMeasure
{
    ReportFont font;
    QFontMetricsF metrics;
    std::optional<FigureAdvances> figures;
};

struct MeasureKey
{
    QString text;
    ReportFont font;
    double maxWidth;

    bool operator==(const MeasureKey &) const = default;
};

size_t qHash(const MeasureKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font.family, key.font.pointSize, key.font.bold, key.font.italic,
                      key.font.underline, key.maxWidth);
}

class Layouter
{
public:
    explicit Layouter(Report &report) : m_report(report) {}

    ReportLayout run()
    {
        m_report.clearFailure();
        m_out.pageSizeMm = m_report.pageSizeMm();
        m_out.marginLeft = m_report.marginLeft;
        m_out.marginTop = m_report.marginTop;
        m_out.printableWidth = m_report.printableWidth();
        m_out.printableHeight = m_report.printableHeight();
        m_out.pageSize = m_report.pageSize;
        m_out.orientation = m_report.orientation;
        m_out.documentTitle = m_report.documentTitle;

        if (m_report.beforePrint)
            m_report.beforePrint();
        if (failed())
            return finish();

        // The first data request comes before any band: documents set their
        // headings there.
        bool more = nextRow();
        if (failed())
            return finish();
        if (!more && !m_report.printIfEmpty)
            return finish();

        startPage();
        int detailIndex = 0;
        while (more) {
            const ReportBand &detail = m_report.band(BandKind::Detail);
            if (detail.enabled) {
                breakIfNotFitting(detail.height);
                place(detail, detailIndex);
                m_bodyOnPage = true;
            }
            ++detailIndex;
            more = nextRow();
            if (failed())
                return finish();
        }
        const ReportBand &summary = m_report.band(BandKind::Summary);
        if (summary.enabled) {
            breakIfNotFitting(summary.height);
            place(summary, -1);
        }
        endPage();
        return finish();
    }

private:
    bool failed() const { return !m_report.failure().isEmpty(); }

    bool nextRow() { return m_report.needData ? m_report.needData() : false; }

    ReportLayout finish()
    {
        m_out.failure = m_report.failure();
        return std::move(m_out);
    }

    double footerTop() const
    {
        const ReportBand &footer = m_report.band(BandKind::PageFooter);
        return m_out.printableHeight - (footer.enabled ? footer.height : 0.0);
    }

    void breakIfNotFitting(double height)
    {
        // A band taller than a whole page still goes on the page it starts,
        // rather than breaking for ever.
        if (m_bodyOnPage && m_y + height > footerTop() + 1e-9) {
            endPage();
            startPage();
        }
    }

    void startPage()
    {
        m_out.pages.append(PlacedPage{});
        m_y = 0.0;
        m_bodyOnPage = false;
        placeIfEnabled(BandKind::PageHeader);
        if (m_out.pages.size() == 1)
            placeIfEnabled(BandKind::Title);
        placeIfEnabled(BandKind::ColumnHeader);
    }

    void endPage()
    {
        const ReportBand &footer = m_report.band(BandKind::PageFooter);
        if (footer.enabled) {
            m_y = footerTop();
            place(footer, -1);
        }
    }

    void placeIfEnabled(BandKind kind)
    {
        const ReportBand &b = m_report.band(kind);
        if (b.enabled)
            place(b, -1);
    }

    void place(const ReportBand &band, int detailIndex)
    {
        PlacedBand placed;
        placed.kind = band.kind;
        placed.detailIndex = band.kind == BandKind::Detail ? detailIndex : -1;
        placed.top = m_y;
        placed.height = band.height;
        // onPrint may change the band's items; iterate over a copy.
        const QList<ReportItem> items = band.items;
        for (const ReportItem &item : items) {
            if (item.enabled)
                placed.items.append(placeItem(item, m_y));
        }
        if (m_report.keepTextsInColumns)
            keepTextsInTheirColumns(placed.items);
        m_out.pages.last().bands.append(placed);
        m_y += band.height;
    }

    // A text sized to itself grows past its column when it is long (a long
    // location runs into the shift beside it). Where two texts of one line
    // meet, the one that grew into the other ends where the other begins, and
    // the painter cuts it there (PlacedItem::cut); amounts, anchored at their
    // right edge, keep their room and the text beside them gives way.
    static void keepTextsInTheirColumns(QList<PlacedItem> &items)
    {
        constexpr double gap = 1.0;   // mm between a cut text and the next
        for (PlacedItem &a : items) {
            if (!a.sizedToText || a.text.isEmpty())
                continue;
            for (const PlacedItem &b : std::as_const(items)) {
                if (&a == &b || !b.sizedToText || b.text.isEmpty())
                    continue;
                const bool sameLine = a.rect.top() < b.rect.bottom() && b.rect.top() < a.rect.bottom();
                if (!sameLine || !a.rect.intersects(b.rect))
                    continue;
                if (a.rect.left() < b.rect.left() && a.align != ItemAlign::Right) {
                    // a runs on to the right into b.
                    a.rect.setRight(std::max(a.rect.left(), b.rect.left() - gap));
                    a.cut = true;
                } else if (b.rect.left() < a.rect.left() && a.align == ItemAlign::Right
                           && b.align == ItemAlign::Right) {
                    // a grew to the left into an amount before it.
                    a.rect.setLeft(std::min(a.rect.right(), b.rect.right() + gap));
                    a.cut = true;
                }
            }
        }
    }

    PlacedItem placeItem(const ReportItem &item, double bandTop)
    {
        PlacedItem p;
        p.kind = item.kind;
        p.name = item.name;
        p.font = item.hasFont ? item.font : m_report.defaultFont;
        p.align = item.align;
        p.wordWrap = item.wordWrap;
        p.keepInBox = m_report.keepTextsInColumns;
        p.lineWidth = item.lineWidth;
        const double bandWidth = m_out.printableWidth;

        if (!isTextKind(item.kind)) {
            const double w = item.alignToBand ? bandWidth : item.width;
            const double x = item.alignToBand ? 0.0 : item.left;
            p.rect = QRectF(x, bandTop + item.top, w, item.height);
            return p;
        }

        QString text;
        switch (item.kind) {
        case ItemKind::Label:
            text = item.text;
            break;
        case ItemKind::DataText:
            text = m_report.fieldText ? m_report.fieldText(item.field) : QString();
            break;
        case ItemKind::SystemDate:
            text = item.text + ReportClock::today().toString(m_report.dateFormat);
            break;
        case ItemKind::PageNumber:
            text = item.text + QString::number(m_out.pages.size());
            break;
        default:
            break;
        }
        if (item.onPrint)
            item.onPrint(text);
        p.text = text;

        double x = item.left;
        double w = item.width;
        double h = item.height;
        if (item.alignToBand) {
            x = 0.0;
            w = bandWidth;
            if (h <= 0.0 || item.autoSize)
                h = measure(text, p.font, item.wordWrap ? w : 0.0).height();
        } else if (item.autoSize) {
            p.sizedToText = true;
            const QSizeF size = measure(text, p.font, item.wordWrap && w > 0.0 ? w : 0.0);
            const double textWidth = item.wordWrap && w > 0.0 ? w : size.width();
            if (item.align == ItemAlign::Right)
                x = item.left + item.width - textWidth;
            else if (item.align == ItemAlign::Center)
                x = item.left + item.width / 2.0 - textWidth / 2.0;
            w = textWidth;
            h = size.height();
        } else if (h <= 0.0) {
            h = measure(text, p.font, item.wordWrap ? w : 0.0).height();
        }
        p.rect = QRectF(x, bandTop + item.top, w, h);
        return p;
    }

    // A report measures the same texts again and again (a Solo summary each
    // of its texts three or four times), and each measure lays the text out
    // in full, a fifth of a whole summary: each text is measured once a run.
    // A figure is added up from its characters instead, which costs less
    // than looking it up.
    QSizeF measure(const QString &text, const ReportFont &font, double maxWidth)
    {
        // Making a font's metrics finds its font engine again: once a font.
        auto made = std::find_if(m_fonts.begin(), m_fonts.end(),
                                 [&font](const FontMeasure &f) { return f.font == font; });
        if (made == m_fonts.end())
            made = m_fonts.insert(m_fonts.end(), {font, QFontMetricsF(toQFont(font), &measureDevice()), {}});
        if (const double width = maxWidth > 0.0 ? -1.0 : figureWidth(*made, text); width >= 0.0)
            return QSizeF(width, made->metrics.height()) / kMeasureDotsPerMm;
        MeasureKey key{text, font, maxWidth};
        if (const auto found = m_measured.constFind(key); found != m_measured.cend())
            return *found;
        const QSizeF size = measureWith(made->metrics, text, maxWidth);
        m_measured.insert(std::move(key), size);
        return size;
    }

    // The width of a one-line figure in dots by its characters' advances; -1
    // for any other text, or where the font does not allow it.
    static double figureWidth(FontMeasure &font, const QString &text)
    {
        if (text.isEmpty() || !(text.back().isDigit() && text.back().unicode() < 0x80))
            return -1.0;
        if (!font.figures)
            font.figures.emplace(font.metrics);
        return font.figures->width(text);
    }

    Report &m_report;
    ReportLayout m_out;
    QHash<MeasureKey, QSizeF> m_measured;
    QList<FontMeasure> m_fonts;
    double m_y = 0.0;
    bool m_bodyOnPage = false;
};

} // namespace

const PlacedItem *PlacedBand::item(const QString &name) const
{
    for (const PlacedItem &i : items)
        if (i.name == name)
            return &i;
    return nullptr;
}

QList<const PlacedBand *> PlacedPage::bandsOf(BandKind kind) const
{
    QList<const PlacedBand *> result;
    for (const PlacedBand &b : bands)
        if (b.kind == kind)
            result.append(&b);
    return result;
}

ReportLayout layoutReport(Report &report)
{
    return Layouter(report).run();
}

QSizeF measureText(const QString &text, const ReportFont &font, double maxWidth)
{
    return measureWith(QFontMetricsF(toQFont(font), &measureDevice()), text, maxWidth);
}

QList<QStringList> reportTextLines(const ReportLayout &layout, const QList<BandKind> &kinds)
{
    QList<QStringList> lines;
    for (const PlacedPage &page : layout.pages) {
        for (const PlacedBand &band : page.bands) {
            if (!kinds.contains(band.kind))
                continue;
            QList<const PlacedItem *> items;
            for (const PlacedItem &i : band.items)
                if (isTextKind(i.kind))
                    items.append(&i);
            std::stable_sort(items.begin(), items.end(), [](const PlacedItem *a, const PlacedItem *b) {
                return a->rect.top() < b->rect.top();
            });
            // Items whose tops lie within a millimetre stand on one line.
            QList<QList<const PlacedItem *>> grouped;
            double lineTop = -1e9;
            for (const PlacedItem *i : items) {
                if (grouped.isEmpty() || i->rect.top() - lineTop > 1.0) {
                    grouped.append(QList<const PlacedItem *>());
                    lineTop = i->rect.top();
                }
                grouped.last().append(i);
            }
            for (QList<const PlacedItem *> &line : grouped) {
                std::stable_sort(line.begin(), line.end(), [](const PlacedItem *a, const PlacedItem *b) {
                    return a->rect.left() < b->rect.left();
                });
                QStringList texts;
                bool any = false;
                for (const PlacedItem *i : line) {
                    texts << i->text;
                    any = any || !i->text.isEmpty();
                }
                if (any)
                    lines.append(texts);
            }
        }
    }
    return lines;
}
