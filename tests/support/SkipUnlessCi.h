#pragma once

#include <QString>
#include <QTest>

// CI sets CI=true. There a case whose test server (SMTP, OAuth provider,
// PostgreSQL) cannot start fails: CI must run it. On a developer's machine
// it is skipped with the reason.
inline bool runsUnderCi()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

#define VOR_SKIP_UNLESS_CI(reason)                                                                                  \
    do {                                                                                                           \
        if (runsUnderCi())                                                                                         \
            QFAIL(reason);                                                                                         \
        QSKIP(reason);                                                                                             \
    } while (false)
