/*
 * Shows how a send run of invoices ended and lets the user keep the mails that did not go through
 * as a CSV file. The constructor writes the summary line, fills the table from the run's entries
 * and keeps its own copy of the result; saving builds the file from that copy, not from the table.
 * Table and file skip the same entries and mark a doubtful mail through the same helper, so they
 * agree on the rows. The file has the recipient as an extra column.
 */
#include "payments/ui/invoice/SendRunResultsWindow.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"

#include <QHBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes one CSV field of a text. The apostrophe goes in first, so that it lands inside the quotes:
// =1+1 becomes '=1+1, and =1,2 becomes "'=1,2". An empty text stays empty.
QString csvField(QString text)
{
    // A spreadsheet runs a cell that starts with = + - @ as a formula; the
    // texts come from outside (addresses, server replies).
    if (!text.isEmpty() && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-'
                            || text.front() == u'@'))
        text.prepend(u'\'');
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        // Quotes within the text are doubled before the outer pair goes round it, or the outer
        // pair would be doubled too: Smith, "Jo" becomes "Smith, ""Jo""".
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = u'"' + text + u'"';
    }
    return text;
}

// A mail in doubt is no plain failure: the server may have it.
QString inDoubtMarked(const InvoiceRunEntry &e)
{
    return e.inDoubt ? QStringLiteral("in-doubt: ") + e.error : e.error;
}

} // namespace

QString sendRunSummary(const InvoiceRunResult &result)
{
    QString text = QStringLiteral("%1 of %2 Pro-Forma's sent, %3 failed.")
                       .arg(result.succeeded())
                       .arg(result.planned)
                       .arg(result.failed());
    if (result.inDoubt() > 0)
        text += QStringLiteral(" %1 in doubt: the mail server may have received them.").arg(result.inDoubt());
    // At most one of these endings is added. With 14 planned, five entries, four succeeded and one
    // failed, a stopped run reads "4 of 14 Pro-Forma's sent, 1 failed. The run was stopped after 5
    // contractors."
    if (result.end == InvoiceRunResult::Stopped)
        text += QStringLiteral(" The run was stopped after %1 contractors.").arg(result.entries.size());
    else if (result.end == InvoiceRunResult::DatabaseError)
        text += QStringLiteral(" The run ended at a database error.");
    else if (result.end == InvoiceRunResult::SessionLost)
        text += QStringLiteral(" The mail server was lost: %1").arg(result.loginError);
    return text;
}

QByteArray SendRunResultsWindow::failuresCsv(const InvoiceRunResult &result)
{
    // The heading is written as it stands, since its words need no quoting. Its order must match
    // the list of fields below.
    QByteArray out = "ID,Surname,Email,Recipient,Error\r\n";
    for (const InvoiceRunEntry &e : result.entries) {
        if (e.ok)
            continue;
        const QStringList fields{csvField(e.id), csvField(e.sname), csvField(e.email), csvField(e.recipient),
                                 csvField(inDoubtMarked(e))};
        out += fields.join(u',').toUtf8() + "\r\n";
    }
    return out;
}

// The result is copied, so Save List works whatever becomes of the caller's. The message service
// is kept by reference and must outlive the window.
SendRunResultsWindow::SendRunResultsWindow(const InvoiceRunResult &result, MessageService &messages, QWidget *parent)
    : QDialog(parent), m_result(result), m_messages(messages)
{
    setObjectName(QStringLiteral("SendRunResults"));
    setWindowTitle(QStringLiteral("Pro-Forma's sent"));

    lblSummary = new QLabel(sendRunSummary(result), this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    lstFailures = new QTableWidget(this);
    lstFailures->setObjectName(QStringLiteral("lstFailures"));
    lstFailures->setAccessibleName(QStringLiteral("Mails not sent"));
    lstFailures->setColumnCount(4);
    lstFailures->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Email"),
                                            QStringLiteral("Error")});
    lstFailures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFailures->verticalHeader()->setVisible(false);
    // One line a contractor: a text of two lines (the error, then what to
    // do) reads as one, cut with "…" where the column ends; its tooltip
    // holds the whole text as written.
    lstFailures->setWordWrap(false);
    lstFailures->setTextElideMode(Qt::ElideRight);
    for (const InvoiceRunEntry &e : result.entries) {
        if (e.ok)
            continue;
        // The row count before the insert is the index of the new last row. It differs from the
        // entry's place in the run as soon as a sent mail was skipped.
        const int row = lstFailures->rowCount();
        lstFailures->insertRow(row);
        const QStringList cells{e.id, e.sname, e.email, inDoubtMarked(e)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(QString(cells[column]).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            item->setToolTip(cells[column]);
            lstFailures->setItem(row, column, item);
        }
    }
    // Every column as wide as its contents; the window as wide as they
    // need, within the screen, and the Error column takes what is left.
    QHeaderView *header = lstFailures->horizontalHeader();
    // The widths are added up before the resize modes are set: once the last section stretches,
    // its size no longer tells what its contents need.
    lstFailures->resizeColumnsToContents();
    int wanted = lstFailures->frameWidth() * 2 + 2 * 11 + lstFailures->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < lstFailures->columnCount(); ++column)
        wanted += header->sectionSize(column);
    for (int column = 0; column < 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : 1024;
    // std::clamp needs a lower bound no greater than the upper one, hence the std::min. On a
    // screen 1366 wide, widest is 1229: a wanted 1500 gives 1229 and 500 gives 640. On one 600
    // wide both bounds are 540.
    resize(std::clamp(wanted, std::min(640, widest), widest), 360);

    btnSaveList = new QPushButton(QStringLiteral("&Save List..."), this);
    btnSaveList->setObjectName(QStringLiteral("btnSaveList"));
    btnSaveList->setEnabled(result.failed() + result.inDoubt() > 0);
    connect(btnSaveList, &QPushButton::clicked, this, &SendRunResultsWindow::btnSaveListClick);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSaveList);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lstFailures, 1);
    layout->addLayout(buttons);
}

bool SendRunResultsWindow::saveList(const QString &path)
{
    const QByteArray bytes = failuresCsv(m_result);
    QSaveFile file(path);
    // Each step runs only when the one before it succeeded. QSaveFile puts the new file in place
    // at commit(), so a failed write leaves an older list at that path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_messages.showMessage(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void SendRunResultsWindow::btnSaveListClick()
{
    const QString path = fileDialogs().getSaveFileName(this, QStringLiteral("Save List"),
                                                       QStringLiteral("failed-pro-formas.csv"),
                                                       QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    // An empty path means the user cancelled. The result of saveList() can be dropped, because it
    // has already shown its message.
    if (!path.isEmpty())
        saveList(path);
}
