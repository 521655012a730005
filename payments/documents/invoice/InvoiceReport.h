#pragma once

#include "payments/documents/report/LayoutTable.h"
#include "payments/pay/CalculatePayment.h"

#include <QList>
#include <QString>

class QSqlQuery;
class QSqlRecord;
struct MainState;

// One row of the invoice's detail band: the texts of the shift query's
// columns as read (money as stored; the items format it as they print).
struct InvoiceShiftRow
{
    QString Shift_Date;   // shown as dd/MM/yyyy when it is a date
    QString Location;
    QString Shift;
    QString Times;
    QString Rate;
    QString Total;
    QString Adjustment;
    QString Notes;
    QString Net;
};

// Reads every row of an open shift query from its first row on, then puts
// it back on its first row. False with *error when a column is missing.
bool readInvoiceRows(QSqlQuery &shifts, QList<InvoiceShiftRow> *rows, QString *error);

// The contractor's parts of the invoice, from a Headers row.
struct InvoiceContractor
{
    QString title, fname, sname, add1, add2, town, county, postcode, email;
    double annuity = 0.0;   // percent: the additional contribution's rate in Solo mode
};
// False with *error naming the first missing column.
bool invoiceContractorFrom(const QSqlRecord &header, InvoiceContractor *contractor, QString *error);

// The pro-forma invoice report: A4 portrait, 12.7 mm margins, default font
// Arial; title band QRBand1, column header QRBand2, one detail band QRBand3
// per shift and the summary band Total. The layout is the table in
// InvoiceReport.cpp. Made once and reused: fill() rewrites every text of a
// run, and the title band's geometry goes back to its design at the end of
// every output (restoreDesign()).
class TfrmPrint
{
public:
    TfrmPrint();
    TfrmPrint(const TfrmPrint &) = delete;
    TfrmPrint &operator=(const TfrmPrint &) = delete;

    // Lays out the texts of one contractor's invoice: letterhead or
    // pro-forma lines, name and address, label, captions and amounts. The
    // rows are the detail band's, in order.
    void fill(const InvoiceContractor &contractor, const PaymentFigures &figures, const MainState &state,
              QList<InvoiceShiftRow> rows);
    // Puts the title band's height and the tops of QRLabel8, lblName,
    // lblAddress and QRSysData1 back to their design values.
    void restoreDesign();

    // Report engine handler: one shift row per call.
    bool QuickRep1NeedData();

    Report report;

    static constexpr double kTitleHeight = 72.55;
    static constexpr double kProFormaExtra = 31.75;

private:
    void setText(const char *item, const QString &text);
    void setTop(const char *item, double top);
    void setEnabled(const char *item, bool on);

    QList<InvoiceShiftRow> m_rows;
    qsizetype m_row = 0;
};
