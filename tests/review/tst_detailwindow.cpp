// The contractor detail window and the shift editor as a user drives them:
// the totals panel in each mode, the address, add then Cancel or OK, delete,
// editing a fee (totals and superannuable pay follow), the editor's date
// rule, choice and key filter, the send question and the close refused
// while sending, the Solo PDF dialog, the grid's columns and the window's
// remembered place.
#include "payments/review/ShiftQueryModel.h"
#include "payments/state/MainState.h"
#include "payments/state/ReportClock.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/review/RecordNavigator.h"
#include "payments/ui/review/ShiftEditor.h"
#include "tests/review/ReviewFixture.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingFileDialogs.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestStores.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// The rows and MainState must name the same data set, or the window would find no shifts.
const QString kDataSet = QStringLiteral("NOV2026");

// Settings in the form the window reads them.
PaymentSettings settingsFor(const QByteArray &mode)
{
    // The mode is a list of words looked for by substring, so "solo part" sets two of the flags
    // and an empty mode sets none, which is the standard mode of the tests.
    PaymentSettings s;
    s.SoloMode = mode.contains("solo");
    s.PartSuperannuationMode = mode.contains("part");
    s.ProFormaMode = mode.contains("proforma");
    // Only "noSuper" brings the percentage to zero; in the other modes it is the 6 % that the Solo
    // cases work with.
    s.DefaultSuperannuation = mode.contains("noSuper") ? 0.0 : 6.0;
    s.DefaultEmployerannuation = 14.0;
    return s;
}

} // namespace

// Every test calls makeWindow for a store and window of its own, then works the widgets or
// handlers and checks what is shown, stored or recorded as a message. The editor is modal, so the
// call that opens it returns only once it has closed. The work inside it therefore sits in a
// ModalWatcher callback made before that call, which carries its findings out in local variables
// for checking afterwards.
class TestDetailWindow : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the window goes before the state, the store and
    // the messages it was built with, and the directory holding the database file goes last.
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;
    std::unique_ptr<TDetail> m_window;

    // A contractor with two shifts: 100.00 (superfee 100), and 50.00 plus an
    // extra 01:30 at 30.00 (net 95.00; superfee 80, nonsuperfee 15).
    void makeWindow(const QByteArray &mode, const FixtureContractor &contractor = {QStringLiteral("4101"),
                                                                                     QStringLiteral("Ashworth"), 2.0})
    {
        // The old window goes first because it was built on the old store, and the old store goes
        // before the directory its file lies in.
        m_window.reset();
        m_store = std::make_unique<PaymentStore>(m_messages);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_store->open(testStoreLocation(m_dir->filePath(QStringLiteral("t.db"))), nullptr));
        QVERIFY(addContractor(*m_store, kDataSet, contractor));
        // By position: id, total, adjustment minutes, adjustment rate, extra, superfee,
        // nonsuperfee. The record number is checked because addShift reports a failed write as -1.
        QVERIFY(addShift(*m_store, kDataSet, {contractor.id, 100.0, 0, 0, 0, 100.0, 0.0}) > 0);
        // 90 minutes at 30.00 an hour is 45.00, and extra 1 adds it: 50.00 + 45.00 = 95.00, which
        // the last two values split into 80.00 and 15.00.
        QVERIFY(addShift(*m_store, kDataSet, {contractor.id, 50.0, 90, 30.0, 1, 80.0, 15.0}) > 0);
        // One test object serves all the cases, so the state is reset or a selection made by the
        // last case would carry over.
        m_state = MainState();
        m_state.settings = settingsFor(mode);
        m_state.CurrentDataSet = kDataSet;
        m_state.CurrentContractorId = contractor.id;
        // Empties the record after the set-up, so that a test can require that nothing was shown.
        // The object is assigned in place because the store and the window were built with this
        // very one.
        m_messages = RecordingMessageService();
        m_window = std::make_unique<TDetail>(m_state, *m_store, m_messages);
        m_window->show();
    }

    // The visible totals rows, "caption=value".
    QStringList totals() const
    {
        // A row whose caption and value differ in visibility becomes a text that no expected list
        // holds, so the comparison fails and names the caption.
        QStringList rows;
        // The pairs stand in the order in which the expected lists name the rows.
        const std::pair<QLabel *, QLabel *> pairs[] = {{m_window->Label3, m_window->lbTotal},
                                                       {m_window->lblSuperAnnuation, m_window->lbAnnuation},
                                                       {m_window->Label4a, m_window->lbExtra},
                                                       {m_window->Label5, m_window->lbPayment}};
        for (const auto &[caption, value] : pairs) {
            // isVisibleTo asks whether the label would show if the window did, so the answer does
            // not depend on the window being on screen.
            if (caption->isVisibleTo(m_window.get()) != value->isVisibleTo(m_window.get()))
                rows << QStringLiteral("caption and value disagree: ") + caption->text();
            else if (caption->isVisibleTo(m_window.get()))
                rows << caption->text() + QLatin1Char('=') + value->text();
        }
        return rows;
    }

    // Counts what the window's model holds, whereas shiftCount counts what the table holds; the
    // tests compare both.
    int rows() const { return m_window->shifts().rowCount(); }

private Q_SLOTS:
    // QtTest runs this after each test function and each data row. The window is dropped before
    // the store it reads from.
    void cleanup()
    {
        m_window.reset();
        m_store.reset();
    }

    void totalsInEachMode_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("nosolo");
        QTest::addColumn<QString>("paygross");
        QTest::addColumn<QStringList>("shown");
        // Gross 195.00; standard mode: 2 % of it; Solo mode: 6 % and 2 % of
        // the superannuable pay (all of it, or superfee with part
        // superannuation: 180.00).
        QTest::newRow("standard") << QByteArray() << "N" << "N"
                                  << QStringList{"Total:=195.00", "Superannuation @ 2.00%=3.90", "Payment:=191.10"};
        // The superannuable part is 100 + 80 = 180.00 and the rest is 15.00. Only the total's text
        // splits; the 2 % is still taken from 195.00, giving 3.90.
        QTest::newRow("standard, part superannuation")
            << QByteArray("part") << "N" << "N"
            << QStringList{"Total:=180.00 / 15.00", "Superannuation @ 2.00%=3.90", "Payment:=191.10"};
        // With a default percentage of zero, both the superannuation and the payment row
        // disappear.
        QTest::newRow("no superannuation") << QByteArray("noSuper") << "N" << "N" << QStringList{"Total:=195.00"};
        // 6 % of 195.00 is 11.70 and 2 % is 3.90, so the net is 195.00 - 11.70 - 3.90 = 179.40.
        QTest::newRow("solo") << QByteArray("solo") << "N" << "N"
                              << QStringList{"Total:=195.00", "Superannuation:=11.70",
                                             "Additional Contribution @ 2.00%=3.90", "Net:=179.40"};
        // Both percentages now apply to 180.00, giving 10.80 and 3.60, but they come off the whole
        // gross: 195.00 - 14.40 = 180.60.
        QTest::newRow("solo, part superannuation")
            << QByteArray("solo part") << "N" << "N"
            << QStringList{"Total:=180.00 / 15.00", "Superannuation:=10.80", "Additional Contribution @ 2.00%=3.60",
                           "Net:=180.60"};
        // For a contractor paid gross the contributions are still shown but not taken off, so the
        // last row repeats 195.00 under another caption.
        QTest::newRow("solo, paid gross") << QByteArray("solo") << "N" << "Y"
                                          << QStringList{"Total:=195.00", "Superannuation:=11.70",
                                                         "Additional Contribution @ 2.00%=3.90", "GROSS:=195.00"};
        // Here the additional contribution comes to 0.00 although its caption keeps the
        // contractor's 2 %, and the superannuation and net rows are hidden.
        QTest::newRow("solo, no-Solo contractor")
            << QByteArray("solo") << "Y" << "N"
            << QStringList{"Total:=195.00", "Additional Contribution @ 2.00%=0.00"};
    }

    void totalsInEachMode()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, nosolo);
        QFETCH(QString, paygross);
        QFETCH(QStringList, shown);
        // The 2.0 is the contractor's own percentage, seen in the captions as 2.00%. The second
        // address line keeps its default.
        makeWindow(mode, {QStringLiteral("4101"), QStringLiteral("Ashworth"), 2.0, nosolo, paygross});
        QCOMPARE(totals(), shown);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Payment Detail"));
        QCOMPARE(m_window->name->text(), QStringLiteral("Dr Ann Ashworth"));
        // Loading and adding up a contractor must not raise any message.
        QVERIFY(m_messages.shown.isEmpty());
    }

    void addressLines_data()
    {
        QTest::addColumn<QString>("add2");
        QTest::addColumn<QString>("shown");
        // A single blank counts as no second line and is left out, while an empty value still
        // takes up a line of its own.
        QTest::newRow("single blank") << " " << "1 High St\nWrenford\nEastmarch\nXK4 7QT";
        QTest::newRow("empty") << "" << "1 High St\n\nWrenford\nEastmarch\nXK4 7QT";
    }

    void addressLines()
    {
        QFETCH(QString, add2);
        QFETCH(QString, shown);
        FixtureContractor c{QStringLiteral("4101"), QStringLiteral("Ashworth"), 2.0};
        c.add2 = add2;
        makeWindow(QByteArray(), c);
        QCOMPARE(m_window->add1->text(), shown);
    }

    void menusFollowTheSettings_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("standard") << QByteArray()
                                  << QStringList{"Print This Page", "Print Preview", "Statement\u2026", "-",
                                                 "Printer Setup", "Close"};
        // Against the standard list this adds Preview Solo Form, Create Solo PDF and Send. Both
        // settings are on, so the row does not tell which entry hangs on which.
        QTest::newRow("solo and pro-forma")
            << QByteArray("solo proforma")
            << QStringList{"Print This Page", "Print Preview", "Preview Solo Form", "Create Solo PDF",
                           "Statement\u2026", "-", "Printer Setup", "Send", "Close"};
    }

    void menusFollowTheSettings()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, items);
        makeWindow(mode);
        QStringList got;
        // Flattens the menu bar into one list: an action with a menu gives its visible items and
        // not its own caption, and one without a menu gives its own text if visible.
        for (QAction *top : m_window->menuBar()->actions()) {
            if (top->menu()) {
                for (QAction *item : top->menu()->actions())
                    if (item->isVisible())
                        got << (item->isSeparator() ? QStringLiteral("-") : item->text());
            } else if (top->isVisible()) {
                got << top->text();
            }
        }
        // The captions as shown; their access keys are the keyboard walk's to check.
        for (QString &caption : got)
            caption.remove(QLatin1Char('&'));
        QCOMPARE(got, items);
    }

    void gridColumns()
    {
        makeWindow(QByteArray());
        QTableView *grid = m_window->DBGrid1;
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // More columns than the eleven expected below, so the model must hold some that the grid
        // hides.
        QVERIFY(grid->model()->columnCount() > 13);
        QStringList shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                shown << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, (QStringList{"Shift_Date", "Location", "Shift", "Times", "Rate", "Total", "Adj_Time",
                                     "AdjustmentRate", "Adjustment", "Net", "Notes"}));
        // These are the figures from Rate to Net; Shift_Date is column 2, as the last check of
        // this test shows.
        for (int c = 6; c <= 11; ++c)
            QCOMPARE(grid->columnWidth(c), 60);
        // 50.00 plus 1.5 hours at 30.00 is 95.00.
        QCOMPARE(grid->model()->index(1, 11).data().toString(), QStringLiteral("95.00"));
        // The table holds 90 minutes; the grid shows them as hours in decimals.
        QCOMPARE(grid->model()->index(1, 8).data().toString(), QStringLiteral("1.50"));
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("01/11/2026"));
    }

    void addThenCancelLeavesTheMonthAsItWas()
    {
        // Part superannuation makes the total a pair of sums, so the comparison at the end would
        // notice a change in either.
        makeWindow(QByteArray("part"));
        const QStringList before = totals();
        QString caption;
        // Starts at a value the count cannot match, so the test fails if the callback did not run.
        int storedWhileOpen = -1;
        // The watcher has to exist before the click below, because the click does not return until
        // the editor is closed.
        ModalWatcher watcher([&](QWidget *modal) {
            caption = modal->windowTitle();
            storedWhileOpen = shiftCount(*m_store);
            // Gives Cancel something to throw away.
            static_cast<TEditDetail *>(modal)->total->setText(QStringLiteral("500"));
            static_cast<TEditDetail *>(modal)->CancelBtn->click();
        });
        m_window->Button2->click();
        QCOMPARE(caption, QStringLiteral("Add New Record"));
        // Nothing was stored for a send run to read while the editor was open.
        QCOMPARE(storedWhileOpen, 2);
        // The grid and the table are checked apart, since a row could be left behind in just one
        // of them.
        QCOMPARE(rows(), 2);
        QCOMPARE(shiftCount(*m_store), 2);
        QCOMPARE(totals(), before);
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));
    }

    void addThenOkStoresWhatWasTyped()
    {
        makeWindow(QByteArray("part"));
        int storedWhileOpen = -1;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            storedWhileOpen = shiftCount(*m_store);
            // The new shift of "+": today, blanks and zeros.
            QCOMPARE(edit->dt->text(), ReportClock::today().toString(QStringLiteral("dd/MM/yy")));
            QCOMPARE(edit->total->text(), QStringLiteral("0.00"));
            QCOMPARE(edit->location->text(), QStringLiteral(" "));
            QVERIFY(!edit->rbExtraPayment->isChecked() && !edit->rbDeduction->isChecked());
            edit->dt->setText(QStringLiteral("15/11/26"));
            edit->location->setText(QStringLiteral("Kelsbury Base"));
            edit->total->setText(QStringLiteral("120"));
            edit->edAdjTime->setText(QStringLiteral("00:30"));
            edit->edAdjRate->setText(QStringLiteral("40"));
            // Half an hour at 40.00 is 20.00, and a deduction takes it off: 120.00 - 20.00 =
            // 100.00. The label follows at once, before OK.
            edit->rbDeduction->click();
            QCOMPARE(edit->lblNet->text(), QStringLiteral("Net Payment: 100.00"));
            edit->OKBtn->click();
        });
        m_window->Button2->click();
        // Without this, a click that opened no editor would skip the checks inside the callback.
        QVERIFY(watcher.seen());
        QCOMPARE(storedWhileOpen, 2);
        QCOMPARE(shiftCount(*m_store), 3);
        QCOMPARE(rows(), 3);
        // The two fixture shifts are rows 0 and 1, so the new one is row 2.
        const QSqlRecord added = m_window->shifts().record(2);
        QCOMPARE(added.value(QStringLiteral("Location")).toString(), QStringLiteral("Kelsbury Base"));
        QCOMPARE(added.value(QStringLiteral("Shift_Date")).toDate(), QDate(2026, 11, 15));
        // Extra carries the sign of the adjustment: 1 for an extra payment, -1 for a deduction, 0
        // for neither.
        QCOMPARE(added.value(QStringLiteral("Extra")).toInt(), -1);
        // The values below are read from the table by record number, which shows that they got
        // past the model.
        const int recno = m_window->shifts().recnoAt(2);
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Total")).toDouble(), 120.0);
        // The typed 00:30 is stored as minutes.
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("AdjustmentTime")).toInt(), 30);
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("AdjustmentRate")).toDouble(), 40.0);
        // The superannuable part of a new shift is its net of 100.00, not the 120.00 typed as
        // total, and nothing goes to the other part. The first sum therefore grows from 180.00 to
        // 280.00 and the second stays at 15.00.
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("superfee")).toDouble(), 100.0);
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("nonsuperfee")).toDouble(), 0.0);
        // The new shift is the current row.
        QCOMPARE(m_window->DBGrid1->currentIndex().row(), 2);
        // With part superannuation the new shift's net counts as superannuable.
        QCOMPARE(totals().first(), QStringLiteral("Total:=280.00 / 15.00"));
        QVERIFY(m_messages.shown.isEmpty());
    }

    // Return, Enter and F2 on the grid open the shift it is on, as a
    // double-click does; after OK the grid is still on that shift.
    void keysOpenTheShiftAndTheRowStays_data()
    {
        QTest::addColumn<int>("key");
        // Qt has separate codes for the main Return key and the Enter key of the number pad, so
        // each needs its own row.
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("F2") << int(Qt::Key_F2);
    }

    void keysOpenTheShiftAndTheRowStays()
    {
        QFETCH(int, key);
        makeWindow(QByteArray());
        // Written straight into the table while the window is open, so the window does not hold it
        // yet; hiding and showing it below makes it read the shifts again.
        QVERIFY(addShift(*m_store, kDataSet, {QStringLiteral("4101"), 70.0, 0, 0, 0, 70.0, 0.0}) > 0);
        m_window->hide();
        m_window->show();
        QCOMPARE(rows(), 3);
        // The middle row of three, so a grid that jumped to the first or the last row would be
        // caught.
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        // Remembered by record number, because a row number alone would not prove that it is still
        // the same shift.
        const int recno = m_window->shifts().recnoAt(1);
        QString title;
        int editorRow = -1;
        ModalWatcher watcher([&](QWidget *modal) {
            title = modal->windowTitle();
            editorRow = m_window->editor()->currentRow();
            m_window->editor()->OKBtn->click();
        });
        // The window has to be active for the grid to take the focus and the key.
        QApplication::setActiveWindow(m_window.get());
        m_window->DBGrid1->setFocus();
        QTest::keyClick(m_window->DBGrid1, Qt::Key(key));
        QVERIFY(watcher.seen());
        QCOMPARE(title, QStringLiteral("Edit Record"));
        QCOMPARE(editorRow, 1);
        QCOMPARE(m_window->shifts().recnoAt(m_window->DBGrid1->currentIndex().row()), recno);
    }

    // After a delete the grid is on the shift that followed, not the first.
    void deleteLeavesTheNextShiftCurrent()
    {
        makeWindow(QByteArray());
        QVERIFY(addShift(*m_store, kDataSet, {QStringLiteral("4101"), 70.0, 0, 0, 0, 70.0, 0.0}) > 0);
        m_window->hide();
        m_window->show();
        QCOMPARE(rows(), 3);
        // The shift expected to move up from row 2 to row 1 once the middle one is gone.
        const int next = m_window->shifts().recnoAt(2);
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        // The answer must be in place before the click, because the question is asked and answered
        // within it.
        m_messages.answers = {true};
        m_window->DBNavigator1->button(RecordNavigator::Delete)->click();
        QCOMPARE(rows(), 2);
        QCOMPARE(m_window->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(m_window->shifts().recnoAt(1), next);
        // The last deleted: the new last.
        m_messages.answers = {true};
        // The current row is now the last of two, so there is no following shift and the grid
        // falls back to row 0.
        m_window->DBNavigator1->button(RecordNavigator::Delete)->click();
        QCOMPARE(rows(), 1);
        QCOMPARE(m_window->DBGrid1->currentIndex().row(), 0);
    }

    void deleteRecomputesTheTotals()
    {
        makeWindow(QByteArray());
        m_window->DBGrid1->selectRow(1);
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        // First the answer is No, which must leave both rows, and then Yes for the same shift.
        m_messages.answers = {false};
        m_window->DBNavigator1->button(RecordNavigator::Delete)->click();
        // The shift is named on the line below the question.
        QCOMPARE(m_messages.questions, QStringList{QStringLiteral("Delete record?\n01/11/2026, Base, 18:00-23:00")});
        QCOMPARE(rows(), 2);

        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        m_messages.answers = {true};
        m_window->DBNavigator1->button(RecordNavigator::Delete)->click();
        QCOMPARE(rows(), 1);
        QCOMPARE(shiftCount(*m_store), 1);
        // Only the shift of 100.00 is left: 2 % is 2.00, leaving 98.00.
        QCOMPARE(totals(), (QStringList{"Total:=100.00", "Superannuation @ 2.00%=2.00", "Payment:=98.00"}));
    }

    void editingAFeeMovesTotalsAndSuperannuablePay()
    {
        // Solo with part superannuation, because there the contributions depend on how each fee is
        // split and not only on the gross.
        makeWindow(QByteArray("solo part"));
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        QString caption;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            caption = edit->windowTitle();
            QCOMPARE(edit->edAdjTime->text(), QStringLiteral("01:30"));
            QVERIFY(edit->rbExtraPayment->isChecked());
            QCOMPARE(edit->lblNet->text(), QStringLiteral("Net Payment: 95.00"));
            // 145.00 plus the unchanged extra of 45.00 makes 190.00, and the stored split grows by
            // the same factor of two.
            edit->total->setText(QStringLiteral("145"));   // net 190.00: twice the old
            edit->OKBtn->click();
        });
        // The sums become 100 + 160 = 260.00 and 0 + 30 = 30.00. Of the 260.00, 6 % is 15.60 and 2
        // % is 5.20, so the net is 290.00 - 20.80 = 269.20.
        m_window->DBGrid1DblClick();
        QCOMPARE(caption, QStringLiteral("Edit Record"));
        // superfee 80 -> 160, nonsuperfee 15 -> 30: the contributions follow.
        QCOMPARE(totals(), (QStringList{"Total:=260.00 / 30.00", "Superannuation:=15.60",
                                        "Additional Contribution @ 2.00%=5.20", "Net:=269.20"}));
    }

    void invalidDateKeepsTheEditorOpen()
    {
        makeWindow(QByteArray());
        const int recno = m_window->shifts().recnoAt(0);
        bool openAfterInvalid = false;
        QStringList afterInvalid;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            // 2007 is not a leap year but 2008 is, so the same day and month are first refused and
            // then taken.
            edit->dt->setText(QStringLiteral("29/02/07"));
            edit->total->setText(QStringLiteral("1"));
            edit->OKBtn->click();
            // Noted here, inside the callback, because after the second OK the editor is closed.
            openAfterInvalid = edit->isVisible();
            afterInvalid = m_messages.messages;
            edit->dt->setText(QStringLiteral("29/02/08"));
            edit->OKBtn->click();
        });
        m_window->DBGrid1DblClick();
        QVERIFY(openAfterInvalid);
        QCOMPARE(afterInvalid, QStringList{QStringLiteral("Invalid date: tmp: 29/02/07, day: 29, month: 2, year: 7")});
        // The two-digit year 08 is read as 2008.
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Shift_Date")).toDate(), QDate(2008, 2, 29));
        // The total typed before the refused OK was kept in the box and stored by the second one.
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Total")).toDouble(), 1.0);
    }

    void refusedValueKeepsTheEditorOpen_data()
    {
        // The object name of the box, by which the test finds it in the editor.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Put in as a paste would: the key filter lets anything through that way.
        QTest::newRow("rate") << "rate" << "abc"
                              << "Rate must be a number such as 12.50, between -1000000 and 1000000, not \"abc\".";
        // A comma is refused rather than read as a decimal point.
        QTest::newRow("total") << "total" << "12,50"
                               << "Total must be a number such as 12.50, between -1000000 and 1000000, not \"12,50\".";
        QTest::newRow("adjustment time") << "edAdjTime" << "25:99"
                                         << "Adjustment time must be hours and minutes such as 01:30, at most 24:00,"
                                            " not \"25:99\".";
        // A number that a double can hold, refused because it lies outside the range.
        QTest::newRow("adjustment rate")
            << "edAdjRate" << "1e308"
            << "Adjustment rate must be a number such as 12.50, between -1000000 and 1000000, not \"1e308\".";
    }

    // OK on a refused value: the message, the editor still open on that box,
    // nothing stored; on an add, Cancel after it leaves no row.
    void refusedValueKeepsTheEditorOpen()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        makeWindow(QByteArray());
        const int recno = m_window->shifts().recnoAt(0);
        // The same refusal is tried on an existing shift and then on a new one, in the same window
        // and store.
        for (const bool adding : {false, true}) {
            // Cleared for each pass, so that exactly one message is expected both times.
            m_messages = RecordingMessageService();
            bool openAfterOk = false;
            QWidget *focused = nullptr;
            QLineEdit *refusedBox = nullptr;
            ModalWatcher watcher([&](QWidget *modal) {
                auto *edit = static_cast<TEditDetail *>(modal);
                refusedBox = edit->findChild<QLineEdit *>(box);
                QVERIFY(refusedBox);
                // A valid change next to the refused one: if OK stored any of the boxes before
                // checking them all, the first shift's notes would show it.
                edit->notes->setText(QStringLiteral("changed"));
                refusedBox->setText(typed);
                edit->OKBtn->click();
                openAfterOk = edit->isVisible();
                // The editor should put the focus on the offending box. Both pointers are taken
                // while it is open and only compared afterwards.
                focused = edit->focusWidget();
                edit->CancelBtn->click();
            });
            if (adding)
                m_window->Button2->click();
            else
                m_window->DBGrid1DblClick();
            QVERIFY(watcher.seen());
            QVERIFY(openAfterOk);
            QCOMPARE(focused, refusedBox);
            QCOMPARE(m_messages.messages, QStringList{message});
            // On the adding pass a third row would mean that the new shift was stored despite the
            // refusal.
            QCOMPARE(shiftCount(*m_store), 2);
            QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Notes")).toString(), QStringLiteral(" "));
        }
    }

    void invalidDateThenCancelWritesNothing()
    {
        makeWindow(QByteArray());
        const int recno = m_window->shifts().recnoAt(0);
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            // April has 30 days, so this date is refused.
            edit->dt->setText(QStringLiteral("31/04/26"));
            edit->total->setText(QStringLiteral("1"));
            edit->OKBtn->click();
            edit->CancelBtn->click();
        });
        m_window->DBGrid1DblClick();
        // The total was valid by itself, but neither it nor the date may reach the table.
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Total")).toDouble(), 100.0);
        QCOMPARE(storedValue(*m_store, recno, QStringLiteral("Shift_Date")).toDate(), QDate(2026, 11, 1));
    }

    void noChoiceAfterAnExtraPayment()
    {
        makeWindow(QByteArray());
        // The second row (Extra 1) first, then the first (Extra 0).
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(1, 2));
        {
            // Opening the shift with an extra payment checks that button; the next opening must
            // not inherit it. The block ends this watcher before the next one is made.
            ModalWatcher watcher([](QWidget *modal) { static_cast<TEditDetail *>(modal)->CancelBtn->click(); });
            m_window->DBGrid1DblClick();
        }
        m_window->DBGrid1->setCurrentIndex(m_window->shifts().index(0, 2));
        // Starts as true, so the test fails if the second editor did not open.
        bool anyChecked = true;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            anyChecked = edit->rbExtraPayment->isChecked() || edit->rbDeduction->isChecked();
            edit->OKBtn->click();
        });
        m_window->DBGrid1DblClick();
        QVERIFY(!anyChecked);
        // OK with neither button checked stores 0 and does not pick a choice by itself.
        QCOMPARE(storedValue(*m_store, m_window->shifts().recnoAt(0), QStringLiteral("Extra")).toInt(), 0);
    }

    void keyFilterOfTheNumberBoxes()
    {
        makeWindow(QByteArray());
        QStringList typed;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *edit = static_cast<TEditDetail *>(modal);
            for (QLineEdit *box : {edit->rate, edit->total, edit->edAdjRate}) {
                box->clear();
                box->setFocus();
                // The letters are dropped and the minus is let in, which gives "12.5-". Backspace
                // then removes the minus and leaves "12.5", which also shows that the filter
                // passes that key.
                QTest::keyClicks(box, QStringLiteral("1a2.5x-"));
                QTest::keyClick(box, Qt::Key_Backspace);
                typed << box->text();
            }
            // Put in another way, the text is let through.
            edit->rate->setText(QStringLiteral("abc"));
            typed << edit->rate->text();
        });
        m_window->DBGrid1DblClick();
        QCOMPARE(typed, (QStringList{"12.5", "12.5", "12.5", "abc"}));
    }

    void sendAskedFirstAndCloseRefusedWhileSending()
    {
        makeWindow(QByteArray("proforma"));
        int sends = 0;
        bool visibleDuringSend = false;
        bool closeEnabledDuringSend = true;
        QString sentTo;
        TDetail::InvoiceCommands commands;
        // Stands in for the real send, so no mail leaves the test. It runs inside Send1Click,
        // which lets it try both ways of closing while the window counts as sending.
        commands.send = [&](const InvoiceCommandContext &, const QSqlRecord &header, QSqlQuery &) {
            ++sends;
            // The address comes from the contractor's record handed to the command, and is
            // compared with the one named in the question.
            sentTo = header.value(QStringLiteral("email")).toString();
            m_window->close();                            // the title bar's close
            m_window->Button1->click();                   // the Close button
            visibleDuringSend = m_window->isVisible();
            closeEnabledDuringSend = m_window->Button1->isEnabled();
            return true;
        };
        m_window->setInvoiceCommands(commands);

        m_messages.answers = {false};
        m_window->Send1Click();
        QCOMPARE(m_messages.questions, QStringList{QStringLiteral("Send Pro-Forma Invoice to ann@example.org?")});
        // After No the command must not be called at all.
        QCOMPARE(sends, 0);

        m_messages.answers = {true};
        m_window->Send1Click();
        QCOMPARE(sends, 1);
        QCOMPARE(sentTo, QStringLiteral("ann@example.org"));
        QVERIFY(visibleDuringSend);
        QVERIFY(!closeEnabledDuringSend);
        // Once the command has returned, the sending state ends, and the Close button works again.
        QVERIFY(!m_window->sending());
        QVERIFY(m_window->Button1->isEnabled());
        m_window->Button1->click();
        QVERIFY(!m_window->isVisible());
    }

    void createSoloPdf()
    {
        makeWindow(QByteArray("solo"));
        // With no answers set, the recorded dialog acts as if the user had cancelled it.
        RecordingFileDialogs dialogs;
        m_window->CreateSoloPDF1Click();   // cancelled
        QCOMPARE(dialogs.filters, QStringList{QStringLiteral("Adobe PDF files (*.pdf)")});
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.pdf")}), QStringList());

        // The name is given without an ending; the file is looked for below with .pdf added.
        dialogs.answers = {m_dir->filePath(QStringLiteral("solo-4101"))};
        m_window->CreateSoloPDF1Click();
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));
        // The size of a file that does not exist is 0, so this checks both that it was written and
        // that it is not empty.
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("solo-4101.pdf"))).size() > 0);
    }

    void previewsOfTheInvoiceAndTheSoloForm()
    {
        makeWindow(QByteArray("solo proforma"));
        // The actions are looked up by object name, and a null result is caught before it is used.
        for (QAction *item : {m_window->findChild<QAction *>(QStringLiteral("PrintPreview1")),
                              m_window->findChild<QAction *>(QStringLiteral("PreviewSoloForm1"))}) {
            QVERIFY(item);
            // The watcher gets no callback here; the test only asks whether a modal window came up
            // and whether anything unexpected did.
            ModalWatcher watcher;
            item->trigger();
            QVERIFY2(watcher.seen(), qPrintable(item->text()));
            QVERIFY(watcher.unexpected.isEmpty());
        }
        QVERIFY2(m_messages.shown.isEmpty(), qPrintable(m_messages.shown.join(QLatin1Char('|'))));
        // The grid still reads every row after the documents went through the query.
        QCOMPARE(rows(), 2);
        QCOMPARE(m_window->DBGrid1->model()->index(1, 11).data().toString(), QStringLiteral("95.00"));
    }

    void placeAndSizeRemembered()
    {
        makeWindow(QByteArray());
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QRect chosen(40, 30, 700, 500);
        m_window->setGeometry(chosen);
        QApplication::processEvents();
        // Read back rather than compared with the chosen rectangle, because the platform may
        // adjust what was asked for.
        const QRect before = m_window->geometry();
        m_window->hide();
        // The window reads the contractor from the shared state when it is shown, so this one
        // change covers both the remembered place and an unknown contractor.
        m_state.CurrentContractorId = QStringLiteral("nobody");
        m_window->show();
        QApplication::processEvents();
        QCOMPARE(m_window->geometry(), before);
        // A contractor not stored shows empty texts and no shifts.
        QCOMPARE(rows(), 0);
        QCOMPARE(totals().first(), QStringLiteral("Total:=0.00"));
    }
};

VOR_TEST_MAIN_BOTH_STORES(TestDetailWindow)
#include "tst_detailwindow.moc"
