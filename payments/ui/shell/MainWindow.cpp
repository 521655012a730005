/*
 * Runs the program's commands over one shared MainState and one store. Construction builds the
 * menu, loads the settings and opens the store; the first show then imports a file named on the
 * command line. An import that stored data, or the choice of a stored month, leads to
 * ListContractors, which fills the list from the current data set. Commands that print, send,
 * check or approve first test that list and refuse with a message when it is empty. Opening a
 * contractor passes the id through the state to one reused detail window.
 */
#include "payments/ui/shell/MainWindow.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"
#include "payments/check/Approval.h"
#include "payments/check/MonthData.h"
#include "payments/import/PaymentImport.h"
#include "payments/store/ContractorList.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/check/MonthCheckWindow.h"
#include "payments/ui/invoice/InvoiceRunCommands.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/SummaryCommands.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/shell/BackupCommand.h"
#include "payments/ui/shell/DataSetChooser.h"
#include "payments/ui/shell/HelpCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

TForm1::TForm1(const QString &iniPath, const QString &dbPath, const QStringList &arguments,
               MessageService &messages, QWidget *parent)
    : QMainWindow(parent), m_messages(messages), m_store(std::make_unique<PaymentStore>(messages)),
      m_arguments(arguments)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(appTitle());
    setGeometry(260, 180, 257, 379);
    setFont(QFont(QStringLiteral("MS Sans Serif")));

    ids = new QListWidget(this);
    ids->setObjectName(QStringLiteral("ids"));
    ids->setAccessibleName(QStringLiteral("Contractors"));
    // Return opens the contractor as a double-click does.
    connect(ids, &QListWidget::itemActivated, this, &TForm1::idsDblClick);
    setCentralWidget(ids);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);

    // The menu must exist before FormCreate, which may hide Send1. The status bar must exist
    // before any callback below writes to it.
    buildMenu();
    m_flist = new TFList(this);
    m_invoiceRuns = std::make_unique<InvoiceRunCommands>(this, m_state, *m_store, m_messages,
                                                         [this](const QString &text) { StatusBar1->showMessage(text); });

    FormCreate(iniPath, dbPath);
    // After the settings: the detail window's menu follows them.
    m_detail = new TDetail(m_state, *m_store, m_messages,
                           [this](const QString &text) { StatusBar1->showMessage(text); }, this);
}

// Defined here because the header only forward-declares PaymentStore and InvoiceRunCommands, and
// unique_ptr needs the complete types to delete them. As the last member, m_invoiceRuns is
// destroyed before the store it was given.
TForm1::~TForm1() = default;

void TForm1::buildMenu()
{
    // Captions are read as UTF-8 because some hold a character outside ASCII, such as the ellipsis
    // of "Month Check…". A null slot would give an item that does nothing.
    auto addItem = [this](QMenu *menu, const char *name, const char *caption, void (TForm1::*slot)()) {
        QAction *action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto addSeparator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    auto addMenu = [this](const char *name, const char *caption) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        // The menu and its action carry the same object name, so a search by name finds either,
        // depending on the type asked for.
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    QMenu *File1 = addMenu("File1", "&File");
    addItem(File1, "Open1", "&Load New File", &TForm1::Open1Click);
    addItem(File1, "OpenExisting1", "&Open Existing File", &TForm1::OpenExisting1Click);
    addItem(File1, "Backup1", "&Backup Database...", &TForm1::Backup1Click);
    addItem(File1, "Exit1", "E&xit", &TForm1::Exit1Click);

    QMenu *Print1 = addMenu("Print1", "&Print");
    addItem(Print1, "PrintAll1", "Print &All Invoices", &TForm1::PrintAll1Click);
    addSeparator(Print1, "N2");
    addItem(Print1, "Summary1", "&Summary Preview", &TForm1::Summary1Click);
    addItem(Print1, "SummaryPrint1", "Summary P&rint", &TForm1::SummaryPrint1Click);
    addSeparator(Print1, "N1");
    addItem(Print1, "PrinterSetup1", "Printer Se&tup", &TForm1::PrinterSetup1Click);

    Send1 = addMenu("Send1", "&Send");
    addItem(Send1, "SendAll1", "Send Pro-Forma's to &Everyone", &TForm1::SendAll1Click);
    addItem(Send1, "ResendFailed1", "&Resend Failed Pro-Forma's", &TForm1::ResendFailed1Click);

    QMenu *Check1 = addMenu("Check1", "&Check");
    addItem(Check1, "MonthCheck1", "&Month Check…", &TForm1::MonthCheck1Click);
    addItem(Check1, "ApproveMonth1", "&Approve Month…", &TForm1::ApproveMonth1Click);

    QMenu *Help1 = addMenu("Help1", "&Help");
    addItem(Help1, "OnLineHelpSystem1", "&On Line Help System", &TForm1::OnLineHelpSystem1Click);
    addItem(Help1, "About1", "&About", &TForm1::About1Click);
    addItem(Help1, "System1", "&System", &TForm1::System1Click);
}

// Loads the settings first, since both the Send menu and the store's location depend on them. When
// the store can't be opened, the error is shown and the window still comes up, without the schema
// upgrade or the search for duplicates.
void TForm1::FormCreate(const QString &iniPath, const QString &dbPath)
{
    m_iniPath = iniPath;
    m_state.settings = LoadSettings(iniPath);
    if (!m_state.settings.ProFormaMode)
        Send1->menuAction()->setVisible(false);

    QString error;
    StoreLocation location = m_state.settings.Database;
    // The settings supply the rest of the location, but the path is the one given by the caller,
    // whatever the settings hold there.
    location.path = dbPath;
    if (!m_store->open(location, &error)) {
        m_messages.showMessage(error);
        return;
    }
    // The upgrade comes before the first query, so the search for duplicates runs on the current
    // schema.
    m_store->UpgradeSchema();
    // A store an older release filled may hold a month twice; its pay
    // would count double until it is imported again.
    const QStringList duplicates = m_store->duplicateDataSets();
    if (!duplicates.isEmpty())
        m_messages.showMessage(QStringLiteral("These data sets are stored more than once: %1\n"
                                              "Import each again and answer Yes to overwrite, so it is stored once.")
                                   .arg(duplicates.join(QStringLiteral(", "))));
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event each time it reappears, not just at start. Without the flag,
    // hiding and showing it would import the command-line file again.
    if (!m_shown) {
        m_shown = true;
        // After the window is on screen, so the import's progress shows.
        QTimer::singleShot(0, this, &TForm1::FormShow);
    }
}

void TForm1::FormShow()
{
    // Only the first argument is used; with none, the list stays empty until the user opens a
    // file.
    if (!m_arguments.isEmpty())
        ImportPaymentFile(m_arguments.first());
}

void TForm1::ListContractors()
{
    // Cleared before the query, so a failed read leaves an empty list rather than another month's
    // contractors, and the commands that need a month refuse.
    ids->clear();
    QList<PaymentStore::ContractorRow> rows;
    QString error;
    if (!m_store->contractorsOf(m_state.CurrentDataSet, &rows, &error)) {
        m_messages.showMessage(error);
        return;
    }
    // The id is part of the entry's text; idsDblClick takes it back out with idFromEntry, so the
    // two helpers must agree on the format.
    for (const auto &row : rows)
        ids->addItem(contractorEntry(row.sname, row.fname, row.id));
    // An open month check follows the month shown.
    if (m_monthCheck && m_monthCheck->isVisible() && m_monthCheck->dataSet() != m_state.CurrentDataSet)
        m_monthCheck->refresh();
}

void TForm1::ImportPaymentFile(const QString &fileName)
{
    // The import lets the window repaint; a second command must not start
    // another import meanwhile.
    if (m_importing)
        return;
    m_importing = true;
    const QString previousStatus = StatusBar1->currentMessage();
    // The leading :: picks the free function that does the import; the bare name would find this
    // method.
    const ImportResult result = ::ImportPaymentFile(fileName, m_state, *m_store, m_messages, [this](int records) {
        StatusBar1->showMessage(QStringLiteral("Importing: %1 records read").arg(records));
        // Repaints and timers run here, while key presses and clicks wait until the import is
        // over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    StatusBar1->showMessage(previousStatus);
    m_importing = false;
    // When nothing was stored, the contractors already on show stay as they are.
    if (result.stored)
        ListContractors();
}

void TForm1::Open1Click()
{
    const QString fileName =
        fileDialogs().getOpenFileName(this, QString(), QStringLiteral("Payment Files (*.pay *.PAY);;All Files (*)"));
    if (!fileName.isEmpty())
        ImportPaymentFile(fileName);
}

void TForm1::OpenExisting1Click()
{
    // The chooser is made once and reused, so last time's entries must go first.
    m_flist->lb->clear();
    QList<PaymentStore::DataSetRow> rows;
    QString error;
    if (!m_store->fileNames(&rows, &error)) {
        m_messages.showMessage(error);
        return;
    }
    for (const auto &row : rows)
        m_flist->addEntry(row.dataSet);
    // The month on show, else the first, starts highlighted: OK takes it.
    const QList<QListWidgetItem *> shown = m_flist->lb->findItems(m_state.CurrentDataSet, Qt::MatchExactly);
    if (!shown.isEmpty())
        m_flist->lb->setCurrentItem(shown.first());
    else if (m_flist->lb->count() > 0)
        m_flist->lb->setCurrentRow(0);

    if (m_flist->exec() != QDialog::Accepted)
        return;
    // The highlighted entry is the one chosen, selected or not.
    QListWidgetItem *item = m_flist->lb->currentItem();
    // This happens when the store holds no data sets: the list is empty, yet OK can still be
    // pressed.
    if (!item) {
        m_messages.showMessage(QStringLiteral("No file has been selected!"));
        return;
    }
    // The entry's text is the data set's name exactly as addEntry received it, so it serves
    // directly as the key for the store.
    m_state.CurrentDataSet = item->text();
    QString label;
    if (!m_store->labelOf(m_state.CurrentDataSet, &label, &error)) {
        m_messages.showMessage(error);
        return;
    }
    m_state.CurrentLabel = label;
    ListContractors();
}

void TForm1::Backup1Click()
{
    backupDatabase(this, *m_store, m_messages);
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::idsDblClick()
{
    QListWidgetItem *item = ids->currentItem();
    // An item can stay current after it has been deselected; only a selected one is opened.
    if (!item || !item->isSelected())
        return;
    const QString id = idFromEntry(item->text());
    if (!id.isNull())
        openShift(id, 0);
}

bool TForm1::monthIsOpen()
{
    // A month stored without contractors counts as not open, because there would be nothing to
    // check or approve.
    if (!m_state.CurrentDataSet.isEmpty() && ids->count() > 0)
        return true;
    m_messages.showMessage(QStringLiteral("Please open a file before checking it"));
    return false;
}

bool TForm1::summaryHasContractors()
{
    if (ids->count() > 0)
        return true;
    m_messages.showMessage(QStringLiteral("Please open a file before printing"));
    return false;
}

void TForm1::Summary1Click()
{
    if (summaryHasContractors())
        previewSummary(this, m_state, *m_store, m_messages);
}

void TForm1::SummaryPrint1Click()
{
    if (summaryHasContractors())
        printSummary(this, m_state, *m_store, m_messages);
}

void TForm1::PrinterSetup1Click()
{
    choosePrinter(this);
}
void TForm1::PrintAll1Click()
{
    if (summaryHasContractors())
        m_invoiceRuns->PrintAll();
}

void TForm1::SendAll1Click()
{
    // Tested before anything is shown, so the command does nothing, not even ask, while a run is
    // under way.
    if (m_invoiceRuns->running())
        return;
    // Nothing to send: said before asking whether to send it.
    if (!summaryHasContractors())
        return;
    // The month check's problems are named, not enforced: the clerk decides.
    QString question = QStringLiteral("Send Pro Forma Invoices to ALL?");
    const QString problems = monthProblemsNotice(*m_store, m_state.CurrentDataSet, m_state.settings);
    if (!problems.isEmpty())
        question += QStringLiteral("\n\n") + problems;
    if (!m_messages.askYesNo(question))
        return;
    m_invoiceRuns->SendAll();
}

void TForm1::ResendFailed1Click()
{
    if (summaryHasContractors())
        m_invoiceRuns->ResendFailed();
}

void TForm1::MonthCheck1Click()
{
    if (!monthIsOpen())
        return;
    // Made on first use and then kept. Its callback leads back to openShift, so a shift picked
    // there opens in the same detail window as a contractor picked from the list.
    if (!m_monthCheck) {
        m_monthCheck = new MonthCheckWindow(m_state, *m_store, m_messages, this);
        m_monthCheck->onOpenShift = [this](const QString &id, int recno) { openShift(id, recno); };
    }
    // The data is read before the window is shown; if that fails, the window isn't brought to the
    // front.
    if (!m_monthCheck->refresh())
        return;
    m_monthCheck->show();
    m_monthCheck->raise();
    m_monthCheck->activateWindow();
}

void TForm1::ApproveMonth1Click()
{
    if (!monthIsOpen())
        return;
    // One copy of the name serves the question, the approval and the final message, so all three
    // speak of the same month.
    const QString dataSet = m_state.CurrentDataSet;
    if (!m_messages.askYesNo(QStringLiteral("Approve %1 as it stands now?\n\nAny later change to it voids the"
                                            " approval.").arg(dataSet)))
        return;
    AuditEntry approval;
    QString error;
    if (!approveMonth(*m_store, dataSet, m_state.settings, &approval, &error)) {
        m_messages.showMessage(error);
        return;
    }
    m_messages.showMessage(QStringLiteral("%1 approved by %2 at %3 UTC.")
                               .arg(dataSet, approval.userText(), approval.timeText()));
    // An open check window is brought up to date with the approval. A hidden one can wait, since
    // MonthCheck1Click refreshes it before showing it.
    if (m_monthCheck && m_monthCheck->isVisible())
        m_monthCheck->refresh();
}

void TForm1::openShift(const QString &id, int recno)
{
    StatusBar1->showMessage(id);
    // Set before the window is shown, because showing it is what loads the contractor.
    m_state.CurrentContractorId = id;
    // Hidden and shown again, so that it loads this contractor even when it
    // is already open.
    m_detail->hide();
    m_detail->show();
    m_detail->raise();
    m_detail->activateWindow();
    // The contractor list passes 0, which opens the window without going to a shift. A record can
    // be shown only after show() has loaded the contractor.
    if (recno > 0)
        m_detail->showRecord(recno);
}

void TForm1::OnLineHelpSystem1Click()
{
    // Also on the status line: a browser that fails after it started says nothing.
    StatusBar1->showMessage(QStringLiteral("User guide: %1").arg(openOnlineHelp(m_messages)));
}

void TForm1::About1Click()
{
    showAboutBox(this);
}

void TForm1::System1Click()
{
    showSystemAbout(this, m_iniPath, m_store->location().display());
}
