#pragma once

#include <QString>
#include <QStringList>

// One run of vorpay as a user would start it: a separate process, without a
// display or platform setting (it must run without them), output read as
// UTF-8.
struct VorpayRun
{
    int status = -1;   // exit status; -1 when it crashed or did not finish
    QString out;
    QString err;
};

// settings and db, when not empty, go before args as --settings and --db.
VorpayRun runVorpay(const QStringList &args, const QString &settings = QString(), const QString &db = QString(),
                    const QString &workingDir = QString());
