/*
 * Runs the invoices of a data set: it picks the contractors, then prints, saves or mails each
 * one's documents and collects an entry with the outcome. RunInvoices() hands the work to a Run
 * object, which for mail first takes the claim, checks the approval and logs in, then lists the
 * contractors and goes through them in order. Documents for files and mail are drawn ahead on a
 * pool, while writing, mailing and the logs stay on the calling thread. A mail leaves a pending
 * row just before the server may accept it and an outcome afterwards, and a mailing run is framed
 * by two audit rows. SendOneInvoice() does the same for a single contractor whose rows are already
 * open.
 */
#include "payments/documents/invoice/InvoiceRun.h"

#include "common/messages/MessageService.h"
#include "common/messages/QuietMessageService.h"
#include "payments/check/Approval.h"
#include "payments/documents/invoice/InvoiceWorkFolder.h"
#include "payments/documents/report/DocumentPool.h"
#include "payments/state/MainState.h"
#include "payments/store/AuditLog.h"
#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/SendRunClaim.h"
#include "payments/store/ShiftQuery.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>

#include <future>
#include <memory>
#include <thread>

int InvoiceRunResult::succeeded() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const InvoiceRunEntry &e) { return e.ok; }));
}

int InvoiceRunResult::inDoubt() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const InvoiceRunEntry &e) { return e.inDoubt; }));
}

// Whatever is neither sent nor in doubt: 10 entries with 7 sent and 1 in doubt leave 2. This holds
// as long as no entry has both flags, since such a one would be subtracted twice.
int InvoiceRunResult::failed() const
{
    return int(entries.size()) - succeeded() - inDoubt();
}

QString invoiceFileName(const QString &id, const QString &sname, const QString &dataSet)
{
    QString name = id + QLatin1Char('_') + sname + QLatin1Char('_') + dataSet + QStringLiteral(".pdf");
    // The separators are replaced after the parts are joined, so none of them can lead into
    // another folder: id "A/7", surname "Doe" and data set "May" give "A_7_Doe_May.pdf".
    for (QChar &ch : name)
        if (ch == u'/' || ch == u'\\' || ch == u'\0' || ch == u':')
            ch = u'_';
    return name;
}

// The mark goes in with the surname, so the form sorts next to its invoice and gets the same
// character replacement: "A_7_Doe_Solo_May.pdf".
QString soloFormFileName(const QString &id, const QString &sname, const QString &dataSet)
{
    return invoiceFileName(id, sname + QStringLiteral("_Solo"), dataSet);
}

bool InvoiceRunContractors(const PaymentStore &store, const QString &dataSet, const InvoiceRunRequest &request,
                           QList<QSqlRecord> *rows, QString *error, int *inDoubtLeftOut)
{
    // The outputs are reset first, so a failed call leaves no rows of an earlier one.
    // inDoubtLeftOut may be null; rows and error may not.
    rows->clear();
    if (inDoubtLeftOut)
        *inDoubtLeftOut = 0;
    QString reason;
    // Read before the contractors: on PostgreSQL a second statement on the
    // connection would end the contractors' rows, which arrive one by one.
    QHash<QString, QString> latest;
    if (request.failedOnly && !latestMailOutcomes(store, dataSet, &latest, &reason)) {
        *error = QStringLiteral("Database error: %1").arg(reason);
        return false;
    }
    QSqlQuery query(store.database());
    // The rows are read once from front to back and copied into the list, so the driver need not
    // keep them for going back.
    query.setForwardOnly(true);
    if (!openHeadersBySurname(query, dataSet, &reason)) {
        *error = QStringLiteral("Database error: %1").arg(headersBySurnameStatement());
        return false;
    }
    // An empty set means no restriction, not an empty run. Ids are compared in lower case on both
    // sides, and the same lower-case key is used to look into latest.
    QSet<QString> only;
    for (const QString &id : request.ids)
        only.insert(id.toLower());
    while (query.next()) {
        const QSqlRecord row = query.record();
        const QString key = row.value(QStringLiteral("id")).toString().toLower();
        if (!only.isEmpty() && !only.contains(key))
            continue;
        // A contractor without any logged mail has an empty outcome here and therefore stays in a
        // failed-only run, just like one marked "failed".
        if (request.failedOnly && latest.value(key) == QLatin1String("sent"))
            continue;
        // The server may have this one's mail already: not again unless asked.
        if (request.failedOnly && !request.includeInDoubt && latest.value(key) == QLatin1String("in-doubt")) {
            // Counted only after the id filter, so the number covers just the contractors that
            // were asked for.
            if (inDoubtLeftOut)
                ++*inDoubtLeftOut;
            continue;
        }
        rows->append(row);
    }
    return true;
}

// Nothing left out gives an empty text, which lets a caller test the text instead of the count.
QString inDoubtLeftOutText(int count)
{
    if (count <= 0)
        return QString();
    return (count == 1 ? QStringLiteral("1 contractor whose last email is in doubt is left out")
                       : QStringLiteral("%1 contractors whose last email is in doubt are left out").arg(count))
        + QStringLiteral(": the mail server may have received it, so ask before sending it again"
                         " (vorpay send --failed-only --include-in-doubt sends it).");
}

namespace {

// InvoiceRunContractors() compares logged outcomes with "sent" and "in-doubt", so a change of
// wording here has to be made there too, or a failed-only run would mail people again. ok wins if
// both flags are set.
QString outcomeText(bool ok, bool inDoubt)
{
    return ok ? QStringLiteral("sent") : inDoubt ? QStringLiteral("in-doubt") : QStringLiteral("failed");
}

MailLogEntry mailLogEntry(const MainState &state, const InvoiceRunRequest &request, const QString &id,
                          const QString &email, const QString &recipient)
{
    MailLogEntry log;
    log.dataSet = state.CurrentDataSet;
    log.id = id;
    log.email = email;
    log.recipient = recipient;
    // A clock in the request replaces the system time, which is otherwise taken in UTC. Outcome
    // and error are left for the caller to fill in.
    log.time = request.clock ? request.clock() : QDateTime::currentDateTimeUtc();
    return log;
}

// The hook that writes the pending row just before the server may take the
// message; *row names it, and a failure keeps the mail from going out.
std::function<QString()> pendingRowHook(const PaymentStore &store, const MailLogEntry &log, qint64 *row,
                                        QString *logError)
{
    // The log entry is copied, so its time and recipient are those of the moment the hook was
    // made. The store, row and logError are only referred to and must outlive the hook. An empty
    // answer lets the mail go on.
    return [&store, log, row, logError] {
        QString error;
        if (beginMailAttempt(store, log, row, &error))
            return QString();
        if (logError->isEmpty())
            *logError = error;
        return QStringLiteral("The mail log could not be written: %1").arg(error);
    };
}

// The attempt's outcome: completes the pending row when there is one, else
// adds the attempt. The first failure goes to *logError.
void recordOutcome(const PaymentStore &store, qint64 pendingRow, const MailLogEntry &log, QString *logError)
{
    QString error;
    // The row number is still -1 when the attempt ended before the hook ran, for example on a
    // refused recipient; then no pending row exists and the whole attempt is added at once.
    const bool written = pendingRow >= 0 ? completeMailAttempt(store, pendingRow, log, &error)
                                         : recordMailAttempt(store, log, &error);
    if (!written && logError->isEmpty())
        *logError = error;
}

// A send run's start and end in the audit trail; the detail window's Send
// is a run of one.
AuditEntry sendStartEntry(const PaymentStore &store, const QString &dataSet, int planned, bool failedOnly)
{
    AuditEntry entry = auditEntryNow(store, dataSet, kAuditSendStart);
    // Reads "12 contractors", or "12 contractors whose last mail failed" for a failed-only run.
    entry.detail = QStringLiteral("%1 contractors%2")
                       .arg(planned)
                       .arg(failedOnly ? QStringLiteral(" whose last mail failed") : QString());
    return entry;
}

QString sendStartRefusal(const QString &error)
{
    return QStringLiteral("The send run was not started: its record in the audit trail could not be written (%1).")
        .arg(error);
}

QString sendEndText(InvoiceRunResult::End end)
{
    // There is no default branch, so a compiler that checks enum switches can point out a new End
    // value without a text. The return below covers a value outside the enum.
    switch (end) {
    case InvoiceRunResult::Completed: return QStringLiteral("completed");
    case InvoiceRunResult::Stopped: return QStringLiteral("stopped");
    case InvoiceRunResult::LoginFailed: return QStringLiteral("login failed");
    case InvoiceRunResult::DatabaseError: return QStringLiteral("database error");
    case InvoiceRunResult::SessionLost: return QStringLiteral("server lost");
    case InvoiceRunResult::AlreadyRunning: return QStringLiteral("already running");
    case InvoiceRunResult::NotApproved: return QStringLiteral("not approved");
    }
    return QString();
}

AuditEntry sendEndEntry(const PaymentStore &store, const QString &dataSet, InvoiceRunResult::End end, int sent,
                        int planned, int failed, int inDoubt)
{
    AuditEntry entry = auditEntryNow(store, dataSet, kAuditSendEnd);
    // A stopped run may read "stopped; 5 of 12 sent, 1 failed, 0 in doubt": the other 6 were never
    // reached and are in none of the counts.
    entry.detail = QStringLiteral("%1; %2 of %3 sent, %4 failed, %5 in doubt")
                       .arg(sendEndText(end))
                       .arg(sent)
                       .arg(planned)
                       .arg(failed)
                       .arg(inDoubt);
    return entry;
}

// One run from start to end. The result, the flags and the first log error build up in the members
// and are never reset, so run() is meant to be called once per object. The state, store, messages
// and request are borrowed from the caller; the progress may be null.
class Run
{
public:
    Run(const MainState &state, PaymentStore &store, MessageService &messages, const InvoiceRunRequest &request,
        InvoiceRunProgress *progress)
        : m_state(state), m_store(store), m_messages(messages), m_request(request), m_progress(progress)
    {
    }

    InvoiceRunResult run()
    {
        const bool send = m_request.output == InvoiceOutput::Send;
        QString busy;
        // The claim comes before all else in a send, so that a second run on the same data set is
        // turned away before it checks or mails anything.
        if (send && !m_claim.claim(m_state.CurrentDataSet, &busy)) {
            m_messages.showMessage(busy);
            m_result.end = InvoiceRunResult::AlreadyRunning;
            return m_result;
        }
        if (send) {
            const QString refusal = approvalRefusal(m_store, m_state.CurrentDataSet, m_state.settings);
            if (!refusal.isEmpty()) {
                m_messages.showMessage(refusal);
                m_result.end = InvoiceRunResult::NotApproved;
                return m_result;
            }
        }
        // Logging in before the contractors are read means that a wrong login costs nothing: no
        // mail has gone out and no audit row has been written.
        if (send && !connect(&m_result.loginError)) {
            m_messages.showMessage(mailErrorMessage(m_result.loginError, QStringLiteral(" logging into email server")));
            m_result.end = InvoiceRunResult::LoginFailed;
            return m_result;
        }
        goThrough();
        // An end row is written only when there is a start row. It must come before the message
        // about the log below, as a failure here is reported through the same m_logError.
        if (m_started)
            recordEnd();
        // End of the run, however it was reached after the log-in.
        if (m_session)
            m_session->close();
        if (m_shown)
            m_progress->hideProgress();
        if (!m_logError.isEmpty())
            m_messages.showMessage(QStringLiteral("The mail log could not be written: %1").arg(m_logError));
        return m_result;
    }

private:
    bool connect(QString *error)
    {
        // Made on the first log-in and kept for a later one by reconnect(). Print and Pdf runs
        // never come here, so for them both pointers stay null, and the code below tests m_session
        // to tell.
        if (!m_session) {
            m_session = std::make_unique<SmtpSession>(m_request.status);
            m_session->setTimeouts(m_request.timeouts);
            m_folder = std::make_unique<InvoiceWorkFolder>();
        }
        *error = m_state.settings.unreadableMailPasswordText();
        // A password that cannot be read ends the attempt before the server is contacted.
        if (!error->isEmpty())
            return false;
        try {
            *error = m_session->ConnectMailServer(MailServerSettings::from(m_state.settings));
        } catch (const MailError &e) {
            // A failed log-in may come back as a text or as an exception; both end in *error, so
            // callers need only look whether it is empty.
            m_session->close();
            *error = e.text();
        }
        return error->isEmpty();
    }

    void goThrough()
    {
        QList<QSqlRecord> contractors;
        QString error;
        if (!InvoiceRunContractors(m_store, m_state.CurrentDataSet, m_request, &contractors, &error)) {
            m_messages.showMessage(error);
            m_result.end = InvoiceRunResult::DatabaseError;
            return;
        }
        // Set before the start is recorded, because the audit row names this number.
        m_result.planned = int(contractors.size());
        // Recorded once the list is known and before the first mail. recordStart() has already
        // shown the message and set the end when it answers false.
        if (m_request.output == InvoiceOutput::Send && !recordStart())
            return;
        // mkpath() also succeeds when the folder exists, so a repeated run into the same place
        // goes on.
        if (m_request.output == InvoiceOutput::Pdf && !QDir().mkpath(m_request.pdfDir)) {
            m_messages.showMessage(QStringLiteral("Cannot make the folder %1").arg(m_request.pdfDir));
            m_result.end = InvoiceRunResult::DatabaseError;
            return;
        }
        // Shown only after everything that could refuse the run, so no window flashes up for a run
        // that does not start. m_shown remembers it for run(), which hides it.
        if (m_progress) {
            m_progress->SetProgressRange(0, int(contractors.size()));
            m_progress->showProgress();
            m_shown = true;
        }

        if (m_request.output == InvoiceOutput::Print)
            printEach(contractors);
        else
            drawAhead(contractors);
    }

    // A print run: each contractor's invoice in turn, on this thread (the
    // printer is the windows').
    void printEach(const QList<QSqlRecord> &contractors)
    {
        // One form serves all the contractors; fill() puts the layout back to its design each
        // time, so nothing moved for one invoice stays moved for the next.
        TfrmPrint form;
        for (int k = 0; k < contractors.size(); ++k) {
            if (m_progress)
                m_progress->SetProgressPosition(k);
            const QSqlRecord &header = contractors[k];
            QSqlQuery shifts(m_store.database());
            QString error;
            // A failed read ends the whole run, not just this contractor. The entries finished so
            // far stay in the result.
            if (!openShiftQuery(shifts, m_state.CurrentDataSet, header.value(QStringLiteral("id")).toString(),
                                &error)) {
                databaseError();
                return;
            }
            InvoiceRunEntry entry = entryFor(header);
            InvoiceTargets targets;
            targets.screen = m_request.screen;
            const InvoiceOutcome outcome = OutputInvoice(form, header, shifts, m_state, m_request.output, targets);
            // No mail is involved, so there is no pending row and -1 is passed.
            if (!finishEntry(entry, outcome, -1, k, int(contractors.size())))
                return;
        }
    }

    // A send run leaves a core to this thread, which waits on the mail
    // server: sharing one with the drawing, each reply would wait for its
    // turn on the core. With two cores both draw.
    int drawingJobs() const
    {
        // A number of jobs set in the request is taken as it is, and a Pdf run passes its value on
        // unchanged because it has no server to wait for.
        if (m_request.jobs > 0 || m_request.output != InvoiceOutput::Send)
            return m_request.jobs;
        const int cores = documentJobs(0);
        // 8 cores give 7 drawing jobs, 3 give 2, and 2 or 1 are used in full.
        return cores > 2 ? cores - 1 : cores;
    }

    // What travels from reading to finishing: prepare() fills the invoice, the pool's work adds
    // the PDFs, and drawAhead() uses both. databaseError marks a contractor whose shifts could not
    // be read; the other two are then empty.
    struct Ahead
    {
        bool databaseError = false;
        PreparedInvoice invoice;
        InvoicePdfs pdfs;
    };

    // One contractor's shifts and pay read from store, and the work that
    // draws the documents; empty when the shifts cannot be read.
    std::function<Ahead()> prepare(PaymentStore &store, const QSqlRecord &header) const
    {
        // The reading happens at once, on the calling thread and through the store passed in,
        // since a Qt database connection may be used only on the thread that made it. Only the
        // drawing is put into the returned function, which touches no database.
        QSqlQuery shifts(store.database());
        QString error;
        if (!openShiftQuery(shifts, m_state.CurrentDataSet, header.value(QStringLiteral("id")).toString(), &error))
            return {};
        Ahead ahead;
        ahead.invoice = prepareInvoice(header, shifts, m_state, m_request.output);
        // The state is held by reference, so it must outlive the work and stay unchanged while the
        // pool draws. The invoice is moved into the function; std::function needs a copyable
        // target, so Ahead has to stay copyable.
        return [ahead = std::move(ahead), &state = m_state]() mutable {
            ahead.pdfs = drawInvoicePdfs(ahead.invoice, state);
            // The result is moved out of the function's own copy, so each function may be run only
            // once.
            return std::move(ahead);
        };
    }

    // The contractors read on a connection of their own, on a thread of
    // their own, and handed to the pool, their futures queued in the run's
    // order. Each contractor's shifts are one read, as on this thread. False,
    // with nothing started, when that connection cannot be opened.
    bool startReading(const QList<QSqlRecord> &contractors, DocumentPool<Ahead> &pool, ReadAheadQueue<Ahead> &queue,
                      std::thread *reader) const
    {
        // What one connection holds in memory is not there for a second one, so the caller has to
        // do the reading itself.
        if (m_store.isInMemory())
            return false;
        // The promise carries a single answer, whether the second connection opened. The caller
        // waits for it, so m_store is not used by two threads while openBeside() looks at it.
        std::promise<bool> opened;
        std::future<bool> isOpen = opened.get_future();
        *reader = std::thread([&, opened = std::move(opened)]() mutable {
            // The store and its message service are made inside the thread, which gives the
            // connection the right owner and keeps this thread from showing messages of its own.
            QuietMessageService quiet;
            PaymentStore own(quiet);
            QString error;
            const bool ok = own.openBeside(m_store, &error);
            opened.set_value(ok);
            if (!ok)
                return;
            for (const QSqlRecord &header : contractors) {
                std::function<Ahead()> work = prepare(own, header);
                // The marked entry takes the failed contractor's place in the queue, behind those
                // read before it, so these are still finished first. Nothing after it is read.
                if (!work) {
                    // Shown when the run comes to this contractor.
                    queue.push(readyFuture(Ahead{true, {}, {}}));
                    return;
                }
                // push() answers false once the queue has been closed, which is how the thread
                // learns that the run ended early.
                if (!queue.push(pool.start(std::move(work))))
                    return;
            }
        });
        if (isOpen.get())
            return true;
        // The thread has already ended its work, but it must be joined before *reader can be
        // destroyed or used again.
        reader->join();
        return false;
    }

    // A Pdf or Send run: the documents are written and mailed here, in
    // order, while the next contractors are read and drawn ahead. A database
    // error ends the reading ahead; it is shown when the run comes to that
    // contractor, as it would be without the pool. With one job, or a store
    // in memory, this thread reads each contractor as it goes.
    void drawAhead(const QList<QSqlRecord> &contractors)
    {
        DocumentPool<Ahead> pool(drawingJobs());
        // Sized at twice the number of jobs, 8 places for 4 jobs, which bounds how far the reading
        // gets ahead of the mailing.
        ReadAheadQueue<Ahead> queue(size_t(2 * pool.jobs()));
        std::thread reader;
        // Declared after the pool, the queue and the thread, so on every way out it runs before
        // they are destroyed. Closing first releases a reader held up at the queue; without the
        // join, destroying a running std::thread would end the program.
        const auto stopReading = qScopeGuard([&] {
            queue.close();
            if (reader.joinable())
                reader.join();
        });
        // Both ways of reading are hidden behind next(), which gives the following contractor in
        // the run's order. The loop below must call it exactly once per contractor, or documents
        // and headers would no longer match.
        std::function<Ahead()> next;
        if (pool.jobs() > 1 && startReading(contractors, pool, queue, &reader)) {
            // get() waits until this contractor's documents are drawn, even if later ones are
            // ready sooner.
            next = [&] { return queue.pop().get(); };
        } else {
            int read = 0;
            bool readFailed = false;
            next = [&, read, readFailed]() mutable {
                // Tops the pool up before each take, so drawing goes on while this thread writes
                // or mails. The counter and the flag live in the lambda and last from call to
                // call; after a failed read nothing more is read.
                while (!readFailed && read < contractors.size() && pool.wantsMore()) {
                    std::function<Ahead()> work = prepare(m_store, contractors[read++]);
                    readFailed = !work;
                    // A failed read still adds a piece of work, so take() hands out the error in
                    // its proper turn and does not wait for something that never comes.
                    pool.add(work ? std::move(work) : [] { return Ahead{true, {}, {}}; });
                }
                return pool.take();
            };
        }

        for (int k = 0; k < contractors.size(); ++k) {
            if (m_progress)
                m_progress->SetProgressPosition(k);
            const QSqlRecord &header = contractors[k];
            // Checked before each contractor, as a server may drop the connection between two
            // mails. Only a send has a session, so a Pdf run skips this.
            if (m_session && !m_session->isConnected() && !reconnect(contractors, k))
                return;
            const Ahead ahead = next();
            if (ahead.databaseError) {
                databaseError();
                return;
            }
            InvoiceRunEntry entry = entryFor(header);
            InvoiceTargets targets;
            targets.session = m_session.get();
            targets.folder = m_folder.get();
            targets.mailSource = m_request.mailSource;
            // Fresh for each contractor: the hook writes the row number here during
            // finishInvoice(), and a number left from the one before would complete the wrong row.
            qint64 pendingRow = -1;
            if (m_request.output == InvoiceOutput::Send) {
                // Must be set before the hook is made, because the hook copies the log entry with
                // its recipient.
                entry.recipient = m_state.settings.mailRecipient(entry.email);
                targets.beforeFinalDot = pendingRowHook(m_store, logEntryFor(entry), &pendingRow, &m_logError);
            }
            if (m_request.output == InvoiceOutput::Pdf) {
                entry.file = QDir(m_request.pdfDir).filePath(invoiceFileName(entry.id, entry.sname,
                                                                             m_state.CurrentDataSet));
                targets.pdfPath = entry.file;
            }
            if (m_request.output == InvoiceOutput::Send && m_request.beforeMail)
                m_request.beforeMail();
            const InvoiceOutcome outcome = finishInvoice(ahead.invoice, ahead.pdfs, m_state, m_request.output, targets);
            if (!finishEntry(entry, outcome, pendingRow, k, int(contractors.size())))
                return;
        }
    }

    // Sets the end of the run but does not stop it; each caller returns right after.
    void databaseError()
    {
        m_messages.showMessage(QStringLiteral("Database error: %1").arg(shiftQueryStatement()));
        m_result.end = InvoiceRunResult::DatabaseError;
    }

    // Records contractor k's outcome; false when the user stopped the run
    // after it.
    bool finishEntry(InvoiceRunEntry &entry, const InvoiceOutcome &outcome, qint64 pendingRow, int k, int count)
    {
        entry.ok = outcome.ok();
        entry.inDoubt = outcome.inDoubt;
        entry.error = outcome.reason;
        // A failed mail goes to the log without a message, so a long run is not held up by a
        // window for each one. Print and Pdf failures have no log and are shown at once.
        if (m_request.output == InvoiceOutput::Send) {
            record(entry, pendingRow);
            // The claim is renewed after every contractor, so it stays fresh however long the
            // whole run takes.
            m_claim.refresh();
        } else if (!outcome.ok()) {
            m_messages.showMessage(outcome.message);
        }
        m_result.entries.append(entry);

        // A stop takes effect between contractors, after the current entry has been kept. When it
        // is asked for during the last one (k = 4 of 5), nothing is left to skip and the run
        // counts as completed.
        if (m_progress && m_progress->stopRequested() && k + 1 < count) {
            m_result.end = InvoiceRunResult::Stopped;
            return false;
        }
        return true;
    }

    // The session was found closed before contractor k: one new log-in, or
    // the rest fail with its error.
    bool reconnect(const QList<QSqlRecord> &contractors, int k)
    {
        QString error;
        if (connect(&error))
            return true;
        m_result.loginError = error;
        // Contractor k has not been tried yet, so it is among the failed: with 10 contractors and
        // k = 6, the entries 6 to 9 are added. Each gets its own log row with the log-in error,
        // and the totals add up to the number planned.
        for (int rest = k; rest < contractors.size(); ++rest) {
            InvoiceRunEntry entry = entryFor(contractors[rest]);
            entry.recipient = m_state.settings.mailRecipient(entry.email);
            entry.error = error;
            record(entry, -1);
            m_result.entries.append(entry);
        }
        m_result.end = InvoiceRunResult::SessionLost;
        return false;
    }

    // A send run's start and end in the audit trail. A run whose start
    // cannot be recorded does not mail anybody.
    bool recordStart()
    {
        const AuditEntry entry =
            sendStartEntry(m_store, m_state.CurrentDataSet, m_result.planned, m_request.failedOnly);
        QString error;
        if (!recordAudit(m_store, entry, &error)) {
            m_messages.showMessage(sendStartRefusal(error));
            m_result.end = InvoiceRunResult::DatabaseError;
            return false;
        }
        // Set only after the row is written, as run() relies on it to decide about the end row.
        m_started = true;
        return true;
    }

    void recordEnd()
    {
        const AuditEntry entry = sendEndEntry(m_store, m_state.CurrentDataSet, m_result.end, m_result.succeeded(),
                                              m_result.planned, m_result.failed(), m_result.inDoubt());
        QString error;
        // An earlier mail log error is kept, as only the first one is shown to the user. The run's
        // result does not change when this row fails.
        if (!recordAudit(m_store, entry, &error) && m_logError.isEmpty())
            m_logError = error;
    }

    // Takes only what the header row holds; the recipient, file and outcome are added later. A
    // column that is missing gives an empty text.
    static InvoiceRunEntry entryFor(const QSqlRecord &header)
    {
        InvoiceRunEntry entry;
        entry.id = header.value(QStringLiteral("id")).toString();
        entry.sname = header.value(QStringLiteral("sname")).toString();
        entry.email = header.value(QStringLiteral("email")).toString();
        return entry;
    }

    MailLogEntry logEntryFor(const InvoiceRunEntry &entry) const
    {
        return mailLogEntry(m_state, m_request, entry.id, entry.email, entry.recipient);
    }

    // Builds a new log entry, with its own time, instead of reusing the hook's copy. A row of -1
    // adds it as a separate attempt.
    void record(const InvoiceRunEntry &entry, qint64 pendingRow)
    {
        MailLogEntry log = logEntryFor(entry);
        log.outcome = outcomeText(entry.ok, entry.inDoubt);
        log.error = entry.error;
        recordOutcome(m_store, pendingRow, log, &m_logError);
    }

    const MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    const InvoiceRunRequest &m_request;
    InvoiceRunProgress *m_progress;
    // Null until connect() has made it, and null for the whole of a Print or Pdf run.
    std::unique_ptr<SmtpSession> m_session;
    std::unique_ptr<InvoiceWorkFolder> m_folder;
    // Initialised from m_store, so it has to be declared below it.
    SendRunClaim m_claim{m_store};
    InvoiceRunResult m_result;
    // Holds the first failure of the mail log or of the end row; run() shows it once at the end.
    QString m_logError;
    bool m_shown = false;
    bool m_started = false;   // the start is in the audit trail
};

} // namespace

InvoiceRunResult RunInvoices(const MainState &state, PaymentStore &store, MessageService &messages,
                             const InvoiceRunRequest &request, InvoiceRunProgress *progress)
{
    return Run(state, store, messages, request, progress).run();
}

// Works without a message service: refusals, log-in errors and log errors come back in separate
// fields of the result for the caller to show. The claim, the approval and the audit start are
// taken in that order, and a failure at one of them returns before the server is contacted.
SingleSendResult SendOneInvoice(const MainState &state, PaymentStore &store, const QSqlRecord &header,
                                QSqlQuery &shifts, const InvoiceRunRequest &request)
{
    SingleSendResult result;
    SendRunClaim claim(store);
    if (!claim.claim(state.CurrentDataSet, &result.claimError))
        return result;
    result.claimError = approvalRefusal(store, state.CurrentDataSet, state.settings);
    if (!result.claimError.isEmpty())
        return result;
    QString auditError;
    // Here the start is recorded before the log-in, so a failed log-in also gets its end row. In a
    // full run the log-in comes first and leaves no trace in the audit trail.
    if (!recordAudit(store, sendStartEntry(store, state.CurrentDataSet, 1, false), &auditError)) {
        result.claimError = sendStartRefusal(auditError);
        return result;
    }
    // The end row as the run's: sent, failed or in doubt, or the log-in.
    const auto recordEnd = [&](InvoiceRunResult::End end) {
        // Only a completed end means that a mail was attempted. A failed log-in is therefore
        // written as 0 of 1 sent, 0 failed and 0 in doubt, with the reason in the end text.
        const bool tried = end == InvoiceRunResult::Completed;
        const bool sent = tried && result.outcome.ok();
        const bool inDoubt = tried && result.outcome.inDoubt;
        if (!recordAudit(store,
                         sendEndEntry(store, state.CurrentDataSet, end, sent ? 1 : 0, 1,
                                      tried && !sent && !inDoubt ? 1 : 0, inDoubt ? 1 : 0),
                         &auditError)
            && result.logError.isEmpty())
            result.logError = auditError;
    };
    SmtpSession session(request.status);
    session.setTimeouts(request.timeouts);
    result.loginError = state.settings.unreadableMailPasswordText();
    if (result.loginError.isEmpty()) {
        try {
            result.loginError = session.ConnectMailServer(MailServerSettings::from(state.settings));
        } catch (const MailError &e) {
            result.loginError = e.text();
        }
    }
    if (!result.loginError.isEmpty()) {
        session.close();
        recordEnd(InvoiceRunResult::LoginFailed);
        return result;
    }
    const QString id = header.value(QStringLiteral("id")).toString();
    const QString email = header.value(QStringLiteral("email")).toString();
    // Declared outside the block because the hook fills it during the output and recordOutcome()
    // reads it afterwards.
    qint64 pendingRow = -1;
    {
        InvoiceWorkFolder folder;   // removed at the end of this block, before the session closes
        InvoiceTargets targets;
        targets.session = &session;
        targets.folder = &folder;
        targets.mailSource = request.mailSource;
        targets.beforeFinalDot = pendingRowHook(
            store, mailLogEntry(state, request, id, email, state.settings.mailRecipient(email)), &pendingRow,
            &result.logError);
        TfrmPrint form;
        result.outcome = OutputInvoice(form, header, shifts, state, InvoiceOutput::Send, targets);
    }
    session.close();

    // The final log row takes the address and recipient from the outcome, while the pending row
    // had to work them out beforehand from the header.
    MailLogEntry log = mailLogEntry(state, request, id, result.outcome.email, result.outcome.recipient);
    log.outcome = outcomeText(result.outcome.ok(), result.outcome.inDoubt);
    log.error = result.outcome.reason;
    recordOutcome(store, pendingRow, log, &result.logError);
    // "Completed" says that the attempt was made, not that it succeeded; the counts in the row
    // tell which. It follows the mail log, so a failure there is the one kept in logError.
    recordEnd(InvoiceRunResult::Completed);
    return result;
}
