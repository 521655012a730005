/*
 * Sends a report to a printer or writes its laid-out pages as SVG pictures. Printing lays the
 * report out first and starts the printer only when that succeeded, so a failing report starts no
 * print job. The second form of printReport() runs the first with a message service that only
 * collects, and hands the texts to its caller.
 */
#include "payments/ui/preview/ReportPrinting.h"

#include "common/messages/MessageService.h"
#include "payments/documents/report/ReportOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <QSvgGenerator>

bool printReport(Report &report, MessageService &messages)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        messages.showMessage(QStringLiteral("No printer is installed. The report was not printed; "
                                            "save it as PDF from the preview instead."));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The name is set only when there is one: Qt takes an empty printer name as a switch to PDF
    // output.
    if (!report.printerName.isEmpty())
        printer.setPrinterName(report.printerName);
    printer.setDocName(report.documentTitle);
    printer.setFullPage(true);

    const ReportLayout layout = layoutReport(report);
    if (!layout.ok()) {
        messages.showMessage(layout.failure);
        return false;
    }
    // The page is set from the finished layout and before the painter begins, since the painter
    // starts the first page.
    setUpDevicePage(printer, layout);
    QPainter painter;
    if (!painter.begin(&printer)) {
        messages.showMessage(QStringLiteral("The printer %1 cannot be used. The report was not printed.")
                                 .arg(printer.printerName()));
        return false;
    }
    paintReportPages(painter, printer, layout);
    painter.end();
    return true;
}

bool writeLayoutSvg(const ReportLayout &layout, const QString &path, QString *error)
{
    if (!layout.ok()) {
        if (error)
            *error = layout.failure;
        return false;
    }
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName());
    constexpr int kDpi = 254; // 10 dots a millimetre
    for (int page = 0; page < layout.pages.size(); ++page) {
        const QString file = layout.pages.size() == 1 ? path : QStringLiteral("%1-%2.svg").arg(stem).arg(page + 1);
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setResolution(kDpi);
        // At 10 dots a millimetre an A4 page of 210 x 297 mm becomes 2100 x 2970. The view box has
        // the same size, so one painter unit is one dot.
        svg.setSize(QSize(qRound(layout.pageSizeMm.width() * 10), qRound(layout.pageSizeMm.height() * 10)));
        svg.setViewBox(QRect(QPoint(0, 0), svg.size()));
        svg.setTitle(layout.documentTitle);
        QPainter painter;
        if (!painter.begin(&svg)) {
            if (error)
                *error = QStringLiteral("Cannot write %1").arg(file);
            // Pages written before the failure stay on disk.
            return false;
        }
        paintReportPage(painter, layout, page, kDpi / 25.4);
        painter.end();
    }
    return true;
}

namespace {

// Keeps what printing says instead of showing it.
class CollectedMessages : public MessageService
{
public:
    void showMessage(const QString &text) override { texts << text; }
    bool askYesNo(const QString &text) override
    {
        // No one is there to answer, so the question is kept as a text and taken as refused.
        texts << text;
        return false;
    }
    QStringList texts;
};

} // namespace

bool printReport(Report &report, QString *error, const QString &notPrinted)
{
    CollectedMessages collected;
    if (printReport(report, collected))
        return true;
    if (error)
        *error = collected.texts.isEmpty() ? notPrinted : collected.texts.join(QLatin1Char('\n'));
    return false;
}
