// The invoice run from the main window: the progress window and its Stop
// button, the question before a send, the end-of-run list with its CSV,
// Resend Failed, and the messages of the detail window's single send.

#include "payments/documents/report/ReportLayout.h"
#include "payments/store/AuditLog.h"
#include "payments/store/MailLog.h"
#include "payments/store/SendRunClaim.h"
#include "payments/store/ShiftQuery.h"
#include "payments/ui/invoice/InvoiceCommands.h"
#include "payments/ui/invoice/InvoiceRunCommands.h"
#include "payments/ui/invoice/ProgressWindow.h"
#include "payments/ui/invoice/SendRunResultsWindow.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/documents/invoice/InvoiceFixture.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"

#include <QLabel>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes the place of the screen in print runs. printInvoice lays the report out, counts it and
// returns true, so a run goes on as if the page had been printed. It then calls onPrint with the
// new count, which gives a test control in the middle of a run. previewInvoice just returns false.
class CountingScreen : public InvoiceScreen
{
public:
    bool previewInvoice(Report &, QString *) override { return false; }
    bool printInvoice(Report &report, QString *) override
    {
        layoutReport(report);
        ++printed;
        // The count is raised first, so the hook receives 1 for the first invoice. An empty
        // std::function throws when called, hence the check; printAllAndStop clears the hook for
        // its second run.
        if (onPrint)
            onPrint(printed);
        return true;
    }
    // Nothing resets this, so it adds up over all the runs made with the same screen.
    int printed = 0;
    std::function<void(int)> onPrint;
};

} // namespace

// Drives the invoice windows in one process, with messages recorded instead of shown and mail
// going to a scripted server. Most tests get a main window from window(), point its settings at
// the server with mailTo(), queue answers to the questions and then call a menu handler, or call
// SendInvoice and PrintInvoice directly. They compare the texts shown, what reached the server,
// and the rows left in the mail log and the audit trail. The two results list tests need neither a
// server nor a store: they build an InvoiceRunResult by hand.
class TestInvoiceWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the store files within the shared folder, so that mail log rows, audit rows and
    // claims of one test or data row cannot reach the next.
    int m_count = 0;

    // A main window on a store of four contractors, data set open.
    std::unique_ptr<TForm1> window(RecordingMessageService &messages)
    {
        ++m_count;
        auto form = std::make_unique<TForm1>(m_dir.filePath(QStringLiteral("none%1.ini").arg(m_count)),
                                             m_dir.filePath(QStringLiteral("store%1.db").arg(m_count)),
                                             QStringList(), messages);
        // The fixture writes straight into the window's own store. It may go out of scope at the
        // end of this function, because the tests need just the stored rows and the data set name
        // copied into the state below.
        InvoiceFixture f{form->store()};
        f.label(QStringLiteral("March 2006"));
        // Added out of surname order on purpose. A run goes by surname, C1, C2, C3, C4, and
        // sendAllListsFailuresAndResends relies on that to know which contractor meets the third
        // reply of its script.
        for (const auto &[id, sname] : {std::pair{"C3", "Dunn"}, {"C1", "Baker"}, {"C4", "Evans"}, {"C2", "Cole"}}) {
            f.contractor(QString::fromLatin1(id), QString::fromLatin1(sname));
            f.shift(QString::fromLatin1(id), 500.0);
        }
        // Sets by hand what an open data set leaves in the state. This comes before
        // ListContractors, which fills the list for the current data set; printAllAndStop calls it
        // again after changing the name.
        form->state().CurrentDataSet = f.dataSet;
        form->state().CurrentLabel = QStringLiteral("March 2006");
        form->state().settings.ProFormaMode = true;
        form->ListContractors();
        form->invoiceRuns().setTimeouts({2000, 2000});
        return form;
    }

    // Fills in the mail settings for a plain connection to the scripted server. The port is read
    // once, here, so the server must have been started first, as every caller does. The password
    // is the text that singleSendMessages looks for in the status lines.
    static void mailTo(MainState &state, const ScriptedSmtpServer &server)
    {
        state.settings.MailServer = QStringLiteral("127.0.0.1");
        state.settings.MailPort = server.port();
        state.settings.MailSecurity = QStringLiteral("None");
        state.settings.MailLogin = QStringLiteral("payroll");
        state.settings.MailPassword = QStringLiteral("secret");
        state.settings.MailFromAddress = QStringLiteral("payroll@example.org");
    }

private Q_SLOTS:
    void progressWindowShowsWholePercents()
    {
        TfrmProgress progress;
        QCOMPARE(progress.windowTitle(), QStringLiteral("Progress"));
        QCOMPARE(progress.lblPercent->text(), QStringLiteral("%"));
        progress.SetProgressRange(0, 3);
        QStringList shown;
        for (int k = 0; k < 3; ++k) {
            progress.SetProgressPosition(k);
            shown << progress.lblPercent->text();
        }
        // The percentage is cut, not rounded: position 2 of 3 is 66.67 and shows as 66%. The bar
        // itself holds the raw position, so its value is 2 and not 66.
        QCOMPARE(shown, (QStringList{"0%", "33%", "66%"}));
        QCOMPARE(progress.Bar->value(), 2);
    }

    // Print All with no data set open, then a run stopped with the Stop
    // button during the second invoice.
    void printAllAndStop()
    {
        RecordingMessageService messages;
        const auto form = window(messages);
        CountingScreen screen;
        form->invoiceRuns().setScreen(&screen);
        TfrmProgress *progress = form->invoiceRuns().progressWindow();
        // The hook runs inside PrintAll1Click, the one place where the test can act while the run
        // is going on. A QVERIFY that fails in here returns from the lambda alone: the failure is
        // recorded, but the run continues.
        screen.onPrint = [progress](int count) {
            QVERIFY(progress->isVisible());
            if (count == 2)
                QTest::mouseClick(progress->btnStop, Qt::LeftButton);
        };
        form->PrintAll1Click();
        // The click came while the second of four invoices was being printed. That invoice still
        // counts, the third is not begun, and stopping brings up no message.
        QCOMPARE(screen.printed, 2);
        QVERIFY(!progress->isVisible());
        QCOMPARE(messages.shown, QStringList());

        // A second run starts afresh.
        screen.onPrint = {};
        form->PrintAll1Click();
        // Two from the stopped run and all four from this one, so the earlier Stop does not carry
        // over into a new run.
        QCOMPARE(screen.printed, 6);

        // No data set of this name is stored, so the list becomes empty. The single message
        // expected below also shows that the two runs before it had nothing to say, since the
        // recorded messages are not cleared in between.
        form->state().CurrentDataSet = QStringLiteral("none");
        form->ListContractors();
        form->PrintAll1Click();
        QCOMPARE(messages.shown, QStringList{QStringLiteral("Please open a file before printing")});
    }

    // No to the question: nothing is sent, nothing recorded.
    void sendAllNoDoesNothing()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        RecordingMessageService messages;
        const auto form = window(messages);
        mailTo(form->state(), server);
        messages.answers = {false};
        form->SendAll1Click();
        QCOMPARE(messages.shown, QStringList{QStringLiteral("Send Pro Forma Invoices to ALL?")});
        // The question comes before the log-in, so a No must leave the server without even a
        // connection.
        QCOMPARE(server.connections(), 0);

        // With a shift stored twice the question names the month check's problems.
        InvoiceFixture{form->store(), form->state().CurrentDataSet}.shift(QStringLiteral("C1"), 500.0);
        messages.answers = {false};
        form->SendAll1Click();
        // Both questions are in the record by now, so the last one is compared. The added shift
        // repeats the contractor and amount of one that window() stored, and the pair counts as
        // one problem.
        QCOMPARE(messages.shown.last(), QStringLiteral("Send Pro Forma Invoices to ALL?\n\n"
                                                       "The month check found 1 problems (Check > Month Check)."));
        QCOMPARE(server.connections(), 0);
        QList<MailLogEntry> log;
        QVERIFY(mailHistory(form->store(), form->state().CurrentDataSet, &log, nullptr));
        QCOMPARE(log.size(), 0);
    }

    // A send run with one refused recipient ends in the list of failures,
    // which saves as CSV; Resend Failed then asks about exactly that one.
    void sendAllListsFailuresAndResends()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // One connection carries all four mails in surname order: C1 and C2 accepted, C3 refused,
        // C4 accepted. The last reply matters, because it shows that the run carries on in the
        // same session after a refusal.
        server.addScript(smtpLogin() + smtpAccepted() + smtpAccepted() + smtpRecipientRefused() + smtpAccepted());
        // For the second connection, opened by Resend Failed. It has replies for one mail, as C3
        // is the only contractor left to send to.
        server.addScript(smtpLogin() + smtpAccepted());
        RecordingMessageService messages;
        const auto form = window(messages);
        mailTo(form->state(), server);
        messages.answers = {true};

        QString summary;
        QStringList failures;
        const QString csv = m_dir.filePath(QStringLiteral("failed.csv"));
        {
            // Set up before the click, because the results window appears while SendAll1Click is
            // still running. What the callback copies out is compared after the window has gone.
            // If the cast fails, the callback returns early and the empty summary fails the
            // comparison below.
            ModalWatcher watcher([&](QWidget *modal) {
                auto *results = qobject_cast<SendRunResultsWindow *>(modal);
                QVERIFY(results);
                summary = results->lblSummary->text();
                for (int row = 0; row < results->lstFailures->rowCount(); ++row)
                    failures << results->lstFailures->item(row, 0)->text() + QLatin1Char(' ')
                                    + results->lstFailures->item(row, 3)->text();
                QVERIFY(results->saveList(csv));
            });
            form->SendAll1Click();
            QVERIFY(watcher.seen());
            QCOMPARE(watcher.unexpected, QStringList());
        }
        QCOMPARE(summary, QStringLiteral("3 of 4 Pro-Forma's sent, 1 failed."));
        // The table shows the error on one line, with a space where the stored text has a line
        // break between the server's reply and the advice.
        QCOMPARE(failures, QStringList{QStringLiteral("C3 Error Sending mail to (protocol 11): 550 no such user The mail"
                                                      " server refused the address c3@example.org: check it.")});
        // The file keeps the line break that the table replaces, so the error field is quoted.
        // Inside the quotes the break is a bare line feed, while the records end in carriage
        // return and line feed. Email and recipient agree because no test address is set.
        QCOMPARE(readTestFile(csv), QByteArray("ID,Surname,Email,Recipient,Error\r\n"
                                               "C3,Dunn,c3@example.org,c3@example.org,"
                                               "\"Error Sending mail to (protocol 11): 550 no such user\n"
                                               "The mail server refused the address c3@example.org: check it.\"\r\n"));
        QVERIFY(!form->invoiceRuns().progressWindow()->isVisible());

        messages.answers = {true};
        {
            ModalWatcher watcher([&](QWidget *modal) {
                auto *results = qobject_cast<SendRunResultsWindow *>(modal);
                QVERIFY(results);
                summary = results->lblSummary->text();
            });
            form->ResendFailed1Click();
        }
        // C1, C2 and C4 have a sent mail in the log, which leaves one contractor. The number in
        // the question comes from what the first run recorded.
        QCOMPARE(messages.questions.last(),
                 QStringLiteral("Resend the Pro Forma Invoice to the 1 contractor whose last email failed or was never sent?"));
        QCOMPARE(summary, QStringLiteral("1 of 1 Pro-Forma's sent, 0 failed."));
        // The server's lines cover both connections. The first run ended with C4, so C3 can be
        // last only if the resend really went out to it.
        QCOMPARE(server.lines().filter(QStringLiteral("RCPT TO:")).last(), QStringLiteral("RCPT TO:<c3@example.org>"));

        // Nobody left: a message, no question.
        const qsizetype asked = messages.questions.size();
        form->ResendFailed1Click();
        QCOMPARE(messages.questions.size(), asked);
        QCOMPARE(messages.messages.last(), QStringLiteral("Every Pro-Forma of this data set has been sent."));
    }

    // The detail window's Send: the success message only when the server
    // accepted the mail, the failure text alone otherwise; both recorded.
    void singleSendMessages_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("end");   // the send-end row of the audit trail
        QTest::newRow("accepted") << (smtpLogin() + smtpAccepted())
                                  << QStringLiteral("Email with Pro Forma attachment sent to: c1@example.org")
                                  << QStringLiteral("sent") << QStringLiteral("completed; 1 of 1 sent, 0 failed, 0 in doubt");
        QTest::newRow("refused") << (smtpLogin() + smtpRecipientRefused())
                                 << QStringLiteral("Error Sending mail to (protocol 11): 550 no such user"
                                                   " sending email to c1@example.org\n"
                                                   "The mail server refused the address c1@example.org: check it.")
                                 << QStringLiteral("failed") << QStringLiteral("completed; 0 of 1 sent, 1 failed, 0 in doubt");
        // An empty outcome stands for no row in the mail log, since the log-in failed before any
        // mail was tried. The audit trail still gets its end row, and that row counts nothing as
        // failed.
        QTest::newRow("log-in failed") << QStringList{QStringLiteral("554 go away")}
                                       << QStringLiteral("Error connecting to SMTP Server (protocol 1): 554 go away"
                                                         " logging into email server")
                                       << QString() << QStringLiteral("login failed; 0 of 1 sent, 0 failed, 0 in doubt");
    }
    void singleSendMessages()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, message);
        QFETCH(QString, outcome);
        QFETCH(QString, end);
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(script);
        RecordingMessageService messages;
        const auto form = window(messages);
        mailTo(form->state(), server);
        QStringList status;
        // Does the detail window's part by hand: the same kind of context, with the status texts
        // collected in a list. The context refers to the window, the messages and the list, so all
        // of them have to outlive the send.
        InvoiceCommandContext ctx{form.get(), form->state(), form->store(), messages,
                                  [&status](const QString &text) { status << text; }};
        QSqlRecord header;
        QString error;
        QVERIFY(findContractor(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &header, &error));
        QSqlQuery shifts = shiftQuery(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &error);
        QCOMPARE(SendInvoice(ctx, header, shifts), outcome == QLatin1String("sent"));
        QCOMPARE(messages.shown, QStringList{message});
        QVERIFY(status.contains(QStringLiteral("Logging in to 127.0.0.1")));
        // The log-in carries the password in base64, so that form is searched for. Joining the
        // lines lets one search cover every status text.
        QVERIFY(!status.join(u'\n').contains(SmtpSession::EncodeBase64(QStringLiteral("secret"))));
        QList<MailLogEntry> log;
        QVERIFY(mailHistory(form->store(), form->state().CurrentDataSet, &log, nullptr));
        QCOMPARE(log.size(), outcome.isEmpty() ? 0 : 1);
        if (!outcome.isEmpty())
            QCOMPARE(log.first().outcome, outcome);
        // A send of one is a send run in the audit trail, start and end.
        QList<AuditEntry> audit;
        QVERIFY(readAudit(form->store(), form->state().CurrentDataSet, QString(), &audit, &error));
        QStringList rows;
        for (const AuditEntry &entry : std::as_const(audit))
            rows << entry.action + u' ' + entry.detail;
        // The filter drops audit rows of other actions. What remains must be exactly one start and
        // one end, in that order, even when the log-in failed.
        QCOMPARE(rows.filter(QStringLiteral("send-")),
                 (QStringList{QStringLiteral("send-start 1 contractors"), QStringLiteral("send-end ") + end}));
    }

    // A mail whose answer never came is counted and listed as in doubt, not
    // as failed, in the end-of-run list and in its saved CSV.
    void resultsListMarksMailsInDoubt()
    {
        // The window needs just this result, so no mail is sent. The entries cover the three
        // cases: ok set, an error alone, and an error with inDoubt set.
        InvoiceRunResult result;
        result.planned = 3;
        InvoiceRunEntry sent;
        sent.id = QStringLiteral("C1");
        sent.ok = true;
        InvoiceRunEntry refused;
        refused.id = QStringLiteral("C2");
        refused.error = QStringLiteral("Error Sending mail to (protocol 11): 550 no such user");
        InvoiceRunEntry unanswered;
        unanswered.id = QStringLiteral("C3");
        unanswered.inDoubt = true;
        unanswered.error = QStringLiteral("Error Sending mail (protocol 20): the server closed the connection");
        result.entries = {sent, refused, unanswered};

        RecordingMessageService messages;
        SendRunResultsWindow window(result, messages);
        // The three counts are separate and add up to the plan: 1 sent, 1 failed, 1 in doubt. A
        // mail in doubt is left out of the failed count and gets its own sentence.
        QCOMPARE(window.lblSummary->text(),
                 QStringLiteral("1 of 3 Pro-Forma's sent, 1 failed. 1 in doubt: the mail server may have received them."));
        // The sent mail is not listed. The other two keep the order of the entries, which puts the
        // unanswered one in row 1.
        QCOMPARE(window.lstFailures->rowCount(), 2);
        QCOMPARE(window.lstFailures->item(1, 3)->text(), QStringLiteral("in-doubt: ") + unanswered.error);
        // Surname, email and recipient were left empty, hence four commas in a row between the ID
        // and the error.
        QVERIFY(SendRunResultsWindow::failuresCsv(result).contains("C3,,,,in-doubt: Error Sending mail (protocol 20)"));
    }

    // Whole texts: a two-line error shows on one line, cut where its column
    // ends, with the whole text as its tooltip; the Email column is as wide
    // as its longest address, and the window widens for the contents.
    void resultsListShowsWholeTexts()
    {
        InvoiceRunResult result;
        result.planned = 2;
        InvoiceRunEntry refused;
        refused.id = QStringLiteral("C1");
        refused.sname = QStringLiteral("Abernethy-Fotheringham");
        refused.email = QStringLiteral("dr.abernethy-fotheringham@long-practice-name.example.org");
        // Both %1 marks take the same address, because arg replaces every occurrence of the
        // lowest-numbered mark.
        refused.error = QStringLiteral("Error Sending mail to (protocol 11): 550 5.1.1 <%1>: Recipient address rejected:"
                                       " User unknown in virtual mailbox table\nThe mail server refused the address"
                                       " %1: check it.")
                            .arg(refused.email);
        InvoiceRunEntry closed;
        closed.id = QStringLiteral("C2");
        closed.email = QStringLiteral("c2@example.org");
        closed.error = QStringLiteral("Error Sending mail (protocol 10): the server closed the connection\n"
                                      "The server closed the connection while sending to c2@example.org.");
        result.entries = {refused, closed};

        RecordingMessageService messages;
        SendRunResultsWindow window(result, messages);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget *list = window.lstFailures;
        const QTableWidgetItem *error = list->item(0, 3);
        QCOMPARE(error->toolTip(), refused.error);
        // The comparison works on a copy, since replace changes its string in place and
        // refused.error has to keep its line break.
        QCOMPARE(error->text(), QString(refused.error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QCOMPARE(list->item(1, 3)->toolTip(), closed.error);
        QCOMPARE(list->item(0, 2)->toolTip(), refused.email);
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
        QVERIFY(!list->wordWrap());
        const QFontMetrics metrics(list->font());
        QVERIFY2(list->columnWidth(2) >= metrics.horizontalAdvance(refused.email),
                 qPrintable(QString::number(list->columnWidth(2))));
        QVERIFY(list->columnWidth(1) >= metrics.horizontalAdvance(refused.sname));
        // Wider than the old fixed 640 pixels, for the address and the error.
        QVERIFY2(window.width() > 640, qPrintable(QString::number(window.width())));
        QVERIFY(list->columnWidth(3) > 0);
    }

    // Print This Page without a printer says so, as Print All does, not
    // "Error in query: ...".
    void printThisPageWithoutAPrinterSaysSo()
    {
        // With a printer installed the call below could really print, and the message would not
        // appear, so the test applies just to machines without one.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("a printer is installed here");
        RecordingMessageService messages;
        const auto form = window(messages);
        InvoiceCommandContext ctx{form.get(), form->state(), form->store(), messages, {}};
        QSqlRecord header;
        QString error;
        QVERIFY(findContractor(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &header, &error));
        QSqlQuery shifts = shiftQuery(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &error);
        QVERIFY(!PrintInvoice(ctx, header, shifts));
        QCOMPARE(messages.shown, QStringList{QStringLiteral("No printer is installed. The invoice was not printed.")});
    }

    // The detail window's Send while a send run holds the data set: it says
    // who holds it, and nothing is mailed or recorded.
    void singleSendWaitsForARunningSendRun()
    {
        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        // The server stands ready to accept a mail. If SendInvoice passed over the claim, the mail
        // would go through and the checks on connections and log would fail.
        server.addScript(smtpLogin() + smtpAccepted());
        RecordingMessageService messages;
        const auto form = window(messages);
        mailTo(form->state(), server);
        // Held by a claim object of its own on the same store, as another run would hold it, until
        // the end of the test. SendInvoice has to find it taken.
        SendRunClaim running(form->store());
        QString error;
        QVERIFY2(running.claim(form->state().CurrentDataSet, &error), qPrintable(error));

        InvoiceCommandContext ctx{form.get(), form->state(), form->store(), messages, {}};
        QSqlRecord header;
        QVERIFY(findContractor(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &header, &error));
        QSqlQuery shifts = shiftQuery(form->store(), form->state().CurrentDataSet, QStringLiteral("C1"), &error);
        QVERIFY(!SendInvoice(ctx, header, shifts));
        QCOMPARE(messages.shown.size(), 1);
        // Just the beginning is compared, because the start time that follows differs from run to
        // run.
        QVERIFY2(messages.shown.value(0).startsWith(QStringLiteral("A send run for %1 is already running (started ")
                                                        .arg(form->state().CurrentDataSet)),
                 qPrintable(messages.shown.value(0)));
        QCOMPARE(server.connections(), 0);
        QList<MailLogEntry> log;
        QVERIFY(mailHistory(form->store(), form->state().CurrentDataSet, &log, nullptr));
        QCOMPARE(log.size(), 0);
    }
};

// Supplies main with an application object for the widgets and runs the test slots. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestInvoiceWindows)
#include "tst_invoice_windows.moc"
