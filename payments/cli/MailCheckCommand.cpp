#include "payments/cli/CliContext.h"
#include "payments/mail/SmtpSession.h"

// Connects and logs in to the mail server of the settings, as a mail run
// would, then closes the session again. Nothing is mailed.
int cmdMailCheck(CliContext &ctx, const QStringList &args)
{
    if (!args.isEmpty()) {
        ctx.err << "Usage: vorpay mail-check\n";
        return CliUsage;
    }
    // The status line, as it changes; credentials are already masked.
    SmtpSession session([&ctx](const QString &text) {
        ctx.err << text << '\n';
        ctx.err.flush();
    });
    QString error = ctx.state.settings.unreadableMailPasswordText();
    if (!error.isEmpty()) {
        ctx.err << "vorpay: " << error << '\n';
        return CliFailed;
    }
    try {
        error = session.ConnectMailServer(MailServerSettings::from(ctx.state.settings));
    } catch (const MailError &e) {
        error = e.text();
    }
    if (!session.authMechanism().isEmpty())
        ctx.err << "Mechanism: " << session.authMechanism() << '\n';
    session.close();
    if (!error.isEmpty()) {
        ctx.err << error << '\n';
        return CliFailed;
    }
    ctx.out << "ready\n";
    return CliOk;
}
