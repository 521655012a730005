#include "payments/documents/invoice/InvoiceRun.h"

#include "common/messages/MessageService.h"
#include "payments/documents/invoice/InvoiceWorkFolder.h"
#include "payments/state/MainState.h"
#include "payments/store/MailLog.h"
#include "payments/store/PaymentStore.h"
#include "payments/store/ShiftQuery.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <memory>

int InvoiceRunResult::succeeded() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const InvoiceRunEntry &e) { return e.ok; }));
}

int InvoiceRunResult::failed() const
{
    return int(entries.size()) - succeeded();
}

QString invoiceFileName(const QString &id, const QString &sname, const QString &dataSet)
{
    QString name = id + QLatin1Char('_') + sname + QLatin1Char('_') + dataSet + QStringLiteral(".pdf");
    for (QChar &ch : name)
        if (ch == u'/' || ch == u'\\' || ch == u'\0' || ch == u':')
            ch = u'_';
    return name;
}

QString soloFormFileName(const QString &id, const QString &sname, const QString &dataSet)
{
    return invoiceFileName(id, sname + QStringLiteral("_Solo"), dataSet);
}

bool InvoiceRunContractors(const PaymentStore &store, const QString &dataSet, const InvoiceRunRequest &request,
                           QList<QSqlRecord> *rows, QString *error)
{
    rows->clear();
    QSqlQuery query(store.database());
    query.setForwardOnly(true);
    QString reason;
    if (!OpenHeadersBySurname(query, dataSet, &reason)) {
        *error = QStringLiteral("Database error: %1").arg(HeadersBySurnameStatement());
        return false;
    }
    QSet<QString> only;
    for (const QString &id : request.ids)
        only.insert(id.toLower());
    QHash<QString, QString> latest;
    if (request.failedOnly && !LatestMailOutcomes(store, dataSet, &latest, &reason)) {
        *error = QStringLiteral("Database error: %1").arg(reason);
        return false;
    }
    while (query.next()) {
        const QSqlRecord row = query.record();
        const QString key = row.value(QStringLiteral("id")).toString().toLower();
        if (!only.isEmpty() && !only.contains(key))
            continue;
        if (request.failedOnly && latest.value(key) == QLatin1String("sent"))
            continue;
        rows->append(row);
    }
    return true;
}

namespace {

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
        if (send && !connect(&m_result.loginError)) {
            m_messages.showMessage(QStringLiteral("%1 logging into email server").arg(m_result.loginError));
            m_result.end = InvoiceRunResult::LoginFailed;
            return m_result;
        }
        goThrough();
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
        if (!m_session) {
            m_session = std::make_unique<SmtpSession>(m_request.status);
            m_session->setTimeouts(m_request.timeouts);
            m_folder = std::make_unique<InvoiceWorkFolder>();
        }
        try {
            *error = m_session->ConnectMailServer(MailServerSettings::from(m_state.settings));
        } catch (const MailError &e) {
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
        m_result.planned = int(contractors.size());
        if (m_request.output == InvoiceOutput::Pdf && !QDir().mkpath(m_request.pdfDir)) {
            m_messages.showMessage(QStringLiteral("Cannot make the folder %1").arg(m_request.pdfDir));
            m_result.end = InvoiceRunResult::DatabaseError;
            return;
        }
        if (m_progress) {
            m_progress->SetProgressRange(0, int(contractors.size()));
            m_progress->showProgress();
            m_shown = true;
        }

        TfrmPrint form;
        for (int k = 0; k < contractors.size(); ++k) {
            if (m_progress)
                m_progress->SetProgressPosition(k);
            const QSqlRecord &header = contractors[k];
            if (m_session && !m_session->isConnected() && !reconnect(contractors, k))
                return;

            QSqlQuery shifts(m_store.database());
            if (!OpenShiftQuery(shifts, m_state.CurrentDataSet, header.value(QStringLiteral("id")).toString(),
                                &error)) {
                m_messages.showMessage(QStringLiteral("Database error: %1").arg(ShiftQueryStatement()));
                m_result.end = InvoiceRunResult::DatabaseError;
                return;
            }
            InvoiceRunEntry entry = entryFor(header);
            InvoiceTargets targets;
            targets.screen = m_request.screen;
            targets.session = m_session.get();
            targets.folder = m_folder.get();
            targets.mailSource = m_request.mailSource;
            if (m_request.output == InvoiceOutput::Pdf) {
                entry.file = QDir(m_request.pdfDir).filePath(invoiceFileName(entry.id, entry.sname,
                                                                             m_state.CurrentDataSet));
                targets.pdfPath = entry.file;
            }
            const InvoiceOutcome outcome = OutputInvoice(form, header, shifts, m_state, m_request.output, targets);
            entry.ok = outcome.ok();
            entry.error = outcome.reason;
            if (m_request.output == InvoiceOutput::Send) {
                entry.recipient = outcome.recipient;
                record(entry);
            } else if (!outcome.ok()) {
                m_messages.showMessage(outcome.message);
            }
            m_result.entries.append(entry);

            if (m_progress && m_progress->stopRequested() && k + 1 < contractors.size()) {
                m_result.end = InvoiceRunResult::Stopped;
                return;
            }
        }
    }

    // The session was found closed before contractor k: one new log-in, or
    // the rest fail with its error.
    bool reconnect(const QList<QSqlRecord> &contractors, int k)
    {
        QString error;
        if (connect(&error))
            return true;
        m_result.loginError = error;
        for (int rest = k; rest < contractors.size(); ++rest) {
            InvoiceRunEntry entry = entryFor(contractors[rest]);
            entry.recipient = m_state.settings.MailTestAddress.isEmpty() ? entry.email
                                                                         : m_state.settings.MailTestAddress;
            entry.error = error;
            record(entry);
            m_result.entries.append(entry);
        }
        m_result.end = InvoiceRunResult::SessionLost;
        return false;
    }

    static InvoiceRunEntry entryFor(const QSqlRecord &header)
    {
        InvoiceRunEntry entry;
        entry.id = header.value(QStringLiteral("id")).toString();
        entry.sname = header.value(QStringLiteral("sname")).toString();
        entry.email = header.value(QStringLiteral("email")).toString();
        return entry;
    }

    void record(const InvoiceRunEntry &entry)
    {
        MailLogEntry log;
        log.dataSet = m_state.CurrentDataSet;
        log.id = entry.id;
        log.email = entry.email;
        log.recipient = entry.recipient;
        log.time = m_request.clock ? m_request.clock() : QDateTime::currentDateTimeUtc();
        log.outcome = entry.ok ? QStringLiteral("sent") : QStringLiteral("failed");
        log.error = entry.error;
        QString error;
        if (!RecordMailAttempt(m_store, log, &error) && m_logError.isEmpty())
            m_logError = error;
    }

    const MainState &m_state;
    PaymentStore &m_store;
    MessageService &m_messages;
    const InvoiceRunRequest &m_request;
    InvoiceRunProgress *m_progress;
    std::unique_ptr<SmtpSession> m_session;
    std::unique_ptr<InvoiceWorkFolder> m_folder;
    InvoiceRunResult m_result;
    QString m_logError;
    bool m_shown = false;
};

} // namespace

InvoiceRunResult RunInvoices(const MainState &state, PaymentStore &store, MessageService &messages,
                             const InvoiceRunRequest &request, InvoiceRunProgress *progress)
{
    return Run(state, store, messages, request, progress).run();
}

SingleSendResult SendOneInvoice(const MainState &state, PaymentStore &store, const QSqlRecord &header,
                                QSqlQuery &shifts, const InvoiceRunRequest &request)
{
    SingleSendResult result;
    SmtpSession session(request.status);
    session.setTimeouts(request.timeouts);
    try {
        result.loginError = session.ConnectMailServer(MailServerSettings::from(state.settings));
    } catch (const MailError &e) {
        result.loginError = e.text();
    }
    if (!result.loginError.isEmpty()) {
        session.close();
        return result;
    }
    {
        InvoiceWorkFolder folder;   // removed at the end of this block, before the session closes
        InvoiceTargets targets;
        targets.session = &session;
        targets.folder = &folder;
        targets.mailSource = request.mailSource;
        TfrmPrint form;
        result.outcome = OutputInvoice(form, header, shifts, state, InvoiceOutput::Send, targets);
    }
    session.close();

    MailLogEntry log;
    log.dataSet = state.CurrentDataSet;
    log.id = header.value(QStringLiteral("id")).toString();
    log.email = result.outcome.email;
    log.recipient = result.outcome.recipient;
    log.time = request.clock ? request.clock() : QDateTime::currentDateTimeUtc();
    log.outcome = result.outcome.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
    log.error = result.outcome.reason;
    RecordMailAttempt(store, log, &result.logError);
    return result;
}
