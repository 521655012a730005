#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class MessageService;
class PaymentStore;
struct MainState;

struct ImportResult
{
    bool stored = false;
    int contractors = 0;
    int shifts = 0;
    // Fields of the payment-file line read last (after a failure, the line
    // that stopped the import).
    QStringList ImportFields;
};

// Imports one payment file. On success (stored == true) state.CurrentDataSet and
// state.CurrentLabel name the new data set; the caller then refills its list.
// Every message and question goes through `messages`. `progress`, when set, is
// called now and then with the number of records read so far.
//
// The file is read as a stream and stored in one transaction: a stop part-way
// (a bad record, a failed insert) leaves the store, and the state, as they
// were, including a data set the file was to replace.
// Before a data set is replaced, the store as it was is copied beside it
// (VorPayments.db.before-import, see KeepBeforeImportCopy); when that copy
// cannot be made the import stops with the store unchanged.
ImportResult ImportPaymentFile(const QString &fileName, MainState &state, PaymentStore &store,
                               MessageService &messages, const std::function<void(int)> &progress = {});
