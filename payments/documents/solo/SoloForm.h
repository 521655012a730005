#pragma once

#include "payments/documents/report/Report.h"
#include "payments/documents/solo/SoloFields.h"

class QByteArray;
class QSqlQuery;
class QSqlRecord;
struct PaymentFigures;
struct MainState;

// The report of one filled form: A4 portrait, the form's one title band,
// fixed texts, boxes and the filled fields (named as in SoloFormFields).
Report buildSoloReport(const SoloFormFields &fields);

// Where a form goes when no PDF file is named: the windows library previews
// or prints it (see SoloForms in payments/ui/solo/SoloFormOutput.h); this
// library cannot.
class SoloFormScreen
{
public:
    virtual ~SoloFormScreen() = default;
    // Previews the form when Solo preview mode is on, else prints it.
    // Returns false with *error when it could not.
    virtual bool showSoloForm(Report &report, SoloFormKind kind, QString *error) = 0;
};

// FillSoloForm: fills the GP Solo form for one contractor and outputs it.
//   fileName  empty: the form goes to screen (preview or print); otherwise
//             the PDF file to write, replacing an older one.
//   contractor / header  the contractor's Headers row (fname, sname, nino,
//             nhspsno, pct are read; a missing column is an error).
//   amounts   from CalculatePayment: pay = superannuable pay, the
//             superannuation deduction, additional contribution, net
//             payment (not printed) and employer contribution.
//   state     CurrentLabel (the month), DefaultEmployerannuation (which
//             form), SoloAuthority and SoloEACode.
//   screen    preview/print for an empty fileName; may be null when a
//             fileName is always given (vorpay).
// Reports nothing itself: returns false and sets *error (a PDF that cannot
// be written, a missing column, no printer) for the caller to report.
bool FillSoloForm(const QString &fileName, const SoloContractor &contractor, const SoloAmounts &amounts,
                  const MainState &state, SoloFormScreen *screen, QString *error);
// The form FillSoloForm writes, as PDF bytes in memory: safe on a worker
// thread (reads nothing but its arguments; state is only read).
bool soloFormPdf(const SoloContractor &contractor, const SoloAmounts &amounts, const MainState &state,
                 QByteArray *pdf, QString *error);
bool FillSoloForm(const QString &fileName, const QSqlRecord &header, const SoloAmounts &amounts,
                  const MainState &state, SoloFormScreen *screen, QString *error);

// One contractor's Solo form, as the detail window, the invoice run and
// vorpay make it: works out the pay from the Headers row and the open shift
// query (left on its first row), then fills and outputs the form as
// FillSoloForm does. *figures, when given, receives the pay figures (their
// noSolo says whether the contractor is due a form at all). Returns false
// with *error when the pay or the form could not be made.
bool ContractorSoloForm(const QString &fileName, const QSqlRecord &header, QSqlQuery &shifts,
                        const MainState &state, SoloFormScreen *screen, QString *error,
                        PaymentFigures *figures = nullptr);
