/*
 * Lays the findings of a month check out as a printable report. The constructor fills in the fixed
 * texts once, from tables of positions, and gives the report two callbacks that drive the detail
 * lines: one rewinds the row counter, the other loads the next finding into the labels and tells
 * whether there was one. Both capture this, so the object must stay in place for as long as its
 * report is used.
 */
#include "payments/documents/check/MonthCheckReport.h"

#include "payments/documents/check/MonthFindingsModel.h"
#include "payments/documents/report/LayoutTable.h"

namespace {

using namespace LayoutNames;
using namespace ReportFonts;

const ReportFont kSmall{QStringLiteral("Arial"), 9.0};

// Places in mm from the band's top and the printable area's left edge.
const LayoutRow kTitleBand[] = {
    {"lblTitle", Text, 0.0, 0.0, C, Name, nullptr, true},
};
const LayoutRow kColumnHeader[] = {
    {"hdrSeverity", Text, 0.0, 0.0, L, BoldUnderlined, "Severity"},
    {"hdrKind", Text, 0.0, 20.0, L, BoldUnderlined, "Kind"},
    {"hdrContractor", Text, 0.0, 52.0, L, BoldUnderlined, "Contractor"},
    {"hdrDetail", Text, 0.0, 112.0, L, BoldUnderlined, "Detail"},
};
// The left positions repeat those of kColumnHeader (0, 20, 52, 112); move a column in both tables
// or the texts no longer stand under their headings.
const LayoutRow kDetail[] = {
    {"lblSeverity", Text, 0.5, 0.0, L, kSmall, nullptr},
    {"lblKind", Text, 0.5, 20.0, L, kSmall, nullptr},
    {"lblContractor", Text, 0.5, 52.0, L, kSmall, nullptr},
    {"lblDetail", Text, 0.5, 112.0, L, kSmall, nullptr},
};
const LayoutRow kSummary[] = {
    {"lblCounts", Text, 3.0, 0.0, L, Bold, nullptr},
};
// 271.6 is the right edge of the printable area: 297 mm of A4 landscape less two margins of 12.7.
// It changes with the margins set in the constructor.
const LayoutRow kPageFooter[] = {
    {"lblPrinted", ItemKind::SystemDate, 4.0, 0.0, L, Plain, "Printed: "},
    {"lblPage", ItemKind::PageNumber, 4.0, 271.6, R, Plain, "Page "},
};

} // namespace

MonthCheckReport::MonthCheckReport(const QString &dataSet, const QString &against, QList<MonthFinding> findings)
    : m_title(titleText(dataSet, against)), m_findings(std::move(findings))
{
    report.documentTitle = m_title;
    report.pageSize = QPageSize::A4;
    report.orientation = QPageLayout::Landscape;
    report.marginLeft = report.marginTop = report.marginRight = report.marginBottom = 12.7;
    report.printIfEmpty = true;
    report.setBand(BandKind::Title, 12.0, makeItems(kTitleBand));
    report.setBand(BandKind::ColumnHeader, 7.0, makeItems(kColumnHeader));
    report.setBand(BandKind::Detail, 5.0, makeItems(kDetail));
    report.setBand(BandKind::Summary, 10.0, makeItems(kSummary));
    report.setBand(BandKind::PageFooter, 9.0, makeItems(kPageFooter));
    // Without the rewind a second run would start past the last finding and have no detail lines.
    report.beforePrint = [this] { m_row = -1; };
    report.needData = [this] { return needData(); };
    // setText looks items up by name, so the bands have to be set before this.
    setText("lblTitle", m_title);
    const int problems = problemCount(m_findings);
    // Whatever problemCount does not count is shown as a note, so the two numbers add up to the
    // size of the list.
    const qsizetype notes = m_findings.size() - problems;
    setText("lblCounts", QStringLiteral("%1 problems, %2 notes").arg(problems).arg(notes));
}

QString MonthCheckReport::titleText(const QString &dataSet, const QString &against)
{
    return against.isEmpty() ? QStringLiteral("Month check of %1, no earlier month").arg(dataSet)
                             : QStringLiteral("Month check of %1 against %2").arg(dataSet, against);
}

bool MonthCheckReport::needData()
{
    // The counter moves first, so -1 becomes row 0 on the first call. An empty list ends here,
    // which also keeps the division below from dividing by zero.
    if (++m_row >= m_findings.size())
        return false;
    const MonthFinding &f = m_findings.at(m_row);
    setText("lblSeverity", f.severity);
    setText("lblKind", f.kind);
    setText("lblContractor", MonthFindingsModel::contractorText(f));
    setText("lblDetail", f.detail);
    // Percent of findings handed over, rounded down: three findings give 33, 66 and 100.
    report.setProgress(int((m_row + 1) * 100 / m_findings.size()));
    return true;
}

// A name that no item has is passed over silently, so a label renamed in a table but not here
// stays without its text.
void MonthCheckReport::setText(const char *item, const QString &text)
{
    if (ReportItem *found = report.item(QString::fromLatin1(item)))
        found->text = text;
}
