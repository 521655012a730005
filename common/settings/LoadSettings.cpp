/*
 * Copies an ini file into one PaymentSettings value, key by key. Plain values go through typed
 * read helpers, while secrets go through readSecret, which gives the clear text together with the
 * reason when it cannot be read. LoadSettings itself returns no error: a bad password or port
 * leaves a text in its Problem field, which the code using that setting has to check.
 */
#include "common/settings/PaymentSettings.h"

#include "common/settings/IniFile.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/SettingsKeys.h"
#include "common/settings/StoreLocation.h"

PaymentSettings LoadSettings(const QString &iniPath)
{
    namespace K = SettingKeys;
    const IniFile ini(iniPath);
    PaymentSettings s;

    s.LayoutName = readText(ini, K::LayoutName);
    s.LayoutAddress = readText(ini, K::LayoutAddress);
    s.LayoutTelephone = readText(ini, K::LayoutTelephone);

    s.DefaultSuperannuation = readDecimal(ini, K::Superannuation);
    s.DefaultEmployerannuation = readDecimal(ini, K::Employerannuation);
    s.CheckChangePercent = readDecimal(ini, K::CheckChangePercent);
    s.CheckRequireApproval = readFlag(ini, K::CheckRequireApproval);
    s.CheckApproverNotEditor = readFlag(ini, K::CheckApproverNotEditor);

    s.ProFormaMode = readFlag(ini, K::ProForma);
    s.PartSuperannuationMode = readFlag(ini, K::PartSuperannuation);
    // One entry is added per line number, even for an empty value, so entry n - 1 is always line
    // n. With the mode off the list stays empty.
    if (s.ProFormaMode) {
        for (int n = 1; n <= K::ProFormaLineCount; ++n)
            s.ProFormaLines << readText(ini, K::proFormaLine(n));
    }

    s.MailTextLines = ini.readSectionValues(K::EMailTextSection);

    s.MailFromAddress = readText(ini, K::MailFromAddress);
    s.MailFromName = readText(ini, K::MailFromName);
    s.MailServer = readText(ini, K::MailServer);
    s.MailLogin = readText(ini, K::MailLogin);
    // Kept whole because both the text and the problem are needed; the OAuth secrets below keep
    // only their clear text.
    const StoredSecret password = readSecret(ini, K::MailPassword);
    s.MailPassword = password.clear;
    s.MailPasswordProblem = password.problem;
    s.MailTestAddress = readText(ini, K::MailTest);
    s.MailPort = readWholeNumber(ini, K::MailPort);
    s.MailPortProblem = portNumberProblem(ini, K::MailPort);
    s.MailSecurity = readText(ini, K::MailSecurity);
    s.MailCAFile = readText(ini, K::MailCAFile);
    s.MailAuth = readText(ini, K::MailAuth);
    s.MailOAuthProvider = readText(ini, K::MailOAuthProvider);
    s.MailOAuthTenant = readText(ini, K::MailOAuthTenant);
    s.MailOAuthClientId = readText(ini, K::MailOAuthClientId);
    s.MailOAuthClientSecret = readSecret(ini, K::MailOAuthClientSecret).clear;
    s.MailOAuthAuthorizeURL = readText(ini, K::MailOAuthAuthorizeURL);
    s.MailOAuthTokenURL = readText(ini, K::MailOAuthTokenURL);
    s.MailOAuthScope = readText(ini, K::MailOAuthScope);
    s.MailOAuthRefreshToken = readSecret(ini, K::MailOAuthRefreshToken).clear;
    s.MailOAuthTokenCommand = readText(ini, K::MailOAuthTokenCommand);

    s.Database = readStoreLocation(ini, QString());

    s.SoloMode = readFlag(ini, K::Solo);
    // Outside solo mode both fields stay empty, whatever the file holds.
    if (s.SoloMode) {
        s.SoloAuthority = readText(ini, K::SoloAuthority);
        s.SoloEACode = readText(ini, K::SoloEACode);
    }
    return s;
}

// Gives a text only when the password would really be used: a problem is recorded, a login is set
// and the method is not OAuth 2.0. The method is compared trimmed and without regard to case, so "
// oauth2 " counts too.
QString PaymentSettings::unreadableMailPasswordText() const
{
    // With OAuth 2.0 the password is not used.
    if (MailPasswordProblem.isEmpty() || MailLogin.isEmpty() || MailAuth.trimmed().compare(QLatin1String("OAuth2"), Qt::CaseInsensitive) == 0)
        return QString();
    // The problem is worded to follow this subject, as in "is no longer in the desktop's keyring".
    return QStringLiteral("The saved mail password ([EMail] Password) %1: type it again on VorControl's Email tab.")
        .arg(MailPasswordProblem);
}
