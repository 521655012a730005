/*
 * Names the user and computer afresh on each call; the login is "unknown" when both sources are
 * missing.
 */
#include "payments/store/LocalUser.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QString localLoginName()
{
    if (const passwd *entry = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("unknown"));
}

QString localHostName()
{
    return QSysInfo::machineHostName();
}
