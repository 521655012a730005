#pragma once

#include "common/settings/IniFile.h"

#include <QLatin1String>
#include <QString>

// Every key of VorPayments.ini with its type and default, in one place; both
// programs read and write through these entries.
enum class SettingType { Text, Decimal, Flag, WholeNumber, ProtectedText };

struct SettingKey
{
    QLatin1String section;
    QLatin1String key;
    SettingType type;
    QLatin1String defaultText;   // as it would stand in the file
};

namespace SettingKeys {

inline constexpr SettingKey LayoutName{QLatin1String("LAYOUT"), QLatin1String("Name"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey LayoutAddress{QLatin1String("LAYOUT"), QLatin1String("Address"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey LayoutTelephone{QLatin1String("LAYOUT"), QLatin1String("Telephone"), SettingType::Text, QLatin1String("")};

inline constexpr SettingKey Superannuation{QLatin1String("DEFAULTS"), QLatin1String("Superannuation"), SettingType::Decimal, QLatin1String("0")};
inline constexpr SettingKey Employerannuation{QLatin1String("DEFAULTS"), QLatin1String("Employerannuation"), SettingType::Decimal, QLatin1String("14")};
inline constexpr SettingKey ProForma{QLatin1String("DEFAULTS"), QLatin1String("ProForma"), SettingType::Flag, QLatin1String("0")};
inline constexpr SettingKey PartSuperannuation{QLatin1String("DEFAULTS"), QLatin1String("PartSuperannuation"), SettingType::Flag, QLatin1String("0")};
inline constexpr SettingKey Solo{QLatin1String("DEFAULTS"), QLatin1String("Solo"), SettingType::Flag, QLatin1String("0")};

// Add1 to Add6: the pro-forma name-and-address block.
inline constexpr QLatin1String ProFormaSection("ProForma");
inline constexpr int ProFormaLineCount = 6;
inline SettingKey proFormaLine(int number)   // 1 to 6
{
    static const char *const names[ProFormaLineCount] = {"Add1", "Add2", "Add3", "Add4", "Add5", "Add6"};
    return SettingKey{ProFormaSection, QLatin1String(names[number - 1]), SettingType::Text, QLatin1String("")};
}

// Mail body: any keys, values in file order; written as "1", "2", ...
inline constexpr QLatin1String EMailTextSection("EMailText");

inline constexpr SettingKey MailFromAddress{QLatin1String("EMail"), QLatin1String("FromAddress"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailFromName{QLatin1String("EMail"), QLatin1String("FromName"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailServer{QLatin1String("EMail"), QLatin1String("Server"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailLogin{QLatin1String("EMail"), QLatin1String("Login"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailPassword{QLatin1String("EMail"), QLatin1String("Password"), SettingType::ProtectedText, QLatin1String("")};
inline constexpr SettingKey MailTest{QLatin1String("EMail"), QLatin1String("TEST"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailPort{QLatin1String("EMail"), QLatin1String("SMTPPort"), SettingType::WholeNumber, QLatin1String("25")};
// Connection security: "None", "STARTTLS" or "SSL/TLS"; a missing key means
// STARTTLS when the server offers it. The editor leaves a missing key missing.
inline constexpr SettingKey MailSecurity{QLatin1String("EMail"), QLatin1String("Security"), SettingType::Text, QLatin1String("")};
// A PEM file of extra certificates to trust for the mail server (a service
// that runs its own certificate authority).
inline constexpr SettingKey MailCAFile{QLatin1String("EMail"), QLatin1String("CAFile"), SettingType::Text, QLatin1String("")};

// How the session signs in: "Login" (also for a missing key: AUTH LOGIN with
// Login and Password) or "OAuth2" (a token for the mailbox Login).
inline constexpr SettingKey MailAuth{QLatin1String("EMail"), QLatin1String("Auth"), SettingType::Text, QLatin1String("")};
// OAuth 2.0: "Microsoft", "Google" or "Custom". The endpoints and scope of the
// known providers are built in; the URL and scope keys override them.
inline constexpr SettingKey MailOAuthProvider{QLatin1String("EMail"), QLatin1String("OAuthProvider"), SettingType::Text, QLatin1String("Microsoft")};
inline constexpr SettingKey MailOAuthTenant{QLatin1String("EMail"), QLatin1String("OAuthTenant"), SettingType::Text, QLatin1String("organizations")};
inline constexpr SettingKey MailOAuthClientId{QLatin1String("EMail"), QLatin1String("OAuthClientId"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailOAuthClientSecret{QLatin1String("EMail"), QLatin1String("OAuthClientSecret"), SettingType::ProtectedText, QLatin1String("")};
inline constexpr SettingKey MailOAuthAuthorizeURL{QLatin1String("EMail"), QLatin1String("OAuthAuthorizeURL"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailOAuthTokenURL{QLatin1String("EMail"), QLatin1String("OAuthTokenURL"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey MailOAuthScope{QLatin1String("EMail"), QLatin1String("OAuthScope"), SettingType::Text, QLatin1String("")};
// Written by the sign-in; kept like the password.
inline constexpr SettingKey MailOAuthRefreshToken{QLatin1String("EMail"), QLatin1String("OAuthRefreshToken"), SettingType::ProtectedText, QLatin1String("")};
// Instead of the sign-in: a command whose first line of output is an access token.
inline constexpr SettingKey MailOAuthTokenCommand{QLatin1String("EMail"), QLatin1String("OAuthTokenCommand"), SettingType::Text, QLatin1String("")};

// The editor writes the section as SOLO; names match without regard to case.
inline constexpr SettingKey SoloAuthority{QLatin1String("SOLO"), QLatin1String("NHSPSAuthority"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey SoloEACode{QLatin1String("SOLO"), QLatin1String("NHSEACode"), SettingType::Text, QLatin1String("")};

// The month check: a contractor's net pay is noted when it differs from the
// month before by more than this many percent.
inline constexpr SettingKey CheckChangePercent{QLatin1String("CHECK"), QLatin1String("ChangePercent"), SettingType::Decimal, QLatin1String("50")};
// A send run refuses a month not approved since it last changed; and the
// approval is refused to the user who made the last change.
inline constexpr SettingKey CheckRequireApproval{QLatin1String("CHECK"), QLatin1String("RequireApproval"), SettingType::Flag, QLatin1String("0")};
inline constexpr SettingKey CheckApproverNotEditor{QLatin1String("CHECK"), QLatin1String("ApproverNotEditor"), SettingType::Flag, QLatin1String("0")};

// The payment store: "SQLite" (the default, also for a missing or unknown
// value) or "PostgreSQL" with the server's address and login. The password
// is kept like the mail password.
inline constexpr SettingKey DatabaseDriver{QLatin1String("Database"), QLatin1String("Driver"), SettingType::Text, QLatin1String("SQLite")};
inline constexpr SettingKey DatabaseHost{QLatin1String("Database"), QLatin1String("Host"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey DatabasePort{QLatin1String("Database"), QLatin1String("Port"), SettingType::WholeNumber, QLatin1String("5432")};
inline constexpr SettingKey DatabaseName{QLatin1String("Database"), QLatin1String("Name"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey DatabaseUser{QLatin1String("Database"), QLatin1String("User"), SettingType::Text, QLatin1String("")};
inline constexpr SettingKey DatabasePassword{QLatin1String("Database"), QLatin1String("Password"), SettingType::ProtectedText, QLatin1String("")};
inline constexpr SettingKey DatabaseSSLMode{QLatin1String("Database"), QLatin1String("SSLMode"), SettingType::Text, QLatin1String("prefer")};

} // namespace SettingKeys

// Typed access through the table: the default comes from the entry.
QString readText(const IniFile &ini, const SettingKey &key);
double readDecimal(const IniFile &ini, const SettingKey &key);
bool readFlag(const IniFile &ini, const SettingKey &key);
int readWholeNumber(const IniFile &ini, const SettingKey &key);
// Why a port key's value is no port number (1 to 65535), naming the key and
// the value as written; "" for a port number and for a missing or empty value.
QString portNumberProblem(const IniFile &ini, const SettingKey &key);

bool writeText(IniFile &ini, const SettingKey &key, const QString &value);
bool writeDecimal(IniFile &ini, const SettingKey &key, double value);
bool writeFlag(IniFile &ini, const SettingKey &key, bool value);
bool writeWholeNumber(IniFile &ini, const SettingKey &key, int value);
