#pragma once

#include "payments/ui/invoice/InvoiceCommands.h"
#include "payments/ui/solo/SoloFormOutput.h"

#include <QMainWindow>
#include <QSqlRecord>

#include <functional>

class MessageService;
class PaymentStore;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSqlQuery;
class QTableView;
class RecordNavigator;
class ShiftQueryModel;
class TEditDetail;
struct MainState;

// The contractor detail window ("Payment Detail"): one contractor of the
// current data set with the shift grid and the pay totals, and the commands
// on that contractor (edit, add and delete shifts; invoice print, preview
// and send; the GP Solo form). Made once by the main window and reused: every
// show loads CurrentDataSet / CurrentContractorId afresh. Modeless.
class TDetail : public QMainWindow
{
    Q_OBJECT
public:
    // status: where the mail dialogue's status texts go (the main window's
    // status line); may be empty.
    TDetail(MainState &state, PaymentStore &store, MessageService &messages,
            std::function<void(const QString &)> status = {}, QWidget *parent = nullptr);
    ~TDetail() override;

    // The invoice commands of one contractor. Replaceable so that a test can
    // stand in for the printer and the mail server.
    using InvoiceCommand = std::function<bool(const InvoiceCommandContext &, const QSqlRecord &, QSqlQuery &)>;
    struct InvoiceCommands
    {
        InvoiceCommand print;
        InvoiceCommand preview;
        InvoiceCommand send;
    };
    void setInvoiceCommands(const InvoiceCommands &commands) { m_invoice = commands; }

    TEditDetail *editor() const { return m_edit; }
    ShiftQueryModel &shifts() const { return *m_shifts; }
    const QSqlRecord &header() const { return m_header; }
    bool sending() const { return m_sending; }
    // Makes the shift with this record number the grid's current row; false
    // when the contractor shown has none.
    bool showRecord(int recno);

    QLabel *Label1 = nullptr;
    QLabel *name = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *add1 = nullptr;
    QTableView *DBGrid1 = nullptr;
    RecordNavigator *DBNavigator1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnHistory = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *lbTotal = nullptr;
    QLabel *lblSuperAnnuation = nullptr;
    QLabel *lbAnnuation = nullptr;
    QLabel *Label4a = nullptr;
    QLabel *lbExtra = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *lbPayment = nullptr;

public Q_SLOTS:
    void FormShow();
    void RefreshTotals();
    void DBGrid1DblClick();
    void Button2Click();
    void DeleteRecord();
    void btnHistoryClick();
    void PrintThisPage1Click();
    void PrintPreview1Click();
    void PreviewSoloForm1Click();
    void CreateSoloPDF1Click();
    void Statement1Click();
    void PrinterSetup1Click();
    void Send1Click();
    void Close1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void buildMenu();
    void moveTo(int row);
    int currentRow() const;
    InvoiceCommandContext invoiceContext();
    void runInvoiceCommand(const InvoiceCommand &command);

    MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    std::function<void(const QString &)> m_status;
    ShiftQueryModel *m_shifts = nullptr;
    TEditDetail *m_edit = nullptr;
    SoloForms m_soloForms;
    InvoiceCommands m_invoice;
    QSqlRecord m_header;
    bool m_sending = false;
    QRect m_geometry;   // kept while hidden: the window comes back where it was

    QAction *PrintThisPage1 = nullptr;
    QAction *PrintPreview1 = nullptr;
    QAction *PreviewSoloForm1 = nullptr;
    QAction *CreateSoloPDF1 = nullptr;
    QAction *Statement1 = nullptr;
    QAction *PrinterSetup1 = nullptr;
    QAction *Send1 = nullptr;
    QAction *Close1 = nullptr;
};
