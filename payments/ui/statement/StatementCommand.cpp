/*
 * Reads the store twice, first for the data sets the dialog offers and then for the statement over
 * the chosen range, and a failure or a cancel at either stage returns before a report is built.
 */
#include "payments/ui/statement/StatementCommand.h"

#include "common/messages/MessageService.h"
#include "payments/documents/statement/StatementReport.h"
#include "payments/state/MainState.h"
#include "payments/ui/preview/PrinterChoice.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/statement/StatementRangeDialog.h"

void previewStatement(QWidget *parent, const MainState &state, const PaymentStore &store, MessageService &messages,
                      const QString &contractorId)
{
    QList<StatementDataSet> dataSets;
    QString error;
    if (!statementDataSets(store, &dataSets, &error)) {
        messages.showMessage(error);
        return;
    }
    StatementRangeDialog dialog(dataSets, defaultStatementRange(dataSets, state.CurrentDataSet), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const StatementRange range = dialog.range();

    ContractorStatement statement;
    StatementError failure;
    if (!readContractorStatement(store, PaymentRules::fromSettings(state.settings), range.from, range.to,
                                 contractorId, &statement, &failure)) {
        // "no contractor 4101 in data sets ..." begins a sentence here.
        QString text = failure.text;
        // A store failure's text is shown as it came. The empty test must come before text[0],
        // which needs a first character.
        if (failure.kind != StatementError::Store && !text.isEmpty())
            text[0] = text[0].toUpper();
        messages.showMessage(text);
        return;
    }
    StatementReport document(statement, state.settings);
    document.report.printerName = chosenPrinterName();
    // The three-argument arg() fills all places in one pass, so a % in an id is not taken for a
    // place: 4101 from DEC2025 to NOV2026 gives 4101_Statement_DEC2025_NOV2026.
    document.report.fileName = QStringLiteral("%1_Statement_%2_%3").arg(statement.id, range.from, range.to);
    previewReport(parent, document.report, messages);
}
