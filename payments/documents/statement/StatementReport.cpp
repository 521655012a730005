/*
 * Lays out a contractor's statement as a banded report and feeds it one month at a time. The
 * constructor builds the bands from the tables below, then writes headings and totals into named
 * items; during a run the report engine pulls the month lines through QuickRep1NeedData. Items are
 * found by a name made of a prefix and a column suffix, so the suffixes in kColumns and those
 * spelled out in fillLine must agree. The figures come from the copy in m_statement, and m_row
 * marks the next month to hand out.
 */
#include "payments/documents/statement/StatementReport.h"

#include "common/settings/PaymentSettings.h"
#include "payments/pay/Money.h"

#include <algorithm>

namespace {

using namespace LayoutNames;
using namespace ReportFonts;

// The columns, left to right: item name suffix, the right edge of the
// figures (the month stands left-aligned at 0) and the two heading lines.
struct Column
{
    // Joined to "hdr", "lbl" or "QRT" to name an item. setText passes over a name it cannot find,
    // so a suffix changed only here leaves its column unfilled without an error.
    const char *suffix;
    // Also decides the alignment: above 0.0 the text is right-aligned, at 0.0 it is left-aligned.
    double rightEdge;
    const char *heading1;
    const char *heading2;
};
const Column kColumns[] = {
    {"Month", 0.0, "", "Month"},
    {"Shifts", 46.0, "", "Shifts"},
    {"Fees", 72.0, "Total", "Fees"},
    {"Superannuation", 103.0, "", "Superannuation"},
    {"Additional", 129.0, "Additional", "Contribution"},
    {"Paid", 155.0, "Net", "Payment"},
    {"Employer", 184.6, "Solo Employer", "Contribution"},
};

const LayoutRow kPageHeader[] = {
    {"lblHeading", Text, 3.6, 0.0, C, Name, nullptr, true},
    {"lblRange", Text, 11.6, 0.0, C, Address, nullptr, true},
};
const LayoutRow kTitleBand[] = {
    {"lblLayoutName", Text, 0.0, 0.0, C, Name, nullptr, true},
    {"lblLayoutAddress", Text, 8.1, 0.0, C, Address, nullptr, true},
};
const LayoutRow kPageFooter[] = {
    {"QRSysData2", ItemKind::SystemDate, 6.1, 0.0, L, Plain, "Printed: "},
    {"QRSysData1", ItemKind::PageNumber, 6.1, 183.9, R, Plain, nullptr},
};

// Headings of the columns: the first line plain bold, the second underlined.
QList<ReportItem> headingItems()
{
    QList<ReportItem> list;
    for (const Column &c : kColumns) {
        const ItemAlign align = c.rightEdge > 0.0 ? R : L;
        // The digit tells the two lines apart: "Paid" gives hdrPaid1 at 0.0 and hdrPaid2 at 4.0,
        // the names by which the constructor rewords or blanks a heading.
        const QByteArray first = QByteArray("hdr") + c.suffix + '1';
        const QByteArray second = QByteArray("hdr") + c.suffix + '2';
        list.append(makeItem({first.constData(), Text, 0.0, c.rightEdge, align, Bold, c.heading1}));
        list.append(makeItem({second.constData(), Text, 4.0, c.rightEdge, align, BoldUnderlined, c.heading2}));
    }
    return list;
}

// One line of the columns: prefix "lbl" (a month) or "QRT" (the totals).
QList<ReportItem> lineItems(const char *prefix, double top, const ReportFont &font)
{
    QList<ReportItem> list;
    for (const Column &c : kColumns) {
        const QByteArray name = QByteArray(prefix) + c.suffix;
        list.append(makeItem({name.constData(), Text, top, c.rightEdge, c.rightEdge > 0.0 ? R : L, font, nullptr}));
    }
    return list;
}

QString money(const std::optional<double> &figure)
{
    // An absent figure prints blank, while a present zero is still formatted as money.
    return figure ? formatMoney(*figure) : QString();
}

} // namespace

StatementReport::StatementReport(const ContractorStatement &statement, const PaymentSettings &settings)
    : m_statement(statement)
{
    report.documentTitle = QStringLiteral("Statement %1").arg(statement.id);
    report.pageSize = QPageSize::A4;
    report.orientation = QPageLayout::Portrait;
    report.marginLeft = report.marginTop = report.marginRight = report.marginBottom = 12.7;
    report.printIfEmpty = true;
    // Rewinds to the first month for each run; without it a print after a preview would find m_row
    // at the end and get no lines. Both handlers capture this, which is why the class must not be
    // copied.
    report.beforePrint = [this] { m_row = 0; };
    report.needData = [this] { return QuickRep1NeedData(); };

    report.setBand(BandKind::PageHeader, 19.0, makeItems(kPageHeader));
    report.setBand(BandKind::Title, 18.3, makeItems(kTitleBand));
    report.setBand(BandKind::ColumnHeader, 12.4, headingItems());
    report.setBand(BandKind::Detail, 6.1, lineItems("lbl", 1.0, Plain));
    report.setBand(BandKind::Summary, 10.2, lineItems("QRT", 2.5, Bold));
    report.setBand(BandKind::PageFooter, 10.2, makeItems(kPageFooter));

    // The bands must be set before this point, because setText looks the items up in them.
    setText(QStringLiteral("lblHeading"),
            QStringLiteral("Statement for %1 (%2)").arg(statement.name, statement.id));
    setText(QStringLiteral("lblRange"), statement.rangeText());
    setText(QStringLiteral("lblLayoutName"), settings.LayoutName);
    setText(QStringLiteral("lblLayoutAddress"), settings.LayoutAddress);

    // A heading goes with its column: blank where no month can have a figure.
    if (!statement.superannuationOn)
        setText(QStringLiteral("hdrSuperannuation2"), QString());
    if (!statement.soloMode) {
        // These two columns have text in both heading lines, so both are cleared; Superannuation
        // has text only in its second.
        for (const char *item : {"hdrAdditional1", "hdrAdditional2", "hdrEmployer1", "hdrEmployer2"})
            setText(QLatin1String(item), QString());
    }
    // As the invoice words it: net, or GROSS for a contractor paid gross.
    const auto present = [](const StatementLine &line) { return line.present; };
    const auto gross = [](const StatementLine &line) { return line.present && line.paidGross; };
    const auto &lines = statement.lines;
    const qsizetype months = std::count_if(lines.cbegin(), lines.cend(), present);
    const qsizetype grossMonths = std::count_if(lines.cbegin(), lines.cend(), gross);
    // With 5 present months, 5 gross ones give "GROSS", 2 give "Net/GROSS" and none keeps the
    // table's "Net". The test for more than zero also keeps "Net" when no month is present, where
    // 0 == 0 would otherwise choose "GROSS".
    if (grossMonths > 0)
        setText(QStringLiteral("hdrPaid1"), grossMonths == months ? QStringLiteral("GROSS") : QStringLiteral("Net/GROSS"));

    fillLine(QStringLiteral("QRT"), QStringLiteral("Total"), statement.totals());
}

void StatementReport::setText(const QString &itemName, const QString &text)
{
    if (ReportItem *item = report.item(itemName))
        item->text = text;
}

void StatementReport::fillLine(const QString &prefix, const QString &month, const StatementLine &line)
{
    const StatementFigures &f = line.figures;
    setText(prefix + QStringLiteral("Month"), month);
    // The count prints even when it is 0, unlike the figures below, which can be blank.
    setText(prefix + QStringLiteral("Shifts"), QString::number(line.shifts));
    setText(prefix + QStringLiteral("Fees"), money(f.fees));
    setText(prefix + QStringLiteral("Superannuation"), money(f.superannuation));
    setText(prefix + QStringLiteral("Additional"), money(f.additional));
    setText(prefix + QStringLiteral("Paid"), money(f.paid));
    setText(prefix + QStringLiteral("Employer"), money(f.employer));
}

bool StatementReport::QuickRep1NeedData()
{
    if (m_row >= m_statement.lines.size())
        return false;
    const StatementLine &line = m_statement.lines[m_row++];
    // Every month is written into the same "lbl" items, so a line has to be printed before the
    // next call replaces it.
    fillLine(QStringLiteral("lbl"), line.dataSet.label, line);
    // m_row has already moved on and counts this month: the second of 8 gives 2 * 100 / 8 = 25,
    // the last gives 100. The size cannot be 0 here, as the check above would have returned.
    report.setProgress(int(m_row * 100 / m_statement.lines.size()));
    return true;
}
