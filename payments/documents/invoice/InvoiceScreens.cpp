/*
 * Puts the chosen printer on a report before previewing or printing it, and turns a printing
 * failure into text for the caller instead of a message to the user. A separate check tells
 * whether any printer is installed at all, and does show its message itself.
 */
#include "payments/documents/invoice/InvoiceScreens.h"

#include "common/messages/MessageService.h"
#include "payments/documents/preview/PrinterChoice.h"
#include "payments/documents/preview/ReportPreview.h"
#include "payments/documents/preview/ReportPrinting.h"

#include <QPrinterInfo>
#include <QStringList>

namespace {

// Printing says what went wrong through a message service; the invoice
// reports it as its own failure instead.
class CollectedMessages : public MessageService
{
public:
    void showMessage(const QString &text) override { texts << text; }
    bool askYesNo(const QString &text) override
    {
        // Nobody is asked: the question joins the collected texts and the answer is no.
        texts << text;
        return false;
    }
    QStringList texts;
};

} // namespace

bool PrinterInvoiceScreen::previewInvoice(Report &report, QString *)
{
    report.printerName = chosenPrinterName();
    previewReport(m_parent, report, m_messages);
    return true;
}

bool PrinterInvoiceScreen::printInvoice(Report &report, QString *error)
{
    report.printerName = chosenPrinterName();
    CollectedMessages collected;
    if (printReport(report, collected))
        return true;
    // Two collected texts come back as one string of two lines. A failure that left no text still
    // gets a sentence.
    if (error)
        *error = collected.texts.isEmpty() ? QStringLiteral("The invoice was not printed.")
                                           : collected.texts.join(QLatin1Char('\n'));
    return false;
}

bool invoicePrinterAvailable(MessageService &messages)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        return true;
    messages.showMessage(QStringLiteral("No printer is installed. The invoices were not printed."));
    return false;
}
