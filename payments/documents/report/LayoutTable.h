#pragma once

// What documents describe their bands with: layout rows, the fonts and the
// short alignment names the tables use, and text bindings for totals.
//
//   const LayoutRow kSummary[] = {
//       {"QRTFees", Text, 2.5, 52.3, R, ReportFonts::Bold, nullptr},
//   };
//   report.setBand(BandKind::Summary, 10.2, makeItems(kSummary));
//   bindTexts(report, {{"QRTFees", [this] { return formatMoney(TotalFees); }}});

#include "payments/documents/report/Report.h"

#include <functional>
#include <initializer_list>

// One row of a layout table.
//   {"lblFees", ItemKind::Label, 2.5, 52.3, ItemAlign::Right, ReportFonts::Bold, nullptr}
// gives a label 2.5 mm below the band top whose right edge is at 52.3 mm.
struct LayoutRow
{
    const char *name;
    ItemKind kind;
    double top;
    double left;      // left edge (Left), centre (Center) or right edge (Right)
    ItemAlign align;
    ReportFont font;
    const char *text; // label text or prefix; nullptr for none
    bool alignToBand = false;
};

// Short names for layout tables.
namespace LayoutNames {
constexpr auto L = ItemAlign::Left;
constexpr auto R = ItemAlign::Right;
constexpr auto C = ItemAlign::Center;
constexpr auto Text = ItemKind::Label;
} // namespace LayoutNames

// The fonts of the documents (Arial prints as its metric twin, Liberation Sans).
namespace ReportFonts {
inline const ReportFont Plain{};
inline const ReportFont Bold{QStringLiteral("Arial"), 10.0, true};
inline const ReportFont BoldUnderlined{QStringLiteral("Arial"), 10.0, true, false, true};
inline const ReportFont Title{QStringLiteral("Arial"), 20.0, true};
inline const ReportFont Name{QStringLiteral("Arial"), 16.0, true};
inline const ReportFont Address{QStringLiteral("Arial"), 12.0, true};
} // namespace ReportFonts

// An item sized to its text, anchored as the row says.
ReportItem makeItem(const LayoutRow &row);

// The items of a layout table, in order.
template <size_t N>
QList<ReportItem> makeItems(const LayoutRow (&rows)[N])
{
    QList<ReportItem> list;
    for (const LayoutRow &row : rows)
        list.append(makeItem(row));
    return list;
}

// An item whose printed text is worked out when it prints (a total).
struct TextBinding
{
    const char *item;
    std::function<QString()> text;
};

// Sets the named item's onPrint to print what text() gives. The name must be
// an item of the report.
void bindText(Report &report, const QString &item, std::function<QString()> text);
void bindTexts(Report &report, std::initializer_list<TextBinding> bindings);
