#include "payments/cli/CliContext.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/documents/report/DocumentPool.h"
#include "payments/documents/report/ReportOutput.h"
#include "payments/documents/solo/SoloForm.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/pay/DataSetPay.h"
#include "payments/store/ShiftQuery.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const char kSoloModeOnly[] = "vorpay: the GP Solo form is produced only in Solo mode ([DEFAULTS] Solo=1)\n";

// vorpay solo DATASET --all --dir DIR [--jobs N]: the form of every
// contractor due one, in surname order, as ID_SNAME_Solo_DATASET.pdf in DIR
// (made when missing); no-Solo contractors get none. The figures come from
// one pass over the data set, the same sums vorpay pay prints. The forms
// are drawn N at a time on worker threads and written here in order, so
// the files and lines are those of one thread. A form that cannot be
// written is reported and the run goes on; the status is then 1.
int soloForAll(CliContext &ctx, QStringList words)
{
    words.removeAll(QStringLiteral("--all"));
    const QString dir = takeOption(words, QStringLiteral("--dir"));
    int jobs = 0;
    if (!takeJobs(words, &jobs) || words.size() != 1 || dir.isEmpty()
        || words.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay solo DATASET --all --dir DIR [--jobs N]\n";
        return CliUsage;
    }
    if (!ctx.state.settings.SoloMode) {
        ctx.err << kSoloModeOnly;
        return CliFailed;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    const QString &dataSet = ctx.state.CurrentDataSet;

    QList<ContractorPay> contractors;
    QString error;
    if (!payOfDataSet(ctx.store, dataSet, PaymentRules::fromSettings(ctx.state.settings), &contractors, &error)) {
        ctx.err << "vorpay: " << error << "\n";
        return CliFailed;
    }
    if (!QDir().mkpath(dir)) {
        ctx.err << "vorpay: cannot make the folder " << QDir::toNativeSeparators(dir) << "\n";
        return CliFailed;
    }
    struct Form
    {
        QString id;
        QString path;
        QByteArray pdf;
        QString error;   // a missing column, or the form could not be drawn
    };
    const MainState &state = ctx.state;
    DocumentPool<Form> pool(jobs);
    qsizetype next = 0;
    int failed = 0;
    while (next < contractors.size() || !pool.isEmpty()) {
        for (; next < contractors.size() && pool.wantsMore(); ++next) {
            const ContractorPay &contractor = contractors.at(next);
            if (contractor.figures.noSolo)
                continue;
            Form form;
            form.id = contractor.header.value(QStringLiteral("id")).toString();
            const QString sname = contractor.header.value(QStringLiteral("sname")).toString();
            form.path = QDir(dir).filePath(soloFormFileName(form.id, sname, dataSet));
            SoloContractor solo;
            if (!soloContractorFrom(contractor.header, &solo, &form.error)) {
                pool.add([form] { return form; });
                continue;
            }
            pool.add([form, solo, amounts = soloAmountsFrom(contractor.figures), &state]() mutable {
                soloFormPdf(solo, amounts, state, &form.pdf, &form.error);
                return form;
            });
        }
        if (pool.isEmpty())
            break;
        Form form = pool.take();
        if (form.error.isEmpty() && writePdfBytes(form.pdf, form.path, &form.error)) {
            ctx.out << form.path << "\n";
        } else {
            ctx.err << "vorpay: " << form.id << ": " << form.error << "\n";
            ++failed;
        }
    }
    return failed == 0 ? CliOk : CliFailed;
}

} // namespace

// vorpay solo DATASET ID --pdf FILE: one contractor's GP Solo form as PDF,
// worked out and filled as the detail window's "Create Solo PDF" does.
// With --all --dir DIR instead of ID and --pdf, every due contractor's form.
int cmdSolo(CliContext &ctx, const QStringList &args)
{
    if (args.contains(QStringLiteral("--all")))
        return soloForAll(ctx, args);
    QStringList words = args;
    const QString pdfPath = takeOption(words, QStringLiteral("--pdf"));
    if (words.size() != 2 || pdfPath.isEmpty() || words.at(0).startsWith(QLatin1String("--"))
        || words.at(1).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay solo DATASET ID --pdf FILE\n       vorpay solo DATASET --all --dir DIR\n";
        return CliUsage;
    }
    const QString dataSet = words.at(0);
    const QString id = words.at(1);

    // Outside Solo mode the pay rules work out no employer contribution and
    // deduct at the contractor's own rate, so the figures would not be the
    // form's: VorPayments offers the form only in Solo mode, and so does this.
    if (!ctx.state.settings.SoloMode) {
        ctx.err << kSoloModeOnly;
        return CliFailed;
    }

    if (!selectDataSet(ctx, dataSet))
        return CliFailed;
    QSqlRecord header;
    if (!selectContractor(ctx, dataSet, id, &header))
        return CliFailed;
    QString error;

    QSqlQuery shifts = shiftQuery(ctx.store, ctx.state.CurrentDataSet, ctx.state.CurrentContractorId, &error);
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    PaymentFigures figures;
    if (!ContractorSoloForm(pdfPath, header, shifts, ctx.state, nullptr, &error, &figures)) {
        ctx.err << error << "\n";
        return CliFailed;
    }

    const bool nhs = soloFormFor(ctx.state.settings.DefaultEmployerannuation) == SoloFormKind::NhsPensionScheme;
    ctx.out << (nhs ? "NHS Pension Scheme" : "HPSS") << " GP Solo form written to " << pdfPath << "\n";
    if (figures.noSolo)
        ctx.err << "vorpay: note: " << ctx.state.CurrentContractorId
                << " is a no-Solo contractor; the invoice run sends no form for them\n";
    return CliOk;
}
