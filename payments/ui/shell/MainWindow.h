#pragma once

#include "payments/state/MainState.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class MessageService;
class PaymentStore;
class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class TFList;
class TDetail;
class InvoiceRunCommands;
class MonthCheckWindow;

// The main window of VorPayments: the contractor list of the current data
// set, the status line and the menu. It owns the main-window state and the
// database connection.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // iniPath and dbPath are the settings file and database beside the
    // program; arguments are the command-line arguments after the program.
    TForm1(const QString &iniPath, const QString &dbPath, const QStringList &arguments,
           MessageService &messages, QWidget *parent = nullptr);
    ~TForm1() override;

    MainState &state() { return m_state; }
    PaymentStore &store() { return *m_store; }
    TFList *dataSetChooser() const { return m_flist; }
    InvoiceRunCommands &invoiceRuns() { return *m_invoiceRuns; }
    // The Month Check window once Check > Month Check… has made it.
    MonthCheckWindow *monthCheckWindow() const { return m_monthCheck; }

    // Refills the list with the contractors of CurrentDataSet.
    void ListContractors();
    // Imports a payment file and shows its contractors.
    void ImportPaymentFile(const QString &fileName);

public Q_SLOTS:
    void Open1Click();
    void OpenExisting1Click();
    void Backup1Click();
    void Exit1Click();
    void PrintAll1Click();
    void Summary1Click();
    void SummaryPrint1Click();
    void PrinterSetup1Click();
    void SendAll1Click();
    void ResendFailed1Click();
    void MonthCheck1Click();
    void ApproveMonth1Click();
    void OnLineHelpSystem1Click();
    void About1Click();
    void System1Click();
    void idsDblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate(const QString &iniPath, const QString &dbPath);
    void FormShow();
    void buildMenu();
    bool summaryHasContractors();
    // The Check menu's test: false after "Please open a file before checking it".
    bool monthIsOpen();
    // Shows the contractor in the detail window, on the shift when recno is not 0.
    void openShift(const QString &id, int recno);

    MainState m_state;
    MessageService &m_messages;
    QString m_iniPath;
    std::unique_ptr<PaymentStore> m_store;
    QStringList m_arguments;
    bool m_shown = false;
    bool m_importing = false;

    QListWidget *ids = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QMenu *Send1 = nullptr;
    TFList *m_flist = nullptr;
    TDetail *m_detail = nullptr;
    MonthCheckWindow *m_monthCheck = nullptr;
    std::unique_ptr<InvoiceRunCommands> m_invoiceRuns;
};
