#include "payments/documents/solo/SoloForm.h"

#include "payments/documents/report/ReportOutput.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/state/MainState.h"

#include <QSqlRecord>

#include <algorithm>

namespace {

ReportFont arial(double pointSize, bool bold = false, bool italic = false)
{
    ReportFont font;
    font.family = QStringLiteral("Arial");
    font.pointSize = pointSize;
    font.bold = bold;
    font.italic = italic;
    return font;
}

ReportItem textItem(const SoloText &text)
{
    ReportItem item;
    item.kind = ItemKind::Label;
    item.top = text.top;
    item.left = text.left;
    item.hasFont = true;
    item.font = arial(text.pointSize, text.bold, text.italic);
    item.text = QString::fromUtf8(text.text);
    if (text.width > 0) {
        // A fixed box. Only a box with a height of its own is made for more
        // than one line; in any other the text stays on its line even when
        // it is wider than the box ("Monthly Superannuable GP Work" is), so
        // it never runs into the text below.
        item.autoSize = false;
        item.wordWrap = text.height > 0;
        item.width = text.width;
        item.height = text.height;
    }
    return item;
}

ReportItem boxItem(const SoloBox &box)
{
    ReportItem item;
    item.kind = ItemKind::Frame;
    item.top = box.top;
    item.left = box.left;
    item.width = box.width;
    item.height = box.height;
    return item;
}

ReportItem fieldItem(const SoloField &field, const QString &text)
{
    ReportItem item;
    item.kind = ItemKind::Label;
    item.name = QString::fromLatin1(field.name);
    item.top = field.top;
    item.left = field.left;
    item.width = field.width;
    item.autoSize = false;
    item.hasFont = true;
    item.font = arial(SoloPage::FieldPointSize);
    item.text = text;
    return item;
}

} // namespace

Report buildSoloReport(const SoloFormFields &fields)
{
    const SoloFormLayout &layout = soloFormLayout(fields.kind);

    Report report;
    report.pageSize = QPageSize::A4;
    report.orientation = QPageLayout::Portrait;
    report.marginTop = SoloPage::TopMargin;
    report.marginBottom = SoloPage::BottomMargin;
    report.marginLeft = SoloPage::LeftMargin;
    report.marginRight = SoloPage::RightMargin;
    report.defaultFont = arial(10);
    report.printIfEmpty = true;
    // The pension scheme's own form, text for text: "Monthly Superannuable
    // GP Work" is wider than its box there too.
    report.keepTextsInColumns = false;
    report.documentTitle = fields.kind == SoloFormKind::NhsPensionScheme ? QStringLiteral("GP SOLO")
                                                                         : QStringLiteral("GP SOLO (NI)");

    QList<ReportItem> items;
    for (const SoloText &text : layout.texts)
        items.append(textItem(text));

    // The rule is drawn through the middle of its item, as on the printed form.
    ReportItem rule;
    rule.kind = ItemKind::HRule;
    rule.top = layout.ruleTop + layout.ruleHeight / 2;
    rule.left = 0;
    rule.width = SoloPage::BandWidth;
    items.append(rule);

    for (const SoloBox &box : layout.boxes)
        items.append(boxItem(box));
    for (const SoloField &field : layout.fields)
        items.append(fieldItem(field, fields.value(QString::fromLatin1(field.name))));

    // The band is the whole form. It is 0.2 mm taller than A4 less these
    // margins, though nothing is printed in its last 10 mm: keep it within
    // the page so the form can never spill onto a second one.
    report.setBand(BandKind::Title, std::min(SoloPage::BandHeight, report.printableHeight()), items);
    return report;
}

bool soloFormPdf(const SoloContractor &contractor, const SoloAmounts &amounts, const MainState &state,
                 QByteArray *pdf, QString *error)
{
    Report report = buildSoloReport(fillSoloFields(contractor, amounts, state));
    return layoutPdfBytes(layoutReport(report), pdf, error);
}

bool FillSoloForm(const QString &fileName, const SoloContractor &contractor, const SoloAmounts &amounts,
                  const MainState &state, SoloFormScreen *screen, QString *error)
{
    const SoloFormFields fields = fillSoloFields(contractor, amounts, state);
    Report report = buildSoloReport(fields);
    // As the form is named when mailed with the invoice.
    report.fileName = contractor.sname + QStringLiteral("_Solo_") + state.CurrentDataSet;
    QString failure;
    bool ok = false;
    if (!fileName.isEmpty())
        ok = exportReportPdf(report, fileName, &failure);
    else if (screen)
        ok = screen->showSoloForm(report, fields.kind, &failure);
    else
        failure = QStringLiteral("The Solo form cannot be previewed or printed here: give a PDF file name.");
    if (!ok && error)
        *error = failure;
    return ok;
}

bool FillSoloForm(const QString &fileName, const QSqlRecord &header, const SoloAmounts &amounts,
                  const MainState &state, SoloFormScreen *screen, QString *error)
{
    SoloContractor contractor;
    if (!soloContractorFrom(header, &contractor, error))
        return false;
    return FillSoloForm(fileName, contractor, amounts, state, screen, error);
}

bool ContractorSoloForm(const QString &fileName, const QSqlRecord &header, QSqlQuery &shifts,
                        const MainState &state, SoloFormScreen *screen, QString *error, PaymentFigures *figures)
{
    QString failure;
    const PaymentFigures pay =
        CalculatePayment(header, shifts, PaymentRules::fromSettings(state.settings), &failure);
    if (figures)
        *figures = pay;
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return FillSoloForm(fileName, header, soloAmountsFrom(pay), state, screen, error);
}
