// libFuzzer target: a payment file of any bytes, imported into a store in
// memory. Any crash, sanitizer report or store left inside a transaction is
// a fault.

#include "common/messages/MessageService.h"
#include "payments/import/PaymentImport.h"
#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "tests/fuzz/FuzzInput.h"

#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Answers Yes and No in turn, so both roads of the question are taken.
class FuzzMessages : public MessageService
{
public:
    void showMessage(const QString &) override {}
    bool askYesNo(const QString &) override { return (m_asked++ % 2) == 0; }

private:
    int m_asked = 0;
};

QTemporaryDir *g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_dir = &fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeFuzzInput(*g_dir, QStringLiteral("input.pay"), data, size);
    FuzzMessages messages;
    PaymentStore store(messages);
    if (!store.open(QStringLiteral(":memory:"), nullptr))
        std::abort();
    MainState state;
    state.settings.SoloMode = size % 2 == 0;
    // The same file twice: the second import finds its data set there.
    for (int round = 0; round < 2; ++round) {
        const ImportResult result = ImportPaymentFile(path, state, store, messages);
        // Whatever happened, no transaction may be left open.
        QSqlQuery probe(store.database());
        if (!probe.exec(QStringLiteral("BEGIN IMMEDIATE")) || !probe.exec(QStringLiteral("ROLLBACK")))
            std::abort();
        if (result.stored && (result.contractors < 0 || result.shifts < 0))
            std::abort();
    }
    return 0;
}
