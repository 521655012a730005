/*
 * Runs the month check for the current data set and shows the outcome as a filtered table of
 * findings, two charts, an approval line and a PDF export. The constructor only builds and
 * connects the widgets. refresh() reads the store, keeps the outcome in m_result and m_totals, and
 * fills the labels, model and charts from there. The filter, the double-click and savePdf() work
 * on that kept outcome without reading the store again, so refresh() has to succeed once before
 * they have anything to show.
 */
#include "payments/ui/check/MonthCheckWindow.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/ScreenFit.h"
#include "payments/check/Approval.h"
#include "payments/check/MonthData.h"
#include "payments/documents/check/MonthCheckReport.h"
#include "payments/documents/check/MonthFindingsModel.h"
#include "payments/documents/report/ReportLayout.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/state/MainState.h"
#include "payments/ui/check/MonthCheckCharts.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The months shown in the chart of totals.
constexpr int kMonthsCharted = 12;

} // namespace

// Leaves the labels, table and charts empty: the caller has to run refresh() afterwards.
MonthCheckWindow::MonthCheckWindow(MainState &state, PaymentStore &store, MessageService &messages, QWidget *parent)
    : QWidget(parent, Qt::Window), m_state(state), m_store(store), m_messages(messages),
      m_model(new MonthFindingsModel(this))
{
    setObjectName(QStringLiteral("MonthCheckWindow"));
    setWindowTitle(QStringLiteral("Month Check"));
    placeInMiddle(this, QSize(1100, 720));

    lblMonths = new QLabel(this);
    lblMonths->setObjectName(QStringLiteral("lblMonths"));
    lblApproval = new QLabel(this);
    lblApproval->setObjectName(QStringLiteral("lblApproval"));
    auto *lblShow = new QLabel(QStringLiteral("&Show:"), this);
    cbSeverity = new QComboBox(this);
    cbSeverity->setObjectName(QStringLiteral("cbSeverity"));
    // The second argument is the item data that cbSeverityChange() hands to the model, so the
    // visible labels can be reworded without touching the filter.
    cbSeverity->addItem(QStringLiteral("All findings"), QString());
    cbSeverity->addItem(QStringLiteral("Problems"), QStringLiteral("problem"));
    cbSeverity->addItem(QStringLiteral("Notes"), QStringLiteral("note"));
    lblShow->setBuddy(cbSeverity);
    btnRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnSavePdf = new QPushButton(QStringLiteral("Save &PDF…"), this);
    btnSavePdf->setObjectName(QStringLiteral("btnSavePdf"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    lstFindings = new QTableView(this);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setAccessibleName(QStringLiteral("Findings"));
    lstFindings->setModel(m_model);
    lstFindings->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFindings->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFindings->verticalHeader()->hide();
    lstFindings->horizontalHeader()->setStretchLastSection(true);
    lstFindings->setColumnWidth(MonthFindingsModel::ColSeverity, 80);
    lstFindings->setColumnWidth(MonthFindingsModel::ColKind, 130);
    lstFindings->setColumnWidth(MonthFindingsModel::ColContractor, 200);
    lstFindings->setToolTip(QStringLiteral("Double-click a finding to open the contractor's shifts"));

    chartTotals = new QChartView(this);
    chartTotals->setObjectName(QStringLiteral("chartTotals"));
    chartChanges = new QChartView(this);
    chartChanges->setObjectName(QStringLiteral("chartChanges"));
    for (QChartView *view : {chartTotals, chartChanges}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumSize(300, 240);
    }

    auto *top = new QHBoxLayout;
    top->addWidget(lblMonths, 1);
    top->addWidget(lblShow);
    top->addWidget(cbSeverity);
    top->addWidget(btnRefresh);
    top->addWidget(btnSavePdf);
    top->addWidget(btnClose);
    auto *charts = new QSplitter(Qt::Horizontal);
    charts->addWidget(chartTotals);
    charts->addWidget(chartChanges);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(lstFindings);
    split->addWidget(charts);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblApproval);
    layout->addWidget(split, 1);

    // Connected after the items are in: adding the first item to an empty combo box moves its
    // index from -1 to 0, which would otherwise call cbSeverityChange() during construction.
    connect(cbSeverity, &QComboBox::currentIndexChanged, this, &MonthCheckWindow::cbSeverityChange);
    connect(lstFindings, &QTableView::doubleClicked, this, &MonthCheckWindow::lstFindingsDblClick);
    connect(btnRefresh, &QPushButton::clicked, this, &MonthCheckWindow::refresh);
    connect(btnSavePdf, &QPushButton::clicked, this, &MonthCheckWindow::btnSavePdfClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

MonthCheckWindow::~MonthCheckWindow() = default;

// Everything is read into locals first, and the members are replaced only after all three reads
// have succeeded. A failed refresh therefore leaves the earlier outcome, labels and charts
// standing together.
bool MonthCheckWindow::refresh()
{
    const PaymentRules rules = PaymentRules::fromSettings(m_state.settings);
    MonthCheckResult result;
    QList<MonthTotal> totals;
    QString error;
    // The order matters: readMonthTotals() is given the two months that runMonthCheck() has just
    // put into result, and || skips it when the check has failed, so error keeps the text of the
    // first failure.
    if (!runMonthCheck(m_store, m_state.CurrentDataSet, std::nullopt, rules, m_state.settings.CheckChangePercent,
                       &result, &error)
        || !readMonthTotals(m_store, m_state.CurrentDataSet, rules, kMonthsCharted, {&result.month, &result.earlier},
                            &totals, &error)) {
        m_messages.showMessage(QStringLiteral("The month check cannot read %1: %2").arg(m_state.CurrentDataSet, error));
        return false;
    }
    ApprovalState approval;
    if (!readApprovalState(m_store, m_state.CurrentDataSet, &approval, &error)) {
        m_messages.showMessage(QStringLiteral("The month check cannot read %1: %2").arg(m_state.CurrentDataSet, error));
        return false;
    }
    m_result = std::move(result);
    m_totals = std::move(totals);
    lblApproval->setText(QStringLiteral("Approval: %1").arg(approval.text()));
    // The counts cover all findings, whatever the filter shows. What is not a problem counts as a
    // note: 7 findings with 2 problems read "2 problems, 5 notes".
    const int problems = problemCount(m_result.findings);
    lblMonths->setText(QStringLiteral("%1: %2 problems, %3 notes")
                           .arg(MonthCheckReport::titleText(m_result.month.dataSet, m_result.earlier.dataSet))
                           .arg(problems)
                           .arg(m_result.findings.size() - problems));
    m_model->setFindings(m_result.findings);
    showCharts();
    return true;
}

void MonthCheckWindow::showCharts()
{
    // The views delete the charts they showed before.
    chartTotals->setChart(monthTotalsChart(m_totals));
    chartChanges->setChart(
        contractorChangesChart(netPairs(m_result), m_result.month.dataSet, m_result.earlier.dataSet));
}

void MonthCheckWindow::cbSeverityChange()
{
    m_model->setSeverity(cbSeverity->currentData().toString());
}

void MonthCheckWindow::lstFindingsDblClick(const QModelIndex &index)
{
    // The row belongs to the table as filtered, so the finding is asked of the model and not taken
    // from m_result.findings by index.
    const MonthFinding *finding = m_model->finding(index.row());
    if (!finding || !onOpenShift)
        return;
    // An absent contractor is not in the month checked, so there are no shifts to open and a
    // message says so instead.
    if (finding->kind == QLatin1String("absent")) {
        m_messages.showMessage(QStringLiteral("%1 is not in %2.")
                                   .arg(MonthFindingsModel::contractorText(*finding), m_result.month.dataSet));
        return;
    }
    // A finding can name several shifts; the first is opened. Record numbers 14 and 15 give 14, an
    // empty list gives 0.
    onOpenShift(finding->id, finding->recnos.isEmpty() ? 0 : finding->recnos.first());
}

void MonthCheckWindow::btnSavePdfClick()
{
    QString path = fileDialogs().getSaveFileName(this, QStringLiteral("Save PDF"),
                                                 m_result.month.dataSet + QStringLiteral("_MonthCheck.pdf"),
                                                 QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only a name without an extension gets one: "May" becomes "May.pdf", while "May.txt" stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    if (!savePdf(path, &error))
        m_messages.showMessage(error);
}

// Writes what the last successful refresh() left in the members. The filter narrows only the list
// of findings; the charts still cover the whole outcome.
bool MonthCheckWindow::savePdf(const QString &path, QString *error)
{
    // The findings the window shows, under the filter chosen.
    QList<MonthFinding> shown;
    for (const MonthFinding *f : m_model->shown())
        shown.append(*f);
    MonthCheckReport findings(m_result.month.dataSet, m_result.earlier.dataSet, shown);
    // The painting callback below captures this layout by reference, so it has to run before
    // savePdf() returns.
    const ReportLayout layout = layoutReport(findings.report);
    // In front of the findings, a page of the title and both charts side by side.
    return writeLayoutPdf(layout, path, error, [&](QPainter &painter, QPagedPaintDevice &device) {
        // The layout measures in millimetres and the painter in device dots. At 300 dpi this gives
        // about 11.8 dots per mm, so a 10 mm margin becomes 118 dots.
        const double dotsPerMm = device.logicalDpiX() / 25.4;
        const QRectF page(layout.marginLeft * dotsPerMm, layout.marginTop * dotsPerMm,
                          layout.printableWidth * dotsPerMm, layout.printableHeight * dotsPerMm);
        painter.setFont(toQFont(ReportFont{QStringLiteral("Arial"), 16.0, true}));
        const double titleHeight = 12.0 * dotsPerMm;
        painter.drawText(QRectF(page.left(), page.top(), page.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                         layout.documentTitle);
        const double gap = 6.0 * dotsPerMm;
        const double chartWidth = (page.width() - gap) / 2.0;
        const double chartTop = page.top() + titleHeight;
        // Four fifths of the width, unless the space under the title is less. On a printable area
        // of 277 x 190 mm a chart is (277 - 6) / 2 = 135.5 mm wide, 178 mm are left below the
        // title, and the height becomes 108.4 mm.
        const double chartHeight = std::min(page.height() - titleHeight, chartWidth * 0.8);
        // New charts are made here because paintChart() deletes the chart it is given; handing it
        // one shown in chartTotals or chartChanges would leave that view with a deleted chart.
        paintChart(monthTotalsChart(m_totals), painter, QRectF(page.left(), chartTop, chartWidth, chartHeight));
        paintChart(contractorChangesChart(netPairs(m_result), m_result.month.dataSet, m_result.earlier.dataSet),
                   painter, QRectF(page.left() + chartWidth + gap, chartTop, chartWidth, chartHeight));
    });
}
