#include "payments/cli/CliContext.h"
#include "payments/pay/DataSetPay.h"
#include "payments/pay/Money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

const char *const kColumns[] = {"id", "sname", "fname", "gross", "superannuation", "additional", "net",
                                "employer", "superannuable", "nonsuperannuable", "nosolo", "paygross"};

// Appends a CSV field: quoted, with its quotes doubled, where it holds a
// comma, a quote or a line break.
void appendCsvField(QString &line, const QString &text)
{
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    });
    if (plain) {
        line += text;
        return;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    line += QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A JSON value written by Qt's own encoder (escapes included), so that the
// objects can keep the column order, which QJsonObject would sort.
QString jsonValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Y") : QStringLiteral("N");
}

// Positions of the Headers columns printed, found once for every row.
struct TextColumns
{
    explicit TextColumns(const QSqlRecord &columns)
        : id(columns.indexOf(QStringLiteral("id")))
        , sname(columns.indexOf(QStringLiteral("sname")))
        , fname(columns.indexOf(QStringLiteral("fname")))
        , nosolo(columns.indexOf(QStringLiteral("nosolo")))
        , paygross(columns.indexOf(QStringLiteral("paygross")))
    {
    }
    int id, sname, fname, nosolo, paygross;
};

// The fields of one contractor in column order. Additional and employer
// contributions exist only in Solo mode; elsewhere they stay empty.
QStringList fieldsOf(const ContractorPay &row, const TextColumns &columns, bool soloMode)
{
    const PaymentFigures &f = row.figures;
    const auto text = [&row](int column) { return row.header.value(column).toString(); };
    return {text(columns.id),
            text(columns.sname),
            text(columns.fname),
            formatMoney(f.gross),
            formatMoney(f.superannuation),
            soloMode ? formatMoney(f.additional) : QString(),
            formatMoney(f.net),
            soloMode ? formatMoney(f.employer) : QString(),
            formatMoney(f.superannuable),
            formatMoney(f.nonSuperannuable),
            yesNo(isYesFlag(text(columns.nosolo))),
            yesNo(isYesFlag(text(columns.paygross)))};
}

} // namespace

int cmdPay(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    const bool json = words.removeAll(QStringLiteral("--json")) > 0;
    if (words.size() != 1 || words.first().startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay pay DATASET [--json]\n";
        return CliUsage;
    }
    const QString dataSet = words.first();
    const PaymentRules rules = PaymentRules::fromSettings(ctx.state.settings);

    QList<ContractorPay> rows;
    QString error;
    // Only the columns printed: the addresses are not read.
    const QStringList printed{QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("fname"),
                              QStringLiteral("nosolo"), QStringLiteral("paygross")};
    if (!PayOfDataSet(ctx.store, dataSet, rules, &rows, &error, printed)) {
        ctx.err << "vorpay: " << error << "\n";
        return CliFailed;
    }
    if (rows.isEmpty()) {
        ctx.err << "vorpay: data set " << dataSet << " has no contractors\n";
        return CliFailed;
    }
    const TextColumns columns(rows.first().header);

    if (json) {
        // The same texts as the CSV: money stays the "%0.2f" text and an
        // amount not worked out in this mode is empty.
        ctx.out << "[";
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QStringList fields = fieldsOf(rows[r], columns, rules.soloMode);
            ctx.out << (r ? ",\n  {" : "\n  {");
            for (int i = 0; i < fields.size(); ++i) {
                const QJsonValue value(fields[i]);
                ctx.out << (i ? ", " : "") << jsonValue(QLatin1String(kColumns[i])) << ": " << jsonValue(value);
            }
            ctx.out << "}";
        }
        ctx.out << "\n]\n";
        return CliOk;
    }

    QStringList header;
    for (const char *name : kColumns)
        header << QLatin1String(name);
    ctx.out << header.join(QLatin1Char(',')) << '\n';
    // One line of text reused for every contractor.
    QString line;
    for (const ContractorPay &row : rows) {
        line.resize(0);   // keeps its capacity, where clear() would free it
        const QStringList fields = fieldsOf(row, columns, rules.soloMode);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                line += QLatin1Char(',');
            appendCsvField(line, fields[i]);
        }
        line += QLatin1Char('\n');
        ctx.out << line;
    }
    return CliOk;
}
