#pragma once

#include "payments/documents/invoice/InvoiceRun.h"

#include <QString>

#include <functional>

class MessageService;
class PaymentStore;
class QWidget;
class TfrmProgress;
struct MainState;

// The main window's invoice runs: "Print All Invoices", "Send Pro-Forma's
// to Everyone" and "Resend Failed Pro-Forma's". The main window checks
// that a data set is open ("Please open a file before printing") and asks
// its question first; these run with the progress window and, after a send
// run, show the end-of-run list. A run started while another is under way
// (the windows stay usable during one) is ignored.
class InvoiceRunCommands
{
public:
    InvoiceRunCommands(QWidget *parent, MainState &state, PaymentStore &store, MessageService &messages,
                       std::function<void(const QString &)> status);
    ~InvoiceRunCommands();

    void PrintAll();
    void SendAll();
    // Asks "Resend Pro Forma Invoices to N contractors ...?" naming how many
    // contractors' latest mail failed or who have none, then sends to them.
    void ResendFailed();

    bool running() const { return m_running; }
    TfrmProgress *progressWindow() const { return m_progress; }

    // Tests print to this instead of a printer, and shorten the mail waits.
    void setScreen(InvoiceScreen *screen) { m_screenOverride = screen; }
    void setTimeouts(const SmtpSession::Timeouts &timeouts) { m_timeouts = timeouts; }

private:
    void run(InvoiceRunRequest request);

    QWidget *m_parent;
    MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    std::function<void(const QString &)> m_status;
    TfrmProgress *m_progress;
    InvoiceScreen *m_screenOverride = nullptr;
    SmtpSession::Timeouts m_timeouts;
    bool m_running = false;
};
