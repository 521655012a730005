/*
 * Keeps the bands in an array indexed by BandKind, finds their items by name, and works out page
 * measures, progress and failure for the layout run.
 */
#include "payments/documents/report/Report.h"

ReportItem *ReportBand::item(const QString &name)
{
    for (ReportItem &i : items)
        if (i.name == name)
            return &i;
    return nullptr;
}

const ReportItem *ReportBand::item(const QString &name) const
{
    for (const ReportItem &i : items)
        if (i.name == name)
            return &i;
    return nullptr;
}

Report::Report()
{
    // band() indexes by kind, so each slot must carry the kind of its own position.
    for (int k = 0; k < kBandKindCount; ++k)
        m_bands[static_cast<size_t>(k)].kind = static_cast<BandKind>(k);
}

ReportBand &Report::setBand(BandKind kind, double height, const QList<ReportItem> &items)
{
    ReportBand &b = band(kind);
    b.enabled = true;
    b.height = height;
    // Pointers got earlier from item() for this band no longer hold after this.
    b.items = items;
    return b;
}

// Bands are searched in BandKind order, disabled ones too, so a Title item hides a Summary item of
// the same name.
ReportItem *Report::item(const QString &name)
{
    for (ReportBand &b : m_bands)
        if (ReportItem *i = b.item(name))
            return i;
    return nullptr;
}

QSizeF Report::pageSizeMm() const
{
    const QSizeF portrait = QPageSize(pageSize).size(QPageSize::Millimeter);
    // A4 landscape gives 297 x 210, so 271.6 mm printable width with the default margins.
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

double Report::printableWidth() const
{
    return pageSizeMm().width() - marginLeft - marginRight;
}

double Report::printableHeight() const
{
    return pageSizeMm().height() - marginTop - marginBottom;
}

void Report::setProgress(int percent)
{
    if (onProgress)
        onProgress(percent);
}

void Report::fail(const QString &error)
{
    // The first failure is kept. An empty error gets a text because the layout takes an empty
    // failure as success.
    if (m_failure.isEmpty())
        m_failure = error.isEmpty() ? QStringLiteral("Report failed") : error;
}
