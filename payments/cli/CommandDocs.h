#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// vorpay's manual page and bash completion, made from the same command table
// that prints vorpay --help, so the three never disagree.

// One row of the command table as --help prints it.
struct CommandText
{
    QString name;
    QString usage;   // "summary DATASET --pdf FILE [--csv FILE]"
    QString help;
};

// What a command's usage (and, for options named only there, its help)
// says it takes.
struct CommandSyntax
{
    struct Option
    {
        QString name;       // "--pdf"
        QString argument;   // its value's placeholder ("FILE", "extra|deduction|none"); empty when it takes none
    };
    QList<Option> options;
    // The words after the command, in order: placeholders such as DATASET,
    // or choices such as "add|set|delete".
    QStringList positionals;
};

CommandSyntax commandSyntax(const CommandText &command);

// How the completion offers a value: "dataset", "id", "file", "dir", a list
// of choices ("choice:add set delete"), or "value" (typed, nothing to offer).
QString valueKind(const QString &placeholder);

// vorpay(1) in man(7) form. date is the page's date.
QString manPage(const QList<CommandText> &commands, const QString &version, const QDate &date);

// A bash completion script for vorpay: commands, options, files and folders,
// data set names from vorpay datasets and contractor ids from vorpay
// contractors, asked of the vorpay being completed with the --settings and
// --db already on the line.
QString bashCompletion(const QList<CommandText> &commands);
