/*
 * Lays out the invoice from fixed tables of named items and fills it for one contractor at a time.
 * readInvoiceRows() and invoiceContractorFrom() turn query data into plain structs, fill() writes
 * these and the payment figures into the report's items, and the report engine then calls
 * QuickRep1NeedData() for the detail rows. The form is built once and reused, so whatever one
 * fill() changes has to be set again by the next. Items are found by name only, which ties the
 * strings in the tables to those in the methods.
 */
#include "payments/documents/invoice/InvoiceReport.h"

#include "payments/documents/invoice/OutputInvoice.h"
#include "payments/pay/Money.h"
#include "payments/pay/PayFromQuery.h"
#include "payments/review/AddressText.h"
#include "payments/state/MainState.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using namespace LayoutNames;

// Callers choose bold and underline; the fourth member of ReportFont stays false for every font
// made here.
ReportFont font(const char *family, double size, bool bold = false, bool underline = false)
{
    return ReportFont{QString::fromLatin1(family), size, bold, false, underline};
}

// These fonts have to stand above the tables that use them: objects in one source file are
// initialised in the order of their definitions.
const ReportFont kArial10 = font("Arial", 10);
const ReportFont kArial10Bold = font("Arial", 10, true);
const ReportFont kHeading = font("Arial", 9, true, true);

// Title band, design places (standard layout) in mm from the band's corner.
// Centred and right items stand across the band's full width.
const LayoutRow kTitle[] = {
    {"Header1", Text, 0.0, 0.0, C, font("Times New Roman", 22, true), nullptr, true},
    {"Header2", Text, 8.3, 0.0, C, font("Times New Roman", 12, true), nullptr, true},
    {"Header3", Text, 14.8, 0.0, C, font("Times New Roman", 11, true), nullptr, true},
    {"QRLabel8", Text, 21.1, 0.0, L, kArial10, "To:"},
    {"lblName", Text, 21.1, 10.6, L, kArial10, nullptr},
    {"lblAddress", Text, 25.2, 10.6, L, kArial10, nullptr},
    {"QRSysData1", ItemKind::SystemDate, 21.1, 0.0, R, kArial10, "Date: ", true},
    {"lblLabel", Text, 61.1, 0.0, C, font("Arial", 16, true, true), nullptr, true},
};
// Tops that move down in the pro-forma layout.
const char *const kMovingItems[] = {"QRLabel8", "lblName", "lblAddress", "QRSysData1"};
constexpr double kLabelAboveBottom = 12.7;   // lblLabel's top above the band's bottom, pro-forma

// Column headings; Fee, Adjustments and Net Fee end at their left value.
const LayoutRow kColumnHeader[] = {
    {"hdrDate", Text, 0.0, 0.0, L, kHeading, "Date"},
    {"hdrLocation", Text, 0.0, 17.5, L, kHeading, "Location"},
    {"hdrShift", Text, 0.0, 36.0, L, kHeading, "Shift"},
    {"hdrTimes", Text, 0.0, 57.9, L, kHeading, "Times"},
    {"hdrRate", Text, 0.0, 76.7, L, kHeading, "Rate"},
    {"hdrFee", Text, 0.0, 95.3, R, kHeading, "Fee"},
    {"hdrAdjustments", Text, 0.0, 118.4, R, kHeading, "Adjustments"},
    {"hdrNetFee", Text, 0.0, 184.6, R, kHeading, "Net Fee"},
};

// Detail band: fixed boxes 4.0 high at top 2.0, Arial 8, word-wrapping.
struct DetailColumn
{
    const char *name;
    double left;
    double width;
    ItemAlign align;
    bool money;
};
// The names must match those QuickRep1NeedData() sets, since setText() passes over an unknown name
// without a word and the column would stay blank. The money flag sends Rate, Total, Adjustment and
// Net through moneyText() as they print.
const DetailColumn kDetail[] = {
    {"Shift_Date", 0.0, 17.4, L, false}, {"Location", 17.7, 18.2, L, false}, {"Shift", 36.2, 22.2, L, false},
    {"Times", 57.7, 16.5, L, false},     {"Rate", 75.4, 8.9, R, true},       {"Total", 84.2, 11.6, R, true},
    {"Adjustment", 96.6, 12.9, R, true}, {"Notes", 111.1, 59.7, L, false},   {"Net", 173.0, 11.6, R, true},
};

// Summary band: captions at 105.9, amounts ending at the band's right edge.
constexpr double kBandRight = 184.6;
// Rows with a null text get theirs from fill(), which also rewrites several of the captions given
// here, depending on the settings.
const LayoutRow kSummary[] = {
    {"QRLabel12", Text, 2.4, 105.9, L, kArial10Bold, "Total"},
    {"lblTotal", Text, 2.4, kBandRight, R, kArial10Bold, nullptr},
    {"QRLabel7", Text, 8.7, 105.9, L, kArial10Bold, "Total Non-Superannuable"},
    {"lblNonSuperannuable", Text, 8.7, kBandRight, R, kArial10Bold, nullptr},
    {"lblSuperText", Text, 14.9, 105.9, L, kArial10Bold, "Supperanuuation"},
    {"lblSuper", Text, 14.9, kBandRight, R, kArial10Bold, nullptr},
    {"lblExtraText", Text, 21.3, 105.9, L, kArial10Bold, nullptr},
    {"lblExtra", Text, 21.3, kBandRight, R, kArial10Bold, nullptr},
    {"QRLabel13", Text, 27.6, 105.9, L, kArial10Bold, "Net Payment"},
    {"lblNet", Text, 27.6, kBandRight, R, kArial10Bold, nullptr},
};

// Reads the design place from kTitle itself, so a top changed in the table is followed by both
// restoreDesign() and the pro-forma shift. A name that is not in the title table gives 0.0, the
// band's upper edge.
double designTop(const char *name)
{
    for (const LayoutRow &row : kTitle)
        if (qstrcmp(row.name, name) == 0)
            return row.top;
    return 0.0;
}

// A stored amount as the detail band prints it: read as a number, written
// with "%0.2f".
QString moneyText(const QString &stored)
{
    // A stored "12.5" comes out as "12.50", so amounts line up whatever number of decimals the
    // database returned.
    return formatMoney(payNumber(QVariant(stored)));
}

// Takes a real date value as well as a text in ISO form (yyyy-MM-dd), as drivers may return
// either. Anything that is no valid date is returned as it was read, so an odd entry still shows
// on the invoice.
QString dateText(const QVariant &value)
{
    const QString text = value.toString();
    const QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : text;
}

} // namespace

bool readInvoiceRows(QSqlQuery &shifts, QList<InvoiceShiftRow> *rows, QString *error)
{
    // Cleared before the columns are checked, so after a failure the caller holds an empty list
    // and not the rows of an earlier query.
    rows->clear();
    const QSqlRecord columns = shifts.record();
    static const char *const names[] = {"Shift_Date", "Location", "Shift", "Times", "Rate",
                                        "Total",      "Adjustment", "Notes", "Net"};
    // The nine places are looked up once and used for every row. Their order is that of names and
    // also that of InvoiceShiftRow's fields, which are filled by position below; change all three
    // together.
    int at[9];
    for (int i = 0; i < 9; ++i) {
        at[i] = columns.indexOf(QLatin1String(names[i]));
        if (at[i] < 0) {
            if (error)
                *error = QStringLiteral("The shift query has no column %1.").arg(QLatin1String(names[i]));
            return false;
        }
    }
    // A forward-only query is stepped with next(), so it must still stand before its first row or
    // that row would be missed. A scrollable one may stand anywhere, as first() takes it back.
    bool more = shifts.isForwardOnly() ? shifts.next() : shifts.first();
    while (more) {
        rows->append({dateText(shifts.value(at[0])), shifts.value(at[1]).toString(), shifts.value(at[2]).toString(),
                      shifts.value(at[3]).toString(), shifts.value(at[4]).toString(), shifts.value(at[5]).toString(),
                      shifts.value(at[6]).toString(), shifts.value(at[7]).toString(),
                      shifts.value(at[8]).toString()});
        more = shifts.next();
    }
    // A forward-only query cannot go back, so it is left past its last row and has to be run again
    // before another reader can use it. An empty result is no error: the list is empty and the
    // answer true.
    if (!shifts.isForwardOnly())
        shifts.first();
    return true;
}

bool invoiceContractorFrom(const QSqlRecord &header, InvoiceContractor *c, QString *error)
{
    // Each column name is paired with the address of the field it fills, so a new text field needs
    // one more pair here. Fields are written as the loop goes; when a column is missing, those
    // before it have already been overwritten.
    const struct
    {
        const char *name;
        QString *field;
    } columns[] = {{"title", &c->title}, {"fname", &c->fname},   {"sname", &c->sname},
                   {"add1", &c->add1},   {"add2", &c->add2},     {"town", &c->town},
                   {"county", &c->county}, {"postcode", &c->postcode}, {"email", &c->email}};
    for (const auto &column : columns) {
        const int at = header.indexOf(QLatin1String(column.name));
        if (at < 0) {
            if (error)
                *error = QStringLiteral("The contractor row has no column %1.").arg(QLatin1String(column.name));
            return false;
        }
        *column.field = header.value(at).toString();
    }
    const int annuity = header.indexOf(QLatin1String("annuity"));
    if (annuity < 0) {
        if (error)
            *error = QStringLiteral("The contractor row has no column annuity.");
        return false;
    }
    // Kept as a number because fill() prints it with two decimals in the caption of the additional
    // contribution.
    c->annuity = payNumber(header.value(annuity));
    return true;
}

TfrmPrint::TfrmPrint()
{
    report.documentTitle = QStringLiteral("Pro-Forma Invoice");
    report.pageSize = QPageSize::A4;
    report.orientation = QPageLayout::Portrait;
    report.marginLeft = report.marginTop = report.marginRight = report.marginBottom = 12.7;
    report.defaultFont = kArial10;
    // A contractor without shift rows still gets an invoice with its title and summary, though
    // needData answers false at the first call.
    report.printIfEmpty = true;
    report.dateFormat = QStringLiteral("dd/MM/yyyy");

    QList<ReportItem> title = makeItems(kTitle);
    for (ReportItem &item : title)
        item.wordWrap = item.alignToBand;   // the centred headings wrap within the band
    report.setBand(BandKind::Title, kTitleHeight, title);
    report.setBand(BandKind::ColumnHeader, 4.13, makeItems(kColumnHeader));

    QList<ReportItem> detail;
    for (const DetailColumn &column : kDetail) {
        ReportItem item;
        item.name = QString::fromLatin1(column.name);
        item.top = 2.0;
        item.left = column.left;
        item.width = column.width;
        item.height = 4.0;
        item.align = column.align;
        item.autoSize = false;
        item.wordWrap = true;
        item.hasFont = true;
        item.font = font("Arial", 8);
        // The change is made to the text as it prints, so InvoiceShiftRow can keep the stored
        // values. The hook copies the adjustment flag, as the loop variable is gone by the time it
        // runs.
        if (column.money) {
            const bool adjustment = qstrcmp(column.name, "Adjustment") == 0;
            item.onPrint = [adjustment](QString &text) {
                text = moneyText(text);
                // Only a zero adjustment is left blank: a stored "0" prints nothing under
                // Adjustments but "0.00" under Net. The test comes after the formatting, so "0",
                // "0.0" and "0.00" are treated alike.
                if (adjustment && text == QLatin1String("0.00"))
                    text.clear();
            };
        }
        detail.append(item);
    }
    report.setBand(BandKind::Detail, 8.26, detail);

    QList<ReportItem> summary = makeItems(kSummary);
    // The payee block is built by hand because it is a fixed, wrapping box, unlike the other
    // summary items from the table. It ends at 2.6 + 29.3 = 31.9, inside the band's 36.04.
    ReportItem payee;
    payee.name = QStringLiteral("qrPaymentTo");
    payee.left = 0.0;
    payee.top = 2.6;
    payee.width = 63.7;
    payee.height = 29.3;
    payee.autoSize = false;
    payee.wordWrap = true;
    payee.hasFont = true;
    payee.font = kArial10;
    summary.append(payee);
    report.setBand(BandKind::Summary, 36.04, summary);

    // Going back to the first row before each printing lets the same filled form be output more
    // than once. Both hooks hold this, so the form must stay where it was made while its report is
    // in use.
    report.beforePrint = [this] { m_row = 0; };
    report.needData = [this] { return QuickRep1NeedData(); };
}

// An item that does not exist is skipped silently, here and in the two setters below, so a
// misspelt name shows only as a missing change on the page.
void TfrmPrint::setText(const char *item, const QString &text)
{
    if (ReportItem *i = report.item(QLatin1String(item)))
        i->text = text;
}

void TfrmPrint::setTop(const char *item, double top)
{
    if (ReportItem *i = report.item(QLatin1String(item)))
        i->top = top;
}

void TfrmPrint::setEnabled(const char *item, bool on)
{
    if (ReportItem *i = report.item(QLatin1String(item)))
        i->enabled = on;
}

void TfrmPrint::restoreDesign()
{
    report.band(BandKind::Title).height = kTitleHeight;
    for (const char *name : kMovingItems)
        setTop(name, designTop(name));
    // Not one of kMovingItems, because its pro-forma place is measured from the bottom of the band
    // and not as a shift from its design top.
    setTop("lblLabel", designTop("lblLabel"));
}

void TfrmPrint::fill(const InvoiceContractor &c, const PaymentFigures &figures, const MainState &state,
                     QList<InvoiceShiftRow> rows)
{
    const PaymentSettings &settings = state.settings;
    // Comes first because the form may still have the pro-forma geometry of an earlier contractor.
    // The tops are then set from design values and never added to, so repeated fills do not push
    // the items further down.
    restoreDesign();
    report.fileName = invoicePdfName(c.sname, state.CurrentDataSet).chopped(4);

    QStringList addressParts;
    // In pro-forma mode the invoice runs the other way round: the "To:" block takes the configured
    // lines, the contractor's own name and address go to the payment box, and the letterhead is
    // emptied. Otherwise the contractor is the addressee and the payment box stays blank.
    if (settings.ProFormaMode) {
        setText("Header1", QString());
        setText("Header2", QString());
        setText("Header3", QString());
        setText("lblName", settings.ProFormaLines.value(0));
        setText("qrPaymentTo", addressText({c.title + QLatin1Char(' ') + c.fname + QLatin1Char(' ') + c.sname,
                                            c.add1, c.add2, c.town, c.county, c.postcode}));
        for (int line = 1; line < 6; ++line)
            addressParts << settings.ProFormaLines.value(line);
        ReportBand &title = report.band(BandKind::Title);
        // The band grows from 72.55 to 104.3 and the moving items go down by the same 31.75,
        // lblName from 21.1 to 52.85. lblLabel then lands at 104.3 - 12.7 = 91.6, so the height
        // must be set before it is placed.
        title.height = kTitleHeight + kProFormaExtra;
        for (const char *name : kMovingItems)
            setTop(name, designTop(name) + kProFormaExtra);
        setTop("lblLabel", title.height - kLabelAboveBottom);
    } else {
        setText("Header1", settings.LayoutName);
        setText("Header2", settings.LayoutAddress);
        setText("Header3", settings.LayoutTelephone);
        setText("lblName", c.title + QLatin1Char(' ') + c.fname + QLatin1Char(' ') + c.sname);
        setText("qrPaymentTo", QString());
        addressParts = {c.add1, c.add2, c.town, c.county, c.postcode};
    }
    setText("lblAddress", addressText(addressParts));
    setText("lblLabel", QStringLiteral("Shift Payment for ") + state.CurrentLabel);

    // Captions of the part-superannuation lines.
    if (settings.PartSuperannuationMode) {
        setText("QRLabel12", QStringLiteral("Total Superannuable"));
        setText("QRLabel7", QStringLiteral("Total Non-Superannuable"));
        setText("lblNonSuperannuable", formatMoney(figures.nonSuperannuable));
    } else {
        setText("QRLabel12", QStringLiteral("Total"));
        setText("QRLabel7", QString());
        setText("lblNonSuperannuable", QString());
    }

    const bool superannuation = !settings.NoSuperannuation();
    // In Solo mode the first amount is the superannuable part and the last line switches to the
    // gross when payGross is set. In the other mode the first amount is the gross and the last the
    // net.
    if (settings.SoloMode) {
        setText("lblTotal", formatMoney(figures.superannuable));
        setText("lblSuper", formatMoney(figures.superannuation));
        setText("lblSuperText", QStringLiteral("Superannuation"));
        // A rate of 9.3 reads "Additional Contrib @ 9.30%".
        setText("lblExtraText", QStringLiteral("Additional Contrib @ %1%").arg(c.annuity, 0, 'f', 2));
        setText("lblExtra", formatMoney(figures.additional));
        if (figures.payGross) {
            setText("lblNet", formatMoney(figures.gross));
            setText("QRLabel13", QStringLiteral("GROSS Payment"));
        } else {
            setText("lblNet", formatMoney(figures.net));
            setText("QRLabel13", QStringLiteral("Net Payment"));
        }
    } else {
        setText("lblTotal", formatMoney(figures.gross));
        setText("lblSuper", formatMoney(figures.superannuation));
        setText("lblNet", formatMoney(figures.net));
        setText("lblSuperText", QStringLiteral("Supperanuuation"));
        setText("QRLabel13", QStringLiteral("Net Payment"));
    }
    // The extra line's texts are written only in Solo mode, so on a reused form they may be those
    // of an earlier contractor. Disabling both items whenever the line does not apply keeps them
    // off the page.
    const bool extraLine = settings.SoloMode && superannuation;
    setEnabled("lblExtraText", extraLine);
    setEnabled("lblExtra", extraLine);
    for (const char *name : {"lblSuperText", "lblSuper", "QRLabel13", "lblNet"})
        setEnabled(name, superannuation);

    // The list was taken by value and is moved in, so the form owns its rows and does not depend
    // on the query they came from.
    m_rows = std::move(rows);
    m_row = 0;
}

// Copies the next row into the detail items and moves on; with two rows the answers are true,
// true, false. The amounts go in as stored, and the items' onPrint hooks format them later.
bool TfrmPrint::QuickRep1NeedData()
{
    if (m_row >= m_rows.size())
        return false;
    const InvoiceShiftRow &row = m_rows[m_row++];
    setText("Shift_Date", row.Shift_Date);
    setText("Location", row.Location);
    setText("Shift", row.Shift);
    setText("Times", row.Times);
    setText("Rate", row.Rate);
    setText("Total", row.Total);
    setText("Adjustment", row.Adjustment);
    setText("Notes", row.Notes);
    setText("Net", row.Net);
    return true;
}
