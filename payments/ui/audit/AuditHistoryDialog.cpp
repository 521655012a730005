/*
 * Fills a five-column table from a list of audit entries while the dialog is being constructed.
 * Nothing here reads the entries again later, so newer ones need a new dialog. Rows keep the order
 * of the list passed in.
 */
#include "payments/ui/audit/AuditHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

AuditHistoryDialog::AuditHistoryDialog(const QString &title, const QList<AuditEntry> &entries, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AuditHistoryDialog"));
    setWindowTitle(title);
    resize(900, 420);
    lstHistory = new QTableWidget(int(entries.size()), 5, this);
    lstHistory->setObjectName(QStringLiteral("lstHistory"));
    lstHistory->setHorizontalHeaderLabels(
        {QStringLiteral("Time (UTC)"), QStringLiteral("User"), QStringLiteral("Action"), QStringLiteral("Shift"),
         QStringLiteral("What changed")});
    lstHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstHistory->verticalHeader()->hide();
    lstHistory->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < entries.size(); ++row) {
        const AuditEntry &e = entries.at(row);
        // The order here must match the header labels above. A recno of 0 or less leaves the Shift
        // cell empty.
        const QStringList cells{e.timeText(), e.userText(), e.action,
                                e.recno > 0 ? QString::number(e.recno) : QString(), e.detail};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // The tooltip gives the full text where the column is too narrow to show it.
            item->setToolTip(cells.at(column));
            lstHistory->setItem(row, column, item);
        }
    }
    lstHistory->resizeColumnsToContents();
    // Comes after resizeColumnsToContents, which would otherwise replace this minimum of 300
    // pixels.
    lstHistory->setColumnWidth(4, std::max(lstHistory->columnWidth(4), 300));
    auto *empty = new QLabel(QStringLiteral("Nothing has been changed since the month was imported."), this);
    empty->setVisible(entries.isEmpty());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    // A Close button has the reject role, so clicking it emits rejected and never accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(empty);
    layout->addWidget(lstHistory, 1);
    layout->addWidget(buttons);
}
