/*
 * Connects the invoice output to the report preview and to the printer chosen in Printer Setup.
 */
#include "payments/ui/invoice/InvoiceScreens.h"

#include "common/messages/MessageService.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/preview/ReportPrinting.h"

#include <QPrinterInfo>
#include <QStringList>

bool PrinterInvoiceScreen::previewInvoice(Report &report, QString *)
{
    // Read at each call, here and in printInvoice(), so a printer chosen in between applies to the
    // next invoice.
    report.printerName = chosenPrinterName();
    previewReport(m_parent, report, m_messages);
    return true;
}

bool PrinterInvoiceScreen::printInvoice(Report &report, QString *error)
{
    report.printerName = chosenPrinterName();
    return printReport(report, error, QStringLiteral("The invoice was not printed."));
}

// notPrinted completes the message, so each caller can say what was left undone.
bool invoicePrinterAvailable(MessageService &messages, const QString &notPrinted)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        return true;
    messages.showMessage(QStringLiteral("No printer is installed. ") + notPrinted);
    return false;
}
