/*
 * Sends a filled Solo form to a PDF file, the preview or the printer. fill hands itself to
 * FillSoloForm as the screen, and when no file name was given the finished report comes back
 * through showSoloForm, which picks the printer by the kind of form.
 */
#include "payments/documents/solo/SoloFormOutput.h"

#include "common/messages/MessageService.h"
#include "payments/documents/preview/PrinterChoice.h"
#include "payments/documents/preview/ReportPreview.h"
#include "payments/documents/preview/ReportPrinting.h"

namespace {

// Printing says what went wrong through a message service; FillSoloForm's
// callers want the text back instead, to report it their own way.
class CollectedMessages : public MessageService
{
public:
    void showMessage(const QString &text) override { texts << text; }
    bool askYesNo(const QString &text) override
    {
        // Nobody is there to answer, so the question joins the error text and the answer is no.
        texts << text;
        return false;
    }
    QStringList texts;
};

} // namespace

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
    report.printerName = kind == SoloFormKind::NhsPensionScheme ? chosenPrinterName() : hpssPrinterName;
    if (SoloPreviewMode) {
        // A preview counts as success here; its messages go to m_messages, not to *error.
        previewReport(m_parent, report, m_messages);
        return true;
    }
    CollectedMessages collected;
    if (printReport(report, collected))
        return true;
    if (error)
        *error = collected.texts.isEmpty() ? QStringLiteral("The Solo form was not printed.")
                                           : collected.texts.join(QLatin1Char('\n'));
    return false;
}
