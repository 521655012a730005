/*
 * Drives the main window through its command methods, on a database and a settings file in a
 * temporary folder. Both files are removed before each test function and data row, so a test that
 * needs months or settings writes them before it builds the window. Opening or importing a month
 * sets the window's state and fills the contractor list, and the tests compare those two. Messages
 * and questions go to a recording service, which also supplies the answers. The last tests call
 * the functions that build a list entry and read the id back from it.
 */
#include "payments/store/ContractorList.h"
#include "payments/store/PaymentStore.h"
#include "payments/ui/shell/DataSetChooser.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/StoreRows.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString dbPath() const { return m_dir.filePath(QStringLiteral("VorPayments.db")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("VorPayments.ini")); }

    // Must run before the window is built. The store is local and closes on return, leaving the
    // file to the window.
    void fillStore()
    {
        RecordingMessageService messages;
        PaymentStore store(messages);
        QVERIFY(store.open(dbPath(), nullptr));
        StoreRows rows(store);
        // The names differ in case and are added in the reverse of their expected order, so the
        // chooser's list shows whether it sorts without regard to case.
        QVERIFY2(rows.dataSet("OCT2026", "October 2026") && rows.dataSet("aug2026", "August 2026"),
                 qPrintable(rows.error));
        // Added as Smith, Jones, adams and expected back as adams, Jones, Smith. A case-sensitive
        // sort would put the lower-case "adams" last. Jones has a blank first name to test the
        // initial.
        QVERIFY2(rows.contractors("OCT2026", {"id", "fname", "sname"},
                                  {{"1234", "John", "Smith"}, {"77", " ", "Jones"}, {"5", "Amy", "adams"}})
                     && rows.contractors("aug2026", {"id", "fname", "sname"}, {{"9", "Zed", "Young"}}),
                 qPrintable(rows.error));
    }

    // Runs `trigger`, then acts on the chooser once it is shown.
    static void withChooser(TForm1 &window, std::function<void(TFList *)> act, std::function<void()> trigger)
    {
        // The chooser is always closed, so a failed check cannot hang the test.
        ModalWatcher watcher([&window, act](QWidget *modal) {
            // The action runs only for the window's own chooser; another modal dialog is left
            // alone and the checks after the call then fail.
            auto *dialog = qobject_cast<TFList *>(modal);
            if (dialog == window.dataSetChooser())
                act(dialog);
        });
        // Blocks until the chooser is closed, so the watcher must already exist, and the outcome
        // can be checked as soon as this returns.
        trigger();
    }

    static QStringList entries(QListWidget *list)
    {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    }

private Q_SLOTS:
    // If the folder could not be made, Qt Test skips the tests that follow, none of which could
    // write its files.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        // A file that is not there makes remove() return false, which is fine here, as for the
        // first test.
        QFile::remove(dbPath());
        QFile::remove(iniPath());
    }

    void menuMatchesTheDesign()
    {
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        QCOMPARE(window.windowTitle(), QStringLiteral("Vor Payment System"));
        QStringList menus;
        // Flattens each menu into one line, with "-" for a separator, so a single comparison
        // covers the order, the shortcut letters and the grouping.
        for (QAction *top : window.menuBar()->actions()) {
            QStringList items;
            for (QAction *item : top->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            menus << top->text() + QStringLiteral(": ") + items.join(QStringLiteral(" | "));
        }
        // The dots matter: "&Backup Database..." ends in three full stops, the two Check entries
        // in the single ellipsis character.
        QCOMPARE(menus, QStringList({
            QStringLiteral("&File: &Load New File | &Open Existing File | &Backup Database... | E&xit"),
            QStringLiteral("&Print: Print &All Invoices | - | &Summary Preview | Summary P&rint | - | Printer Se&tup"),
            QStringLiteral("&Send: Send Pro-Forma's to &Everyone | &Resend Failed Pro-Forma's"),
            QStringLiteral("&Check: &Month Check… | &Approve Month…"),
            QStringLiteral("&Help: &On Line Help System | &About | &System"),
        }));
        QVERIFY(window.findChild<QListWidget *>(QStringLiteral("ids")));
        QVERIFY(window.findChild<QStatusBar *>(QStringLiteral("StatusBar1")));
        QVERIFY(messages.shown.isEmpty());
    }

    void sendMenuFollowsProFormaSetting_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("visible");
        // An empty array means that no file is written, so this row tests the default, which is a
        // hidden menu.
        QTest::newRow("no settings file") << QByteArray() << false;
        QTest::newRow("pro-forma off") << QByteArray("[DEFAULTS]\nProForma=0\n") << false;
        // The section name is in lower case here and in capitals in the row above, so it has to be
        // read without regard to case.
        QTest::newRow("pro-forma on") << QByteArray("[defaults]\nProForma=1\n") << true;
    }

    void sendMenuFollowsProFormaSetting()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, visible);
        if (!ini.isEmpty())
            writeTestFile(m_dir, QStringLiteral("VorPayments.ini"), ini);
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        auto *send = window.findChild<QMenu *>(QStringLiteral("Send1"));
        QVERIFY(send);
        // The menu's action stands for its title in the menu bar; isVisible() on the menu itself
        // would only tell whether it is popped up.
        QCOMPARE(send->menuAction()->isVisible(), visible);
    }

    void chooserOutcomes()
    {
        fillStore();
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));

        // OK with a selection: the data set becomes current and fills the list.
        QStringList offered;
        withChooser(window, [&offered](TFList *dialog) {
            // Copied while the dialog is open; the check itself waits until the chooser has
            // closed.
            offered = entries(dialog->lb);
            dialog->lb->setCurrentRow(1);
            dialog->OKBtn->click();
        }, [&window] { window.OpenExisting1Click(); });
        // Sorted without regard to case. By character code "OCT2026" would come first, and row 1,
        // chosen above, would be the other month.
        QCOMPARE(offered, QStringList({QStringLiteral("aug2026"), QStringLiteral("OCT2026")}));
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("OCT2026"));
        QCOMPARE(window.state().CurrentLabel, QStringLiteral("October 2026"));
        // An entry is surname, comma, first letter of the first name and the id in brackets. For
        // Jones the letter is itself a blank, hence the two spaces before "(77)".
        QCOMPARE(entries(ids), QStringList({QStringLiteral("adams,A (5)"), QStringLiteral("Jones,  (77)"),
                                            QStringLiteral("Smith,J (1234)")}));

        // Cancel: nothing changes.
        withChooser(window, [](TFList *dialog) {
            // The other month is selected before Cancel, so a window that took the selection
            // anyway would be noticed.
            dialog->lb->setCurrentRow(0);
            dialog->CancelBtn->click();
        }, [&window] { window.OpenExisting1Click(); });
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("OCT2026"));
        QCOMPARE(ids->count(), 3);
        QVERIFY(messages.shown.isEmpty());

        // The month on show starts highlighted; OK on it, highlighted but
        // not selected, takes it.
        QString highlighted;
        withChooser(window, [&highlighted](TFList *dialog) {
            // Read before the next line moves the highlight, since this is the row the chooser
            // started on.
            highlighted = dialog->lb->currentItem() ? dialog->lb->currentItem()->text() : QString();
            dialog->lb->setCurrentRow(0);
            // setCurrentRow() also selects the row. Clearing the selection leaves it as the
            // current item only, the state in which OK must still take it.
            dialog->lb->clearSelection();
            dialog->OKBtn->click();
        }, [&window] { window.OpenExisting1Click(); });
        QCOMPARE(highlighted, QStringLiteral("OCT2026"));
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("aug2026"));
        QCOMPARE(entries(ids), QStringList{QStringLiteral("Young,Z (9)")});
        QVERIFY(messages.shown.isEmpty());

        // OK with nothing highlighted (an empty list).
        withChooser(window, [](TFList *dialog) {
            dialog->lb->clearSelection();
            // The store does have months, so both the selection and the current item are cleared
            // to get the state of an empty list.
            dialog->lb->setCurrentItem(nullptr);
            dialog->OKBtn->click();
        }, [&window] { window.OpenExisting1Click(); });
        QCOMPARE(messages.messages, QStringList{QStringLiteral("No file has been selected!")});
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("aug2026"));
    }

    // A store with one month: OK at once opens it.
    void chooserWithOneMonthTakesIt()
    {
        RecordingMessageService messages;
        {
            // The inner block closes the store before the window opens the same file.
            PaymentStore store(messages);
            QVERIFY(store.open(dbPath(), nullptr));
            StoreRows rows(store);
            QVERIFY2(rows.dataSet("NOV2026", "November 2026"), qPrintable(rows.error));
        }
        TForm1 window(iniPath(), dbPath(), {}, messages);
        // No row is picked here, so OK depends on the chooser highlighting a month by itself.
        withChooser(window, [](TFList *dialog) { dialog->OKBtn->click(); }, [&window] { window.OpenExisting1Click(); });
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("NOV2026"));
        QVERIFY(messages.shown.isEmpty());
    }

    // No to "... already exist - Overwrite?" leaves the month on show as it was.
    void declinedOverwriteKeepsTheMonthShown()
    {
        fillStore();
        // The B record names aug2026, which fillStore() has already stored, so the import has to
        // ask before it replaces anything.
        const QString file = writeTestFile(m_dir, QStringLiteral("aug.pay"),
            "A,\"August 2026\"\r\nB,aug2026\r\n"
            "H,9,Dr,Zed,Young,1 High St,,Leeds,,LS1 1AA,0,zed@example.org,AB123456C,1234567,PCT1,N,N\r\n");
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        // Sets the month directly and lets ListContractors() fill the list from it, which leaves
        // the chooser out of this test.
        window.state().CurrentDataSet = QStringLiteral("OCT2026");
        window.state().CurrentLabel = QStringLiteral("October 2026");
        window.ListContractors();
        auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
        // Row 1 is Jones. The check at the end expects the same row, so a refused import must not
        // lose the user's place in the list either.
        ids->setCurrentRow(1);
        // One prepared answer, No, for the one question expected.
        messages.answers = {false};
        window.ImportPaymentFile(file);
        QCOMPARE(messages.questions, QStringList{QStringLiteral("aug2026 already exist - Overwrite?")});
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("OCT2026"));
        QCOMPARE(window.state().CurrentLabel, QStringLiteral("October 2026"));
        QCOMPARE(entries(ids), QStringList({QStringLiteral("adams,A (5)"), QStringLiteral("Jones,  (77)"),
                                            QStringLiteral("Smith,J (1234)")}));
        QCOMPARE(ids->currentRow(), 1);
    }

    // With no month open the send says so before asking anything.
    void sendWithoutAMonthSaysSoFirst()
    {
        writeTestFile(m_dir, QStringLiteral("VorPayments.ini"), "[DEFAULTS]\nProForma=1\n");
        RecordingMessageService messages;
        // A Yes is ready, so a question asked too early would be answered and then show up in the
        // list of questions.
        messages.answers = {true};
        TForm1 window(iniPath(), dbPath(), {}, messages);
        window.SendAll1Click();
        QCOMPARE(messages.shown, QStringList{QStringLiteral("Please open a file before printing")});
        QVERIFY(messages.questions.isEmpty());
    }

    void doubleClickSetsTheContractor()
    {
        fillStore();
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        // Written in lower case while the store holds "OCT2026"; the three entries below show that
        // the month is found all the same.
        window.state().CurrentDataSet = QStringLiteral("oct2026");
        window.ListContractors();
        auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
        QCOMPARE(ids->count(), 3);

        window.idsDblClick();   // nothing selected: nothing happens
        QVERIFY(window.state().CurrentContractorId.isEmpty());

        // The sorted list is adams, Jones, Smith, so row 2 is "Smith,J (1234)" and the id read
        // from it is 1234.
        ids->setCurrentRow(2);
        window.idsDblClick();
        QCOMPARE(window.state().CurrentContractorId, QStringLiteral("1234"));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("1234"));
    }

    void paymentFileOnTheCommandLineIsImportedAtShow()
    {
        // The A record gives the month's label, B its name and H a contractor, which the checks
        // below find again as "December 2026", DEC2026 and "Baker,A (42)".
        const QString file = writeTestFile(m_dir, QStringLiteral("dec.pay"),
            "A,\"December 2026\"\r\nB,DEC2026\r\n"
            "H,42,Dr,Ann,Baker,1 High St,,Leeds,,LS1 1AA,0,ann@example.org,AB123456C,1234567,PCT1,N,N\r\n"
            "D,42,\"01 Dec 2026\",Leeds,Night,18:00-23:00,20.00,100.00,0,0,N,,100.00,0\r\n");
        RecordingMessageService messages;
        // Only the first argument is imported. The second names a file that was never written, so
        // an attempt to read it should leave a message.
        TForm1 window(iniPath(), dbPath(), {file, QStringLiteral("ignored.pay")}, messages);
        window.show();
        auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
        // Waits for the entry instead of checking at once, since the import may finish only after
        // show() has returned and events are processed.
        QTRY_COMPARE(ids->count(), 1);
        QCOMPARE(ids->item(0)->text(), QStringLiteral("Baker,A (42)"));
        QCOMPARE(window.state().CurrentDataSet, QStringLiteral("DEC2026"));
        QCOMPARE(window.state().CurrentLabel, QStringLiteral("December 2026"));
        QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join(QLatin1Char('\n'))));
    }

    void summaryWithEmptyListAsksForAFile()
    {
        RecordingMessageService messages;
        TForm1 window(iniPath(), dbPath(), {}, messages);
        window.Summary1Click();
        window.SummaryPrint1Click();
        // One message for each of the two commands, so neither preview nor print goes ahead
        // without a month.
        QCOMPARE(messages.messages, QStringList({QStringLiteral("Please open a file before printing"),
                                                 QStringLiteral("Please open a file before printing")}));
    }

    void unopenableDatabaseIsReportedAndTheWindowStillOpens()
    {
        // A folder stands where the database file should be, so opening it fails without any need
        // to change permissions.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.db")));
        RecordingMessageService messages;
        TForm1 window(iniPath(), m_dir.filePath(QStringLiteral("folder.db")), {}, messages);
        // Reported by the constructor, before the window is shown; the count of 2 at the end is
        // this message plus the one from the command.
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY(!messages.messages.first().isEmpty());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Later commands report their own failure.
        window.OpenExisting1Click();
        QCOMPARE(messages.messages.size(), 2);
    }

    void entryFormat_data()
    {
        QTest::addColumn<QString>("sname");
        QTest::addColumn<QString>("fname");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("entry");
        QTest::newRow("plain") << "Smith" << "John" << "1234" << "Smith,J (1234)";
        // The first character is used even if it is a blank, so the entry keeps its shape with two
        // spaces before the bracket.
        QTest::newRow("blank first name") << "Smith" << " " << "1234" << "Smith,  (1234)";
        // A bracket in the id is not escaped. The result "Lee,A (a(b)" is read back in the next
        // test.
        QTest::newRow("bracket in id") << "Lee" << "Al" << "a(b" << "Lee,A (a(b)";
    }

    void entryFormat()
    {
        QFETCH(QString, sname);
        QFETCH(QString, fname);
        QFETCH(QString, id);
        QFETCH(QString, entry);
        QCOMPARE(contractorEntry(sname, fname, id), entry);
    }

    void idFromEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain") << "Smith,J (1234)" << "1234" << true;
        // The id runs from the first bracket to the closing one, giving "a(b"; searching from the
        // end would give only "b".
        QTest::newRow("first bracket counts") << "Lee,A (a(b)" << "a(b" << true;
        // No bracket gives a null string, whereas the empty brackets in the next row give an empty
        // one that counts as found.
        QTest::newRow("no bracket") << "Smith,J 1234" << "" << false;
        QTest::newRow("empty id") << "Smith,J ()" << "" << true;
    }

    void idFromEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, id);
        QFETCH(bool, found);
        // The leading :: is needed because this test method has the same name and would hide the
        // free function.
        const QString result = ::idFromEntry(entry);
        // Checked separately because a null and an empty QString compare as equal, so the
        // comparison below cannot tell "not found" from "empty id".
        QCOMPARE(!result.isNull(), found);
        QCOMPARE(result, id);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
