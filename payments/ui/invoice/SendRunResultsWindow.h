#pragma once

#include "payments/documents/invoice/InvoiceRun.h"

#include <QDialog>

class MessageService;
class QLabel;
class QPushButton;
class QTableWidget;

// The end of a send run: how many mails were sent, and every contractor
// whose mail failed with its text; the list can be saved as CSV.
class SendRunResultsWindow : public QDialog
{
    Q_OBJECT
public:
    SendRunResultsWindow(const InvoiceRunResult &result, MessageService &messages, QWidget *parent = nullptr);

    // The CSV of the failures: a heading line, then id, surname, email,
    // recipient and error of each, in the run's order.
    static QByteArray failuresCsv(const InvoiceRunResult &result);
    // Writes failuresCsv() to path; reports a failure through the messages.
    bool saveList(const QString &path);

    QLabel *lblSummary = nullptr;
    QTableWidget *lstFailures = nullptr;
    QPushButton *btnSaveList = nullptr;
    QPushButton *btnClose = nullptr;

public Q_SLOTS:
    void btnSaveListClick();

private:
    InvoiceRunResult m_result;
    MessageService &m_messages;
};

// The summary line of a send run, e.g. "12 of 14 Pro-Forma's sent, 2 failed."
QString sendRunSummary(const InvoiceRunResult &result);
