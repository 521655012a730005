/*
 * Keeps one printer name and copy count for the life of the process, presets the printer dialog
 * with them and hands the name to the reports.
 */
#include "payments/documents/preview/PrinterChoice.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
struct Choice
{
    QString printerName;
    int copies = 1;
};
Choice &choice()
{
    static Choice value;
    return value;
}
} // namespace

void choosePrinter(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!choice().printerName.isEmpty())
        printer.setPrinterName(choice().printerName);
    printer.setCopyCount(choice().copies);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Printer Setup"));
    if (dialog.exec() == QDialog::Accepted) {
        // Output to a file, such as a PDF, leaves no printer to remember, so the name becomes
        // empty: the default printer.
        choice().printerName = printer.outputFormat() == QPrinter::NativeFormat ? printer.printerName() : QString();
        choice().copies = std::max(1, printer.copyCount());
    }
}

QString chosenPrinterName()
{
    return choice().printerName;
}

void setChosenPrinterName(const QString &name)
{
    choice().printerName = name;
}
