/*
 * Lets the user pick one stored data set from a sorted list. The caller clears lb, fills it
 * through addEntry and runs the dialog; acceptance says only that a choice was made, so the caller
 * then reads the choice from lb's current item.
 */
#include "payments/ui/shell/DataSetChooser.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class SortedEntry : public QListWidgetItem
{
public:
    explicit SortedEntry(const QString &text) : QListWidgetItem(text) {}
    bool operator<(const QListWidgetItem &other) const override
    {
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        // Texts that differ only in case are told apart by a plain comparison, so "MAY" comes
        // before "may" whichever was added first.
        return order != 0 ? order < 0 : text() < other.text();
    }
};

} // namespace

void TFList::addEntry(const QString &text)
{
    // With sorting enabled, the list places the item by SortedEntry's operator<, and then owns it.
    // An entry added as plain text would compare by the base class's rule.
    lb->addItem(new SortedEntry(text));
}

TFList::TFList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FList"));
    setWindowTitle(QStringLiteral("Avaliable Files"));
    setFixedSize(328, 352);

    lb = new QListWidget(this);
    lb->setObjectName(QStringLiteral("lb"));
    lb->setSortingEnabled(true);
    lb->setFrameShape(QFrame::StyledPanel);
    lb->setAccessibleName(QStringLiteral("Stored months"));

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click, or Return on the highlighted month, chooses it.
    connect(lb, &QListWidget::itemActivated, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lb);
    layout->addLayout(buttons);
}
