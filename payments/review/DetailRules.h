#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QSqlRecord;
struct PaymentFigures;
struct PaymentSettings;

// The rules of the contractor detail window (TDetail), without a window:
// the name and address texts, the texts of the shift grid, its column widths
// and the totals panel. vorpay shifts prints the same texts.

// title, fname and sname joined by one blank each, as they are (an empty
// part leaves its blank).
QString contractorName(const QSqlRecord &header);

// add1, add2, town, county and postcode as the invoice's address text
// (addressText in AddressText.h): one part a line, a part that is one
// blank dropped, an empty part left as an empty line.
QString addressLines(const QSqlRecord &header);

// The first thirteen columns of the shift query, the ones the grid titles.
enum ShiftColumn {
    ColRecno,
    ColDataSet,
    ColShiftDate,
    ColLocation,
    ColShift,
    ColTimes,
    ColRate,
    ColTotal,
    ColAdjTime,
    ColAdjustmentRate,
    ColAdjustment,
    ColNet,
    ColNotes,
    ShownShiftColumns
};

// A value of the shift query as the grid and vorpay shifts show it:
// Shift_Date "dd/mm/yyyy", money and Adj_Time "%0.2f", the rest as text.
// column is the query's column position; positions after the thirteenth
// are the stored columns repeated and show as text.
QString shiftColumnText(const QSqlRecord &row, int column);
// The thirteen texts of one row.
QStringList shiftLineTexts(const QSqlRecord &row);
// The thirteen column names.
QStringList shiftLineColumns();

// Widths of the grid's columns, as RefreshTotals sets them: the widest
// value of a column (measured by measure, over every row's display text)
// plus 20, at least 50 + 20 for Shift_Date; 0 (hidden) for recno, DataSet
// and every column after the thirteenth; 60 for Rate, Total, Adj_Time,
// AdjustmentRate, Adjustment and Net.
QList<int> shiftGridColumnWidths(const QAbstractItemModel &model, const std::function<int(const QString &)> &measure);

// One line of the totals panel: a caption and a value, and whether the
// window shows it.
struct TotalsRow
{
    QString caption;
    QString value;
    bool visible = true;
};

// The four rows of the totals panel in the window's order: total
// (Label3/lbTotal), superannuation (lblSuperAnnuation/lbAnnuation),
// additional contribution (Label4a/lbExtra) and payment (Label5/lbPayment).
struct TotalsPanel
{
    TotalsRow total;
    TotalsRow superannuation;
    TotalsRow additional;
    TotalsRow payment;

    QList<TotalsRow> rows() const { return {total, superannuation, additional, payment}; }
};

// The panel for a contractor's figures under the settings. annuity is the
// contractor's percentage (Headers.annuity).
TotalsPanel totalsPanel(const PaymentFigures &figures, const PaymentSettings &settings, double annuity);
