#include "payments/check/MonthData.h"
#include "payments/cli/CliContext.h"
#include "payments/documents/invoice/InvoiceRun.h"
#include "payments/store/ShiftQuery.h"

#include <QSqlRecord>

namespace {

// Shows the month check's notice before the first message of the run.
class NoticeFirst : public MessageService
{
public:
    NoticeFirst(MessageService &messages, std::function<void()> notice)
        : m_messages(messages), m_notice(std::move(notice))
    {
    }
    void showMessage(const QString &text) override
    {
        m_notice();
        m_messages.showMessage(text);
    }
    bool askYesNo(const QString &text) override
    {
        m_notice();
        return m_messages.askYesNo(text);
    }

private:
    MessageService &m_messages;
    std::function<void()> m_notice;
};

} // namespace

// vorpay send DATASET [--id ID]... [--failed-only [--include-in-doubt]] --yes
// [--verbose] [--jobs N]: the send run of "Send Pro-Forma's to Everyone" (or of
// "Resend Failed" with --failed-only, which leaves out, and counts, those
// whose last mail is in doubt unless --include-in-doubt), each attempt
// recorded in MailLog. One line per contractor: ID, EMAIL (the
// contractor's own address), "sent", or "failed" or "in-doubt" and the
// text. A second run of the same data set is refused while one runs.
int cmdSend(CliContext &ctx, const QStringList &args)
{
    InvoiceRunRequest request;
    request.output = InvoiceOutput::Send;
    bool yes = false;
    bool verbose = false;
    bool badJobs = false;
    QStringList words;
    for (int i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        if (word == QLatin1String("--id") && i + 1 < args.size())
            request.ids << args.at(++i);
        else if (word == QLatin1String("--failed-only"))
            request.failedOnly = true;
        else if (word == QLatin1String("--include-in-doubt"))
            request.includeInDoubt = true;
        else if (word == QLatin1String("--yes"))
            yes = true;
        else if (word == QLatin1String("--verbose"))
            verbose = true;
        else if (word == QLatin1String("--jobs") && i + 1 < args.size()) {
            bool number = false;
            request.jobs = args.at(++i).toInt(&number);
            badJobs = !number || request.jobs < 1;
        }
        else
            words << word;
    }
    if (badJobs || words.size() != 1 || words.at(0).startsWith(QLatin1String("--"))
        || (request.includeInDoubt && !request.failedOnly)) {
        ctx.err << "Usage: vorpay send DATASET [--id ID]... [--failed-only [--include-in-doubt]] --yes [--verbose] [--jobs N]\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    for (const QString &id : std::as_const(request.ids)) {
        QSqlRecord header;
        QString error;
        if (!findContractor(ctx.store, ctx.state.CurrentDataSet, id, &header, &error)) {
            if (error.isEmpty())
                ctx.err << "vorpay: no contractor " << id << " in data set " << words.at(0) << "\n";
            else
                ctx.err << error << "\n";
            return CliFailed;
        }
    }

    QList<QSqlRecord> contractors;
    QString error;
    int inDoubt = 0;
    if (!InvoiceRunContractors(ctx.store, ctx.state.CurrentDataSet, request, &contractors, &error, &inDoubt)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    if (inDoubt > 0)
        ctx.err << "vorpay: " << inDoubtLeftOutText(inDoubt) << "\n";
    // The month check runs beside the run's first documents; its notice
    // still comes before anything the run says or mails.
    std::future<QString> problems = monthProblemsNoticeAside(ctx.store, ctx.state.CurrentDataSet, ctx.state.settings);
    bool noticeShown = false;
    const auto showNotice = [&] {
        if (noticeShown)
            return;
        noticeShown = true;
        const QString text = problems.get();
        if (!text.isEmpty())
            ctx.err << text << "\n";
        ctx.err.flush();
    };
    if (!yes) {
        showNotice();
        ctx.err << "vorpay: this would mail " << contractors.size() << (contractors.size() == 1 ? " contractor" : " contractors")
                << " of " << ctx.state.CurrentDataSet << "; add --yes to send\n";
        return CliUsage;
    }
    if (verbose)
        request.status = [&ctx, &showNotice](const QString &text) {
            showNotice();
            ctx.err << text << '\n';
            ctx.err.flush();
        };
    request.beforeMail = showNotice;
    NoticeFirst messages(ctx.messages, showNotice);

    const InvoiceRunResult result = RunInvoices(ctx.state, ctx.store, messages, request);
    showNotice();
    for (const InvoiceRunEntry &entry : result.entries) {
        ctx.out << entry.id << '\t' << entry.email << '\t';
        if (entry.ok)
            ctx.out << "sent\n";
        else
            ctx.out << (entry.inDoubt ? "in-doubt\t" : "failed\t") << QString(entry.error).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    }
    const bool allSent = result.end == InvoiceRunResult::Completed && result.failed() == 0;
    return allSent ? CliOk : CliFailed;
}
