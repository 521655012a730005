#pragma once

// Outputs of a report that need no window: painting laid-out pages on any
// painter, PDF files, CSV and ODF text. Printing, preview and SVG pictures
// live in payments/ui/preview.

#include "payments/documents/report/ReportLayout.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <functional>

class QPainter;
class QPagedPaintDevice;

// The QFont drawn for a report font (Arial and Times New Roman come from
// fonts-liberation under their own names).
QFont toQFont(const ReportFont &font);

// Paints one page. The painter's origin must be the paper's top-left
// corner; dotsPerMm is the device's resolution.
void paintReportPage(QPainter &painter, const ReportLayout &layout, int pageIndex, double dotsPerMm);

// Paints every page (or pages first..last, 0-based) on a paged device whose
// painter is already begun; calls device.newPage() between pages. The
// device's page layout must be the report's page with zero margins.
void paintReportPages(QPainter &painter, QPagedPaintDevice &device, const ReportLayout &layout,
                      int first = 0, int last = -1);

// Sets a paged device (QPdfWriter, QPrinter) to the report's page, full page
// with zero margins, so that paintReportPages() places items where the
// layout says.
void setUpDevicePage(QPagedPaintDevice &device, const ReportLayout &layout);

// Writes the report as PDF at path. Returns only once the complete file is
// there, replacing an older file of that name; on failure (unwritable path,
// a failing callback) returns false, sets *error, and leaves no new file.
bool exportReportPdf(Report &report, const QString &path, QString *error);
// The same for a report already laid out. frontPage, when given, paints a
// page of its own (on the report's page, full page, no margins) before the
// report's pages.
using PdfFrontPage = std::function<void(QPainter &painter, QPagedPaintDevice &device)>;
bool writeLayoutPdf(const ReportLayout &layout, const QString &path, QString *error,
                    const PdfFrontPage &frontPage = {});

// The same PDF drawn into memory, for a worker thread (no file is touched:
// the caller writes the bytes with writePdfBytes, in its own order). False
// with *error when the layout failed or the painter could not begin.
bool layoutPdfBytes(const ReportLayout &layout, QByteArray *pdf, QString *error);
// Writes PDF bytes at path as writeLayoutPdf writes the file: whole or not
// at all, replacing an older file; "Cannot write PATH: REASON" on failure.
bool writePdfBytes(const QByteArray &pdf, const QString &path, QString *error);

// Loads what the first document drawn would otherwise wait for (the font
// database, the documents' fonts, the PDF writer), on whichever thread
// calls it, while that thread's program does something else.
void warmUpDrawing();

// Lines of the detail and summary bands as CSV (RFC 4180 quoting).
bool writeLayoutCsv(const ReportLayout &layout, const QString &path, QString *error);
QByteArray layoutCsv(const ReportLayout &layout);

// Every line of every band, page by page, as an ODF text document.
bool writeLayoutOdf(const ReportLayout &layout, const QString &path, QString *error);
