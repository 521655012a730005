#pragma once

#include "payments/documents/report/Report.h"
#include "payments/documents/solo/SoloFields.h"

class QSqlRecord;
struct MainState;

// The report of one filled form: A4 portrait, the form's one title band,
// fixed texts, boxes and the filled fields (named as in SoloFormFields).
Report buildSoloReport(const SoloFormFields &fields);

// Where a form goes when no PDF file is named: the windows library previews
// or prints it (see SoloForms in SoloFormOutput.h). The core cannot.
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
bool FillSoloForm(const QString &fileName, const QSqlRecord &header, const SoloAmounts &amounts,
                  const MainState &state, SoloFormScreen *screen, QString *error);
