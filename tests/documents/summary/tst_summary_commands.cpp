// Summary Preview and Summary Print as the main window calls them.

#include "payments/state/MainState.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/preview/SummaryCommands.h"
#include "tests/documents/summary/SummaryFixture.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingFileDialogs.h"
#include "tests/support/RecordingMessageService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs previewSummary and printSummary against a real PaymentStore holding one data set that
// initTestCase fills once for all tests. The preview is a modal dialog, so its checks happen
// inside a ModalWatcher callback, which copies what it sees into local variables compared after
// previewSummary returns. The tests share m_state and m_messages: each preview row sets SoloMode
// for itself, and the print test empties the recorded messages before it counts them.
class TestSummaryCommands : public QObject
{
    Q_OBJECT

private:
    // Declared before the store, so it is destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir m_dir;
    RecordingMessageService m_messages;
    std::unique_ptr<PaymentStore> m_store;
    MainState m_state;

private Q_SLOTS:
    void initTestCase()
    {
        m_store = std::make_unique<PaymentStore>(m_messages);
        QString error;
        QVERIFY2(m_store->open(m_dir.filePath(QStringLiteral("p.db")), &error), qPrintable(error));
        SummaryFixture f{*m_store};
        // Fifty contractors with one shift each, P000 to P049, the first 25 with "A" and the other
        // 25 with "B". The page counts expected below depend on this number.
        for (int i = 0; i < 50; ++i) {
            const QString id = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            f.contractor(id, QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("X"), 1.0,
                         i < 25 ? QStringLiteral("A") : QStringLiteral("B"));
            f.shift(id, 10.0, 0, 0, 0.0, 10.0);
        }
        m_state.CurrentDataSet = f.dataSet;
        m_state.CurrentLabel = QStringLiteral("March 2006");
    }

    void previewShowsTheChosenSummaryAndSavesIt_data()
    {
        QTest::addColumn<bool>("solo");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("offered");   // Save's first offer, after the data set's name
        QTest::newRow("payments summary") << false << int(QPageLayout::Portrait) << 2 << QStringLiteral("_Summary.pdf");
        QTest::newRow("Solo summary") << true << int(QPageLayout::Landscape) << 2 << QStringLiteral("_SoloSummary.pdf");
    }

    void previewShowsTheChosenSummaryAndSavesIt()
    {
        QFETCH(bool, solo);
        QFETCH(int, orientation);
        QFETCH(int, pages);
        QFETCH(QString, offered);
        m_state.settings.SoloMode = solo;
        RecordingFileDialogs dialogs;   // Save is cancelled: nothing answers
        QTemporaryDir out;
        // Values no preview can give, so the comparisons fail if the callback never meets a
        // ReportPreviewDialog.
        int shownPages = -1;
        int shownOrientation = -1;
        bool saved = false;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *dialog = qobject_cast<ReportPreviewDialog *>(modal);
            if (!dialog)
                return;
            shownPages = dialog->pageCount();
            shownOrientation = int(dialog->layout().orientation);
            // The file's ending picks the format. The CSV is tried after the SVG has succeeded, so
            // one flag covers both.
            saved = dialog->saveAs(out.filePath(QStringLiteral("s.svg")))
                    && dialog->saveAs(out.filePath(QStringLiteral("s.csv")));
            dialog->save();
        });
        previewSummary(nullptr, m_state, *m_store, m_messages);
        QVERIFY(watcher.unexpected.isEmpty());
        QCOMPARE(shownPages, pages);
        QCOMPARE(shownOrientation, orientation);
        QVERIFY(saved);
        // Exactly one offer is expected, from save(); the two saveAs calls were given their paths
        // and must not ask.
        QCOMPARE(dialogs.proposedNames, QStringList{QDir::home().filePath(m_state.CurrentDataSet + offered)});
        // SVG gives a file for each page, s-1.svg and s-2.svg here, while CSV stays one file under
        // the name given.
        for (int p = 1; p <= pages; ++p)
            QVERIFY(QFile::exists(out.filePath(QStringLiteral("s-%1.svg").arg(p))));
        QVERIFY(QFile(out.filePath(QStringLiteral("s.csv"))).size() > 0);
        QVERIFY(m_messages.messages.isEmpty());
    }

    void printWithoutAPrinterSaysSo()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("a printer is installed here");
        m_messages.messages.clear();
        printSummary(nullptr, m_state, *m_store, m_messages);
        // Stops the test when nothing was recorded, before messages[0] is read.
        QCOMPARE(m_messages.messages.size(), 1);
        QVERIFY(m_messages.messages[0].startsWith(QStringLiteral("No printer is installed")));
    }
};

QTEST_MAIN(TestSummaryCommands)
#include "tst_summary_commands.moc"
