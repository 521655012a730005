/*
 * Turns the command table into a man page and a bash completion script. commandSyntax parses a
 * row's usage line and then its help text into options and positional words, and valueKind sorts
 * their placeholders into kinds. bashCompletion writes the results into shell case tables, which
 * the script's fixed _vorpay function looks up when the user completes a word. manPage does not
 * need that parsing: it sets usage and help directly through the roff helpers. A kind is an
 * agreement between valueKind and the last case of the script, so a new one has to be added to
 * both.
 */
#include "payments/cli/CommandDocs.h"

#include <QRegularExpression>

namespace {

bool isOption(const QString &word)
{
    return word.startsWith(QLatin1String("--"));
}

// A usage word without its brackets and repeat marks: "[--id" -> "--id",
// "ID]..." -> "ID".
QString bare(QString word)
{
    // The dots go first: in "ID]..." the bracket is at the end only once they are gone.
    if (word.endsWith(QLatin1String("...")))
        word.chop(3);
    while (word.startsWith(QLatin1Char('[')))
        word.remove(0, 1);
    while (word.endsWith(QLatin1Char(']')))
        word.chop(1);
    return word;
}

// A word of the help text that names an option's value: a placeholder in
// capitals ("T", "N"), a form ("dd/mm/yy", "hh:mm") or choices
// ("extra|deduction|none"). Ordinary words after an option ("--yes says")
// are not.
bool looksLikeValue(const QString &word)
{
    static const QRegularExpression placeholder(QStringLiteral("^[A-Z][A-Z_]*$"));
    // At least one separator is required, which is what keeps a plain lower-case word such as
    // "says" from passing as a form.
    static const QRegularExpression form(QStringLiteral("^[a-z]+([/:|][a-z]+)+$"));
    return placeholder.match(word).hasMatch() || form.match(word).hasMatch();
}

// The first entry for a name wins. commandSyntax adds the usage line's options before those of the
// help text, so a later mention in the help cannot change the argument the usage gave.
void addOption(CommandSyntax &syntax, const QString &name, const QString &argument)
{
    for (const auto &option : std::as_const(syntax.options))
        if (option.name == name)
            return;
    syntax.options.append({name, argument});
}

// Text for roff: backslashes, minus signs and a leading dot or quote would
// otherwise be read as requests or escapes.
QString roff(QString text)
{
    // Backslashes have to be replaced first: done after the minus signs, this would also escape
    // the backslashes just added, and "-" would end up as "\e-" instead of "\-".
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    // "\&" prints nothing; it only moves the dot or quote away from the start of the line, where
    // roff looks for requests.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QLatin1String("\\&"));
    return text;
}

// A usage line with the command in bold and the placeholders in italics,
// as man pages set a synopsis.
QString roffUsage(const QString &usage)
{
    // Matches hold only capitals and underscores, so they go out below without roff(); the text
    // between them does need it.
    static const QRegularExpression placeholder(QStringLiteral("\\b[A-Z][A-Z_]*\\b"));
    QString out;
    qsizetype at = 0;
    auto it = placeholder.globalMatch(usage);
    while (it.hasNext()) {
        const auto match = it.next();
        // "summary DATASET --pdf FILE" becomes \fBsummary \fR\fIDATASET\fR\fB \-\-pdf
        // \fR\fIFILE\fR. Each bold run covers the text from the end of the last placeholder to the
        // start of this one.
        out += QStringLiteral("\\fB") + roff(usage.mid(at, match.capturedStart() - at)) + QStringLiteral("\\fR");
        out += QStringLiteral("\\fI") + match.captured() + QStringLiteral("\\fR");
        at = match.capturedEnd();
    }
    out += QStringLiteral("\\fB") + roff(usage.mid(at)) + QStringLiteral("\\fR");
    // A usage that starts or ends with a placeholder, or has two side by side, leaves empty bold
    // runs; they are dropped here.
    out.replace(QStringLiteral("\\fB\\fR"), QString());
    return out;
}

// Quotes text as one word for the shell. Nothing can be escaped inside single quotes, so a quote
// in the text closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
QString shellWord(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// Reads the usage words from left to right, then searches the help. "summary DATASET --pdf FILE
// [--csv FILE]" gives the positional DATASET and the options --pdf and --csv, both with the
// argument FILE.
CommandSyntax commandSyntax(const CommandText &command)
{
    CommandSyntax syntax;
    const QStringList words = command.usage.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int position = 0;
    // Alternatives ("solo DATASET ID ... | solo DATASET --all ...") share the
    // command's positions; each one starts again at the first.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("|")) {
            // The command's name repeated after the bar is skipped; otherwise it would count as
            // the first positional word.
            if (i + 1 < words.size() && words[i + 1] == command.name)
                ++i;
            position = 0;
            continue;
        }
        if (i == 0 && word == command.name)
            continue;
        const QString name = bare(word);
        // A word made only of brackets or repeat marks has nothing left to record.
        if (name.isEmpty())
            continue;
        if (isOption(name)) {
            // "[--overwrite]" closes its bracket on itself: it takes no value.
            QString argument;
            const bool closed = word.endsWith(QLatin1Char(']')) || word.endsWith(QLatin1String("..."));
            // The next word is the value unless the option closed its own bracket, the line ends,
            // or another option or a bar follows. In "[--id ID]..." the first word is still open,
            // so ID is taken, and the extra step keeps it from being read again as a positional.
            if (!closed && i + 1 < words.size() && !isOption(bare(words[i + 1])) && words[i + 1] != QLatin1String("|")) {
                argument = bare(words[i + 1]);
                ++i;
            }
            addOption(syntax, name, argument);
            continue;
        }
        if (word.startsWith(QLatin1Char('[')))
            continue;   // optional words such as [FIELDS]: nothing to offer for them
        // The first alternative to reach a position names it. In "solo DATASET ID | solo DATASET
        // --all" the second DATASET is at position 0 again, so it only advances the count.
        if (position >= syntax.positionals.size())
            syntax.positionals.append(name);
        ++position;
    }
    // Options the help text names (the shift fields): their value is the
    // word after them where that word looks like one.
    static const QRegularExpression mentioned(QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*[a-z])( ([^ ]+))?"));
    // The lookbehind refuses dashes that follow a letter, digit, underscore or another dash, so a
    // match cannot start inside a longer word. Capture 1 is the option and capture 3 the word
    // after it, if there is one.
    auto it = mentioned.globalMatch(command.help);
    while (it.hasNext()) {
        const auto match = it.next();
        // Sentence punctuation clings to the word: "N," has to become "N" before looksLikeValue
        // can recognise it.
        QString next = match.captured(3);
        while (!next.isEmpty() && QStringLiteral(",.;)").contains(next.back()))
            next.chop(1);
        addOption(syntax, match.captured(1), looksLikeValue(next) ? next : QString());
    }
    return syntax;
}

// Exact names are tested before the choice pattern, and anything unrecognised falls through to
// "value", for which the script has no case and so offers nothing.
QString valueKind(const QString &placeholder)
{
    // A prefix test, so that a placeholder which only begins with DATASET also completes as a data
    // set.
    if (placeholder.startsWith(QLatin1String("DATASET")))
        return QStringLiteral("dataset");
    if (placeholder == QLatin1String("ID"))
        return QStringLiteral("id");
    if (placeholder == QLatin1String("DIR"))
        return QStringLiteral("dir");
    // copy-store's A and B are stores: a file, or a server's address.
    if (placeholder == QLatin1String("FILE") || placeholder == QLatin1String("A") || placeholder == QLatin1String("B"))
        return QStringLiteral("file");
    // At least one bar is required. "extra|deduction|none" becomes "choice:extra deduction none";
    // the script cuts off the prefix and splits the rest at spaces.
    static const QRegularExpression choices(QStringLiteral("^[a-z]+(\\|[a-z]+)+$"));
    if (choices.match(placeholder).hasMatch())
        return QStringLiteral("choice:") + QString(placeholder).replace(QLatin1Char('|'), QLatin1Char(' '));
    return QStringLiteral("value");
}

// Builds the page in the order of its sections. The fixed text carries its own roff escapes and
// does not pass through roff(), so a hyphen added to it has to be written with its backslash; only
// the command rows are escaped by code.
QString manPage(const QList<CommandText> &commands, const QString &version, const QDate &date)
{
    QString page;
    page += QStringLiteral(".\\\" Made by vorpay --man from the command table that prints vorpay --help.\n");
    // Both values go into one arg() call, which fills the places in a single pass, so a percent
    // sign in the version could not be taken for a place.
    page += QStringLiteral(".TH VORPAY 1 \"%1\" \"vorpay %2\" \"User Commands\"\n")
                .arg(date.toString(Qt::ISODate), version);
    // Options and placeholders must not be hyphenated across lines.
    page += QStringLiteral(".nh\n.ad l\n");
    page += QStringLiteral(".SH NAME\nvorpay \\- pay contractor GPs from the command line\n");
    page += QStringLiteral(".SH SYNOPSIS\n"
                           ".B vorpay\n"
                           ".RB [ \\-\\-settings\n.IR FILE ]\n"
                           ".RB [ \\-\\-db\n.IR FILE | postgresql://USER@HOST:PORT/NAME ]\n"
                           ".I COMMAND\n.RI [ ARGS ]\n"
                           ".br\n.B vorpay \\-\\-help\n.br\n.B vorpay \\-\\-version\n");
    page += QStringLiteral(
        ".SH DESCRIPTION\n"
        ".B vorpay\n"
        "is the command\\-line companion of\n.BR VorPayments (1).\n"
        "It works on the same settings file and payment database with the same rules, without a window:\n"
        "it imports a month's payment file, lists data sets and contractors, works out pay, corrects shifts,\n"
        "writes summaries, statements, GP Solo forms and invoices, mails the invoices and copies a store.\n"
        ".PP\n"
        "Data goes to standard output, messages to standard error.\n");
    page += QStringLiteral(
        ".SH OPTIONS\n"
        ".TP\n.BI \\-\\-settings \" FILE\"\nUse the settings file\n.I FILE\ninstead of the usual one.\n"
        ".TP\n.BI \\-\\-db \" FILE\\fR|\\fIpostgresql://USER@HOST:PORT/NAME\"\n"
        "Use this store instead of the one the settings name: a SQLite file, or a database on a PostgreSQL\n"
        "server (its password from the settings,\n.B PGPASSWORD\nor\n.IR ~/.pgpass ).\n"
        ".TP\n.B \\-\\-help\nList the commands and name the settings file and database in use.\n"
        "After a command, describe that command.\n"
        ".TP\n.B \\-\\-version\nPrint the version.\n");
    page += QStringLiteral(".SH COMMANDS\n");
    for (const CommandText &command : commands) {
        // .TP takes the next line as the heading and what follows as the indented body, so the
        // usage has to come before the help and stay on one line.
        page += QStringLiteral(".TP\n") + roffUsage(command.usage) + QLatin1Char('\n');
        page += roff(command.help) + QLatin1Char('\n');
    }
    page += QStringLiteral(
        ".SH FILES\n"
        "An installed copy keeps its files in the user's own folders:\n"
        ".TP\n.I ~/.config/VorPayments/VorPayments.ini\nThe settings, as\n.BR VorControl (1)\nedits them.\n"
        ".TP\n.I ~/.local/share/VorPayments/VorPayments.db\nThe payment database (a SQLite file).\n"
        ".PP\n"
        "A copy in a folder its user can write (a build folder, a portable copy) keeps both files beside\n"
        "the program instead.\n"
        ".B vorpay \\-\\-help\n"
        "names the two files in use.\n");
    page += QStringLiteral(
        ".SH ENVIRONMENT\n"
        ".TP\n.B PGPASSWORD\nThe password of a PostgreSQL store named with\n.B \\-\\-db\n"
        "when the settings hold none.\n");
    page += QStringLiteral(
        ".SH EXIT STATUS\n"
        ".TP\n.B 0\nSuccess.\n.TP\n.B 1\nFailure; the reason is on standard error.\n"
        ".TP\n.B 2\nA usage error.\n");
    // .nf switches line filling off, so that each example keeps its own line; .fi turns it on
    // again for the text that follows.
    page += QStringLiteral(
        ".SH EXAMPLES\n"
        ".nf\n"
        "vorpay import november\\-2026.pay\n"
        "vorpay contractors NOV2026\n"
        "vorpay summary NOV2026 \\-\\-pdf summary.pdf\n"
        ".fi\n");
    page += QStringLiteral(".SH SEE ALSO\n.BR VorPayments (1),\n.BR VorControl (1)\n"
                           ".PP\nThe user guide: \\fI/usr/share/doc/vorpayments/guide/index.html\\fR\n");
    return page;
}

// Collects the case arms for three lookup functions in one pass over the table, then joins them
// with fixed shell text. The arms are keyed by "COMMAND", "COMMAND OPTION" and "COMMAND N".
QString bashCompletion(const QList<CommandText> &commands)
{
    QStringList names;
    QString optionList, optionValues, positionals;
    for (const CommandText &command : commands) {
        names << command.name;
        const CommandSyntax syntax = commandSyntax(command);
        QStringList options;
        for (const auto &option : syntax.options) {
            options << option.name;
            // Only options that take a value get an arm. The script reads empty output as "takes
            // no value" and relies on that to know whether to skip the word after an option.
            if (!option.argument.isEmpty())
                optionValues += QStringLiteral("        %1) echo %2 ;;\n")
                                    .arg(shellWord(command.name + QLatin1Char(' ') + option.name),
                                         shellWord(valueKind(option.argument)));
        }
        options << QStringLiteral("--help");
        optionList += QStringLiteral("        %1) echo %2 ;;\n").arg(shellWord(command.name), shellWord(options.join(QLatin1Char(' '))));
        // Positions are numbered from 1 in the script, which counts the words already given and
        // asks for the kind of the next.
        for (qsizetype i = 0; i < syntax.positionals.size(); ++i)
            positionals += QStringLiteral("        %1) echo %2 ;;\n")
                               .arg(shellWord(command.name + QLatin1Char(' ') + QString::number(i + 1)),
                                    shellWord(valueKind(syntax.positionals[i])));
    }

    // Each fixed piece from here on closes the function before it and opens the next one up to its
    // "in", so the collected arms have to be appended exactly between them.
    QString script = QStringLiteral(
        "# bash completion for vorpay. Made by vorpay --bash-completion from the\n"
        "# command table that prints vorpay --help.\n"
        "\n"
        "# A command's options.\n"
        "_vorpay_options()\n"
        "{\n"
        "    case $1 in\n");
    script += optionList;
    // --settings and --db come before the command, so their key is the bare option; the arms added
    // next start with the command's name.
    script += QStringLiteral(
        "    esac\n"
        "}\n"
        "\n"
        "# What an option's value is (\"COMMAND OPTION\"); nothing when it takes none.\n"
        "_vorpay_option_value()\n"
        "{\n"
        "    case $1 in\n"
        "        '--settings'|'--db') echo file ;;\n");
    script += optionValues;
    script += QStringLiteral(
        "    esac\n"
        "}\n"
        "\n"
        "# What the Nth word after a command is (\"COMMAND N\").\n"
        "_vorpay_positional()\n"
        "{\n"
        "    case $1 in\n");
    script += positionals;
    // The loop reads the words before the cursor. For "vorpay summary NOV2026 --pdf" and an empty
    // fifth word, COMP_CWORD is 4: summary becomes the command, NOV2026 the data set, and --pdf,
    // which takes a value, moves i by two to 5. Ending at COMP_CWORD + 1 thus shows that the
    // cursor is on an option's value, here a file. Bash passes words as typed, so a leading ~ is
    // replaced by $HOME before the program is run to list data sets or ids.
    script += QStringLiteral(
        "    esac\n"
        "}\n"
        "\n"
        "_vorpay()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local program=${COMP_WORDS[0]/#\\~/$HOME}\n"
        "    local -a store=()\n"
        "    local command= dataset= word kind\n"
        "    local -i i=1 n=0\n"
        "    COMPREPLY=()\n"
        "    # The settings and store named so far, the command, and how many of\n"
        "    # its words are given (the first data set among them names the\n"
        "    # month whose contractors are offered).\n"
        "    while (( i < COMP_CWORD )); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        if [[ -z $command ]]; then\n"
        "            case $word in\n"
        "                --settings|--db)\n"
        "                    (( i + 1 < COMP_CWORD )) && store+=(\"$word\" \"${COMP_WORDS[i+1]/#\\~/$HOME}\")\n"
        "                    (( i += 2 )); continue ;;\n"
        "                -*) ;;\n"
        "                *) command=$word ;;\n"
        "            esac\n"
        "        elif [[ $word == -* ]]; then\n"
        "            [[ -n $(_vorpay_option_value \"$command $word\") ]] && (( i++ ))\n"
        "        else\n"
        "            (( n++ ))\n"
        "            [[ -z $dataset && $(_vorpay_positional \"$command $n\") == dataset ]] && dataset=$word\n"
        "        fi\n"
        "        (( i++ ))\n"
        "    done\n"
        "\n"
        "    if [[ -z $command ]]; then\n"
        "        kind=$(_vorpay_option_value \"$prev\")\n"
        "        if [[ -z $kind && $cur == -* ]]; then\n"
        "            COMPREPLY=($(compgen -W '--settings --db --help --version' -- \"$cur\"))\n"
        "            return\n"
        "        fi\n"
        "        [[ -z $kind ]] && kind=\"choice:$_vorpay_commands\"\n"
        "    elif (( i == COMP_CWORD + 1 )) || [[ $prev == -* && -n $(_vorpay_option_value \"$command $prev\") ]]; then\n"
        "        kind=$(_vorpay_option_value \"$command $prev\")\n"
        "    elif [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$(_vorpay_options \"$command\")\" -- \"$cur\"))\n"
        "        return\n"
        "    else\n"
        "        kind=$(_vorpay_positional \"$command $(( n + 1 ))\")\n"
        "    fi\n"
        "\n"
        "    local IFS=$'\\n'\n"
        "    case $kind in\n"
        "        file)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "        dir)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
        "        dataset)\n"
        "            COMPREPLY=($(compgen -W \"$(\"$program\" \"${store[@]}\" datasets 2>/dev/null | cut -f1)\" -- \"$cur\")) ;;\n"
        "        id)\n"
        "            [[ -n $dataset ]] &&\n"
        "                COMPREPLY=($(compgen -W \"$(\"$program\" \"${store[@]}\" contractors \"$dataset\" 2>/dev/null |\n"
        "                    sed -n 's/.*(\\(.*\\))$/\\1/p')\" -- \"$cur\")) ;;\n"
        "        choice:*)\n"
        "            IFS=' '\n"
        "            COMPREPLY=($(compgen -W \"${kind#choice:}\" -- \"$cur\")) ;;\n"
        "    esac\n"
        "}\n");
    // $_vorpay_commands is a mark in the text above, not a shell variable. It can be replaced only
    // once that text is in the script; the names are joined by spaces, as the choice case splits
    // them.
    script.replace(QStringLiteral("$_vorpay_commands"), names.join(QLatin1Char(' ')));
    script += QStringLiteral("complete -F _vorpay vorpay\n");
    return script;
}
