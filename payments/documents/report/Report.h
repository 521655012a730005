#pragma once

// A banded report described as data.
//
// A document (summary, invoice, Solo form) fills one Report: page, margins,
// default font, six bands with items placed in millimetres, and callbacks
// that feed it rows. layoutReport() (ReportLayout.h) then runs the report
// once and gives the pages with every item's final text and place;
// ReportOutput.h paints those pages on a PDF writer, and the preview window
// (payments/ui/preview) on a printer or the screen.
//
// Run order of one output:
//   beforePrint()            once, before anything is laid out
//   page header, title, column header
//   loop: needData() -> true: the detail band is laid out with the items'
//         texts and the band height as they are at that moment
//   summary band once after the last detail, page footer at the foot of
//   every page.
// An item's onPrint runs when that item is laid out, so a summary label can
// produce its total at the moment the summary prints.
//
// Units: millimetres everywhere. Item places are relative to the top-left
// corner of their band; a band spans the printable width (page width minus
// left and right margins).

#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QList>

#include <array>
#include <functional>

enum class BandKind {
    PageHeader,   // top of every page, the first too
    Title,        // once, on the first page, below the page header
    ColumnHeader, // every page, below the title / page header
    Detail,       // once per needData() answer of true
    Summary,      // once, after the last detail
    PageFooter,   // foot of every page, the last too
};
constexpr int kBandKindCount = 6;

enum class ItemKind {
    Label,      // text set by the program
    DataText,   // text of a field of the current row (Report::fieldText)
    SystemDate, // prefix + today's date (ReportClock)
    PageNumber, // prefix + the page number, counted from 1
    HRule,      // horizontal line across the item's width, at its top
    Frame,      // rectangle outline, inside left clear
};

enum class ItemAlign { Left, Center, Right };

struct ReportFont
{
    QString family = QStringLiteral("Arial");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ReportFont &) const = default;
};

struct ReportItem
{
    ItemKind kind = ItemKind::Label;
    QString name;           // for lookup with ReportBand::item(); may be empty

    // Box within the band, mm. For a text sized to its text (autoSize) the
    // box keeps its anchor and takes the text's width: the left edge for
    // Left, the centre (left + width / 2) for Center, the right edge
    // (left + width) for Right; with width 0 the anchor is left itself.
    // With alignToBand the box is the band's full width instead.
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;    // 0: one line of the font (or the wrapped text)

    ItemAlign align = ItemAlign::Left;
    bool alignToBand = false;
    bool autoSize = true;   // false: fixed box of width x height
    bool wordWrap = false;  // wrap within width; height grows unless fixed

    bool hasFont = false;   // false: the report's default font
    ReportFont font;

    QString text;           // Label text; prefix of SystemDate/PageNumber
    QString field;          // DataText: the field passed to Report::fieldText
    double lineWidth = 0.25; // HRule and Frame, mm

    bool enabled = true;    // false: not printed at all

    // Runs just before the item is laid out with the text it is about to
    // print (label text, field text, or prefix + date/page); may replace it.
    std::function<void(QString &text)> onPrint;
};

struct ReportBand
{
    BandKind kind = BandKind::Detail;
    bool enabled = false;   // a band that is not enabled takes no room
    double height = 0.0;    // mm; may be changed by callbacks before output
    QList<ReportItem> items;

    // First item with that name, or nullptr.
    ReportItem *item(const QString &name);
    const ReportItem *item(const QString &name) const;
};

class Report
{
public:
    Report();

    // Page set-up.
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginLeft = 12.7, marginTop = 12.7, marginRight = 12.7, marginBottom = 12.7;
    ReportFont defaultFont;
    // Print the bands around the details even when needData() never answers
    // true. Off: such a report has no pages.
    bool printIfEmpty = true;
    // Name of the document in PDF metadata and print queues.
    QString documentTitle;
    // The name, without extension, a saved copy is offered under
    // (NOV2026_Summary); empty: the document title.
    QString fileName;
    // Printer this report prints to; empty means the system's default.
    // Handed from one report to another by the printer choice.
    QString printerName;
    // A text longer than its column is cut where the next column begins (or
    // at its box's edge). Off only for a form that copies a printed one,
    // whose texts stand exactly where that one has them.
    bool keepTextsInColumns = true;
    // Date format of SystemDate items.
    QString dateFormat = QStringLiteral("dd/MM/yyyy");

    ReportBand &band(BandKind kind) { return m_bands[static_cast<size_t>(kind)]; }
    const ReportBand &band(BandKind kind) const { return m_bands[static_cast<size_t>(kind)]; }
    // Enables the band with the given height and items.
    ReportBand &setBand(BandKind kind, double height, const QList<ReportItem> &items = {});
    // Looks an item up by name over all bands.
    ReportItem *item(const QString &name);

    // Page size in mm as oriented, and the printable width and height.
    QSizeF pageSizeMm() const;
    double printableWidth() const;
    double printableHeight() const;

    // --- Callbacks, all optional ---
    // Runs once at the start of every output (preview, print, PDF, ...).
    std::function<void()> beforePrint;
    // Answers whether one more detail band follows. Without it the report
    // has no details.
    std::function<bool()> needData;
    // Text of a DataText item's field for the current row.
    std::function<QString(const QString &field)> fieldText;

    // Progress of the current output, 0..100: documents call setProgress()
    // from needData(); an output operation may listen through onProgress.
    void setProgress(int percent);
    std::function<void(int percent)> onProgress;

    // A callback that cannot go on calls fail(): the run stops after that
    // callback and the output operation reports the text to its caller.
    void fail(const QString &error);
    QString failure() const { return m_failure; }
    void clearFailure() { m_failure.clear(); }

private:
    std::array<ReportBand, kBandKindCount> m_bands;
    QString m_failure;
};
