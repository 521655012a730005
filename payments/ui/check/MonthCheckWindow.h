#pragma once

#include "payments/check/MonthCheck.h"

#include <QWidget>

#include <functional>

class MessageService;
class MonthFindingsModel;
class PaymentStore;
class QChartView;
class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QTableView;
struct MainState;

// Check > Month Check…: the month check of the current data set against the
// month before, its findings with a filter by severity, a chart of the
// monthly totals and one of each contractor's change, and "Save PDF…".
// Modeless; made once by the main window and run again by refresh().
class MonthCheckWindow : public QWidget
{
    Q_OBJECT
public:
    MonthCheckWindow(MainState &state, PaymentStore &store, MessageService &messages, QWidget *parent = nullptr);
    ~MonthCheckWindow() override;

    // Checks the current data set again. False, with the message shown,
    // when the store cannot be read.
    bool refresh();

    // Writes the charts and the findings as PDF. False with *error.
    bool savePdf(const QString &path, QString *error);

    const QString &dataSet() const { return m_result.month.dataSet; }
    const MonthCheckResult &result() const { return m_result; }
    const QList<MonthTotal> &totals() const { return m_totals; }
    MonthFindingsModel &findings() const { return *m_model; }

    // Called with the contractor's id and the shift's record number (0 for
    // a finding without a shift) when a finding is double-clicked.
    std::function<void(const QString &id, int recno)> onOpenShift;

    QLabel *lblMonths = nullptr;
    QLabel *lblApproval = nullptr;   // the month's approval as it stands
    QComboBox *cbSeverity = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnSavePdf = nullptr;
    QPushButton *btnClose = nullptr;
    QTableView *lstFindings = nullptr;
    QChartView *chartTotals = nullptr;
    QChartView *chartChanges = nullptr;

public Q_SLOTS:
    void cbSeverityChange();
    void lstFindingsDblClick(const QModelIndex &index);
    void btnSavePdfClick();

private:
    void showCharts();

    MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    MonthFindingsModel *m_model = nullptr;
    MonthCheckResult m_result;
    QList<MonthTotal> m_totals;
};
