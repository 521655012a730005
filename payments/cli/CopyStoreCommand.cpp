#include "payments/cli/CliContext.h"
#include "payments/store/StoreCopy.h"

#include <QFile>
#include <QFileInfo>

namespace {

const char kUsage[] = "Usage: vorpay copy-store --from FILE|postgresql://... --to FILE|postgresql://... [--replace]\n";

// A SQLite file this command made for a copy that then failed goes again,
// with the journal files beside it.
void removeNewFile(PaymentStore &store, const QString &path)
{
    store.close();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

// vorpay copy-store: every table of one store copied into another, say from
// the SQLite file onto the practice's PostgreSQL server. Opens both itself;
// the store of the settings or --db plays no part.
int cmdCopyStore(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const CopyInto into = words.removeAll(QStringLiteral("--replace")) > 0 ? CopyInto::ReplaceContents
                                                                           : CopyInto::EmptyStore;
    const QString fromText = takeOption(words, QStringLiteral("--from"));
    const QString toText = takeOption(words, QStringLiteral("--to"));
    if (fromText.isEmpty() || toText.isEmpty() || fromText.startsWith(QLatin1String("--"))
        || toText.startsWith(QLatin1String("--")) || !words.isEmpty()) {
        ctx.err << kUsage;
        return CliUsage;
    }
    // Whatever an address leaves out (the password above all) comes from the
    // settings, or from PGPASSWORD and ~/.pgpass.
    StoreLocation fromAt, toAt;
    QString error;
    if (!parseStoreAddress(fromText, ctx.state.settings.Database, &fromAt, &error)
        || !parseStoreAddress(toText, ctx.state.settings.Database, &toAt, &error)) {
        ctx.err << "vorpay: " << error << "\n";
        return CliUsage;
    }
    // Opening a missing file would make a new, empty store of it.
    if (!fromAt.isPostgres() && !QFileInfo::exists(fromAt.path)) {
        ctx.err << "vorpay: the database " << fromAt.display() << " does not exist.\n";
        return CliFailed;
    }

    PaymentStore from(ctx.messages);
    PaymentStore to(ctx.messages);
    if (!from.open(fromAt, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    from.UpgradeSchema();
    const bool newFile = !toAt.isPostgres() && !QFileInfo::exists(toAt.path);
    if (!to.open(toAt, &error)) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    to.UpgradeSchema();

    CopyReport report;
    if (!copyStore(from, to, &report, &error, into)) {
        ctx.err << "vorpay: " << error << "\n";
        if (report.targetHeldData && into == CopyInto::EmptyStore)
            ctx.err << "vorpay: give --replace to delete what " << toAt.display() << " holds and copy "
                    << fromAt.display() << " in its place.\n";
        if (newFile)
            removeNewFile(to, toAt.path);
        return CliFailed;
    }
    for (const TableFigures &table : report.tables) {
        ctx.out << table.table << '\t' << table.rows;
        for (const ColumnSum &sum : table.sums)
            ctx.out << '\t' << sum.column << '=' << sum.text();
        ctx.out << '\n';
    }
    ctx.out << "copied\n";
    return CliOk;
}
