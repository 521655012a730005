/*
 * Turns a contractor's header row, shift rows and worked-out pay figures into display texts, grid
 * widths and a totals panel. Everything is computed from the arguments, with no state kept between
 * calls. Shift columns are addressed by position, so the name table, the enum ShiftColumn and the
 * query's column order must stay in step. The one-column formatter serves the whole-line one,
 * while the widths are measured from a model's own display text.
 */
#include "payments/review/DetailRules.h"

#include "common/settings/PaymentSettings.h"
#include "payments/pay/CalculatePayment.h"
#include "payments/pay/Money.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/review/AddressText.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace {

// The order must match enum ShiftColumn, because shiftLineColumns() and shiftLineTexts() pair up
// by position alone: index 6 is both "Rate" and ColRate. A name left out would leave a null
// pointer at the end.
const char *const kShownColumns[ShownShiftColumns] = {"recno", "DataSet",      "Shift_Date", "Location", "Shift",
                                                      "Times", "Rate",         "Total",      "Adj_Time", "AdjustmentRate",
                                                      "Adjustment", "Net",     "Notes"};

QString percent(double value)
{
    return QString::number(value, 'f', 2) + QLatin1Char('%');
}

} // namespace

QString contractorName(const QSqlRecord &header)
{
    const auto text = [&header](const char *name) { return header.value(QLatin1String(name)).toString(); };
    return text("title") + QLatin1Char(' ') + text("fname") + QLatin1Char(' ') + text("sname");
}

QString addressLines(const QSqlRecord &header)
{
    QStringList parts;
    for (const char *name : {"add1", "add2", "town", "county", "postcode"})
        parts << header.value(QLatin1String(name)).toString();
    return addressText(parts);
}

QString shiftColumnText(const QSqlRecord &row, int column)
{
    const QVariant value = row.value(column);
    switch (column) {
    case ColShiftDate: {
        // Text that is no date is shown as stored instead of disappearing; a NULL gives an empty
        // text.
        const QDate date = value.toDate();
        return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : value.toString();
    }
    case ColRate:
    case ColTotal:
    case ColAdjustmentRate:
    case ColAdjustment:
    case ColNet:
        return formatMoney(payNumber(value));
    case ColAdjTime:
        // Hours with their fraction, not money: two decimals as the grid shows them.
        return QString::number(payNumber(value), 'f', 2);
    default:
        return value.toString();
    }
}

QStringList shiftLineTexts(const QSqlRecord &row)
{
    QStringList texts;
    for (int column = 0; column < ShownShiftColumns; ++column)
        texts << shiftColumnText(row, column);
    return texts;
}

QStringList shiftLineColumns()
{
    QStringList names;
    for (const char *name : kShownColumns)
        names << QLatin1String(name);
    return names;
}

QList<int> shiftGridColumnWidths(const QAbstractItemModel &model, const std::function<int(const QString &)> &measure)
{
    const int columns = model.columnCount();
    QList<int> widths(columns, 0);
    // Starting at 50 makes 70 the least width of Shift_Date once the 20 is added below, even with
    // no rows. The bound check keeps a model with fewer columns from being written out of range.
    if (columns > ColShiftDate)
        widths[ColShiftDate] = 50;
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString text = model.data(model.index(row, column)).toString();
            widths[column] = std::max(widths[column], measure(text));
        }
    }
    // The hidden test comes first, and the fixed 60 discards what was measured; a widest Location
    // of 83 becomes 103.
    for (int column = 0; column < columns; ++column) {
        if (column == ColRecno || column == ColDataSet || column >= ShownShiftColumns)
            widths[column] = 0;
        else if (column >= ColRate && column <= ColNet)
            widths[column] = 60;
        else
            widths[column] += 20;
    }
    return widths;
}

TotalsPanel totalsPanel(const PaymentFigures &figures, const PaymentSettings &settings, double annuity)
{
    TotalsPanel panel;
    // Design texts; each value box shows "Total:" until a value is written.
    panel.total = {QStringLiteral("Total:"), QString(), true};
    panel.superannuation = {QStringLiteral("Superannuation:"), QString(), true};
    panel.additional = {QStringLiteral("Additional Contribution:"), QStringLiteral("Total:"), true};
    panel.payment = {QStringLiteral("Payment:"), QString(), true};

    panel.total.value = settings.PartSuperannuationMode
        ? formatMoney(figures.superannuable) + QStringLiteral(" / ") + formatMoney(figures.nonSuperannuable)
        : formatMoney(figures.gross);
    panel.superannuation.value = formatMoney(figures.superannuation);
    panel.payment.value = formatMoney(figures.net);

    // Only visibility changes here; the Solo branch below may still rewrite the payment row's
    // caption and value, but a hidden row stays hidden.
    if (settings.NoSuperannuation() || figures.noSolo) {
        panel.superannuation.visible = false;
        panel.payment.visible = false;
    }

    if (settings.SoloMode) {
        panel.additional.value = formatMoney(figures.additional);
        panel.additional.caption = QStringLiteral("Additional Contribution @ ") + percent(annuity);
        panel.payment.caption = QStringLiteral("Net:");
        // Paid gross, the row keeps its place but shows figures.gross instead of the net written
        // above.
        if (figures.payGross) {
            panel.payment.caption = QStringLiteral("GROSS:");
            panel.payment.value = formatMoney(figures.gross);
        }
    } else {
        panel.superannuation.caption = QStringLiteral("Superannuation @ ") + percent(annuity);
        // The additional contribution exists only in Solo mode.
        panel.additional.visible = false;
    }
    return panel;
}
