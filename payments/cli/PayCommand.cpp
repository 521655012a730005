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

// The Headers columns printed, in the order of the values they give.
enum TextColumn { Id, Sname, Fname, Nosolo, Paygross };
QStringList textColumns()
{
    return {QStringLiteral("id"), QStringLiteral("sname"), QStringLiteral("fname"), QStringLiteral("nosolo"),
            QStringLiteral("paygross")};
}

// The fields of one contractor in column order, each handed to addText or
// to addMoney. Additional and employer contributions exist only in Solo
// mode; elsewhere they are empty texts.
template <typename AddText, typename AddMoney>
void visitFields(const ContractorPayValues &row, bool soloMode, AddText addText, AddMoney addMoney)
{
    const PaymentFigures &f = row.figures;
    const auto text = [&row](TextColumn column) { return row.values.at(column).toString(); };
    addText(text(Id));
    addText(text(Sname));
    addText(text(Fname));
    addMoney(f.gross);
    addMoney(f.superannuation);
    soloMode ? addMoney(f.additional) : addText(QString());
    addMoney(f.net);
    soloMode ? addMoney(f.employer) : addText(QString());
    addMoney(f.superannuable);
    addMoney(f.nonSuperannuable);
    addText(yesNo(isYesFlag(text(Nosolo))));
    addText(yesNo(isYesFlag(text(Paygross))));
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

    QList<ContractorPayValues> rows;
    QString error;
    // Only the columns printed: the addresses are not read.
    if (!payOfDataSet(ctx.store, dataSet, rules, textColumns(), &rows, &error)) {
        ctx.err << "vorpay: " << error << "\n";
        return CliFailed;
    }
    if (rows.isEmpty()) {
        ctx.err << "vorpay: data set " << dataSet << " has no contractors\n";
        return CliFailed;
    }

    if (json) {
        // The same texts as the CSV: money stays the "%0.2f" text and an
        // amount not worked out in this mode is empty.
        ctx.out << "[";
        for (qsizetype r = 0; r < rows.size(); ++r) {
            ctx.out << (r ? ",\n  {" : "\n  {");
            int i = 0;
            const auto add = [&](const QString &field) {
                ctx.out << (i ? ", " : "") << jsonValue(QLatin1String(kColumns[i])) << ": "
                        << jsonValue(QJsonValue(field));
                ++i;
            };
            visitFields(rows[r], rules.soloMode, add, [&](double amount) { add(formatMoney(amount)); });
            ctx.out << "}";
        }
        ctx.out << "\n]\n";
        return CliOk;
    }

    QStringList header;
    for (const char *name : kColumns)
        header << QLatin1String(name);
    ctx.out << header.join(QLatin1Char(',')) << '\n';
    // The lines written as one text, each figure straight into it: a list
    // of field strings a line cost more than working out the pay.
    QString text;
    text.reserve(rows.size() * 128);
    for (const ContractorPayValues &row : std::as_const(rows)) {
        bool first = true;
        const auto separate = [&] {
            if (!first)
                text += QLatin1Char(',');
            first = false;
        };
        visitFields(
            row, rules.soloMode,
            [&](const QString &field) {
                separate();
                appendCsvField(text, field);
            },
            [&](double amount) {
                separate();
                appendMoney(text, amount);   // never needs quoting
            });
        text += QLatin1Char('\n');
    }
    ctx.out << text;
    return CliOk;
}
