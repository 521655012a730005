/*
 * Shows a report page by page and lets the user print it or save it in several formats. The
 * preview widget asks for its pages through paintPages(), which runs the report and keeps the
 * layout in m_layout; saving writes that stored layout, while printing runs the report again. The
 * page label follows the widget's signal and the navigation commands. The report and the message
 * service are held by reference and must outlive the dialog.
 */
#include "payments/ui/preview/ReportPreview.h"

#include "common/messages/MessageService.h"
#include "common/ui/FileDialogs.h"
#include "common/ui/ScreenFit.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/ui/preview/ReportPrinting.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolBar>
#include <QVBoxLayout>

ReportPreviewDialog::ReportPreviewDialog(Report &report, MessageService &messages, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_messages(messages)
    , m_printer(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(report.documentTitle.isEmpty() ? appTitle() : report.documentTitle);
    // A page's height where the screen has it; on a small screen (a laptop's
    // 1366 x 768) as much as fits, and the page scrolls.
    placeInMiddle(this, QSize(900, 1000));

    // Full page with no margins puts the painter's origin at the corner of the paper, not at the
    // edge of a printable area. The page comes from the report, so the preview has its size and
    // orientation whatever the printer's own default is.
    m_printer->setFullPage(true);
    m_printer->setPageLayout(QPageLayout(QPageSize(report.pageSize), report.orientation, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
    m_view = new QPrintPreviewWidget(m_printer, this);
    m_view->setObjectName(QStringLiteral("previewView"));
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, &ReportPreviewDialog::paintPages);
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreviewDialog::updatePageLabel);

    auto *bar = new QToolBar(this);
    // Each command has a key of its own, named in its hint.
    const auto add = [&](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        // The dialog is the context of the connection, so the command's lambda, which uses the
        // dialog's members, is disconnected when the dialog goes.
        QAction *action = bar->addAction(text, this, slot);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        return action;
    };
    add(QStringLiteral("actFirst"), QStringLiteral("First"), QKeySequence(Qt::CTRL | Qt::Key_Home),
        [this] { m_view->setCurrentPage(1); updatePageLabel(); });
    add(QStringLiteral("actPrevious"), QStringLiteral("Previous"), QKeySequence(Qt::Key_PageUp), [this] {
        // Held at page 1, so Previous on the first page stays there.
        m_view->setCurrentPage(std::max(1, m_view->currentPage() - 1));
        updatePageLabel();
    });
    // The label must exist before updatePreview() runs below: previewChanged leads to
    // updatePageLabel(), which uses it without a check.
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    bar->addWidget(m_pageLabel);
    add(QStringLiteral("actNext"), QStringLiteral("Next"), QKeySequence(Qt::Key_PageDown), [this] {
        // Held at the last page: on page 3 of 3 this is min(3, 4), so the view stays on 3.
        m_view->setCurrentPage(std::min(m_view->pageCount(), m_view->currentPage() + 1));
        updatePageLabel();
    });
    add(QStringLiteral("actLast"), QStringLiteral("Last"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] {
        m_view->setCurrentPage(m_view->pageCount());
        updatePageLabel();
    });
    bar->addSeparator();
    add(QStringLiteral("actZoomIn"), QStringLiteral("Zoom In"), QKeySequence::ZoomIn, [this] { m_view->zoomIn(); });
    add(QStringLiteral("actZoomOut"), QStringLiteral("Zoom Out"), QKeySequence::ZoomOut, [this] { m_view->zoomOut(); });
    add(QStringLiteral("actFitWidth"), QStringLiteral("Page Width"), QKeySequence(Qt::CTRL | Qt::Key_1),
        [this] { m_view->fitToWidth(); });
    add(QStringLiteral("actWholePage"), QStringLiteral("Whole Page"), QKeySequence(Qt::CTRL | Qt::Key_0),
        [this] { m_view->fitInView(); });
    bar->addSeparator();
    add(QStringLiteral("actPrint"), QStringLiteral("Print"), QKeySequence::Print, [this] { printReport(); });
    add(QStringLiteral("actSave"), QStringLiteral("Save"), QKeySequence::Save, [this] { save(); });
    add(QStringLiteral("actClose"), QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { accept(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    // Runs the report once, now, so that pageCount() is right before show.
    m_view->updatePreview();
    m_view->fitToWidth();
    updatePageLabel();
}

ReportPreviewDialog::~ReportPreviewDialog()
{
    // The view works with the printer but does not own it, so it goes first. Left to the dialog's
    // own clean-up, it would be deleted after this body, when the printer is already gone.
    delete m_view;
    delete m_printer;
}

int ReportPreviewDialog::pageCount() const
{
    return m_view->pageCount();
}

int ReportPreviewDialog::currentPage() const
{
    return m_view->currentPage();
}

void ReportPreviewDialog::paintPages(QPrinter *printer)
{
    // The layout is stored before it is checked, so after a failed run m_layout holds the failure
    // and a later save works from that, not from older pages.
    m_layout = layoutReport(m_report);
    if (!m_layout.ok()) {
        // The preview repaints on demand: say it once.
        if (!m_failureShown)
            m_messages.showMessage(m_layout.failure);
        m_failureShown = true;
        return;
    }
    QPainter painter;
    if (!painter.begin(printer))
        return;
    paintReportPages(painter, *printer, m_layout);
    painter.end();
}

void ReportPreviewDialog::updatePageLabel()
{
    m_pageLabel->setText(QStringLiteral(" Page %1 of %2 ").arg(m_view->currentPage()).arg(m_view->pageCount()));
}

// The "::" picks the free function; without it the name would find this member, which takes no
// arguments.
void ReportPreviewDialog::printReport()
{
    ::printReport(m_report, m_messages);
}

void ReportPreviewDialog::save()
{
    QString selected;
    const QString path = fileDialogs().getSaveFileName(
        this, QStringLiteral("Save Report"), proposedFileName(m_report),
        QStringLiteral("PDF document (*.pdf);;CSV for spreadsheets (*.csv);;ODF text for word processors (*.odt);;"
                       "SVG pictures of the pages (*.svg)"),
        &selected);
    if (path.isEmpty())
        return;
    QString target = path;
    if (QFileInfo(path).suffix().isEmpty()) {
        // The filter chosen gives the extension a bare name lacks.
        const qsizetype star = selected.indexOf(QLatin1String("*."));
        // For "PDF document (*.pdf)" the star is at 14 and the bracket at 19, so this takes 4
        // characters from 15: ".pdf". With no pattern in the filter the name stays bare, and
        // saveAs() writes a PDF.
        if (star >= 0)
            target += selected.mid(star + 1, selected.indexOf(u')', star) - star - 1);
    }
    saveAs(target);
}

bool ReportPreviewDialog::saveAs(const QString &path)
{
    // The extension is compared in lower case, so "X.CSV" is a CSV too. An extension not named
    // below, or none, gives a PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString error;
    bool ok = false;
    if (suffix == QLatin1String("csv"))
        ok = writeLayoutCsv(m_layout, path, &error);
    else if (suffix == QLatin1String("odt"))
        ok = writeLayoutOdf(m_layout, path, &error);
    else if (suffix == QLatin1String("svg"))
        ok = writeLayoutSvg(m_layout, path, &error);
    else
        ok = writeLayoutPdf(m_layout, path, &error);
    if (!ok)
        m_messages.showMessage(error);
    return ok;
}

QString proposedFileName(const Report &report)
{
    QString name = report.fileName.isEmpty() ? report.documentTitle : report.fileName;
    // Characters a file name cannot hold, or that other systems refuse.
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    // Each such character becomes one underscore: "Invoice 3/4: May" gives "Invoice 3_4_ May". A
    // name made only of them is therefore not empty and does not fall back to "Report".
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty())
        name = QStringLiteral("Report");
    return QDir::home().filePath(name + QStringLiteral(".pdf"));
}

void previewReport(QWidget *parent, Report &report, MessageService &messages)
{
    // exec() returns when the dialog is closed, so the caller's report need only live for the
    // length of this call.
    ReportPreviewDialog dialog(report, messages, parent);
    dialog.exec();
}
