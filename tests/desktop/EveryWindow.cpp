/*
 * Opens the windows of both programs one after another and hands each, on screen and settled, to a
 * visitor along with a readable name. The settings window comes first, then the main window with
 * two example files imported, since the dialogs and the detail window are reached from there.
 * Windows that block their caller are visited from inside a ModalWatcher callback; the others are
 * visited directly and then hidden. All of them share one temporary folder and one recording
 * message service, which outlive them.
 */
#include "tests/desktop/EveryWindow.h"

#include "control/SettingsEditorWindow.h"
#include "payments/ui/check/MonthCheckWindow.h"
#include "payments/ui/invoice/ProgressWindow.h"
#include "payments/ui/invoice/SendRunResultsWindow.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/review/ShiftEditor.h"
#include "payments/ui/shell/AboutBox.h"
#include "payments/ui/shell/DataSetChooser.h"
#include "payments/ui/shell/MainWindow.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char kSettings[] =
    "[LAYOUT]\nName=Vor Out of Hours Service\nAddress=1 High Street, Anytown AN1 2BC\nTelephone=01234 567890\n"
    "[DEFAULTS]\nSuperannuation=6.5\nEmployerannuation=14.38\nProForma=1\nPartSuperannuation=0\nSolo=1\n"
    "[EMail]\nFromAddress=payments@example.org\nServer=smtp.example.org\nSMTPPort=587\n";

// Handling one event can post others, such as a layout request after a show, so several passes are
// made before a window counts as settled.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Leaves the window visible after the visit, so the caller decides when to hide it.
void shown(QWidget *window, const QString &name, const std::function<void(QWidget *, const QString &)> &visit)
{
    window->show();
    settle();
    visit(window, name);
}

// Runs trigger, which opens a modal window, and hands that window to visit.
void modal(const QString &name, const std::function<void()> &trigger,
           const std::function<void(QWidget *, const QString &)> &visit)
{
    // The watcher has to exist before trigger runs, because trigger does not return until the
    // modal window has closed. The visit therefore happens in the callback, and seen records that
    // it took place. QVERIFY2 leaves only this helper, so the caller goes on to the next window.
    bool seen = false;
    ModalWatcher watcher([&](QWidget *window) {
        settle();
        seen = true;
        visit(window, name);
    });
    trigger();
    QVERIFY2(seen, qPrintable(name + QStringLiteral(" did not open")));
}

} // namespace

void forEveryWindow(const std::function<void(QWidget *window, const QString &name)> &visit)
{
    // Declared first and so destroyed last, after the windows that use files inside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("VorPayments.ini"));
    {
        // The block closes the file, which flushes it, before the first window reads it.
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kSettings);
    }
    RecordingMessageService messages;

    SettingsEditorWindow control(ini, dir.filePath(QStringLiteral("VorPayments.db")), messages);
    shown(&control, QStringLiteral("VorControl"), visit);
    control.hide();

    TForm1 window(ini, dir.filePath(QStringLiteral("VorPayments.db")), {}, messages);
    // The imports fill the ids list that is used further down, so they must come before the detail
    // window is opened.
    window.ImportPaymentFile(QStringLiteral(VOR_SOURCE_DIR "/examples/december-2026.pay"));
    window.ImportPaymentFile(QStringLiteral(VOR_SOURCE_DIR "/examples/november-2026.pay"));
    shown(&window, QStringLiteral("VorPayments"), visit);

    modal(QStringLiteral("Open Existing File"), [&] { window.OpenExisting1Click(); }, visit);
    modal(QStringLiteral("About"), [&] { window.About1Click(); }, visit);
    modal(QStringLiteral("System"), [&] { window.System1Click(); }, visit);
    modal(QStringLiteral("Summary Preview"), [&] { window.Summary1Click(); }, visit);

    auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
    QVERIFY(ids && ids->count() > 0);
    // The double click handler gets no row as an argument, so the current row has to be set first.
    ids->setCurrentRow(0);
    window.idsDblClick();
    // An empty name matches any object of the type, and the search stops at direct children of the
    // main window. The detail window is not modal, so control comes straight back here and the
    // dialogs below can be opened from it.
    TDetail *detail = window.findChild<TDetail *>(QString(), Qt::FindDirectChildrenOnly);
    settle();
    visit(detail, QStringLiteral("Payment Detail"));
    modal(QStringLiteral("Edit Record"), [&] { detail->DBGrid1DblClick(); }, visit);
    modal(QStringLiteral("Print Preview"), [&] { detail->PrintPreview1Click(); }, visit);
    modal(QStringLiteral("Preview Solo Form"), [&] { detail->PreviewSoloForm1Click(); }, visit);
    {
        // Its months first, then the statement they make.
        ModalWatcher watcher(QList<std::function<void(QWidget *)>>{
            [&](QWidget *months) {
                settle();
                visit(months, QStringLiteral("Statement months"));
                if (auto *dialog = qobject_cast<QDialog *>(months))
                    dialog->accept();
            },
            [&](QWidget *preview) {
                settle();
                visit(preview, QStringLiteral("Statement"));
            }});
        detail->Statement1Click();
        QCOMPARE(watcher.handled(), 2);
    }
    detail->hide();

    window.MonthCheck1Click();
    QVERIFY(window.monthCheckWindow());
    settle();
    visit(window.monthCheckWindow(), QStringLiteral("Month Check"));
    window.monthCheckWindow()->hide();

    // Has the main window as parent but lives on the stack. Being declared later, it is destroyed
    // first and leaves its parent's child list before the parent would delete its children.
    TfrmProgress progress(&window);
    shown(&progress, QStringLiteral("Progress"), visit);
    progress.hide();

    // Filled in by hand, so no mail is sent. One entry has no error text and the other carries a
    // mail server's refusal, so the window is visited with both kinds of row.
    InvoiceRunResult result;
    result.planned = 2;
    result.entries = {{QStringLiteral("4101"), QStringLiteral("Ashworth"), QStringLiteral("h.ashworth@example.org"),
                       QStringLiteral("h.ashworth@example.org"), QString(), true, false, QString()},
                      {QStringLiteral("4102"), QStringLiteral("O'Donnell"), QStringLiteral("amodonnell@example.org"),
                       QStringLiteral("amodonnell@example.org"), QString(), false, false,
                       QStringLiteral("550 mailbox unavailable")}};
    SendRunResultsWindow results(result, messages, &window);
    shown(&results, QStringLiteral("Send results"), visit);
    results.hide();
    window.hide();
}
