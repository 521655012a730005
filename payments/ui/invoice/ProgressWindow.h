#pragma once

#include "payments/documents/invoice/InvoiceRun.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The invoice run's progress window (frmProgress): a bar, the percentage
// done below it and a "Stop" button that ends the run after the contractor
// in hand. Made once by the main window; shown, not modal, during a run.
class TfrmProgress : public QDialog, public InvoiceRunProgress
{
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget *parent = nullptr);

    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int value) override;
    void showProgress() override;
    void hideProgress() override;
    bool stopRequested() const override { return m_stop; }

    QProgressBar *Bar = nullptr;
    QLabel *lblPercent = nullptr;
    QPushButton *btnStop = nullptr;

public Q_SLOTS:
    void btnStopClick();

protected:
    // The window has no close button; Escape does not close it either.
    void reject() override {}

private:
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_stop = false;
};
