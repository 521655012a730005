#pragma once

// The invoice commands of one contractor, for the contractor detail window:
// "Print This Page", "Print Preview" and "Send". Each is one call that shows
// its own messages (caption "Vor Payment System") and returns.
//
// How the detail window calls them:
//
//   #include "payments/ui/invoice/InvoiceCommands.h"
//
//   // header: the contractor's Headers row, e.g.
//   //   findContractor(store, state.CurrentDataSet, state.CurrentContractorId, &header, &error)
//   // shifts: the window's open shift query (shiftQuery(store, dataSet, id, &error), NOT
//   //   forward-only); the call reads it from its first row and leaves it on its first row.
//   InvoiceCommandContext ctx{this, form1.state(), form1.store(), messages,
//                             [&](const QString &text) { form1StatusBar->showMessage(text); }};
//
//   PrintInvoice(ctx, header, shifts);     // "Print This Page": prints on the printer of
//                                          //   Printer Setup (choosePrinter in PrinterChoice.h)
//   PreviewInvoice(ctx, header, shifts);   // "Print Preview": returns when the preview closes
//
//   m_sending = true;                      // the window refuses to close while this is set
//   SendInvoice(ctx, header, shifts);      // "Send": connects to the mail server, mails the
//   m_sending = false;                     //   invoice (and the Solo form when due), closes
//
// SendInvoice shows "%s logging into email server" when it cannot log in,
// "Email with Pro Forma attachment sent to: %s" (the contractor's email)
// only when the server accepted the mail, "%s sending email to %s" when it
// refused it, and "Error in query: %s" when the invoice or the Solo form
// could not be made. Every attempt is recorded in MailLog. The working PDF
// files live in a private folder that is removed before it returns.
// While it waits for the server, windows repaint and menus stay usable:
// the caller keeps a second send from starting meanwhile.
//
// The status callback receives the mail dialogue's status-line texts
// (credentials masked); it may be empty.

#include <QString>

#include <functional>

class MessageService;
class PaymentStore;
class QSqlQuery;
class QSqlRecord;
class QWidget;
struct MainState;

struct InvoiceCommandContext
{
    QWidget *parent;                              // parent of the preview window; may be null
    MainState &state;                             // settings, CurrentDataSet, CurrentLabel
    PaymentStore &store;                          // MailLog records the send
    MessageService &messages;                     // every message of the command
    std::function<void(const QString &)> status;  // status line; may be empty
};

// "Print This Page": prints the invoice on the chosen printer. False (after
// its message) when it was not printed.
bool PrintInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts);

// "Print Preview": shows the invoice in the preview window. False (after its
// message) when it could not be made.
bool PreviewInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts);

// "Send": one contractor's invoice mail over a session of its own. True
// when the server accepted the mail.
bool SendInvoice(const InvoiceCommandContext &ctx, const QSqlRecord &header, QSqlQuery &shifts);
