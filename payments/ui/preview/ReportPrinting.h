#pragma once

#include <QString>

class MessageService;
class QWidget;
class Report;
struct ReportLayout;

// Prints a report on its printer (Report::printerName, else the default).
// Runs the report afresh. With no printer installed, or a printer that
// cannot start, says so through messages instead of printing nothing
// silently. Returns whether the pages went to the printer.
bool printReport(Report &report, MessageService &messages);
// The same for a document that reports its own failures: what printing
// would have said goes to *error instead (notPrinted when it said nothing).
bool printReport(Report &report, QString *error, const QString &notPrinted);

// Writes each page as an SVG picture: path "x.svg" gives x.svg for a
// one-page report, x-1.svg, x-2.svg, ... otherwise.
bool writeLayoutSvg(const ReportLayout &layout, const QString &path, QString *error);
