// vorpay: the command-line companion of VorPayments. Same settings file, same
// store, same rules; no window.

#include "common/Version.h"
#include "common/settings/AppPaths.h"
#include "payments/cli/CliContext.h"
#include "payments/cli/CommandDocs.h"
#include "payments/leftovers/Leftovers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef VORPAY_FULL
#include "payments/documents/report/ReportOutput.h"

#include <QGuiApplication>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

// vorpay runs the commands on the store itself and hands the others, which
// draw documents or speak to a mail server, to vorpay-full (see the folder's
// CMakeLists.txt): their functions are not in this program.
#ifdef VORPAY_FULL
#define VORPAY_FULL_ONLY(command) command
#else
#define VORPAY_FULL_ONLY(command) nullptr
#endif

namespace {

struct Command
{
    const char *name;
    const char *usage;
    const char *help;
    // Null where this program hands the command to vorpay-full.
    int (*run)(CliContext &, const QStringList &);
    // Draws documents: needs a GUI application for fonts and PDF. The others
    // start with a core application only, which is most of their start-up.
    bool draws = false;
    // Names and opens the stores it works on: the usual one is not opened.
    bool ownStores = false;
};

const Command kCommands[] = {
    {"datasets", "datasets", "List the stored data sets: name, a tab, label.", cmdDatasets},
    {"check", "check", "Check the store: prints ok, or each problem found (exit 1).", cmdCheck},
    {"backup", "backup FILE",
     "Copy the store to FILE while it stays in use, then check the copy: prints ok, or each problem found"
     " (exit 1).", cmdBackup},
    {"contractors", "contractors DATASET", "List a data set's contractors as the main window shows them.",
     cmdContractors},
    {"import", "import FILE [--overwrite]",
     "Import a payment file; an existing data set is replaced only with --overwrite."
     " Prints DATASET<tab>LABEL<tab>N contractors<tab>M shifts.", cmdImport},
    {"pay", "pay DATASET [--json]", "Pay figures of every contractor of a data set (CSV, or JSON).",
     cmdPay},
    {"check-month", "check-month DATASET [--against DATASET] [--json]",
     "What deserves a look before the month is paid: duplicate or overlapping shifts, negative pay, a missing"
     " address, shifts outside the month (problems); pay changes, new and absent contractors, zero pay,"
     " changed annuity or flags against the month before (or --against), unreadable times (notes). One line a"
     " finding: SEVERITY<tab>KIND<tab>ID<tab>SNAME<tab>DETAIL. Exit 1 when any is a problem.", cmdCheckMonth},
    {"audit", "audit DATASET [--id ID] [--json]",
     "The audit trail of a data set, oldest first: shifts added, changed and deleted, imports, send runs and"
     " approvals. One line a row: TIME<tab>USER<tab>ACTION<tab>RECNO<tab>ID<tab>DETAIL, DETAIL naming each field"
     " changed as \"field: old -> new\".", cmdAudit},
    {"approve", "approve DATASET",
     "Approve the month as it stands (any later change voids the approval). Prints \"approved by USER at TIME\".",
     cmdApprove},
    {"approvals", "approvals DATASET",
     "The month's approval: \"approved by ...\", \"changed since approved by ...\" or \"not approved\""
     " (exit 1 unless approved).", cmdApprovals},
    {"summary", "summary DATASET --pdf FILE [--csv FILE]",
     "Write the summary report of a data set as PDF, and its lines as CSV.", VORPAY_FULL_ONLY(cmdSummary), true},
    {"statement", "statement DATASET_FROM DATASET_TO ID --pdf FILE [--csv FILE]",
     "Write one contractor's statement as PDF, and its lines as CSV: a line for each stored data set whose month"
     " lies from the one data set's to the other's (shifts, fees, superannuation, additional contribution, the"
     " payment, net or gross, and the Solo employer contribution; a month the contractor is not in shows 0"
     " shifts), then the totals.", VORPAY_FULL_ONLY(cmdStatement), true},
    {"solo", "solo DATASET ID --pdf FILE | solo DATASET --all --dir DIR [--jobs N]",
     "Write one contractor's GP Solo form as PDF; with --all, the form of every contractor due one (no-Solo"
     " contractors have none), in surname order, as ID_SNAME_Solo_DATASET.pdf in DIR (made when missing),"
     " printing the path of each file written; --jobs N draws N forms at a time (one per core without it).",
     VORPAY_FULL_ONLY(cmdSolo), true},
    {"shifts", "shifts DATASET ID [--json]",
     "One contractor's shifts and totals as the detail window shows them (tab-separated, or JSON).", cmdShifts},
    {"shift", "shift add|set|delete DATASET ID|RECNO [FIELDS]",
     "Correct shifts as the shift editor does: shift add DATASET ID [FIELDS], shift set DATASET RECNO"
     " [FIELDS], shift delete DATASET RECNO. FIELDS: --date dd/mm/yy, --location T, --shift T, --times T,"
     " --rate N, --total N, --adj-time hh:mm, --adj-rate N, --extra extra|deduction|none, --notes T."
     " Prints the shift's line as vorpay shifts shows it.", cmdShift},
    {"mail-check", "mail-check",
     "Connect and log in to the mail server of the settings, showing the dialogue (credentials masked)"
     " and the mechanism used on stderr, then close. Prints \"ready\" when the server accepts.",
     VORPAY_FULL_ONLY(cmdMailCheck)},
    {"mail-signin", "mail-signin [--timeout SECONDS]",
     "Sign in to the OAuth 2.0 provider of the settings ([EMail] Auth=OAuth2) for mail: prints the address to"
     " open in a browser as its first line, waits (300 s unless --timeout) for the browser to come back to this"
     " computer, saves the sign-in ([EMail] OAuthRefreshToken, protected) and prints \"signed in\".",
     VORPAY_FULL_ONLY(cmdMailSignIn)},
    {"invoice", "invoice DATASET ID --pdf FILE",
     "Write one contractor's invoice as PDF (pro-forma or standard layout, as the settings say).",
     VORPAY_FULL_ONLY(cmdInvoice), true},
    {"invoices", "invoices DATASET --dir DIR [--jobs N]",
     "Write every contractor's invoice, in surname order, as ID_SNAME_DATASET.pdf in DIR (made when"
     " missing); prints the path of each file written. --jobs N draws N invoices at a time (one per core"
     " without it); the files and lines are the same either way.", VORPAY_FULL_ONLY(cmdInvoices), true},
    {"send", "send DATASET [--id ID]... [--failed-only [--include-in-doubt]] --yes [--verbose] [--jobs N]",
     "Mail the invoices as \"Send Pro-Forma's to Everyone\" does (all contractors, the given ones, or with"
     " --failed-only those whose last mail failed or was never sent; those whose last mail is in doubt only"
     " with --include-in-doubt), recording each attempt. One send run of a data set at a time. Without --yes"
     " says how many mails would go out. Prints ID<tab>EMAIL<tab>sent, or failed<tab>TEXT, or"
     " in-doubt<tab>TEXT (the message went out whole and no answer came: the server may have it); --verbose"
     " shows the mail dialogue on stderr (credentials masked). The next contractors' documents are drawn while"
     " one is mailed, --jobs N at a time (without it one per core but the one that mails).", VORPAY_FULL_ONLY(cmdSend), true},
    {"history", "history DATASET",
     "The recorded mail attempts of a data set, oldest first:"
     " TIME<tab>ID<tab>EMAIL<tab>RECIPIENT<tab>OUTCOME<tab>TEXT.", cmdHistory},
    {"copy-store", "copy-store --from A --to B [--replace]",
     "Copy every table of store A into store B (each a SQLite file or postgresql://USER@HOST:PORT/NAME) in one"
     " transaction, checking row counts and sums on both sides. B must be empty unless --replace, which deletes"
     " what it holds. Prints TABLE<tab>ROWS[<tab>COLUMN=SUM...] per table, then \"copied\".",
     cmdCopyStore, false, true},
    {"secret", "secret set|clear mail-password|database-password|oauth-client-secret|oauth-refresh-token",
     "Keep a password or token of the settings where VorControl keeps it: in the desktop's keyring when one"
     " answers, else protected in the settings file. set reads it from standard input (one line, not shown"
     " when typed) and prints where it went, \"keyring\" or \"settings file\"; clear removes it from both.",
     cmdSecret, false, true},
};

void printHelp(QTextStream &out, const AppPaths &paths)
{
    out << "Usage: vorpay [--settings FILE] [--db FILE|postgresql://USER@HOST:PORT/NAME] COMMAND [ARGS]\n"
           "       vorpay --version\n\n"
           "Works on the settings file and payment database of VorPayments. By default:\n"
           "  settings  " << QDir::toNativeSeparators(paths.settingsFile) << "\n"
           "  database  " << QDir::toNativeSeparators(paths.storeFile) << "\n"
        << (paths.besideProgram ? "(beside this program, as its folder can be written).\n\n"
                                : "(in your own folders, as this program's folder is not one to write to).\n\n")
        << "Commands:\n";
    for (const Command &c : kCommands)
        out << "  " << QString::fromLatin1(c.usage).leftJustified(40) << ' ' << c.help << '\n';
    out << "\nData goes to stdout, messages to stderr. Exit status: 0 success, 1 failure,\n"
           "2 usage error.\n";
}

QList<CommandText> commandTexts()
{
    QList<CommandText> texts;
    for (const Command &c : kCommands)
        texts.append({QString::fromUtf8(c.name), QString::fromUtf8(c.usage), QString::fromUtf8(c.help)});
    return texts;
}

// The manual page's date: the build's (SOURCE_DATE_EPOCH, as reproducible
// packages set it), else today.
QDate manPageDate()
{
    bool ok = false;
    const qint64 seconds = qgetenv("SOURCE_DATE_EPOCH").toLongLong(&ok);
    return ok ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date() : QDate::currentDate();
}

// The command named on the command line: the first word after the options
// --settings FILE and --db FILE; null when there is none or it is unknown.
// Read before any application object exists, as it decides which one to
// make, or whether this program runs the command at all.
const Command *commandOf(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "--settings" || word == "--db") {
            ++i;
            continue;
        }
        if (word.startsWith("--"))
            return nullptr;
        for (const Command &c : kCommands)
            if (word == c.name)
                return &c;
        return nullptr;
    }
    return nullptr;
}

#ifndef VORPAY_FULL
// Runs vorpay-full in place of this process, with the same arguments, so its
// output and exit status are the command's. It is beside this program in a
// build or a portable copy; an installed copy keeps it with the package's
// own programs (<prefix>/libexec/vorpayments), as no user starts it by name.
// Returns only when it cannot be started.
int handOver(char *argv[])
{
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::string full = (self.parent_path() / "vorpay-full").string();
    const std::string installed = (self.parent_path().parent_path() / "libexec/vorpayments/vorpay-full").string();
    const std::string &program = access(full.c_str(), X_OK) != 0 && access(installed.c_str(), X_OK) == 0 ? installed : full;
    argv[0] = const_cast<char *>(program.c_str());
    execv(program.c_str(), argv);
    std::fprintf(stderr, "vorpay: cannot start %s, which runs this command: %s\n", full.c_str(),
                 std::strerror(errno));
    return CliFailed;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    const Command *named = commandOf(argc, argv);
#ifdef VORPAY_FULL
    std::unique_ptr<QCoreApplication> app;
    if (named && named->draws) {
        // Documents are drawn with fonts, which need a GUI application; this
        // tool runs without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Without a desktop session there is no runtime folder; give the
        // platform a private one rather than a warning on every run.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QString runtime = QDir::temp().filePath(QStringLiteral("vorpay-runtime-%1").arg(getuid()));
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The fonts load while the command reads the store and checks the
    // month; done before the application goes.
    std::jthread warmUp;
    if (named && named->draws)
        warmUp = std::jthread(warmUpDrawing);
#else
    if (named && !named->run)
        return handOver(argv);
    QCoreApplication app(argc, argv);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("vorpay"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOR_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QCoreApplication::arguments().mid(1);
    const AppPaths defaults = appPaths();
    QString settingsPath = defaults.settingsFile;
    QString dbPath = defaults.storeFile;
    bool dbGiven = false;

    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--help")) {
            printHelp(out, defaults);
            return CliOk;
        }
        if (option == QLatin1String("--version")) {
            out << QCoreApplication::applicationVersion() << "\n";
            return CliOk;
        }
        // Not in --help: the build makes the manual page and the completion
        // with these (packaging/CMakeLists.txt).
        if (option == QLatin1String("--man")) {
            out << manPage(commandTexts(), QCoreApplication::applicationVersion(), manPageDate());
            return CliOk;
        }
        if (option == QLatin1String("--bash-completion")) {
            out << bashCompletion(commandTexts());
            return CliOk;
        }
        if ((option == QLatin1String("--settings") || option == QLatin1String("--db")) && !args.isEmpty()) {
            (option == QLatin1String("--settings") ? settingsPath : dbPath) = args.takeFirst();
            dbGiven = dbGiven || option == QLatin1String("--db");
            continue;
        }
        err << "vorpay: unknown or incomplete option " << option << "\n";
        printHelp(err, defaults);
        return CliUsage;
    }
    if (args.isEmpty()) {
        printHelp(err, defaults);
        return CliUsage;
    }

    const QString name = args.takeFirst();
    const Command *command = nullptr;
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            command = &c;
    if (!command) {
        err << "vorpay: unknown command " << name << "\n";
        printHelp(err, defaults);
        return CliUsage;
    }
#ifndef VORPAY_FULL
    // commandOf() handed such a command over at the start; this catches a
    // command line the two readings see differently, before the store opens.
    if (!command->run)
        return handOver(argv);
#endif
    if (args.contains(QLatin1String("--help"))) {
        out << "Usage: vorpay [--settings FILE] [--db FILE] " << command->usage << "\n" << command->help << "\n";
        return CliOk;
    }

    if (QFileInfo(settingsPath).isDir()) {
        err << "vorpay: the settings file " << QDir::toNativeSeparators(settingsPath)
            << " is a folder; name the file itself (VorPayments.ini)\n";
        return CliUsage;
    }
    // Working files of a run that was killed: pay data must not stay behind.
    removeLeftovers();

    StreamMessageService messages(stderr);
    MainState state;
    state.settings = LoadSettings(settingsPath);
    PaymentStore store(messages);
    QString error;
    // The user's folders are made at the first start of an installed copy.
    if ((settingsPath == defaults.settingsFile || (dbPath == defaults.storeFile && !command->ownStores))
        && !makeAppFolders(defaults, &error))
        err << error << "\n";
    // The settings choose the store; --db names another (a file is always
    // a SQLite store).
    StoreLocation location = state.settings.Database;
    location.path = dbPath;
    if (dbGiven && !parseStoreAddress(dbPath, state.settings.Database, &location, &error)) {
        err << "vorpay: " << error << "\n";
        return CliUsage;
    }
    if (command->ownStores && dbGiven) {
        err << "vorpay: " << name << " names its stores itself, not with --db\n";
        return CliUsage;
    }
    if (!command->ownStores) {
        if (!store.open(location, &error)) {
            err << error << "\n";
            return CliFailed;
        }
        store.UpgradeSchema();
    }

    CliContext ctx{state, store, messages, out, err, settingsPath};
    const int status = command->run(ctx, args);
    out.flush();
    err.flush();
    return status;
}
