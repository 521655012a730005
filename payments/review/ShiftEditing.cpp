/*
 * Carries a shift between its stored row, the texts of the editor's boxes and checked values, and
 * stores changes with an audit entry. Typed text is read in two ways: the net preview takes
 * whatever number it finds, while readEditorTexts refuses malformed numbers and dates before a
 * value is set. The three store functions do not check the values again; they run begin, read or
 * number, change, audit and commit in that order in one transaction, and a failure after the begin
 * rolls it all back. The split of the net into superfee and nonsuperfee is worked out here too.
 */
#include "payments/review/ShiftEditing.h"

#include "common/settings/IniFile.h"
#include "common/text/DecimalText.h"
#include "payments/pay/Money.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/store/AuditLog.h"
#include "payments/store/PaymentStore.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <cmath>

namespace {

// A part of a date or time: a whole number, blanks around it allowed; any
// other text counts as 0.
int wholePart(const QString &text)
{
    return IniFile::parseWholeNumber(text.trimmed()).value_or(0);
}

QString textOf(const QSqlRecord &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

} // namespace

ShiftEditorTexts editorTextsOf(const ShiftRecordValues &values)
{
    ShiftEditorTexts texts;
    // The blank text keeps the slashes at positions 2 and 5, where readShiftDate expects them;
    // read back it gives day 0 and month 0, which is no date.
    texts.dt = values.date.isValid() ? values.date.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral("  /  /  ");
    texts.location = values.location;
    texts.shift = values.shift;
    texts.tm = values.times;
    texts.rate = formatMoney(values.rate);
    texts.total = formatMoney(values.total);
    texts.notes = values.notes;
    texts.edAdjTime = adjustmentTimeText(values.adjustmentTime);
    texts.edAdjRate = formatMoney(values.adjustmentRate);
    texts.extra = (values.extra == 1 || values.extra == -1) ? values.extra : 0;
    return texts;
}

ShiftEditorTexts editorTextsOf(const QSqlRecord &row)
{
    ShiftRecordValues values;
    values.date = row.value(QStringLiteral("Shift_Date")).toDate();
    values.location = textOf(row, "Location");
    values.shift = textOf(row, "Shift");
    values.times = textOf(row, "Times");
    values.rate = payNumber(row.value(QStringLiteral("Rate")));
    values.total = payNumber(row.value(QStringLiteral("Total")));
    values.adjustmentTime = row.value(QStringLiteral("AdjustmentTime")).toInt();
    values.adjustmentRate = payNumber(row.value(QStringLiteral("AdjustmentRate")));
    values.extra = row.value(QStringLiteral("Extra")).toInt();
    values.notes = textOf(row, "Notes");
    return editorTextsOf(values);
}

QString fixedWidthMaskText(const QString &displayText, QChar blank, QChar separator)
{
    // With "_" as the blank, "5_/3_/08" splits into "5_", "3_" and "08" and comes back as " 5/
    // 3/08". readShiftDate reads by position, so a one-digit day without the padding would shift
    // the month and year.
    QStringList fields = displayText.split(separator);
    for (QString &field : fields) {
        field.replace(blank, QLatin1Char(' '));
        field = field.trimmed().rightJustified(2, QLatin1Char(' '));
    }
    return fields.join(separator);
}

ShiftDateReading readShiftDate(const QString &dt)
{
    // The separators are skipped, not checked. " 5/ 3/08" gives 5, 3 and 8, so 5 March 2008;
    // "31/02/08" gives a null date but keeps the parts for invalidDateMessage.
    ShiftDateReading reading;
    reading.day = wholePart(dt.mid(0, 2));
    reading.month = wholePart(dt.mid(3, 2));
    reading.year = wholePart(dt.mid(6, 2));
    reading.date = QDate(2000 + reading.year, reading.month, reading.day);   // null when there is no such day
    return reading;
}

QString invalidDateMessage(const QString &dt, const ShiftDateReading &reading)
{
    return QStringLiteral("Invalid date: tmp: %1, day: %2, month: %3, year: %4")
        .arg(dt)
        .arg(reading.day)
        .arg(reading.month)
        .arg(reading.year);
}

namespace {

// Splits at the first colon; without one the whole text counts as hours, so "2" is two hours in
// the preview, though checkedAdjustmentMinutes refuses it.
void readTime(const QString &text, int *hours, int *minutes)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    *hours = wholePart(colon < 0 ? text : text.left(colon));
    *minutes = colon < 0 ? 0 : wholePart(text.mid(colon + 1));
}

} // namespace

QString adjustmentTimeText(int minutes)
{
    return QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

std::optional<double> checkedAmount(const QString &text)
{
    // [0-9], not \d: other scripts' digits are not read by toDouble.
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$)"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);   // the C locale's full stop
    if (!ok || !std::isfinite(value) || std::fabs(value) > kShiftAmountLimit)
        return std::nullopt;
    return value;
}

std::optional<int> checkedAdjustmentMinutes(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral(R"(^ *([0-9]{0,2}) *: *([0-9]{0,2}) *$)"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // An empty part is 0: "  :  " is a cleared box.
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // Both tests are needed: "01:75" is only 135 minutes but fails the first, and "24:01" is 1441
    // and fails the second, while "24:00" gives 1440 and passes.
    if (minutes > 59 || hours * 60 + minutes > kAdjustmentMinutesLimit)
        return std::nullopt;
    return hours * 60 + minutes;
}

QString amountRefusedMessage(const QString &name, const QString &typed)
{
    // The typed text goes in last, so a "%1" inside it stays as typed and is not taken for a place
    // to fill.
    return QStringLiteral("%1 must be a number such as 12.50, between %2 and %3, not \"%4\".")
        .arg(name)
        .arg(-kShiftAmountLimit, 0, 'f', 0)
        .arg(kShiftAmountLimit, 0, 'f', 0)
        .arg(typed);
}

QString adjustmentTimeRefusedMessage(const QString &name, const QString &typed)
{
    return QStringLiteral("%1 must be hours and minutes such as 01:30, at most %2, not \"%3\".")
        .arg(name, adjustmentTimeText(kAdjustmentMinutesLimit), typed);
}

double readEditorNumber(const QString &text)
{
    return parseDecimalText(text);
}

bool numberKeyAccepted(QChar typed)
{
    // isDigit is also true for digits of other scripts, which checkedAmount refuses, hence the
    // ASCII test. Only single characters are judged, so "1-2" can still be typed and is caught by
    // checkedAmount.
    if (typed.isDigit() && typed.unicode() < 128)
        return true;
    if (typed == QLatin1Char('.') || typed == QLatin1Char('-') || typed == QLatin1Char('\b'))
        return true;
    // Control characters are not typed text: shortcuts such as paste pass.
    return typed.category() == QChar::Other_Control;
}

// Unlike readEditorTexts this never refuses, so half-typed boxes still give a figure. With total
// "100.00", rate "12.00", time "01:30" and a deduction it is 100 + 12 * -1 * 1.5 = 82.
double netPreview(const ShiftEditorTexts &texts)
{
    const double fee = readEditorNumber(texts.total);
    const int sign = texts.extra == 1 ? 1 : texts.extra == -1 ? -1 : 0;
    int hours = 0;
    int minutes = 0;
    readTime(texts.edAdjTime, &hours, &minutes);
    const double time = hours + minutes / 60.0;
    return fee + readEditorNumber(texts.edAdjRate) * sign * time;
}

QString netPreviewText(const ShiftEditorTexts &texts)
{
    return QStringLiteral("Net Payment: ") + formatMoney(netPreview(texts));
}

bool readEditorTexts(const ShiftEditorTexts &texts, ShiftRecordValues *values, QString *message,
                     ShiftEditorBox *box)
{
    // message and box may each be null. box is written only on a refusal, so after success it
    // still holds what the caller put there.
    const auto refuse = [&](ShiftEditorBox which, const QString &text) {
        if (message)
            *message = text;
        if (box)
            *box = which;
        return false;
    };
    const ShiftDateReading reading = readShiftDate(texts.dt);
    if (!reading.date.isValid())
        return refuse(ShiftEditorBox::Date, invalidDateMessage(texts.dt, reading));
    const std::optional<double> rate = checkedAmount(texts.rate);
    if (!rate)
        return refuse(ShiftEditorBox::Rate, amountRefusedMessage(QStringLiteral("Rate"), texts.rate));
    const std::optional<double> total = checkedAmount(texts.total);
    if (!total)
        return refuse(ShiftEditorBox::Total, amountRefusedMessage(QStringLiteral("Total"), texts.total));
    const std::optional<int> minutes = checkedAdjustmentMinutes(texts.edAdjTime);
    if (!minutes)
        return refuse(ShiftEditorBox::AdjustmentTime,
                      adjustmentTimeRefusedMessage(QStringLiteral("Adjustment time"), texts.edAdjTime));
    const std::optional<double> adjustmentRate = checkedAmount(texts.edAdjRate);
    if (!adjustmentRate)
        return refuse(ShiftEditorBox::AdjustmentRate,
                      amountRefusedMessage(QStringLiteral("Adjustment rate"), texts.edAdjRate));
    // Reached only when every check has passed, so a refusal leaves *values untouched. Amounts are
    // rounded before they are handed on, so the net is later worked out from the same figures that
    // are stored.
    values->date = reading.date;
    values->location = texts.location;
    values->shift = texts.shift;
    values->times = texts.tm;
    values->rate = roundToPence(*rate);
    values->total = roundToPence(*total);
    values->adjustmentTime = *minutes;
    values->adjustmentRate = roundToPence(*adjustmentRate);
    values->extra = texts.extra == 1 ? 1 : texts.extra == -1 ? -1 : 0;
    values->notes = texts.notes;
    return true;
}

double shiftNet(const ShiftRecordValues &values)
{
    return shiftFormula::netOf(values.total, values.extra, values.adjustmentRate, values.adjustmentTime);
}

SuperFees superFeesAfterEdit(double oldNet, double superfee, double nonsuperfee, double newNet)
{
    // Without this, an edit of the notes alone would rescale the fees whenever their sum differs
    // from the stored net.
    if (newNet == oldNet)
        return {superfee, nonsuperfee};
    const double sum = superfee + nonsuperfee;
    if (sum == 0.0)
        return {newNet, 0.0};
    // Dividing by the fees' own sum, not by the old net, makes the two parts add up to the new
    // net: 60 and 40 with a new net of 150 give scale 1.5, so 90 and 60.
    const double scale = newNet / sum;
    return {superfee * scale, nonsuperfee * scale};
}

ShiftRecordValues blankShift(const QDate &today)
{
    ShiftRecordValues values;
    values.date = today;
    values.location = QStringLiteral(" ");
    values.shift = QStringLiteral(" ");
    values.times = QStringLiteral(" ");
    values.notes = QStringLiteral(" ");
    return values;
}

namespace {

// The fields of a shift as the audit trail names and writes them.
QList<QPair<QString, QString>> shiftFields(const ShiftRecordValues &v, double superfee, double nonsuperfee)
{
    // shiftChangesText compares these texts by position, so which entries are listed must not
    // depend on the values. Trimming makes a single blank equal to an empty text, and money is
    // compared as formatted, so differences that formatting hides are not recorded.
    return {{QStringLiteral("Shift_Date"), v.date.toString(Qt::ISODate)},
            {QStringLiteral("Location"), v.location.trimmed()},
            {QStringLiteral("Shift"), v.shift.trimmed()},
            {QStringLiteral("Times"), v.times.trimmed()},
            {QStringLiteral("Rate"), formatMoney(v.rate)},
            {QStringLiteral("Total"), formatMoney(v.total)},
            {QStringLiteral("AdjustmentTime"), adjustmentTimeText(v.adjustmentTime)},
            {QStringLiteral("AdjustmentRate"), formatMoney(v.adjustmentRate)},
            {QStringLiteral("Extra"), QString::number(v.extra)},
            {QStringLiteral("Notes"), v.notes.trimmed()},
            {QStringLiteral("superfee"), formatMoney(superfee)},
            {QStringLiteral("nonsuperfee"), formatMoney(nonsuperfee)}};
}

// Writes the audit row inside the caller's write transaction; on failure
// rolls the transaction back and says why.
bool auditInWrite(PaymentStore &store, AuditEntry entry, QString *error, bool *auditRefused)
{
    QString reason;
    if (recordAudit(store, entry, &reason))
        return true;
    // The shift statement has already run in this transaction, so it is undone together with the
    // failed audit row. Callers must just return, without a second rollback.
    store.rollbackWrite();
    if (error)
        *error = auditRefusedMessage(reason);
    if (auditRefused)
        *auditRefused = true;
    return false;
}

// Starts a write transaction and reads the shift as stored, for a change
// and its audit row. Rolled back again on failure (false) and when there is
// no such shift (*found false).
bool beginWithShift(PaymentStore &store, const QString &dataSet, int recno, StoredShiftFees *fees, bool *found,
                    QString *error)
{
    if (!store.beginWrite(error))
        return false;
    if (!reviewReadShiftFees(store, dataSet, recno, fees, found, error)) {
        store.rollbackWrite();
        return false;
    }
    // A missing shift still returns true, but with the transaction already closed: callers must
    // test *found and neither commit nor roll back.
    if (!*found)
        store.rollbackWrite();
    return true;
}

} // namespace

QString shiftFieldsText(const ShiftRecordValues &values, double superfee, double nonsuperfee)
{
    QStringList parts;
    for (const auto &[name, value] : shiftFields(values, superfee, nonsuperfee))
        parts << name + QStringLiteral(": ") + value;
    return parts.join(QStringLiteral("; "));
}

QString shiftChangesText(const ShiftRecordValues &before, double superfeeBefore, double nonsuperfeeBefore,
                         const ShiftRecordValues &after, double superfeeAfter, double nonsuperfeeAfter)
{
    const auto old = shiftFields(before, superfeeBefore, nonsuperfeeBefore);
    const auto now = shiftFields(after, superfeeAfter, nonsuperfeeAfter);
    QStringList parts;
    // Old and new lists have the same fields in the same order; a total going from 100 to 120
    // gives the part "Total: 100.00 -> 120.00", and equal shifts give an empty text.
    for (qsizetype i = 0; i < old.size(); ++i)
        if (old[i].second != now[i].second)
            parts << old[i].first + QStringLiteral(": ") + old[i].second + QStringLiteral(" -> ") + now[i].second;
    return parts.join(QStringLiteral("; "));
}

bool storeShiftEdit(PaymentStore &store, const QString &dataSet, int recno, const ShiftRecordValues &values,
                    QString *error, bool *auditRefused)
{
    StoredShiftFees fees;
    bool found = false;
    if (!beginWithShift(store, dataSet, recno, &fees, &found, error))
        return false;
    if (!found) {
        if (error)
            *error = QStringLiteral("There is no shift %1 in data set %2.").arg(recno).arg(dataSet);
        return false;
    }
    // The old net and fees come from the row read in this transaction, not from the caller, so the
    // split follows what is stored now.
    const SuperFees after = superFeesAfterEdit(fees.net, fees.superfee, fees.nonsuperfee, shiftNet(values));
    if (!reviewUpdateShift(store, dataSet, recno, values, after.superfee, after.nonsuperfee, error)) {
        store.rollbackWrite();
        return false;
    }
    // Saving a shift as it was changes nothing, and records nothing.
    const QString changes =
        shiftChangesText(fees.values, fees.superfee, fees.nonsuperfee, values, after.superfee, after.nonsuperfee);
    if (!changes.isEmpty()) {
        AuditEntry entry = auditEntryNow(store, dataSet, kAuditShiftChange);
        entry.recno = recno;
        entry.id = fees.contractorId;
        entry.detail = changes;
        if (!auditInWrite(store, entry, error, auditRefused))
            return false;
    }
    // Reached with or without an audit row. A failed commit is followed by a rollback, as the
    // failures above are, so no path leaves the transaction open.
    if (!store.commitWrite(error)) {
        store.rollbackWrite();
        return false;
    }
    return true;
}

int storeNewShift(PaymentStore &store, const QString &dataSet, const QString &contractorId,
                  const ShiftRecordValues &values, QString *error, bool *auditRefused)
{
    // Under the write lock: two clerks adding at once never take the same
    // number.
    if (!store.beginWrite(error))
        return -1;
    const int recno = store.NextRecordNumber();   // shows its own failure
    if (recno < 0) {
        store.rollbackWrite();
        if (error)
            error->clear();
        return -1;
    }
    // With old net and fees 0, a net other than 0 goes wholly to superfee, and a net of 0 leaves
    // both at 0.
    const SuperFees fees = superFeesAfterEdit(0.0, 0.0, 0.0, shiftNet(values));
    if (!reviewInsertShift(store, recno, dataSet, contractorId, values, fees.superfee, fees.nonsuperfee, error)) {
        store.rollbackWrite();
        return -1;
    }
    AuditEntry entry = auditEntryNow(store, dataSet, kAuditShiftAdd);
    entry.recno = recno;
    entry.id = contractorId;
    entry.detail = shiftFieldsText(values, fees.superfee, fees.nonsuperfee);
    if (!auditInWrite(store, entry, error, auditRefused))
        return -1;
    if (!store.commitWrite(error)) {
        store.rollbackWrite();
        return -1;
    }
    return recno;
}

bool storeShiftDelete(PaymentStore &store, const QString &dataSet, int recno, QString *error, bool *deleted,
                      bool *auditRefused)
{
    if (deleted)
        *deleted = false;
    StoredShiftFees fees;
    bool found = false;
    if (!beginWithShift(store, dataSet, recno, &fees, &found, error))
        return false;
    // No row is not a failure: the call succeeds with *deleted false, and beginWithShift has
    // already ended the transaction.
    if (!found)
        return true;
    bool gone = false;
    if (!reviewDeleteShift(store, dataSet, recno, error, &gone)) {
        store.rollbackWrite();
        return false;
    }
    AuditEntry entry = auditEntryNow(store, dataSet, kAuditShiftDelete);
    entry.recno = recno;
    entry.id = fees.contractorId;
    entry.detail = shiftFieldsText(fees.values, fees.superfee, fees.nonsuperfee);
    if (!auditInWrite(store, entry, error, auditRefused))
        return false;
    if (!store.commitWrite(error)) {
        store.rollbackWrite();
        return false;
    }
    // Set only after the commit, so a rolled back delete is not reported as done.
    if (deleted)
        *deleted = gone;
    return true;
}
