#pragma once

#include "common/settings/StoreLocation.h"

#include <QString>
#include <QStringList>

// The values VorPayments reads from VorPayments.ini once at start-up.
// Field names follow the settings they come from.
struct PaymentSettings
{
    QString LayoutName;
    QString LayoutAddress;
    QString LayoutTelephone;

    double DefaultSuperannuation = 0.0;    // percent
    double DefaultEmployerannuation = 14.0; // percent
    double CheckChangePercent = 50.0;       // [CHECK] ChangePercent: a net pay change the month check notes
    bool CheckRequireApproval = false;      // [CHECK] RequireApproval: sends need an approved month
    bool CheckApproverNotEditor = false;    // [CHECK] ApproverNotEditor: the last editor cannot approve
    bool ProFormaMode = false;
    bool PartSuperannuationMode = false;
    bool SoloMode = false;

    QStringList ProFormaLines;  // Add1 to Add6; read only in pro-forma mode
    QStringList MailTextLines;  // EMailText values in file order

    QString MailFromAddress;
    QString MailFromName;
    QString MailServer;
    QString MailLogin;
    QString MailPassword;       // in clear, in memory only
    QString MailPasswordProblem;   // why a saved password cannot be read here (SecretSettings); "" when read
    QString MailTestAddress;
    int MailPort = 25;
    // Why SMTPPort cannot be used, naming the key and its value; "" when it
    // is a port number or missing. MailPort then holds what it read as.
    QString MailPortProblem;
    QString MailSecurity;       // "None", "STARTTLS", "SSL/TLS"; empty when the key is missing
    QString MailCAFile;         // extra trusted certificates (PEM); empty for none
    QString MailAuth;           // "Login" or "OAuth2"; empty when the key is missing (Login)
    QString MailOAuthProvider;  // "Microsoft", "Google" or "Custom"
    QString MailOAuthTenant;
    QString MailOAuthClientId;
    QString MailOAuthClientSecret;   // in clear, in memory only
    QString MailOAuthAuthorizeURL;   // empty: the provider's own
    QString MailOAuthTokenURL;
    QString MailOAuthScope;
    QString MailOAuthRefreshToken;   // in clear, in memory only
    QString MailOAuthTokenCommand;

    // The store: the [Database] section; for SQLite the file is the one
    // the program was given (path empty here).
    StoreLocation Database;

    QString SoloAuthority;
    QString SoloEACode;

    // What a mail session says instead of logging in with a password it
    // could not read ("" when there is none such).
    QString unreadableMailPasswordText() const;
    // The address a contractor's mail goes to: the test address when one is set.
    QString mailRecipient(const QString &address) const
    {
        return MailTestAddress.isEmpty() ? address : MailTestAddress;
    }

    // The one place the threshold is tested: below a standard rate of 0.1 %
    // the superannuation figures are not printed.
    bool NoSuperannuation() const { return !(DefaultSuperannuation >= 0.1); }
};

// Reads the settings file at iniPath (a missing file gives the defaults).
PaymentSettings LoadSettings(const QString &iniPath);
