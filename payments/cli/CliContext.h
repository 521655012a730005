#pragma once

#include "common/messages/StreamMessageService.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"

#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>

// What every vorpay command gets: the settings and store that VorPayments
// would use, messages to stderr, and stdout for data.
struct CliContext
{
    MainState &state;
    PaymentStore &store;
    StreamMessageService &messages;
    QTextStream &out;
    QTextStream &err;
    QString settingsPath;   // the settings file the state was read from
};

// Exit statuses of vorpay.
enum CliStatus { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// Makes the stored data set named (without regard to case) the current one,
// with its stored spelling and label. Prints "vorpay: no data set NAME" or
// the store's error and returns false when it cannot.
bool selectDataSet(CliContext &ctx, const QString &dataSet);

// Makes the contractor of the current data set (found by the store's
// FindContractor, ids without regard to case) the current one: *header and
// CurrentContractorId. Prints "vorpay: no contractor ID in data set DATASET"
// (the name as typed) or the store's error and returns false when it cannot.
bool selectContractor(CliContext &ctx, const QString &typedDataSet, const QString &id, QSqlRecord *header);

// A stored text as a line of text output writes it: each control character
// (an ESC that would drive the terminal, a tab or line break that would
// break the columns) as a C escape, "\x1b" (C1 controls "\u009b"), and a
// backslash as "\\", so that an escape cannot be confused with text typed
// that way. Any other text is returned unchanged. JSON output needs none of
// this: its encoder escapes.
QString terminalText(const QString &text);

// Takes "NAME VALUE" out of words and returns VALUE; an empty text when NAME
// is not there or has no value after it.
QString takeOption(QStringList &words, const QString &name);

// Takes "--jobs N" out of words: *jobs is N (documents drawn at once), 0
// when the option is not there. False when N is not a whole number from 1.
bool takeJobs(QStringList &words, int *jobs);

// One function per command; args are the words after the command's name.
int cmdDatasets(CliContext &ctx, const QStringList &args);
int cmdCheck(CliContext &ctx, const QStringList &args);
int cmdBackup(CliContext &ctx, const QStringList &args);
int cmdContractors(CliContext &ctx, const QStringList &args);
int cmdImport(CliContext &ctx, const QStringList &args);
int cmdPay(CliContext &ctx, const QStringList &args);
int cmdCheckMonth(CliContext &ctx, const QStringList &args);
int cmdSummary(CliContext &ctx, const QStringList &args);
int cmdStatement(CliContext &ctx, const QStringList &args);
int cmdSolo(CliContext &ctx, const QStringList &args);
int cmdMailCheck(CliContext &ctx, const QStringList &args);
int cmdMailSignIn(CliContext &ctx, const QStringList &args);
int cmdShifts(CliContext &ctx, const QStringList &args);
int cmdShift(CliContext &ctx, const QStringList &args);
int cmdInvoice(CliContext &ctx, const QStringList &args);
int cmdInvoices(CliContext &ctx, const QStringList &args);
int cmdSend(CliContext &ctx, const QStringList &args);
int cmdHistory(CliContext &ctx, const QStringList &args);
int cmdCopyStore(CliContext &ctx, const QStringList &args);
int cmdAudit(CliContext &ctx, const QStringList &args);
int cmdApprove(CliContext &ctx, const QStringList &args);
int cmdApprovals(CliContext &ctx, const QStringList &args);
int cmdSecret(CliContext &ctx, const QStringList &args);
