/*
 * Draws the texts of a finished layout straight onto PDF pages, skipping empty ones. The
 * resolution and page are set before the painter starts.
 */
#include "bench/common/BarePdf.h"

#include "payments/documents/report/ReportOutput.h"

#include <QPainter>
#include <QPdfWriter>

void writeBarePdf(const ReportLayout &layout, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    setUpDevicePage(writer, layout);
    QPainter painter(&writer);
    // Dots per millimetre: at 1200 dots an inch this is about 47.24, so 10 mm become 472 dots.
    const double dpm = writer.logicalDpiX() / 25.4;
    for (int p = 0; p < layout.pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const PlacedBand &band : layout.pages[p].bands)
            for (const PlacedItem &item : band.items) {
                if (item.text.isEmpty())
                    continue;
                painter.setFont(toQFont(item.font));
                // drawText places the baseline at the given point, so the font's ascent is added
                // to the item's top.
                painter.drawText(QPointF((layout.marginLeft + item.rect.left()) * dpm,
                                         (layout.marginTop + item.rect.top()) * dpm + painter.fontMetrics().ascent()),
                                 item.text);
            }
    }
    painter.end();
}
