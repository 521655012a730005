/*
 * Fills a small payments store once, then compares what bash, man and the usage parser produce
 * with fixed lists or with the command names printed by --help. Those names are the yardstick for
 * both the manual page and the completion script, so a command missing from either fails here.
 * initTestCase has to succeed first: it leaves the database, a folder and a file in the temporary
 * folder, and the completion slots look these up by name. Parsing of usage lines is tested apart
 * from that, with strings handed straight to commandSyntax.
 */
#include "payments/cli/CommandDocs.h"
#include "payments/store/PaymentStore.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/Vorpay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// vorpay's manual page and bash completion, as the package installs them:
// both come from the table that prints --help.
class VorpayDocsTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all slots and removed with its contents when the test object is destroyed, so the
    // paths below are valid for the whole run.
    QTemporaryDir m_dir;
    QString m_settings;
    QString m_db;

    // The command names --help lists, in its order.
    static QStringList helpCommands()
    {
        const VorpayRun help = runVorpay({QStringLiteral("--help")});
        QStringList names;
        // Lines count only between the "Commands:" heading and the first line after it that is not
        // indented by two spaces. Without the flag, indented lines of an earlier section would be
        // taken for commands.
        bool inList = false;
        for (const QString &line : help.out.split(QLatin1Char('\n'))) {
            if (line == QLatin1String("Commands:")) {
                inList = true;
                continue;
            }
            if (inList && line.startsWith(QLatin1String("  ")))
                names << line.trimmed().section(QLatin1Char(' '), 0, 0);
            else if (inList)
                break;
        }
        return names;
    }

    // What bash offers for the words (the last one is the one completed),
    // sorted; vorpay is the built one.
    QStringList complete(const QStringList &words)
    {
        // With bash -c the first argument after the script text becomes $0, here the completion
        // file, and the rest become "$@". For the single word "con", "$@" is vorpay and con, so $#
        // is 2 and COMP_CWORD is 1, the index of the word being completed. The caller therefore
        // has to pass at least one word, an empty one if nothing is typed yet.
        QProcess bash;
        bash.start(QStringLiteral("bash"),
                   QStringList{QStringLiteral("-c"),
                               QStringLiteral("source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 ));"
                                              " _vorpay; printf '%s\\n' \"${COMPREPLY[@]}\""),
                               QStringLiteral(VOR_PACKAGING_DIR "/completion/vorpay"),
                               QStringLiteral(VOR_BIN_DIR "/vorpay")}
                       + words);
        // A list with this text matches no expected result, so a hung or missing bash shows up as
        // a readable comparison failure.
        if (!bash.waitForFinished(60000))
            return {QStringLiteral("(bash did not finish)")};
        // With an empty COMPREPLY, printf still prints one blank line. Skipping empty parts turns
        // that into an empty list, which the row for a typed value expects.
        QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The sort is case-sensitive, so capitals come before small letters: OCT2026 stands before
        // aug2026 in the expected lists.
        offered.sort();
        return offered;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Only the path is set here; this function writes no settings file.
        m_settings = m_dir.filePath(QStringLiteral("VorPayments.ini"));
        m_db = m_dir.filePath(QStringLiteral("VorPayments.db"));
        RecordingMessageService messages;
        // The store is local, so it is destroyed when this function returns and before the first
        // completion reads the same database.
        PaymentStore store(messages);
        QString error;
        StoreLocation location;
        location.path = m_db;
        QVERIFY2(store.open(location, &error), qPrintable(error));
        StoreRows rows(store);
        QVERIFY2(rows.dataSet("OCT2026", "October 2026") && rows.dataSet("aug2026", "August 2026"),
                 qPrintable(rows.error));
        // The two data sets share no id, so the ids offered tell which data set the completion
        // looked in: 1234 and 77 for OCT2026, 9 for aug2026.
        QVERIFY2(rows.contractors("OCT2026", {"id", "fname", "sname"}, {{"1234", "John", "Smith"}, {"77", " ", "Jones"}})
                     && rows.contractors("aug2026", {"id", "fname", "sname"}, {{"9", "Zed", "Young"}}),
                 qPrintable(rows.error));
        // The folder out and the file out.pay share the prefix "ou", so one prefix can show
        // whether files, folders or both are offered.
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("out")));
        QFile file(m_dir.filePath(QStringLiteral("out.pay")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Every command of --help has its entry in the page, in the same order,
    // and the page renders without a warning from man.
    void manPageFollowsTheHelp()
    {
        const QStringList commands = helpCommands();
        // Guards the call of commands.first() below, which needs a list that is not empty, and
        // catches a --help whose list was not recognised.
        QVERIFY(commands.size() > 10);
        QFile page(QStringLiteral(VOR_PACKAGING_DIR "/man/vorpay.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // Matches a .TP line followed by bold text of small letters and escaped hyphens. An entry
        // written as \fBcheck\-month is captured as check\-month and becomes check-month once the
        // backslash is dropped.
        static const QRegularExpression entry(QStringLiteral("\\.TP\\n\\\\fB((?:[a-z]|\\\\-)+)"));
        QStringList entries;
        auto it = entry.globalMatch(text);
        while (it.hasNext())
            entries << it.next().captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // The page's own options come first, then the commands.
        QCOMPARE(entries.mid(entries.indexOf(commands.first())), commands);
        // The page has to open with a roff comment, which is written as a dot, a backslash and a
        // quote.
        QVERIFY(text.startsWith(QLatin1String(".\\\"")));
        QVERIFY(text.contains(QLatin1String(".TH VORPAY 1 ")));

        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        if (man.isEmpty()) {
            // A missing man is an error on the build server, where a skipped test would go
            // unnoticed, but only a skip on a developer's machine.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                QFAIL("man is not installed (scripts/install-deps.sh installs man-db)");
            QSKIP("man is not installed");
        }
        QProcess render;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps the layout from depending on the terminal the test is started from.
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        render.setProcessEnvironment(environment);
        // The -l option makes man format the given file instead of looking up an installed page by
        // name.
        render.start(man, {QStringLiteral("--warnings"), QStringLiteral("-l"), page.fileName()});
        QVERIFY(render.waitForFinished(60000));
        // Warnings go to standard error, so that stream has to be completely empty.
        QCOMPARE(QString::fromUtf8(render.readAllStandardError()), QString());
        const QString shown = QString::fromUtf8(render.readAllStandardOutput());
        QVERIFY2(shown.contains(QLatin1String("copy-store")) && shown.contains(QLatin1String("EXIT STATUS")),
                 qPrintable(shown.left(400)));
    }

    // What the usage lines say each command takes.
    void syntaxFromUsage_data()
    {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("options");       // name=ARGUMENT or name, by spaces
        QTest::addColumn<QString>("positionals");
        QTest::newRow("flag") << "import FILE [--overwrite]" << "" << "--overwrite" << "FILE";
        QTest::newRow("option with value") << "summary DATASET --pdf FILE [--csv FILE]" << ""
                                           << "--pdf=FILE --csv=FILE" << "DATASET";
        // The dots do not repeat --id in the result, nested brackets are flattened, and options
        // that the help text mentions again are not listed twice.
        QTest::newRow("repeated, nested") << "send DATASET [--id ID]... [--failed-only [--include-in-doubt]] --yes [--verbose]"
                                          << "Without --yes says how many; --verbose shows the dialogue."
                                          << "--id=ID --failed-only --include-in-doubt --yes --verbose" << "DATASET";
        // Both alternatives are merged: DATASET occurs in each but is listed once, and ID comes
        // from the first alone.
        QTest::newRow("alternatives") << "solo DATASET ID --pdf FILE | solo DATASET --all --dir DIR" << ""
                                      << "--pdf=FILE --all --dir=DIR" << "DATASET ID";
        // FIELDS stands for the options spelled out in the help text. Each argument ends at the
        // comma or the final full stop, while the bars in extra|deduction|none stay part of it.
        QTest::newRow("fields in the help")
            << "shift add|set|delete DATASET ID|RECNO [FIELDS]"
            << "FIELDS: --date dd/mm/yy, --location T, --adj-time hh:mm, --extra extra|deduction|none, --notes T."
            << "--date=dd/mm/yy --location=T --adj-time=hh:mm --extra=extra|deduction|none --notes=T"
            << "add|set|delete DATASET ID|RECNO";
        // The bare --against in the help text neither adds a second entry nor loses the argument
        // given in the usage line.
        QTest::newRow("mentioned in brackets") << "check-month DATASET [--against DATASET] [--json]"
                                               << "against the month before (or --against), notes." << "--against=DATASET --json"
                                               << "DATASET";
    }

    void syntaxFromUsage()
    {
        QFETCH(QString, usage);
        QFETCH(QString, help);
        QFETCH(QString, options);
        QFETCH(QString, positionals);
        // The command's name is the first word of its usage line, so "import FILE [--overwrite]"
        // gives import.
        const CommandSyntax syntax = commandSyntax({usage.section(QLatin1Char(' '), 0, 0), usage, help});
        QStringList found;
        for (const auto &option : syntax.options)
            found << (option.argument.isEmpty() ? option.name : option.name + QLatin1Char('=') + option.argument);
        QCOMPARE(found.join(QLatin1Char(' ')), options);
        QCOMPARE(syntax.positionals.join(QLatin1Char(' ')), positionals);
    }

    void completion_data()
    {
        QTest::addColumn<QStringList>("words");   // after vorpay --settings S --db D
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("command") << QStringList{QStringLiteral("con")} << QStringList{QStringLiteral("contractors")};
        QTest::newRow("data sets") << QStringList{QStringLiteral("contractors"), QString()}
                                   << QStringList{QStringLiteral("OCT2026"), QStringLiteral("aug2026")};
        QTest::newRow("ids of the data set") << QStringList{QStringLiteral("shifts"), QStringLiteral("OCT2026"), QString()}
                                             << QStringList{QStringLiteral("1234"), QStringLiteral("77")};
        // The third word is also a data set name, but the ids still come from the first one,
        // aug2026.
        QTest::newRow("ids of the first data set")
            << QStringList{QStringLiteral("statement"), QStringLiteral("aug2026"), QStringLiteral("OCT2026"), QString()}
            << QStringList{QStringLiteral("9")};
        QTest::newRow("option's id") << QStringList{QStringLiteral("send"), QStringLiteral("OCT2026"),
                                                    QStringLiteral("--id"), QStringLiteral("12")}
                                     << QStringList{QStringLiteral("1234")};
        // aug2026 belongs to --against and is not counted as the DATASET argument, so data sets
        // are still offered for the next word.
        QTest::newRow("after an option's value")
            << QStringList{QStringLiteral("check-month"), QStringLiteral("--against"), QStringLiteral("aug2026"), QString()}
            << QStringList{QStringLiteral("OCT2026"), QStringLiteral("aug2026")};
        QTest::newRow("command's options") << QStringList{QStringLiteral("summary"), QStringLiteral("OCT2026"),
                                                          QStringLiteral("--")}
                                           << QStringList{QStringLiteral("--csv"), QStringLiteral("--help"),
                                                          QStringLiteral("--pdf")};
        QTest::newRow("subcommand") << QStringList{QStringLiteral("shift"), QString()}
                                    << QStringList{QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("set")};
        QTest::newRow("choices") << QStringList{QStringLiteral("shift"), QStringLiteral("add"), QStringLiteral("OCT2026"),
                                                QStringLiteral("1234"), QStringLiteral("--extra"), QStringLiteral("d")}
                                 << QStringList{QStringLiteral("deduction")};
        QTest::newRow("nothing for a typed value")
            << QStringList{QStringLiteral("shift"), QStringLiteral("add"), QStringLiteral("OCT2026"),
                           QStringLiteral("1234"), QStringLiteral("--rate"), QString()}
            << QStringList{};
    }

    void completion()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offered);
        // The two options go before the command, so these rows also check that the completion
        // steps over them and reads the test's own database.
        QCOMPARE(complete(QStringList{QStringLiteral("--settings"), m_settings, QStringLiteral("--db"), m_db} + words),
                 offered);
    }

    // Without a command: every command of --help, or the program's options;
    // files and folders where the usage says FILE or DIR.
    void completionOfNamesAndFiles()
    {
        QStringList commands = helpCommands();
        // complete() returns its words sorted, so the list from --help, which keeps its own order,
        // has to be sorted as well.
        commands.sort();
        QCOMPARE(complete({QString()}), commands);
        QCOMPARE(complete({QStringLiteral("--")}),
                 (QStringList{QStringLiteral("--db"), QStringLiteral("--help"), QStringLiteral("--settings"),
                              QStringLiteral("--version")}));
        const QString prefix = m_dir.filePath(QStringLiteral("ou"));
        QCOMPARE(complete({QStringLiteral("--settings"), m_settings, QStringLiteral("import"), prefix}),
                 (QStringList{m_dir.filePath(QStringLiteral("out")), m_dir.filePath(QStringLiteral("out.pay"))}));
        // The usage says DIR after --dir, so out is offered and the file out.pay is not.
        QCOMPARE(complete({QStringLiteral("solo"), QStringLiteral("OCT2026"), QStringLiteral("--all"),
                           QStringLiteral("--dir"), prefix}),
                 QStringList{m_dir.filePath(QStringLiteral("out"))});
        QCOMPARE(complete({QStringLiteral("--settings"), prefix}),
                 (QStringList{m_dir.filePath(QStringLiteral("out")), m_dir.filePath(QStringLiteral("out.pay"))}));
    }
};

// No window is needed here, so the test runs on a plain QCoreApplication and needs no display. The
// moc file is included because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(VorpayDocsTest)
#include "tst_vorpay_docs.moc"
