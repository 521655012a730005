/*
 * Shows how far a run has got and lets the user ask for it to stop. A run sets the range, calls
 * showProgress() and then reports positions; handling events at each position is what keeps the
 * window painted and the Stop button working.
 */
#include "payments/ui/invoice/ProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TfrmProgress::TfrmProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setFont(QFont(QStringLiteral("MS Sans Serif")));
    setModal(false);
    // The design's 373 x 86, with a row below for the Stop button.
    setFixedSize(373, 120);

    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(16, 24, 337, 16);
    Bar->setTextVisible(false);

    lblPercent = new QLabel(QStringLiteral("%"), this);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));
    lblPercent->setGeometry(0, 56, 369, 16);
    lblPercent->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    btnStop = new QPushButton(QStringLiteral("&Stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setGeometry(149, 84, 75, 25);
    connect(btnStop, &QPushButton::clicked, this, &TfrmProgress::btnStopClick);
}

void TfrmProgress::SetProgressRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    Bar->setRange(minimum, maximum);
    Bar->setValue(minimum);
}

void TfrmProgress::SetProgressPosition(int value)
{
    Bar->setValue(value);
    const int span = m_maximum - m_minimum;
    // Whole percent, rounded down: position 3 in a range of 0 to 8 gives 37. An empty range gives
    // 0 instead of a division by zero.
    const int percent = span > 0 ? (value - m_minimum) * 100 / span : 0;
    lblPercent->setText(QString::number(percent) + QLatin1Char('%'));
    QCoreApplication::processEvents();
}

void TfrmProgress::showProgress()
{
    // Clears a stop left from the run before, which would otherwise still count for this one.
    m_stop = false;
    btnStop->setEnabled(true);
    show();
    raise();
}

void TfrmProgress::hideProgress()
{
    hide();
}

void TfrmProgress::btnStopClick()
{
    // Only records the wish; the window stays open, and the disabled button shows that the click
    // was taken.
    m_stop = true;
    btnStop->setEnabled(false);
}
