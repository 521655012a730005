#include "common/settings/IniFile.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/SettingsKeys.h"
#include "payments/cli/CliContext.h"

#include <QFile>

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

// vorpay secret set|clear KEY: keeps a password or token where the settings
// editor would, in the desktop's keyring when one answers, else protected in
// the settings file. The secret comes on standard input only, so that it is
// never seen in a process list or a shell's history.

namespace {

struct SecretName
{
    const char *name;
    const SettingKey *key;
};

const SecretName kSecrets[] = {
    {"mail-password", &SettingKeys::MailPassword},
    {"database-password", &SettingKeys::DatabasePassword},
    {"oauth-client-secret", &SettingKeys::MailOAuthClientSecret},
    {"oauth-refresh-token", &SettingKeys::MailOAuthRefreshToken},
};

// Turns the terminal's echo off while the secret is typed.
class NoEcho
{
public:
    NoEcho()
    {
        m_active = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (!m_active)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~NoEcho()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    bool active() const { return m_active; }

private:
    termios m_saved{};
    bool m_active = false;
};

// The first line of standard input, without its line end.
QString readSecretLine(CliContext &ctx)
{
    NoEcho noEcho;
    if (noEcho.active()) {
        ctx.err << "Secret (not shown): ";
        ctx.err.flush();
    }
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
        line.push_back(char(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (noEcho.active())
        ctx.err << "\n";
    QString secret = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return secret;
}

} // namespace

int cmdSecret(CliContext &ctx, const QStringList &args)
{
    const SettingKey *key = nullptr;
    for (const SecretName &s : kSecrets)
        if (args.size() == 2 && args[1] == QLatin1String(s.name))
            key = s.key;
    const bool set = !args.isEmpty() && args[0] == QLatin1String("set");
    if (!key || (!set && args[0] != QLatin1String("clear"))) {
        ctx.err << "Usage: vorpay secret set|clear KEY (mail-password, database-password, oauth-client-secret"
                   " or oauth-refresh-token); set reads the secret from standard input\n";
        return CliUsage;
    }

    QString secret;
    if (set) {
        secret = readSecretLine(ctx);
        if (secret.isEmpty()) {
            ctx.err << "vorpay: no secret on standard input (to remove one: vorpay secret clear " << args[1] << ")\n";
            return CliFailed;
        }
    }
    IniFile ini(ctx.settingsPath);
    SecretPlace place = SecretPlace::None;
    QString failure;
    const bool written = writeSecret(ini, *key, secret, &place, &failure);
    secret.fill(QLatin1Char('\0'));
    if (!written) {
        ctx.err << "vorpay: Unable to write to " << failure << '\n';
        return CliFailed;
    }
    if (set)
        ctx.out << secretPlaceText(place) << '\n';
    return CliOk;
}
