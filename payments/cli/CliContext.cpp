/*
 * Resolves names typed on the command line against the store, and takes options out of the word
 * lists that commands parse. The lookups depend on order: selectDataSet sets
 * ctx.state.CurrentDataSet, which selectContractor then searches. Both write their own failure
 * text to ctx.err, so a caller just returns a status.
 */
#include "payments/cli/CliContext.h"

#include "payments/store/ShiftQuery.h"

#include <algorithm>

bool selectDataSet(CliContext &ctx, const QString &dataSet)
{
    QList<PaymentStore::DataSetRow> dataSets;
    QString error;
    if (!ctx.store.fileNames(&dataSets, &error)) {
        ctx.err << error << "\n";
        return false;
    }
    const auto found = std::find_if(dataSets.cbegin(), dataSets.cend(), [&dataSet](const auto &row) {
        return row.dataSet.compare(dataSet, Qt::CaseInsensitive) == 0;
    });
    if (found == dataSets.cend()) {
        ctx.err << "vorpay: no data set " << dataSet << "\n";
        return false;
    }
    ctx.state.CurrentDataSet = found->dataSet;
    ctx.state.CurrentLabel = found->label;
    return true;
}

bool selectContractor(CliContext &ctx, const QString &typedDataSet, const QString &id, QSqlRecord *header)
{
    QString error;
    if (!findContractor(ctx.store, ctx.state.CurrentDataSet, id, header, &error)) {
        // An empty error after a failed lookup means that no contractor matched; otherwise the
        // store's own text is shown.
        if (error.isEmpty())
            ctx.err << "vorpay: no contractor " << id << " in data set " << typedDataSet << "\n";
        else
            ctx.err << error << "\n";
        return false;
    }
    ctx.state.CurrentContractorId = header->value(QStringLiteral("id")).toString();
    return true;
}

QString takeOption(QStringList &words, const QString &name)
{
    const qsizetype at = words.indexOf(name);
    // A name that is the last word stays in words, where a caller's check of the leftover words
    // can reject it.
    if (at < 0 || at + 1 >= words.size())
        return QString();
    const QString value = words.at(at + 1);
    words.remove(at, 2);
    return value;
}

bool takeJobs(QStringList &words, int *jobs)
{
    *jobs = 0;
    // Tested first because takeOption also returns an empty text for a missing option, and toInt
    // would reject that as a bad number.
    if (!words.contains(QStringLiteral("--jobs")))
        return true;
    bool number = false;
    *jobs = takeOption(words, QStringLiteral("--jobs")).toInt(&number);
    return number && *jobs >= 1;
}

QString terminalText(const QString &text)
{
    const auto plain = [](QChar c) { return c != QLatin1Char('\\') && c.category() != QChar::Other_Control; };
    if (std::all_of(text.cbegin(), text.cend(), plain))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (plain(c))
            escaped += c;
        else if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c.unicode() < 0x80)
            escaped += QString::asprintf("\\x%02x", unsigned(c.unicode()));
        else
            escaped += QString::asprintf("\\u%04x", unsigned(c.unicode()));
    }
    return escaped;
}
