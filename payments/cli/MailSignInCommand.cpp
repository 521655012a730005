#include "common/settings/IniFile.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/SettingsKeys.h"
#include "payments/cli/CliContext.h"
#include "payments/mail/MailOAuth.h"

// vorpay mail-signin [--timeout SECONDS]: the OAuth 2.0 sign-in of the mail
// settings without a window. The authorization URL is the first line of
// stdout, for a browser on this computer (the redirect comes back to a port
// on 127.0.0.1); the refresh token goes to the settings file, protected.
int cmdMailSignIn(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    int timeoutSeconds = 300;
    if (words.contains(QLatin1String("--timeout"))) {
        const std::optional<int> value = IniFile::parseWholeNumber(takeOption(words, QStringLiteral("--timeout")));
        if (!value || *value < 1)
            words << QStringLiteral("--timeout");   // a usage error below
        else
            timeoutSeconds = *value;
    }
    if (!words.isEmpty()) {
        ctx.err << "Usage: vorpay mail-signin [--timeout SECONDS]\n";
        return CliUsage;
    }
    const PaymentSettings &settings = ctx.state.settings;
    if (mailAuthFromText(settings.MailAuth) != MailAuth::OAuth2) {
        ctx.err << "vorpay: the mail settings do not sign in with OAuth 2.0 ([EMail] Auth=OAuth2)\n";
        return CliFailed;
    }
    if (!settings.MailOAuthTokenCommand.trimmed().isEmpty()) {
        ctx.err << "vorpay: the mail settings take their token from [EMail] OAuthTokenCommand; there is nothing"
                   " to sign in to\n";
        return CliFailed;
    }

    OAuthSignIn signIn(OAuthSettings::from(settings), settings.MailLogin);
    if (const QString error = signIn.start(); !error.isEmpty()) {
        ctx.err << "vorpay: " << error << '\n';
        return CliFailed;
    }
    ctx.out << signIn.authorizationUrl().toString(QUrl::FullyEncoded) << '\n';
    ctx.out.flush();
    ctx.err << "Open the address above in a browser on this computer and sign in to " << signIn.providerName()
            << " as " << settings.MailLogin << "; waiting up to " << timeoutSeconds << " s.\n";
    ctx.err.flush();

    QString refreshToken;
    if (const QString error = signIn.finish(timeoutSeconds * 1000, &refreshToken); !error.isEmpty()) {
        ctx.err << "vorpay: " << error << '\n';
        return CliFailed;
    }
    IniFile ini(ctx.settingsPath);
    QString failedPath;
    if (!writeSecret(ini, SettingKeys::MailOAuthRefreshToken, refreshToken, nullptr, &failedPath)) {
        ctx.err << "vorpay: Unable to write to " << failedPath << '\n';
        return CliFailed;
    }
    ctx.out << "signed in\n";
    return CliOk;
}
