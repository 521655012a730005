#pragma once

// One run of a Report, laid out as pages. Everything an output needs is in
// here: painting, text export and tests all read the same pages.

#include "payments/documents/report/Report.h"

#include <QRectF>
#include <QString>
#include <QList>

struct PlacedItem
{
    ItemKind kind = ItemKind::Label;
    QString name;
    QRectF rect;          // mm, from the top-left corner of the printable area
    QString text;         // final text, after onPrint
    ReportFont font;
    ItemAlign align = ItemAlign::Left;
    bool wordWrap = false;
    double lineWidth = 0.0;
    // rect was made as wide as the text (an autoSize item not across the band).
    bool sizedToText = false;
    // Painted within rect, cut when longer (Report::keepTextsInColumns).
    bool keepInBox = true;
    // The text is longer than rect, which ends where the next column begins:
    // what does not fit is cut off (with an ellipsis) when painted.
    bool cut = false;
};

struct PlacedBand
{
    BandKind kind = BandKind::Detail;
    int detailIndex = -1; // 0-based count of detail bands; -1 for other bands
    double top = 0.0;     // mm, from the top of the printable area
    double height = 0.0;
    QList<PlacedItem> items;

    const PlacedItem *item(const QString &name) const;
};

struct PlacedPage
{
    QList<PlacedBand> bands;

    // Bands of one kind on this page, in order.
    QList<const PlacedBand *> bandsOf(BandKind kind) const;
};

struct ReportLayout
{
    QSizeF pageSizeMm;
    double marginLeft = 0.0, marginTop = 0.0;
    double printableWidth = 0.0, printableHeight = 0.0;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString documentTitle;
    QList<PlacedPage> pages;
    QString failure;      // non-empty: a callback failed; pages are incomplete

    bool ok() const { return failure.isEmpty(); }
};

// Runs the report once (beforePrint, needData, onPrint, in band order) and
// returns its pages. A detail or summary band that does not fit above the
// page footer starts a new page.
ReportLayout layoutReport(Report &report);

// Width and height in mm of a text in a font, as drawn (one line, or
// wrapped at maxWidth when maxWidth > 0).
QSizeF measureText(const QString &text, const ReportFont &font, double maxWidth = 0.0);

// Texts of the lines of the given bands, page by page: the items of a band
// grouped by their top into lines, ordered left to right. Lines whose texts
// are all empty are left out. What CSV and word-processor exports write.
QList<QStringList> reportTextLines(const ReportLayout &layout, const QList<BandKind> &kinds);
