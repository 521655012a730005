#pragma once

#include "payments/documents/report/ReportLayout.h"

#include <QDialog>

class MessageService;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;

// The preview window of a report: page navigation, zoom, print (runs the
// report again on its printer) and save as PDF, CSV, ODF text or SVG
// pictures of the pages.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    ReportPreviewDialog(Report &report, MessageService &messages, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    // The pages on show (the last run of the report).
    const ReportLayout &layout() const { return m_layout; }
    int pageCount() const;
    int currentPage() const;

    // Saves the pages on show; the format follows the file's extension
    // (.pdf, .csv, .odt, .svg). Reports a failure through the messages.
    bool saveAs(const QString &path);

public Q_SLOTS:
    void printReport();
    void save();

private:
    void paintPages(QPrinter *printer);
    void updatePageLabel();

    Report &m_report;
    MessageService &m_messages;
    ReportLayout m_layout;
    QPrinter *m_printer = nullptr;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    bool m_failureShown = false;
};

// The file Save offers first: the report's file name (or its title) as a
// PDF file in the user's home folder.
QString proposedFileName(const Report &report);

// Shows the report in the preview window; returns when the user closes it.
void previewReport(QWidget *parent, Report &report, MessageService &messages);
