/*
 * Shows one contractor's shifts in the current data set with the payment worked out from them, and
 * starts the work on them: editing, printing, sending and statements. Whenever the program shows
 * the window, FormShow() reads the header record and the shifts, and RefreshTotals() works out the
 * figures from both. The editor shares the grid's shift model, so the handlers refresh the totals
 * after it closes and then choose the grid's row. While m_sending is set, the handlers that change
 * shifts, the invoice commands and the statement do nothing, and the window refuses to close.
 */
#include "payments/ui/review/DetailWindow.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/ScreenFit.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/review/DetailRules.h"
#include "payments/review/ShiftEditing.h"
#include "payments/review/ShiftQueryModel.h"
#include "payments/state/MainState.h"
#include "payments/state/ReportClock.h"
#include "payments/store/AuditLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ReviewStatements.h"
#include "payments/store/ShiftQuery.h"
#include "payments/ui/audit/AuditHistoryDialog.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/review/RecordNavigator.h"
#include "payments/ui/review/ShiftEditor.h"
#include "payments/ui/statement/StatementCommand.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a caption at a fixed place in its panel. The parent owns it. Its size fits the text given
// here, so whoever changes the text later has to adjust the size again.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

// Builds the window without reading a contractor; that waits for FormShow(). The state, store and
// message service are kept by reference and must outlive the window.
TDetail::TDetail(MainState &state, PaymentStore &store, MessageService &messages,
                 std::function<void(const QString &)> status, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_state(state), m_store(store), m_messages(messages),
      m_status(std::move(status)), m_soloForms(messages, this)
{
    setObjectName(QStringLiteral("Detail"));
    setWindowTitle(QStringLiteral("Payment Detail"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    placeInMiddle(this, QSize(798, 550));

    // Made before the grid and the editor, which both work on this one model.
    m_shifts = new ShiftQueryModel(store, this);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QWidget(central);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(159);
    Label1 = label(top, "Label1", QStringLiteral("Name: "), 20, 20);
    name = label(top, "name", QString(), 79, 20);
    Label2 = label(top, "Label2", QStringLiteral("Address:"), 20, 39);
    add1 = label(top, "add1", QString(), 79, 39);
    add1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(top);

    DBGrid1 = new QTableView(central);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_shifts);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->verticalHeader()->setFixedWidth(12);          // the row indicator
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->setAccessibleName(QStringLiteral("Shifts"));
    connect(DBGrid1, &QTableView::doubleClicked, this, &TDetail::DBGrid1DblClick);
    // Return (or F2, as for editing a cell elsewhere) opens the shift the
    // grid is on, as a double-click does.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_F2)}) {
        auto *editKey = new QAction(DBGrid1);
        editKey->setShortcut(key);
        // The keys act only while the grid itself has the focus, so Return pressed on a button is
        // not taken as a wish to edit.
        editKey->setShortcutContext(Qt::WidgetShortcut);
        DBGrid1->addAction(editKey);
        connect(editKey, &QAction::triggered, this, &TDetail::DBGrid1DblClick);
    }
    column->addWidget(DBGrid1, 1);

    auto *bottom = new QWidget(central);
    bottom->setObjectName(QStringLiteral("Panel2"));
    bottom->setFixedHeight(102);
    DBNavigator1 = new RecordNavigator(bottom);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(13, 7, 255, 31);
    // currentRow() is -1 when the grid has no current row; Next then goes to row 0, and so does
    // Prior. On the last of 5 rows Next gives min(5, 4) and stays on 4. In an empty grid the row
    // asked for is 0 or -1, and moveTo() ignores both.
    connect(DBNavigator1, &RecordNavigator::clicked, this, [this](RecordNavigator::Button which) {
        const int rows = m_shifts->rowCount();
        const int row = currentRow();
        switch (which) {
        case RecordNavigator::First: moveTo(0); break;
        case RecordNavigator::Prior: moveTo(std::max(row - 1, 0)); break;
        case RecordNavigator::Next: moveTo(std::min(row + 1, rows - 1)); break;
        case RecordNavigator::Last: moveTo(rows - 1); break;
        case RecordNavigator::Delete: DeleteRecord(); break;
        }
    });

    Button2 = new QPushButton(QStringLiteral("&+"), bottom);
    Button2->setAccessibleName(QStringLiteral("Add shift"));
    Button2->setToolTip(QStringLiteral("Add a shift (Alt++)"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(263, 7, 51, 31);
    QFont plus = font;
    plus.setBold(true);
    plus.setPixelSize(24);
    Button2->setFont(plus);
    connect(Button2, &QPushButton::clicked, this, &TDetail::Button2Click);

    Button1 = new QPushButton(QStringLiteral("&Close"), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(17, 55, 93, 31);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TDetail::Close1Click);

    btnHistory = new QPushButton(QStringLiteral("&History…"), bottom);
    btnHistory->setObjectName(QStringLiteral("btnHistory"));
    btnHistory->setGeometry(120, 55, 93, 31);
    btnHistory->setToolTip(QStringLiteral("Who changed this contractor's shifts, and when"));
    connect(btnHistory, &QPushButton::clicked, this, &TDetail::btnHistoryClick);

    // The totals: captions at x 411, values right-aligned in 111-wide boxes
    // at x 640; each value shows "Total:" until the first refresh.
    QFont totals = font;
    totals.setBold(true);
    totals.setPixelSize(15);
    // Each entry points at the two label members it fills, so the loop below both creates the
    // labels and stores them. RefreshTotals() later replaces the texts and may hide a row.
    const struct
    {
        QLabel **caption;
        const char *captionName;
        const char *captionText;
        QLabel **value;
        const char *valueName;
        int y;
    } rows[] = {
        {&Label3, "Label3", "Total:", &lbTotal, "lbTotal", 18},
        {&lblSuperAnnuation, "lblSuperAnnuation", "Superannuation:", &lbAnnuation, "lbAnnuation", 34},
        {&Label4a, "Label4a", "Additional Contribution:", &lbExtra, "lbExtra", 50},
        {&Label5, "Label5", "Payment:", &lbPayment, "lbPayment", 67},
    };
    for (const auto &row : rows) {
        *row.caption = label(bottom, row.captionName, QString::fromLatin1(row.captionText), 411, row.y);
        (*row.caption)->setFont(totals);
        (*row.caption)->adjustSize();
        *row.value = label(bottom, row.valueName, QStringLiteral("Total:"), 640, row.y);
        (*row.value)->setFont(totals);
        (*row.value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*row.value)->setGeometry(640, row.y, 111, 18);
    }
    column->addWidget(bottom);
    setCentralWidget(central);

    // The order matters from here: FormCreate() shows or hides menu commands, so buildMenu() must
    // have made them.
    buildMenu();
    m_edit = new TEditDetail(state, store, messages, *m_shifts, this);
    m_invoice = {PrintInvoice, PreviewInvoice, SendInvoice};
    FormCreate();
}

// The panels, the grid, the model and the editor are created with a Qt parent, so nothing is
// deleted here by hand.
TDetail::~TDetail() = default;

void TDetail::buildMenu()
{
    // Creates one command, stores it in the member that action points to and connects it. The
    // caption is read as UTF-8 because one of them holds an ellipsis; the object names are plain
    // Latin letters and digits.
    auto addItem = [this](QMenu *menu, QAction **action, const char *name, const char *caption,
                          void (TDetail::*slot)()) {
        *action = menu->addAction(QString::fromUtf8(caption));
        (*action)->setObjectName(QString::fromLatin1(name));
        connect(*action, &QAction::triggered, this, slot);
    };
    QMenu *Print1 = menuBar()->addMenu(QStringLiteral("&Print"));
    Print1->setObjectName(QStringLiteral("Print1"));
    addItem(Print1, &PrintThisPage1, "PrintThisPage1", "&Print This Page", &TDetail::PrintThisPage1Click);
    addItem(Print1, &PrintPreview1, "PrintPreview1", "Print Pre&view", &TDetail::PrintPreview1Click);
    addItem(Print1, &PreviewSoloForm1, "PreviewSoloForm1", "Preview S&olo Form", &TDetail::PreviewSoloForm1Click);
    addItem(Print1, &CreateSoloPDF1, "CreateSoloPDF1", "Create Solo P&DF", &TDetail::CreateSoloPDF1Click);
    addItem(Print1, &Statement1, "Statement1", "&Statement\u2026", &TDetail::Statement1Click);
    Print1->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(Print1, &PrinterSetup1, "PrinterSetup1", "Printer Se&tup", &TDetail::PrinterSetup1Click);

    // "Send" and "Close" are commands of the menu bar itself.
    Send1 = menuBar()->addAction(QStringLiteral("S&end"));
    Send1->setObjectName(QStringLiteral("Send1"));
    connect(Send1, &QAction::triggered, this, &TDetail::Send1Click);
    Close1 = menuBar()->addAction(QStringLiteral("Cl&ose"));
    Close1->setObjectName(QStringLiteral("Close1"));
    connect(Close1, &QAction::triggered, this, &TDetail::Close1Click);
}

// Hides the commands that the settings do not provide for. The constructor calls this once and
// FormShow() does not repeat it, so showing the window again does not pick up a changed setting.
void TDetail::FormCreate()
{
    Send1->setVisible(m_state.settings.ProFormaMode);
    PreviewSoloForm1->setVisible(m_state.settings.SoloMode);
    CreateSoloPDF1->setVisible(m_state.settings.SoloMode);
}

// A spontaneous event comes from the window system, for example when a minimised window is
// restored. It must not reload the data, as that would also throw the grid back to its first row.
// On the first showing m_geometry is still invalid, and the window stays where the constructor
// placed it.
void TDetail::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // Where it was left, though within the screen: the screen may be
        // smaller now, or the window was left partly off it.
        if (m_geometry.isValid())
            setGeometry(m_geometry);
        keepOnScreen(this);
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TDetail::hideEvent(QHideEvent *event)
{
    // Kept only when the program hides the window, not when it is minimised. geometry() and
    // setGeometry() both leave out the frame, so the window does not creep from one showing to the
    // next.
    if (!event->spontaneous())
        m_geometry = geometry();
    QMainWindow::hideEvent(event);
}

// Close1Click() comes through here as well, so this one check covers the Close button, the menu
// and the window's own close box.
void TDetail::closeEvent(QCloseEvent *event)
{
    // While a send is under way the mail dialogue still needs this window.
    if (m_sending) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TDetail::FormShow()
{
    QSqlRecord header;
    QString headerError;
    QString shiftError;
    // The shifts are read only when the header was found. The header goes into a local record
    // first and reaches m_header only when both reads succeeded.
    const bool ok = reviewOpenHeader(m_store, m_state.CurrentDataSet, m_state.CurrentContractorId, &header,
                                     &headerError)
        && m_shifts->reopen(m_state.CurrentDataSet, m_state.CurrentContractorId, &shiftError);
    if (!ok) {
        m_messages.showMessage(QStringLiteral("Error reading from database: 1:%1 - 2:%2")
                                   .arg(reviewHeaderStatement(), shiftQueryStatement()));
        return;
    }
    m_header = header;
    name->setText(contractorName(header));
    name->adjustSize();
    add1->setText(addressLines(header));
    add1->adjustSize();
    RefreshTotals();
}

// Works out the column widths and the totals panel anew from m_header and the shift query, so both
// must have been loaded. It ends on the first row: a caller that wants another row must move there
// after this call, not before.
void TDetail::RefreshTotals()
{
    const QFontMetrics metrics(DBGrid1->font());
    const QList<int> widths =
        shiftGridColumnWidths(*m_shifts, [&metrics](const QString &text) { return metrics.horizontalAdvance(text); });
    for (int column = 0; column < widths.size(); ++column) {
        // A width of 0 stands for a hidden column. The flag is set either way, so a column that
        // was hidden appears again once it has a width.
        DBGrid1->setColumnHidden(column, widths[column] == 0);
        if (widths[column] > 0)
            DBGrid1->setColumnWidth(column, widths[column]);
    }

    QString error;
    const PaymentFigures figures =
        CalculatePayment(m_header, m_shifts->query(), PaymentRules::fromSettings(m_state.settings), &error);
    // The message does not end the refresh: the panel is still filled from the figures that came
    // back.
    if (!error.isEmpty())
        m_messages.showMessage(error);
    const TotalsPanel panel =
        totalsPanel(figures, m_state.settings, payNumber(m_header.value(QStringLiteral("annuity"))));
    // Each row refers to its part of panel rather than copying it, so panel has to stay alive
    // until the loop is done.
    const struct
    {
        const TotalsRow &row;
        QLabel *caption;
        QLabel *value;
    } rows[] = {
        {panel.total, Label3, lbTotal},
        {panel.superannuation, lblSuperAnnuation, lbAnnuation},
        {panel.additional, Label4a, lbExtra},
        {panel.payment, Label5, lbPayment},
    };
    for (const auto &r : rows) {
        r.caption->setText(r.row.caption);
        // The caption may be longer than the one before and is sized again. The value keeps its
        // fixed box, which holds the figures right-aligned under each other.
        r.caption->adjustSize();
        r.value->setText(r.row.value);
        r.caption->setVisible(r.row.visible);
        r.value->setVisible(r.row.visible);
    }
    // The shift query is back on its first row, and so is the grid.
    moveTo(0);
}

// Gives -1 when no row is current, as in an empty grid. Callers must allow for it.
int TDetail::currentRow() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// A row outside the grid is ignored, so callers may pass rowCount() - 1 for an empty grid, which
// is -1.
void TDetail::moveTo(int row)
{
    if (row < 0 || row >= m_shifts->rowCount())
        return;
    // The first shown column: recno and DataSet are hidden.
    DBGrid1->setCurrentIndex(m_shifts->index(row, ColShiftDate));
    DBGrid1->selectRow(row);
}

// Finds a shift by its record number, because its row may change when the shifts are read again.
// Returns false, and leaves the grid where it is, when the shift is not among the rows.
bool TDetail::showRecord(int recno)
{
    for (int row = 0; row < m_shifts->rowCount(); ++row)
        if (m_shifts->recnoAt(row) == recno) {
            moveTo(row);
            DBGrid1->scrollTo(DBGrid1->currentIndex());
            return true;
        }
    return false;
}

void TDetail::DBGrid1DblClick()
{
    const int row = currentRow();
    // An empty grid has no row to edit.
    if (m_sending || row < 0)
        return;
    // Taken before the editor opens; afterwards the same row may hold another shift.
    const int recno = m_shifts->recnoAt(row);
    m_edit->setWindowTitle(QStringLiteral("Edit Record"));
    m_edit->setCurrentRow(row);
    m_edit->exec();
    // Done whether the editor was accepted or cancelled. It puts the grid on row 0, so the search
    // for the edited shift has to follow it. If that shift is gone, the old row is used, held
    // within the grid: row 4 with 4 rows left gives row 3.
    RefreshTotals();
    // Back on the shift just edited, wherever its date now puts it.
    if (!showRecord(recno))
        moveTo(std::min(row, m_shifts->rowCount() - 1));
}

void TDetail::Button2Click()
{
    if (m_sending)
        return;
    // Nothing is stored while the editor is open: its OK inserts the shift
    // whole, so no other program (a send run) reads a blank one, and Cancel
    // or the program's end leaves none.
    m_edit->setWindowTitle(QStringLiteral("Add New Record"));
    // The new shift starts out blank with today's date as the report clock gives it, and belongs
    // to the contractor in the header on show.
    m_edit->setNewShift(blankShift(ReportClock::today()), m_header.value(QStringLiteral("id")).toString());
    const bool added = m_edit->exec() == QDialog::Accepted;
    // Refreshed after Cancel too. The grid is then on its first row and stays there unless an
    // added shift is found below.
    RefreshTotals();
    if (!added)
        return;
    // The new shift becomes the grid's current row.
    for (int row = 0; row < m_shifts->rowCount(); ++row) {
        if (m_shifts->recnoAt(row) == m_edit->addedRecno()) {
            moveTo(row);
            return;
        }
    }
}

// Deletes the current shift after a question, then reads the shifts again and moves to a
// neighbour. With 5 shifts, deleting row 2 leaves 4 and min(2, 3) stays on 2; deleting row 4 gives
// min(4, 3), the new last row. After the only shift the row is -1, which moveTo() ignores.
void TDetail::DeleteRecord()
{
    const int recno = m_shifts->recnoAt(currentRow());
    // Without a current row, or with a record number below 0, there is nothing to delete and no
    // question is asked.
    if (m_sending || recno < 0)
        return;
    // The shift is named, so that a slip of the key does not cost the wrong one.
    const int row = currentRow();
    const auto shown = [this, row](int column) { return m_shifts->index(row, column).data().toString().trimmed(); };
    QStringList shift{shown(ColShiftDate), shown(ColLocation), shown(ColTimes)};
    // Empty parts are dropped so that no stray comma is left: a shift without a location is named
    // by its date and times alone.
    shift.removeAll(QString());
    if (!m_messages.askYesNo(QStringLiteral("Delete record?\n%1").arg(shift.join(QStringLiteral(", ")))))
        return;
    QString error;
    bool auditRefused = false;
    // When the audit refused the change, its own text tells the user why; for other failures the
    // message names the delete statement.
    if (!storeShiftDelete(m_store, m_state.CurrentDataSet, recno, &error, nullptr, &auditRefused))
        m_messages.showMessage(auditRefused ? error : QStringLiteral("SQL Error: %1").arg(reviewDeleteStatement()));
    // Must come before RefreshTotals(), which calculates from this query; otherwise the deleted
    // shift would still count. It also runs when the delete failed, so the grid shows what is
    // stored.
    m_shifts->reopen(&error);
    // The totals follow at once: a stale total would be paid.
    RefreshTotals();
    // On the shift that followed the deleted one (the last, when it was last).
    moveTo(std::min(row, m_shifts->rowCount() - 1));
}

// Reads the entries in full before the dialog opens, so a failed read gives a message and no
// dialog. It changes nothing in the store.
void TDetail::btnHistoryClick()
{
    const QString id = m_state.CurrentContractorId;
    QList<AuditEntry> entries;
    QString error;
    if (!readAudit(m_store, m_state.CurrentDataSet, id, &entries, &error)) {
        m_messages.showMessage(QStringLiteral("The history cannot be read: %1").arg(error));
        return;
    }
    AuditHistoryDialog dialog(QStringLiteral("History of %1 in %2").arg(id, m_state.CurrentDataSet), entries, this);
    dialog.exec();
}

InvoiceCommandContext TDetail::invoiceContext()
{
    return InvoiceCommandContext{this, m_state, m_store, m_messages, m_status};
}

// The common way to the print and preview commands: ignored during a send or when no command is
// set. Both get the header and the shift query that the window itself shows. Send1Click() does not
// use it, as it has to set m_sending around its call.
void TDetail::runInvoiceCommand(const InvoiceCommand &command)
{
    if (m_sending || !command)
        return;
    command(invoiceContext(), m_header, m_shifts->query());
}

void TDetail::PrintThisPage1Click()
{
    runInvoiceCommand(m_invoice.print);
}

void TDetail::PrintPreview1Click()
{
    runInvoiceCommand(m_invoice.preview);
}

// Passes an empty file name, where CreateSoloPDF1Click() passes the one chosen; the header, shifts
// and form window are the same. The error is shown only when the form reports failure.
void TDetail::PreviewSoloForm1Click()
{
    m_soloForms.SoloPreviewMode = true;
    QString error;
    if (!ContractorSoloForm(QString(), m_header, m_shifts->query(), m_state, &m_soloForms, &error))
        m_messages.showMessage(error);
}

void TDetail::CreateSoloPDF1Click()
{
    QString fileName = fileDialogs().getSaveFileName(this, QStringLiteral("Create Solo PDF"), QString(),
                                                     QStringLiteral("Adobe PDF files (*.pdf)"));
    if (fileName.isEmpty())
        return;
    // Only a name without an extension is completed: "form" becomes "form.pdf", while "form.txt"
    // is left alone.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    QString error;
    if (!ContractorSoloForm(fileName, m_header, m_shifts->query(), m_state, &m_soloForms, &error))
        m_messages.showMessage(error);
}

void TDetail::Statement1Click()
{
    if (m_sending)
        return;
    // The header on show decides first, so the statement is for the contractor the window
    // displays. The state's contractor is used when the header has no id.
    QString id = m_header.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        id = m_state.CurrentContractorId;
    previewStatement(this, m_state, m_store, m_messages, id);
}

void TDetail::PrinterSetup1Click()
{
    choosePrinter(this);
}

void TDetail::Send1Click()
{
    if (m_sending || !m_invoice.send)
        return;
    // The address comes from the header as last read, and the user sees it before anything goes
    // out.
    const QString email = m_header.value(QStringLiteral("email")).toString();
    if (!m_messages.askYesNo(QStringLiteral("Send Pro-Forma Invoice to %1?").arg(email)))
        return;
    Button1->setEnabled(false);
    // Set before the send and cleared after it. The user can still reach the window meanwhile, and
    // the flag keeps the shifts handed to the command from being edited, added to or deleted
    // through this window, and stops a second send.
    m_sending = true;
    // Shows its own messages: the login failure, or the success only when
    // the server accepted the mail.
    m_invoice.send(invoiceContext(), m_header, m_shifts->query());
    m_sending = false;
    Button1->setEnabled(true);
}

void TDetail::Close1Click()
{
    // Goes through closeEvent(), so the menu's Close is refused during a send even though only
    // Button1 is disabled.
    close();
}
