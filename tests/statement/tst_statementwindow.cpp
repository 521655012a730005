// Print > Statement... of the detail window as a user drives it: the range
// dialog with its default of the twelve months ending with the current
// data set, the preview of the months chosen (given the later one first),
// Cancel, and a range the contractor is not in.

#include "payments/state/MainState.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/statement/StatementRangeDialog.h"
#include "tests/review/ReviewFixture.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"

#include <QAction>
#include <QComboBox>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Data sets M01 to M14: January 2025 to February 2026.
QString dataSetName(int m)
{
    // Padded to two digits, so M09 sorts before M10.
    return QStringLiteral("M%1").arg(m, 2, 10, QLatin1Char('0'));
}

// The English locale is fixed, so the labels match the expected texts whatever the locale of the
// machine. Month 14 gives "February 2026".
QString monthLabel(int m)
{
    return QLocale(QLocale::English).toString(QDate(2025, 1, 1).addMonths(m - 1), QStringLiteral("MMMM yyyy"));
}

// Chooses the entry of a data set in a range list.
bool choose(QComboBox *list, const QString &dataSet)
{
    // findData gives -1 for a data set that is not listed, which clears the selection and returns
    // false; callers then leave OK unclicked.
    const int at = list->findData(dataSet);
    list->setCurrentIndex(at);
    return at >= 0;
}

} // namespace

// One store and one detail window serve all the cases, which only read from them. Each case sets
// up a ModalWatcher first and then triggers the menu action, because the dialogs run inside that
// call. The handlers act as the user and copy what they see into locals, and the checks follow
// once the action has returned.
class TestStatementWindow : public QObject
{
    Q_OBJECT

private:
    // The order of the members matters: the window is built on the state, the store and the
    // messages, so it is declared last and destroyed first.
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;
    std::unique_ptr<TDetail> m_window;

    // Returns only when the dialogs it opened are closed. A missing action ends just this helper,
    // and the case goes on to its own checks.
    void triggerStatement()
    {
        QAction *item = m_window->findChild<QAction *>(QStringLiteral("Statement1"));
        QVERIFY(item);
        item->trigger();
    }

private Q_SLOTS:
    // Contractor 4101 at 2 % has one shift a month of 100.00 times the
    // month's number, except in M11, which holds another contractor only.
    void initTestCase()
    {
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        QVERIFY2(m_store->open(m_dir.filePath(QStringLiteral("w.db")), &error), qPrintable(error));
        for (int m = 1; m <= 14; ++m) {
            StoreRows rows(*m_store);
            QVERIFY2(rows.dataSet(dataSetName(m), monthLabel(m)), qPrintable(rows.error));
            // M11 still gets a shift, from 4102, so it has a month and appears in the range lists.
            const FixtureContractor c{m == 11 ? QStringLiteral("4102") : QStringLiteral("4101"),
                                      QStringLiteral("Ashworth"), 2.0};
            QVERIFY(addContractor(*m_store, dataSetName(m), c));
            FixtureShift s{c.id, 100.0 * m, 0, 0, 0, 100.0 * m, 0.0};
            // The tenth of each month, so M09 holds 900.00 on 10 September 2025. The data set
            // takes its month from this date, not from its label.
            s.date = QDate(2025, 1, 10).addMonths(m - 1);
            QVERIFY(addShift(*m_store, dataSetName(m), s) > 0);
        }
        // Turns superannuation on; what is deducted is still the contractor's own 2 %.
        m_state.settings.DefaultSuperannuation = 6.0;
        // January 2026 is current although M14 is stored, so the default range must end at the
        // current data set and not at the latest.
        m_state.CurrentDataSet = dataSetName(13);
        m_state.CurrentLabel = monthLabel(13);
        m_state.CurrentContractorId = QStringLiteral("4101");
        m_window = std::make_unique<TDetail>(m_state, *m_store, m_messages);
        m_window->show();
    }

    // Assigns to the same object, since the window keeps reporting to it. Messages of an earlier
    // case are gone by the next.
    void init() { m_messages = RecordingMessageService(); }

    void cleanupTestCase()
    {
        // The window goes first because it works on the store.
        m_window.reset();
        m_store.reset();
    }

    void previewShowsTheChosenMonths()
    {
        QStringList entries;
        QString defaultFrom, defaultTo;
        QList<QStringList> header, details, totals;
        // One handler for each dialog in the order they open: the range dialog, then the preview.
        ModalWatcher watcher(QList<std::function<void(QWidget *)>>{
            [&](QWidget *modal) {
                auto *dialog = qobject_cast<StatementRangeDialog *>(modal);
                if (!dialog)
                    return;
                // The entries and defaults are read before choose changes the selection.
                for (int i = 0; i < dialog->cbFrom->count(); ++i)
                    entries << dialog->cbFrom->itemText(i);
                defaultFrom = dialog->cbFrom->currentData().toString();
                defaultTo = dialog->cbTo->currentData().toString();
                // The later month first.
                if (choose(dialog->cbFrom, dataSetName(12)) && choose(dialog->cbTo, dataSetName(9)))
                    dialog->OKBtn->click();
            },
            [&](QWidget *modal) {
                auto *preview = qobject_cast<ReportPreviewDialog *>(modal);
                if (!preview)
                    return;
                // Read here, while the preview is still open.
                header = reportTextLines(preview->layout(), {BandKind::PageHeader});
                details = reportTextLines(preview->layout(), {BandKind::Detail});
                totals = reportTextLines(preview->layout(), {BandKind::Summary});
            },
        });
        triggerStatement();
        // Both handlers must have run, or the lists compared below would be empty.
        QCOMPARE(watcher.handled(), 2);
        QCOMPARE(watcher.unexpected, QStringList());
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(u'|')));

        // Every stored data set is offered, including M11, where the contractor has no shift.
        QCOMPARE(entries.size(), 14);
        QCOMPARE(entries.first(), QStringLiteral("January 2025 (M01)"));
        QCOMPARE(entries.last(), QStringLiteral("February 2026 (M14)"));
        // Twelve months ending in January 2026 begin in February 2025.
        QCOMPARE(defaultFrom, dataSetName(2));
        QCOMPARE(defaultTo, dataSetName(13));

        QCOMPARE(header, (QList<QStringList>{{QStringLiteral("Statement for Dr Ann Ashworth (4101)")},
                                             {QStringLiteral("September 2025 to December 2025")}}));
        // Fees, 2 % superannuation, net payment; no Solo columns.
        QCOMPARE(details, (QList<QStringList>{
                              {"September 2025", "1", "900.00", "18.00", "", "882.00", ""},
                              {"October 2025", "1", "1000.00", "20.00", "", "980.00", ""},
                              {"November 2025", "0", "", "", "", "", ""},
                              {"December 2025", "1", "1200.00", "24.00", "", "1176.00", ""},
                          }));
        // The sum of 900.00, 1000.00 and 1200.00, less 2 % or 62.00. November has a line but adds
        // no shift.
        QCOMPARE(totals, (QList<QStringList>{{"Total", "3", "3100.00", "62.00", "", "3038.00", ""}}));
    }

    void cancelPreviewsNothing()
    {
        ModalWatcher watcher([](QWidget *modal) {
            if (auto *dialog = qobject_cast<StatementRangeDialog *>(modal))
                dialog->CancelBtn->click();
        });
        triggerStatement();
        // A second dialog would be the preview, which must not open after Cancel.
        QCOMPARE(watcher.handled(), 1);
        QCOMPARE(watcher.unexpected, QStringList());
        QCOMPARE(m_messages.shown, QStringList());
    }

    void monthsWithoutTheContractorSaySo()
    {
        ModalWatcher watcher([](QWidget *modal) {
            auto *dialog = qobject_cast<StatementRangeDialog *>(modal);
            // Both ends are M11, the one data set that holds only contractor 4102.
            if (dialog && choose(dialog->cbFrom, dataSetName(11)) && choose(dialog->cbTo, dataSetName(11)))
                dialog->OKBtn->click();
        });
        triggerStatement();
        QCOMPARE(watcher.handled(), 1);
        QCOMPARE(watcher.unexpected, QStringList());
        // The message names the data sets as chosen, even when both ends are the same.
        QCOMPARE(m_messages.messages, QStringList{QStringLiteral("No contractor 4101 in data sets M11 to M11")});
    }
};

// Creates the QApplication that the widgets need before any case runs.
QTEST_MAIN(TestStatementWindow)
#include "tst_statementwindow.moc"
