/*
 * Calls SoloForms::fill with a hand-made contractor record and fixed amounts and checks where the
 * form ends up. A file name leads to a PDF, preview mode without one to a modal window, and
 * neither to a printer. The modal window would block the call, so a watcher set up beforehand
 * notes what the window shows and closes it. Failures have to come back through the return value
 * and the error string, and the recording message service shows whether a message was put up on
 * the way.
 */
#include "payments/state/MainState.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/solo/SoloFormOutput.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"

#include <QApplication>
#include <QFile>
#include <QPrinterInfo>
#include <QSqlField>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The Solo form reports of the payments program: preview in Solo preview
// mode, print otherwise, a PDF whenever a file is named; errors come back to
// the caller rather than being shown.
class SoloFormOutputTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static QSqlRecord header()
    {
        QSqlRecord row;
        const QList<QPair<const char *, const char *>> values = {
            {"DataSet", "OCT2026"}, {"id", "GP12"},      {"fname", "John"},   {"sname", "Smith"},
            {"nino", "AB123456C"},  {"nhspsno", "1234"}, {"pct", "Vor PCT"}, {"nosolo", ""}};
        for (const auto &[name, value] : values) {
            QSqlField field(QString::fromLatin1(name), QMetaType(QMetaType::QString));
            field.setValue(QString::fromLatin1(value));
            row.append(field);
        }
        return row;
    }
    // The figures are 195.00 at 6 %, 2 % and 14 %: 11.70, 3.90 and 27.30, with net 195.00 - 15.60
    // = 179.40. They stay the same whatever rate state() is given.
    static SoloAmounts amounts()
    {
        SoloAmounts a;
        a.pay = 195.0;
        a.superannuation = 11.70;
        a.additional = 3.90;
        a.net = 179.40;
        a.employer = 27.30;
        return a;
    }
    static MainState state(double employerRate)
    {
        MainState s;
        s.CurrentLabel = QStringLiteral("October 2026");
        s.settings.DefaultEmployerannuation = employerRate;
        return s;
    }

    // What a modal window opened during a call looked like; the window is
    // closed so the call returns.
    struct ModalSeen
    {
        bool opened = false;
        int pages = 0;
        QString title;
        QString boxG;
    };
    // The watcher keeps the pointer, so seen has to outlive it. The tests declare seen first,
    // which destroys it last.
    static std::unique_ptr<ModalWatcher> watchForModal(ModalSeen *seen)
    {
        return std::make_unique<ModalWatcher>([seen](QWidget *modal) {
            // Set for any modal window, before the cast, so a message box would count as opened
            // too, with pages left at 0.
            seen->opened = true;
            auto *dialog = qobject_cast<ReportPreviewDialog *>(modal);
            if (!dialog)
                return;
            seen->pages = dialog->pageCount();
            seen->title = dialog->layout().documentTitle;
            if (const PlacedItem *g = dialog->layout().pages.value(0).bands.value(0).item(QStringLiteral("qrValG")))
                seen->boxG = g->text;
        });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void previewModeShowsTheChosenForm_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("title");
        // The employer rate in the settings chooses the form: 14 gives the plain title, 7 the one
        // marked (NI).
        QTest::newRow("NHS Pension Scheme") << 14.0 << QStringLiteral("GP SOLO");
        QTest::newRow("HPSS") << 7.0 << QStringLiteral("GP SOLO (NI)");
    }
    void previewModeShowsTheChosenForm()
    {
        QFETCH(double, rate);
        QFETCH(QString, title);
        RecordingMessageService messages;
        SoloForms forms(messages);
        forms.SoloPreviewMode = true;
        ModalSeen seen;
        const auto watcher = watchForModal(&seen);
        QString error;
        QVERIFY2(forms.fill(QString(), header(), amounts(), state(rate), &error), qPrintable(error));
        QVERIFY(seen.opened);
        QCOMPARE(seen.pages, 1);
        QCOMPARE(seen.title, title);
        // Box G is the sum of the three contributions, 11.70 + 3.90 + 27.30, in both rows, because
        // the amounts are passed in and not worked out from the rate.
        QCOMPARE(seen.boxG, QStringLiteral("42.90"));
        QVERIFY(messages.shown.isEmpty());
    }

    // A named file always gets the PDF, whatever the preview mode.
    void fileNameWritesThePdfWithoutAWindow()
    {
        RecordingMessageService messages;
        SoloForms forms(messages);
        forms.SoloPreviewMode = true;
        const QString path = m_dir.filePath(QStringLiteral("solo.pdf"));
        ModalSeen seen;
        const auto watcher = watchForModal(&seen);
        QString error;
        QVERIFY2(forms.fill(path, header(), amounts(), state(14), &error), qPrintable(error));
        QTest::qWait(50); // let the watcher run: nothing to see
        QVERIFY(!seen.opened);
        QVERIFY(QFile::exists(path));

        // The folder "gone" does not exist, so the write fails and the error has to name the path.
        const QString badPath = m_dir.filePath(QStringLiteral("gone/solo.pdf"));
        QVERIFY(!forms.fill(badPath, header(), amounts(), state(14), &error));
        QVERIFY2(error.contains(badPath), qPrintable(error));
        QVERIFY(messages.shown.isEmpty());
    }

    // Printing with no printer is a failure the caller hears of; the form
    // itself shows no message.
    void printWithoutPrinterReachesTheCaller()
    {
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("a printer is installed here; printing would really print");
        RecordingMessageService messages;
        // SoloPreviewMode is left as constructed and no file is named, which leaves the printer as
        // the way out.
        SoloForms forms(messages);
        QString error;
        QVERIFY(!forms.fill(QString(), header(), amounts(), state(14), &error));
        QVERIFY2(error.contains(QLatin1String("printer"), Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(messages.shown.isEmpty());
    }
};

QTEST_MAIN(SoloFormOutputTest)
#include "tst_soloformoutput.moc"
