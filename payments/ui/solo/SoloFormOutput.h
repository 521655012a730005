#pragma once

#include "payments/documents/solo/SoloForm.h"

class MessageService;
class QWidget;

// The GP Solo form reports of VorPayments (TfrmSolo and TfrmSoloIR): made
// once at start-up by the main window and reused, they preview or print a
// filled form. Callers go through fill(), which is FillSoloForm with these
// reports as its screen:
//
//   forms.SoloPreviewMode = true;                  // "Preview Solo Form"
//   if (!forms.fill(QString(), header, amounts, state, &error)) ...
//   forms.fill(chosenFile, header, amounts, state, &error);  // "Create Solo PDF"
//
// Nothing here reports an error: fill() returns it for the caller to show.
class SoloForms : public SoloFormScreen
{
public:
    // messages: for what the user does inside the preview window (saving a
    // copy, printing from it); parent: the preview window's parent.
    explicit SoloForms(MessageService &messages, QWidget *parent = nullptr);

    // Solo preview mode: with no file name, on previews the form, off prints
    // it. Off at start.
    bool SoloPreviewMode = false;

    // The HPSS form keeps a printer of its own (empty: the system's default);
    // the NHS Pension Scheme form prints to the printer chosen with Printer
    // Setup.
    QString hpssPrinterName;

    bool fill(const QString &fileName, const QSqlRecord &header, const SoloAmounts &amounts, const MainState &state,
              QString *error);

    bool showSoloForm(Report &report, SoloFormKind kind, QString *error) override;

private:
    MessageService &m_messages;
    QWidget *m_parent;
};
