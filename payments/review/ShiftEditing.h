#pragma once

#include "payments/store/ReviewStatements.h"

#include <QChar>
#include <QDate>
#include <QString>

#include <optional>

class PaymentStore;
class QSqlRecord;

// The rules of the shift record editor (TEditDetail), without a window: how
// a shift row becomes the texts of the boxes, how the boxes are read back,
// the net preview and what an edit stores. vorpay's shift commands run the
// same functions, so a correction from a script is read exactly as one typed
// into the dialog.

// The texts of the editor's boxes, as shown and as typed.
struct ShiftEditorTexts
{
    QString dt;          // "dd/mm/yy"; blanks where a place is unfilled
    QString location;
    QString shift;
    QString tm;
    QString rate;        // "%0.2f"
    QString total;       // "%0.2f"
    QString edAdjTime;   // "hh:mm"
    QString edAdjRate;   // "%0.2f"
    int extra = 0;       // the choice of rgAdjExtra: 1 "Extra Payment", -1 "Deduction", 0 none
    QString notes;
};

// FormShow: the boxes of one shift-query row (Shift_Date, Location, Shift,
// Times, Rate, Total, AdjustmentTime, AdjustmentRate, Extra and Notes read by
// name). An Extra other than 1 or -1 is no choice.
ShiftEditorTexts editorTextsOf(const QSqlRecord &row);
ShiftEditorTexts editorTextsOf(const ShiftRecordValues &values);

// The fixed-width text of a masked box: the text as the box shows it with
// unfilled places as blanks, each field between separators right-justified
// to two places (" 5/ 3/08", " 1:30", "  :  "). A field of more than two
// characters is kept as it is.
QString fixedWidthMaskText(const QString &displayText, QChar blank, QChar separator);

// The date in dt: day from characters 1-2, month from 4-5, year from 7-8,
// each a whole number with leading blanks allowed (0 when not a number); the
// date is 2000 + year, month, day, null when there is no such day.
struct ShiftDateReading
{
    int day = 0;
    int month = 0;
    int year = 0;   // the two digits as read
    QDate date;
};
ShiftDateReading readShiftDate(const QString &dt);
// "Invalid date: tmp: %s, day: %d, month: %d, year: %d".
QString invalidDateMessage(const QString &dt, const ShiftDateReading &reading);

// Minutes as the box shows them: "%02d:%02d".
QString adjustmentTimeText(int minutes);

// The checks of what is stored for a shift's numbers, as typed into the
// editor or given to vorpay. Anything else is refused with a message
// rather than read as 0 or as a figure nobody meant.
//
// An amount (rate, total, edAdjRate) is a plain decimal: an optional sign,
// the digits 0-9 with a full stop before any decimals, blanks around it, at
// most kShiftAmountLimit either way. No comma, exponent, "nan", "inf" or
// hexadecimal, and not an empty text.
inline constexpr double kShiftAmountLimit = 1000000.0;
std::optional<double> checkedAmount(const QString &text);
// An adjustment time "hh:mm" as whole minutes: each part one or two digits,
// or blank for 0 (a cleared box is no adjustment); minutes 0 to 59, and at
// most 24:00 in all.
inline constexpr int kAdjustmentMinutesLimit = 24 * 60;
std::optional<int> checkedAdjustmentMinutes(const QString &text);
// The messages of a refused value; name is the box or the option:
// "<name> must be a number such as 12.50, between -1000000 and 1000000, not "<typed>"."
// "<name> must be hours and minutes such as 01:30, at most 24:00, not "<typed>"."
QString amountRefusedMessage(const QString &name, const QString &typed);
QString adjustmentTimeRefusedMessage(const QString &name, const QString &typed);

// A number typed into total or edAdjRate as the net preview reads it while
// the user types: the leading decimal number (full stop as the point,
// whatever the locale), 0 when there is none. OK checks the boxes instead.
double readEditorNumber(const QString &text);

// rateKeyPress: whether a typed character reaches the box (digits, ".", "-"
// and backspace; control characters such as the paste shortcut pass too).
bool numberKeyAccepted(QChar typed);

// totalChange: fee + adjustment rate * sign * (hours + minutes / 60).
double netPreview(const ShiftEditorTexts &texts);
// "Net Payment: %.2f".
QString netPreviewText(const ShiftEditorTexts &texts);

// The boxes of the editor, in their tab order, for saying which one holds a
// refused value.
enum class ShiftEditorBox { None, Date, Rate, Total, AdjustmentTime, AdjustmentRate };

// OKBtnClick's reading of the boxes. False, with *message and *box, when
// the date does not exist ("Invalid date: ...") or an amount or the time is
// refused (the messages above, naming "Rate", "Total", "Adjustment time" or
// "Adjustment rate"); nothing is then to be written.
bool readEditorTexts(const ShiftEditorTexts &texts, ShiftRecordValues *values, QString *message,
                     ShiftEditorBox *box = nullptr);

// The net fee of a shift: Total + Extra * AdjustmentRate * AdjustmentTime / 60.
double shiftNet(const ShiftRecordValues &values);

// superfee and nonsuperfee after an edit that changes the shift's net: both
// scaled by new net / (superfee + nonsuperfee) when that sum is not 0, else
// all of the new net is superannuable. An edit that keeps the net keeps them.
struct SuperFees
{
    double superfee = 0.0;
    double nonsuperfee = 0.0;
};
SuperFees superFeesAfterEdit(double oldNet, double superfee, double nonsuperfee, double newNet);

// The shift the "+" command starts from: today's date, one blank in
// Location, Shift, Times and Notes, every amount 0, no adjustment.
ShiftRecordValues blankShift(const QDate &today);

// Each change below is made in one write transaction together with its row
// in the audit trail (AuditLog.h): old and new values of every field that
// changed. When that row cannot be written nothing is changed, and
// *auditRefused (when given) is set, with *error saying why
// (auditRefusedMessage()).

// Stores an edit of the data set's row recno: the values, and superfee and
// nonsuperfee by superFeesAfterEdit. False with *error (the database's
// reason) when a statement fails, or when there is no such row (*error then
// says so).
bool storeShiftEdit(PaymentStore &store, const QString &dataSet, int recno, const ShiftRecordValues &values,
                    QString *error, bool *auditRefused = nullptr);

// Stores a new shift of the contractor whole: its record number is taken
// and the row inserted with every value in one statement, under the write
// lock. No other program ever reads the shift half made, and a failure (or
// the program's end) before the commit leaves no row. Its net is wholly
// superannuable, as superFeesAfterEdit makes it from an empty shift.
// Returns the new recno, or -1 with *error (empty when the store has shown
// its own message: the record number could not be read).
int storeNewShift(PaymentStore &store, const QString &dataSet, const QString &contractorId,
                  const ShiftRecordValues &values, QString *error, bool *auditRefused = nullptr);

// Deletes the data set's row recno. *deleted says whether there was one.
bool storeShiftDelete(PaymentStore &store, const QString &dataSet, int recno, QString *error, bool *deleted = nullptr,
                      bool *auditRefused = nullptr);

// The audit trail's texts of a shift: every field as "field: value", and the
// fields that differ as "field: old -> new", joined by "; ".
QString shiftFieldsText(const ShiftRecordValues &values, double superfee, double nonsuperfee);
QString shiftChangesText(const ShiftRecordValues &before, double superfeeBefore, double nonsuperfeeBefore,
                         const ShiftRecordValues &after, double superfeeAfter, double nonsuperfeeAfter);
