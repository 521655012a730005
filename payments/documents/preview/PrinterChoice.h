#pragma once

#include <QString>

class QWidget;

// "Printer Setup": the standard printer dialog; the chosen printer is the one
// every report prints to afterwards (confirmed or cancelled, the printer the
// dialog ends on is kept, as the reports share one choice).
void choosePrinter(QWidget *parent);

// The printer chosen last; empty means the system's default printer.
QString chosenPrinterName();
void setChosenPrinterName(const QString &name);
