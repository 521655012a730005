/*
 * Lists one contractor's shifts with their totals, and adds, changes or deletes a single shift. An
 * edit starts from editor texts, blank or taken from the stored row; applyFields overwrites the
 * boxes named on the command line, readEditorTexts turns the texts into values, and only then is
 * the store written. The functions share the current data set and contractor held in ctx.state, so
 * selectDataSet comes before any shift is looked up. An added or changed shift is read back
 * through the shift query before it is printed; results go to ctx.out, messages to ctx.err.
 */
#include "payments/cli/CliContext.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/review/DetailRules.h"
#include "payments/review/ShiftEditing.h"
#include "payments/state/ReportClock.h"
#include "payments/store/ReviewStatements.h"
#include "payments/store/ShiftQuery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

// vorpay shifts and vorpay shift add|set|delete: the contractor detail
// window's grid and totals, and the shift record editor's corrections,
// without a window. They run the window's own rules (DetailRules.h,
// ShiftEditing.h) and statements (ReviewStatements.h).

namespace {

// A JSON string written by Qt's own encoder (escapes included); objects are
// written by hand to keep the column order, which QJsonObject would sort.
QString jsonText(const QString &text)
{
    // A JSON document holds an array or an object, not a bare string, so the text travels in an
    // array of one. Compact output for ab is ["ab"], 6 bytes; taking 4 bytes from position 1
    // leaves "ab" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{QJsonValue(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The shift query of the current contractor, as the detail window opens it.
bool openShifts(CliContext &ctx, QSqlQuery *shifts)
{
    QString error;
    *shifts = shiftQuery(ctx.store, ctx.state.CurrentDataSet, ctx.state.CurrentContractorId, &error);
    // The error text is the sign of failure here; the query itself is not tested.
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return false;
    }
    return true;
}

// The row of the current data set with this recno, read through its
// contractor's shift query, so it has the columns and texts of the grid.
bool findShiftRow(CliContext &ctx, int recno, QSqlRecord *row)
{
    StoredShiftFees fees;
    bool found = false;
    QString error;
    // Two different failures: a false return means that the store could not be read, while found
    // left false means that it was read and has no such recno.
    if (!reviewReadShiftFees(ctx.store, ctx.state.CurrentDataSet, recno, &fees, &found, &error)) {
        ctx.err << error << "\n";
        return false;
    }
    if (!found) {
        ctx.err << "vorpay: no shift " << recno << " in data set " << ctx.state.CurrentDataSet << "\n";
        return false;
    }
    // openShifts takes the contractor from ctx.state, so this must be set first. The caller is
    // left with the shift's contractor as the current one.
    ctx.state.CurrentContractorId = fees.contractorId;
    QSqlQuery shifts;
    if (!openShifts(ctx, &shifts))
        return false;
    while (shifts.next()) {
        // The record is a copy of the row's values, so it stays usable after this local query is
        // gone and even after the shift is deleted.
        if (shifts.value(ColRecno).toInt() == recno) {
            *row = shifts.record();
            return true;
        }
    }
    ctx.err << "vorpay: shift " << recno << " is not among its contractor's shifts\n";
    return false;
}

// A shift as a line of text output: its texts, with stored control
// characters escaped, separated by tabs.
QString textLine(const QStringList &texts)
{
    QStringList escaped;
    escaped.reserve(texts.size());
    for (const QString &text : texts)
        escaped << terminalText(text);
    // Joined after the escaping, so that the separating tabs stay real ones.
    return escaped.join(QLatin1Char('\t'));
}

void printLine(CliContext &ctx, const QSqlRecord &row)
{
    ctx.out << textLine(shiftLineTexts(row)) << '\n';
}

// The whole text must be a number: 12 passes, 12a does not and leaves *recno at 0. Zero and
// negative numbers pass here and are left to findShiftRow's lookup.
bool readRecno(CliContext &ctx, const QString &text, int *recno)
{
    bool ok = false;
    *recno = text.toInt(&ok);
    if (!ok)
        ctx.err << "vorpay: " << text << " is not a record number\n";
    return ok;
}

// FIELDS of the shift commands, put into the editor's boxes as a user would
// type them. False (after a usage message) for an unknown option or a value
// that the box could not hold or that the editor's OK would refuse.
bool applyFields(CliContext &ctx, QStringList words, ShiftEditorTexts *texts)
{
    // Checks the shape only: 1/2/24 passes and 1/2/2024 does not, but 99/99/99 passes too and is
    // left to readEditorTexts.
    static const QRegularExpression dateShape(QStringLiteral(R"(^\d{1,2}/\d{1,2}/\d{2}$)"));
    // The box gets the text as typed, not a number, and only once the check has passed.
    const auto amount = [&ctx](const QString &option, const QString &value, QString *box) {
        if (!checkedAmount(value)) {
            ctx.err << "vorpay: " << amountRefusedMessage(option, value) << "\n";
            return false;
        }
        *box = value;
        return true;
    };
    // Words are used up in pairs, and the second is the value whatever it looks like: --notes
    // --rate stores --rate as the notes. An option given twice keeps its last value. After a false
    // return the boxes before the bad one are already changed, so callers must drop texts.
    while (!words.isEmpty()) {
        const QString option = words.takeFirst();
        if (words.isEmpty()) {
            ctx.err << "vorpay: " << option << " needs a value\n";
            return false;
        }
        const QString value = words.takeFirst();
        if (option == QLatin1String("--date")) {
            if (!dateShape.match(value).hasMatch()) {
                ctx.err << "vorpay: --date takes dd/mm/yy\n";
                return false;
            }
            texts->dt = fixedWidthMaskText(value, QLatin1Char('_'), QLatin1Char('/'));
        } else if (option == QLatin1String("--location")) {
            // Location, shift, times and notes are taken unchecked at this stage.
            texts->location = value;
        } else if (option == QLatin1String("--shift")) {
            texts->shift = value;
        } else if (option == QLatin1String("--times")) {
            texts->tm = value;
        } else if (option == QLatin1String("--rate")) {
            if (!amount(option, value, &texts->rate))
                return false;
        } else if (option == QLatin1String("--total")) {
            if (!amount(option, value, &texts->total))
                return false;
        } else if (option == QLatin1String("--adj-time")) {
            // An empty value clears the time, as blanks in the box do.
            const QString time = value.isEmpty() ? QStringLiteral(":") : value;
            // The check and the box use time, in which an empty value has become a colon; the
            // message quotes value, as the user typed it.
            if (!checkedAdjustmentMinutes(time)) {
                ctx.err << "vorpay: " << adjustmentTimeRefusedMessage(option, value) << "\n";
                return false;
            }
            texts->edAdjTime = fixedWidthMaskText(time, QLatin1Char('_'), QLatin1Char(':'));
        } else if (option == QLatin1String("--adj-rate")) {
            if (!amount(option, value, &texts->edAdjRate))
                return false;
        } else if (option == QLatin1String("--extra")) {
            if (value == QLatin1String("extra"))
                texts->extra = 1;
            else if (value == QLatin1String("deduction"))
                texts->extra = -1;
            else if (value == QLatin1String("none"))
                texts->extra = 0;
            else {
                ctx.err << "vorpay: --extra takes extra, deduction or none\n";
                return false;
            }
        } else if (option == QLatin1String("--notes")) {
            texts->notes = value;
        } else {
            ctx.err << "vorpay: unknown field " << option << "\n";
            return false;
        }
    }
    // Having no FIELDS is valid and leaves the texts as the caller prepared them.
    return true;
}

// The options are listed by hand here, in applyFields and in the help text of kCommands in
// main.cpp; a new field must be added to all three.
const char kShiftUsage[] =
    "Usage: vorpay shift add DATASET ID [FIELDS]\n"
    "       vorpay shift set DATASET RECNO [FIELDS]\n"
    "       vorpay shift delete DATASET RECNO\n"
    "FIELDS: --date dd/mm/yy --location T --shift T --times T --rate N --total N\n"
    "        --adj-time hh:mm --adj-rate N --extra extra|deduction|none --notes T\n";

int shiftAdd(CliContext &ctx, const QString &dataSet, const QString &id, const QStringList &fields)
{
    // Fields not given keep the texts of a blank shift made for today. As that start needs no
    // stored row, usage errors are found before the data set is selected.
    ShiftEditorTexts texts = editorTextsOf(blankShift(ReportClock::today()));
    if (!applyFields(ctx, fields, &texts))
        return CliUsage;
    if (!selectDataSet(ctx, dataSet))
        return CliFailed;
    QSqlRecord header;
    // The header is not used here; the insert goes to the current contractor in ctx.state.
    if (!selectContractor(ctx, dataSet, id, &header))
        return CliFailed;
    // The fields are read before anything is stored: an invalid date leaves
    // the data set as it was.
    ShiftRecordValues values;
    QString message;
    if (!readEditorTexts(texts, &values, &message)) {
        ctx.err << message << "\n";
        return CliFailed;
    }
    // One insert of the whole row: a kill at any moment leaves the shift
    // stored whole or not at all.
    QString error;
    bool auditRefused = false;
    const int recno = storeNewShift(ctx.store, ctx.state.CurrentDataSet, ctx.state.CurrentContractorId, values, &error,
                                    &auditRefused);
    // A negative number signals failure; any other is the recno of the new row, used below to read
    // it back.
    if (recno < 0) {
        // An empty error: the store has already said why.
        if (auditRefused)
            ctx.err << error << "\n";
        else if (!error.isEmpty())
            ctx.err << "SQL Error: " << reviewInsertStatement() << "\n" << error << "\n";
        return CliFailed;
    }
    QSqlRecord row;
    if (!findShiftRow(ctx, recno, &row))
        return CliFailed;
    printLine(ctx, row);
    return CliOk;
}

int shiftSet(CliContext &ctx, const QString &dataSet, const QString &recnoText, const QStringList &fields)
{
    int recno = 0;
    if (!readRecno(ctx, recnoText, &recno))
        return CliUsage;
    if (!selectDataSet(ctx, dataSet))
        return CliFailed;
    QSqlRecord row;
    // The stored row supplies the starting texts, so it has to be read before the options are
    // applied. A wrong option is therefore reported only after the shift was found.
    if (!findShiftRow(ctx, recno, &row))
        return CliFailed;
    ShiftEditorTexts texts = editorTextsOf(row);
    if (!applyFields(ctx, fields, &texts))
        return CliUsage;
    ShiftRecordValues values;
    QString message;
    // The fields that were not named go through this reading as well, since the values for the
    // update are built from the full set of texts.
    if (!readEditorTexts(texts, &values, &message)) {
        ctx.err << message << "\n";
        return CliFailed;
    }
    QString error;
    bool auditRefused = false;
    if (!storeShiftEdit(ctx.store, ctx.state.CurrentDataSet, recno, values, &error, &auditRefused)) {
        // A refused audit entry has its own message; naming the UPDATE statement would point to
        // the wrong cause.
        if (auditRefused)
            ctx.err << error << "\n";
        else
            ctx.err << "Error updating data: " << reviewUpdateStatement() << "\n" << error << "\n";
        return CliFailed;
    }
    // row still holds the texts from before the edit, so it is fetched again for printing.
    if (!findShiftRow(ctx, recno, &row))
        return CliFailed;
    printLine(ctx, row);
    return CliOk;
}

int shiftDelete(CliContext &ctx, const QString &dataSet, const QString &recnoText)
{
    int recno = 0;
    if (!readRecno(ctx, recnoText, &recno))
        return CliUsage;
    if (!selectDataSet(ctx, dataSet))
        return CliFailed;
    QSqlRecord row;
    // Read before the delete because the line printed at the end can no longer be fetched
    // afterwards. This also turns an unknown recno into a plain message.
    if (!findShiftRow(ctx, recno, &row))
        return CliFailed;
    QString error;
    bool auditRefused = false;
    if (!storeShiftDelete(ctx.store, ctx.state.CurrentDataSet, recno, &error, nullptr, &auditRefused)) {
        if (auditRefused)
            ctx.err << error << "\n";
        else
            ctx.err << "SQL Error: " << reviewDeleteStatement() << "\n" << error << "\n";
        return CliFailed;
    }
    printLine(ctx, row);
    return CliOk;
}

} // namespace

int cmdShifts(CliContext &ctx, const QStringList &args)
{
    QStringList words = args;
    // The flag may stand anywhere among the words, and repeating it does no harm.
    const bool json = words.removeAll(QStringLiteral("--json")) > 0;
    // Words that start with two dashes are refused, so a mistyped option is not looked up as a
    // data set or an ID.
    if (words.size() != 2 || words.at(0).startsWith(QLatin1String("--")) || words.at(1).startsWith(QLatin1String("--"))) {
        ctx.err << "Usage: vorpay shifts DATASET ID [--json]\n";
        return CliUsage;
    }
    if (!selectDataSet(ctx, words.at(0)))
        return CliFailed;
    QSqlRecord header;
    if (!selectContractor(ctx, words.at(0), words.at(1), &header))
        return CliFailed;
    QSqlQuery shifts;
    if (!openShifts(ctx, &shifts))
        return CliFailed;

    // Lines and totals are gathered before anything is printed, so a failed calculation leaves
    // stdout empty instead of half a listing.
    QList<QStringList> lines;
    while (shifts.next())
        lines << shiftLineTexts(shifts.record());
    QString error;
    const PaymentFigures figures =
        CalculatePayment(header, shifts, PaymentRules::fromSettings(ctx.state.settings), &error);
    if (!error.isEmpty()) {
        ctx.err << error << "\n";
        return CliFailed;
    }
    // Rows hidden in the panel are dropped here once, for both the JSON and the text output.
    QList<TotalsRow> totals;
    for (const TotalsRow &row :
         totalsPanel(figures, ctx.state.settings, payNumber(header.value(QStringLiteral("annuity")))).rows())
        if (row.visible)
            totals << row;

    // Captions and texts are matched by position, so shiftLineColumns and shiftLineTexts must keep
    // the same order and length.
    const QStringList columns = shiftLineColumns();
    if (json) {
        ctx.out << "{\"shifts\": [";
        for (qsizetype r = 0; r < lines.size(); ++r) {
            // The separator goes before every object but the first, which avoids a trailing comma.
            ctx.out << (r ? ",\n  {" : "\n  {");
            for (qsizetype c = 0; c < columns.size(); ++c)
                ctx.out << (c ? ", " : "") << jsonText(columns.at(c)) << ": " << jsonText(lines.at(r).at(c));
            ctx.out << "}";
        }
        // With no shifts the brackets close on the same line, as in "shifts": [], while a filled
        // list closes on a line of its own.
        ctx.out << (lines.isEmpty() ? "],\n" : "\n],\n") << "\"totals\": [";
        // Each total is a pair of strings, caption then value, in an array, which keeps the
        // panel's order.
        for (qsizetype t = 0; t < totals.size(); ++t)
            ctx.out << (t ? ", " : "") << "[" << jsonText(totals.at(t).caption) << ", " << jsonText(totals.at(t).value)
                    << "]";
        ctx.out << "]}\n";
        return CliOk;
    }
    ctx.out << columns.join(QLatin1Char('\t')) << '\n';
    for (const QStringList &line : lines)
        ctx.out << textLine(line) << '\n';
    // The blank line marks where the shifts end and the totals begin.
    ctx.out << '\n';
    for (const TotalsRow &row : totals)
        ctx.out << row.caption << '\t' << row.value << '\n';
    return CliOk;
}

int cmdShift(CliContext &ctx, const QStringList &args)
{
    // value(0) gives an empty string when there are no arguments, which matches no action and ends
    // at the usage text.
    const QString action = args.value(0);
    if (args.size() >= 3 && action == QLatin1String("add"))
        return shiftAdd(ctx, args.at(1), args.at(2), args.mid(3));
    if (args.size() >= 3 && action == QLatin1String("set"))
        return shiftSet(ctx, args.at(1), args.at(2), args.mid(3));
    // Delete takes exactly three words, as it has no FIELDS; add and set pass whatever follows the
    // third word to applyFields.
    if (args.size() == 3 && action == QLatin1String("delete"))
        return shiftDelete(ctx, args.at(1), args.at(2));
    ctx.err << kShiftUsage;
    return CliUsage;
}
