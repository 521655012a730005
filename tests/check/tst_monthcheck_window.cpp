// Check > Month Check… of the main window on the two sample months: the
// findings and their filter, both charts, a double-click that opens the
// shift, "Save PDF…", and a window that follows the month shown.

#include "payments/documents/check/MonthFindingsModel.h"
#include "payments/review/ShiftQueryModel.h"
#include "payments/ui/check/MonthCheckWindow.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/support/PdfWords.h"
#include "tests/support/RecordingFileDialogs.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Vorpay.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Runs the month check through a real main window against a store the command line filled, so
// importing, checking and display are tested together. initTestCase imports November and December
// 2026 once into one SQLite file; the tests then read that file, each through a new TForm1 set to
// the month it needs. openCheck() triggers the menu action as a user would and hands back the
// check window, whose public widgets and findings model the tests inspect. The chart totals are
// compared with what a separate vorpay run prints, not with numbers kept here.
class TestMonthCheckWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ini;
    QString m_db;

    // The data set has to be in the form's state before ListContractors() runs, since that call is
    // what makes the window take up the month. An empty name gives a form with no month open. The
    // messages object is held by the caller and must outlive the form.
    std::unique_ptr<TForm1> window(RecordingMessageService &messages, const QString &dataSet)
    {
        auto form = std::make_unique<TForm1>(m_ini, m_db, QStringList(), messages);
        form->state().CurrentDataSet = dataSet;
        form->ListContractors();
        return form;
    }

    // Gives null both when the action is missing and when triggering it opened no window, so
    // callers check the result before using it. The pointer comes from the form and is good no
    // longer than the form.
    static MonthCheckWindow *openCheck(TForm1 &form)
    {
        QAction *item = form.findChild<QAction *>(QStringLiteral("MonthCheck1"));
        if (!item)
            return nullptr;
        item->trigger();
        return form.monthCheckWindow();
    }

    // Joins the display text of three columns in the model's row order, for example "problem
    // overlap O'Donnell (4102)". Comparing these lists therefore checks the sorting and the filter
    // as well as the findings.
    static QStringList kindsShown(const MonthFindingsModel &model)
    {
        QStringList kinds;
        for (int row = 0; row < model.rowCount(); ++row)
            kinds << model.index(row, MonthFindingsModel::ColSeverity).data().toString() + u' '
                    + model.index(row, MonthFindingsModel::ColKind).data().toString() + u' '
                    + model.index(row, MonthFindingsModel::ColContractor).data().toString();
        return kinds;
    }

    // The sum of the net pay vorpay pay prints for a month.
    double netOfMonth(const QString &dataSet)
    {
        const VorpayRun run = runVorpay({QStringLiteral("pay"), dataSet, QStringLiteral("--json")}, m_ini, m_db);
        double total = 0.0;
        for (const QJsonValue &row : QJsonDocument::fromJson(run.out.toUtf8()).array())
            total += row.toObject().value(QStringLiteral("net")).toString().toDouble();
        return total;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_ini = writeTestFile(m_dir, QStringLiteral("VorPayments.ini"),
                              "[DEFAULTS]\nSuperannuation=6\n[CHECK]\nChangePercent=5\n");
        m_db = m_dir.filePath(QStringLiteral("VorPayments.db"));
        // Both months go into the one store, because December's check needs November there as the
        // month to compare with. A failed import fails initTestCase, and Qt Test then runs none of
        // the tests.
        for (const char *month : {"november-2026.pay", "december-2026.pay"}) {
            const VorpayRun run = runVorpay({QStringLiteral("import"),
                                             QStringLiteral(VOR_SOURCE_DIR "/examples/") + QLatin1String(month)},
                                            m_ini, m_db);
            QVERIFY2(run.status == 0, qPrintable(run.err));
        }
    }

    void findingsAndTheirFilter()
    {
        RecordingMessageService messages;
        // With no month open the action must answer with a message and create no window.
        auto none = window(messages, QString());
        QAction *item = none->findChild<QAction *>(QStringLiteral("MonthCheck1"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("&Month Check…"));
        item->trigger();
        QCOMPARE(messages.messages, QStringList{QStringLiteral("Please open a file before checking it")});
        QVERIFY(!none->monthCheckWindow());

        // The second form shares the message recorder with the first, so the closing check for a
        // single message proves that opening and filtering December's check reported nothing.
        auto form = window(messages, QStringLiteral("DEC2026"));
        MonthCheckWindow *check = openCheck(*form);
        QVERIFY(check);
        QVERIFY(check->isVisible());
        QCOMPARE(check->lblMonths->text(), QStringLiteral("Month check of DEC2026 against NOV2026: 4 problems, 6 notes"));
        // The expected order is problems before notes, and by kind within each group.
        // doubleClickOpensTheShift relies on it: row 3 is the overlap and row 4, the first note,
        // is the absent contractor.
        const QStringList problems{"problem duplicate-shift O'Donnell (4102)", "problem no-email Varma (4103)",
                                   "problem outside-month Nowicki (4105)", "problem overlap O'Donnell (4102)"};
        const QStringList notes{"note absent Rowntree (4112)",     "note change O'Donnell (4102)",
                                "note new Comer (4199)",           "note settings-changed Kearney (4108)",
                                "note times-unread Nowicki (4105)", "note zero-pay Comer (4199)"};
        QCOMPARE(kindsShown(check->findings()), problems + notes);
        check->cbSeverity->setCurrentIndex(check->cbSeverity->findText(QStringLiteral("Problems")));
        QCOMPARE(kindsShown(check->findings()), problems);
        check->cbSeverity->setCurrentIndex(check->cbSeverity->findText(QStringLiteral("Notes")));
        QCOMPARE(kindsShown(check->findings()), notes);
        // Asks the view's own model too, so that the list on screen is known to be filtered and
        // not just the model behind findings().
        QCOMPARE(check->lstFindings->model()->rowCount(), notes.size());
        QVERIFY(messages.messages.size() == 1);
    }

    void chartsShowTheMonths()
    {
        RecordingMessageService messages;
        auto form = window(messages, QStringLiteral("DEC2026"));
        MonthCheckWindow *check = openCheck(*form);
        QVERIFY(check);

        // One bar a month, the month checked in the second set, each the
        // month's total of vorpay pay's net figures.
        const auto *bars = qobject_cast<QStackedBarSeries *>(check->chartTotals->chart()->series().value(0));
        // value(0) gives null for a chart without series and the cast gives null for another kind
        // of series, so either case fails here instead of crashing below.
        QVERIFY(bars);
        QCOMPARE(bars->count(), 2);
        const QBarSet *earlier = bars->barSets().at(0);
        const QBarSet *current = bars->barSets().at(1);
        QCOMPARE(earlier->count(), 2);
        // Each set has a value for both months and holds 0 in the month that belongs to the other:
        // the first is (November, 0), the second (0, December). Stacked, each month then shows one
        // bar in its set's colour. Against 0.0 the fuzzy comparison of QCOMPARE accepts nothing
        // but zero.
        QCOMPARE(earlier->at(0), netOfMonth(QStringLiteral("NOV2026")));
        QCOMPARE(earlier->at(1), 0.0);
        QCOMPARE(current->at(0), 0.0);
        QCOMPARE(current->at(1), netOfMonth(QStringLiteral("DEC2026")));

        // Every contractor of December once: those with a finding (4102,
        // 4103, 4105, 4108, 4199) apart.
        QList<QScatterSeries *> points;
        for (QAbstractSeries *s : check->chartChanges->chart()->series())
            if (auto *scatter = qobject_cast<QScatterSeries *>(s))
                points << scatter;
        // December has 7 + 5 = 12 contractors. The ten findings name six people, as O'Donnell,
        // Nowicki and Comer have two each; Rowntree (4112) is absent from December and so has no
        // point, which leaves five.
        QCOMPARE(points.size(), 2);
        QCOMPARE(points.at(0)->count(), 7);
        QCOMPARE(points.at(1)->count(), 5);
        QCOMPARE(points.at(1)->name(), QStringLiteral("With a finding"));
    }

    void doubleClickOpensTheShift()
    {
        RecordingMessageService messages;
        auto form = window(messages, QStringLiteral("DEC2026"));
        MonthCheckWindow *check = openCheck(*form);
        QVERIFY(check);
        const MonthFindingsModel &model = check->findings();
        // The pointer is read again after the double-click, so it has to stay valid while the
        // shift opens.
        const MonthFinding *overlap = model.finding(3);
        QVERIFY(overlap && overlap->kind == QLatin1String("overlap"));
        // The signal is emitted directly, which needs no mouse position or laid-out row.
        Q_EMIT check->lstFindings->doubleClicked(model.index(3, 0));
        TDetail *detail = form->findChild<TDetail *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(detail->isVisible());
        QCOMPARE(form->state().CurrentContractorId, QStringLiteral("4102"));
        const int row = detail->DBGrid1->currentIndex().row();
        // Grid rows and recnos are different numbers, so the selected row is translated by the
        // shifts model before it is compared. The check for a row above 0 rules out a grid that
        // merely opened on its first line.
        QCOMPARE(detail->shifts().recnoAt(row), overlap->recnos.first());
        QVERIFY(row > 0);

        // A contractor missing from the month has no shifts to show.
        Q_EMIT check->lstFindings->doubleClicked(model.index(4, 0));
        QCOMPARE(messages.messages, QStringList{QStringLiteral("Rowntree (4112) is not in DEC2026.")});
    }

    void savePdfWritesChartsAndFindings()
    {
        RecordingMessageService messages;
        auto form = window(messages, QStringLiteral("DEC2026"));
        MonthCheckWindow *check = openCheck(*form);
        QVERIFY(check);
        RecordingFileDialogs dialogs;
        // The chosen name has no suffix on purpose: the file is looked for under "check.pdf", so
        // the window has to add it.
        const QString chosen = m_dir.filePath(QStringLiteral("check"));
        dialogs.answers = {chosen};
        QTest::mouseClick(check->btnSavePdf, Qt::LeftButton);
        QCOMPARE(dialogs.proposedNames, QStringList{QStringLiteral("DEC2026_MonthCheck.pdf")});
        QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join(u'\n')));
        QVERIFY(readTestFile(chosen + QStringLiteral(".pdf")).startsWith("%PDF"));
        if (pdftotextPath().isEmpty())
            QSKIP("pdftotext is not installed");
        int pages = 0;
        const QString text = pdfLayoutText(chosen + QStringLiteral(".pdf"), &pages);
        QCOMPARE(pages, 2);
        for (const char *expected : {"Month check of DEC2026 against NOV2026", "Total net pay by month",
                                     "Net pay of each contractor", "01/12/2026 08:00-18:00 Wrenford Base is stored twice",
                                     "annuity 11.5 -> 8", "4 problems, 6 notes"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);

        // An unwritable place is said, and leaves nothing.
        dialogs.answers = {m_dir.filePath(QStringLiteral("missing/folder/check.pdf"))};
        // Calls the slot itself, with a path whose folders do not exist. The count of one message
        // also shows that the earlier, successful save reported nothing.
        check->btnSavePdfClick();
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY2(messages.messages.first().startsWith(QStringLiteral("Cannot write ")), qPrintable(messages.messages.first()));
    }

    void followsTheMonthShown()
    {
        RecordingMessageService messages;
        auto form = window(messages, QStringLiteral("DEC2026"));
        MonthCheckWindow *check = openCheck(*form);
        QVERIFY(check);
        // Changing the state alone is not the trigger; the open check window is expected to follow
        // once ListContractors() has run. November has no month before it in the store, hence the
        // other wording of the label.
        form->state().CurrentDataSet = QStringLiteral("NOV2026");
        form->ListContractors();
        QCOMPARE(check->dataSet(), QStringLiteral("NOV2026"));
        QCOMPARE(check->lblMonths->text(), QStringLiteral("Month check of NOV2026, no earlier month: 0 problems, 0 notes"));
        QCOMPARE(check->findings().rowCount(), 0);
    }
};

// The test creates widgets, so it needs the main function that sets up a QApplication. The moc
// file is included below because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMonthCheckWindow)
#include "tst_monthcheck_window.moc"
