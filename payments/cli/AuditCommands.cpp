#include "payments/check/Approval.h"
#include "payments/cli/CliContext.h"
#include "payments/store/AuditLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// vorpay audit DATASET [--id ID] [--json]: the audit trail of a data set,
// oldest first: TIME<tab>USER<tab>ACTION<tab>RECNO<tab>ID<tab>DETAIL (TIME in
// UTC; RECNO and ID empty where a row concerns no shift).
int cmdAudit(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const bool asJson = words.removeAll(QStringLiteral("--json")) > 0;
    QString id;
    const qsizetype option = words.indexOf(QStringLiteral("--id"));
    if (option >= 0) {
        if (option + 1 >= words.size()) {
            ctx.err << "Usage: vorpay audit DATASET [--id ID] [--json]\n";
            return CliUsage;
        }
        id = words.takeAt(option + 1);
        words.removeAt(option);
    }
    if (words.size() != 1 || words.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay audit DATASET [--id ID] [--json]\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    QList<AuditEntry> entries;
    QString error;
    if (!readAudit(ctx.store, ctx.state.CurrentDataSet, id, &entries, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    if (asJson) {
        QJsonArray rows;
        for (const AuditEntry &e : entries)
            rows.append(QJsonObject{{QStringLiteral("time"), e.time.toString(Qt::ISODateWithMs)},
                                    {QStringLiteral("login"), e.login},
                                    {QStringLiteral("host"), e.host},
                                    {QStringLiteral("dbuser"), e.dbUser},
                                    {QStringLiteral("action"), e.action},
                                    {QStringLiteral("recno"), e.recno},
                                    {QStringLiteral("id"), e.id},
                                    {QStringLiteral("detail"), e.detail}});
        ctx.out << QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented));
        return CliOk;
    }
    // Ids and shift texts come from payment files: none may drive the terminal.
    for (const AuditEntry &e : entries)
        ctx.out << e.timeText() << '\t' << terminalText(e.userText()) << '\t' << e.action << '\t'
                << (e.recno > 0 ? QString::number(e.recno) : QString()) << '\t' << terminalText(e.id) << '\t'
                << terminalText(e.detail) << '\n';
    return CliOk;
}

// vorpay approve DATASET: records this user's approval of the month as it
// stands. Prints "approved by USER at TIME UTC".
int cmdApprove(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1 || args.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay approve DATASET\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, args.at(0)))
        return CliFailed;
    AuditEntry approval;
    QString error;
    if (!approveMonth(ctx.store, ctx.state.CurrentDataSet, ctx.state.settings, &approval, &error)) {
        ctx.err << "vorpay: " << error << "\n";
        return CliFailed;
    }
    ApprovalState state;
    state.kind = ApprovalState::Approved;
    state.approval = approval;
    ctx.out << terminalText(state.text()) << '\n';
    return CliOk;
}

// vorpay approvals DATASET: the month's approval as it stands: "approved by
// ... at ...", "changed since approved by ... at ..." or "not approved".
// Exit 0 only when approved.
int cmdApprovals(CliContext &ctx, const QStringList &args)
{
    if (args.size() != 1 || args.at(0).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay approvals DATASET\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, args.at(0)))
        return CliFailed;
    ApprovalState state;
    QString error;
    if (!readApprovalState(ctx.store, ctx.state.CurrentDataSet, &state, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    ctx.out << terminalText(state.text()) << '\n';
    return state.kind == ApprovalState::Approved ? CliOk : CliFailed;
}
