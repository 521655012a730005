/*
 * Connects the filling of a Solo form with its output: fill passes this object to FillSoloForm as
 * the screen, and showSoloForm then previews or prints the finished report.
 */
#include "payments/ui/solo/SoloFormOutput.h"

#include "common/messages/MessageService.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/preview/ReportPrinting.h"

SoloForms::SoloForms(MessageService &messages, QWidget *parent)
    : m_messages(messages)
    , m_parent(parent)
{
}

bool SoloForms::fill(const QString &fileName, const QSqlRecord &header, const SoloAmounts &amounts,
                     const MainState &state, QString *error)
{
    return FillSoloForm(fileName, header, amounts, state, this, error);
}

bool SoloForms::showSoloForm(Report &report, SoloFormKind kind, QString *error)
{
    // Set before the branch, so the preview carries the same printer name as a direct print.
    report.printerName = kind == SoloFormKind::NhsPensionScheme ? chosenPrinterName() : hpssPrinterName;
    if (SoloPreviewMode) {
        previewReport(m_parent, report, m_messages);
        return true;
    }
    return printReport(report, error, QStringLiteral("The Solo form was not printed."));
}
