#pragma once

#include "payments/documents/invoice/OutputInvoice.h"

class MessageService;
class QWidget;

// The invoice's preview window and printer: the preview of the report
// engine, and the printer chosen with Printer Setup.
class PrinterInvoiceScreen : public InvoiceScreen
{
public:
    PrinterInvoiceScreen(QWidget *parent, MessageService &messages) : m_parent(parent), m_messages(messages) {}

    bool previewInvoice(Report &report, QString *error) override;
    bool printInvoice(Report &report, QString *error) override;

private:
    QWidget *m_parent;
    MessageService &m_messages;
};

// True when a printer is installed; otherwise says so through messages.
bool invoicePrinterAvailable(MessageService &messages,
                             const QString &notPrinted = QStringLiteral("The invoices were not printed."));
