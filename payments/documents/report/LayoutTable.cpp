/*
 * Turns layout rows into report items and ties named items to functions that supply their text
 * when they are laid out.
 */
#include "payments/documents/report/LayoutTable.h"

// Width stays 0, so a Right row at 52.3 whose text is 20 mm wide runs from 32.3 to 52.3.
ReportItem makeItem(const LayoutRow &row)
{
    ReportItem item;
    item.kind = row.kind;
    item.name = QString::fromLatin1(row.name ? row.name : "");
    item.top = row.top;
    item.left = row.left;
    item.align = row.align;
    item.alignToBand = row.alignToBand;
    item.autoSize = true;
    item.hasFont = true;
    item.font = row.font;
    if (row.text)
        item.text = QString::fromUtf8(row.text);
    // Width 0: the anchor (left edge, centre or right edge) is left itself.
    return item;
}

// Call it after setBand(), which replaces the items and their onPrint. Whatever text captures must
// outlive the report's runs.
void bindText(Report &report, const QString &item, std::function<QString()> text)
{
    ReportItem *bound = report.item(item);
    Q_ASSERT_X(bound, "bindText", qPrintable(item));
    bound->onPrint = [text = std::move(text)](QString &printed) { printed = text(); };
}

void bindTexts(Report &report, std::initializer_list<TextBinding> bindings)
{
    for (const TextBinding &binding : bindings)
        bindText(report, QString::fromLatin1(binding.item), binding.text);
}
