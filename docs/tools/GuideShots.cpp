// Takes the user guide's pictures of the real windows. Run under xvfb-run:
//   GuideShots <folder> [payment file] [the next month's payment file]
// writes the six tabs of VorControl, the About box, the main window, the
// detail window and shift editor of one contractor of the payment file, and
// the Month Check window of the next month.
//   GuideShots --screen <file.png> <payment file>
// instead pictures the whole screen with the main window, a contractor's
// detail window and the summary's preview open, as they fit a laptop's
// screen (run under xvfb-run -s "-screen 0 1366x768x24", and again with
// QT_SCALE_FACTOR=2 on a 2732x1536 screen).
#include "tests/support/RecordingMessageService.h"

#include <QApplication>
#include <QListWidget>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "common/ui/MessageBoxService.h"
#include "control/SettingsEditorWindow.h"
#include "payments/documents/summary/PaymentsSummary.h"
#include "payments/ui/check/MonthCheckWindow.h"
#include "payments/ui/preview/ReportPreview.h"
#include "payments/ui/review/DetailWindow.h"
#include "payments/ui/review/ShiftEditor.h"
#include "payments/ui/shell/AboutBox.h"
#include "payments/ui/shell/MainWindow.h"

#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {

const char SampleSettings[] =
    "[LAYOUT]\nName=Vor Out of Hours Service\nAddress=1 High Street, Anytown AN1 2BC\nTelephone=01234 567890\n"
    "[DEFAULTS]\nSuperannuation=6.5\nEmployerannuation=14.38\nProForma=1\nPartSuperannuation=0\nSolo=1\n"
    "[ProForma]\nAdd1=Vor Out of Hours Service\nAdd2=1 High Street\nAdd3=Anytown\nAdd4=AN1 2BC\nAdd5=\nAdd6=\n"
    "[EMailText]\n1=Please find attached your pro-forma invoice for last month's sessions.\n2=\n"
    "3=If anything is wrong, reply to this message before the 20th.\n4=\n5=Payments Office\n"
    "[EMail]\nFromAddress=payments@example.org\nFromName=Payments Office\nServer=smtp.example.org\n"
    "Login=payments\nPassword=example\nSMTPPort=587\n"
    "[SOLO]\nNHSPSAuthority=Anytown Primary Care Trust\nNHSEACode=E1234\n";

bool save(QWidget &widget, const QString &path)
{
    const bool ok = widget.grab().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The main window, a contractor's detail window and the summary's preview,
// each placed as the program places it, pictured as the whole screen.
int screenShot(const QString &path, const QString &paymentFile)
{
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("VorPayments.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(SampleSettings) < 0)
        return 1;
    file.close();
    RecordingMessageService messages;
    messages.answers = QList<bool>(20, true);
    TForm1 window(ini, work.filePath(QStringLiteral("VorPayments.db")), {paymentFile}, messages);
    window.show();
    QTimer::singleShot(2000, qApp, &QApplication::quit);
    qApp->exec();
    auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
    if (!ids || ids->count() == 0)
        return 1;
    ids->setCurrentRow(0);
    window.idsDblClick();
    TSummary summary(window.store());
    summary.prepare(window.state());
    ReportPreviewDialog preview(summary.report, messages, &window);
    preview.show();
    QTimer::singleShot(1500, qApp, &QApplication::quit);
    qApp->exec();
    // The screen as the windows stand on it, the last opened on top (Xvfb
    // has no window manager, so no frames).
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const qreal ratio = screen->devicePixelRatio();
    QImage picture(screen->geometry().size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(QColor(0x3a, 0x5f, 0x7d));
    QPainter painter(&picture);
    auto *detail = window.findChild<TDetail *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *shown : {static_cast<QWidget *>(&window), static_cast<QWidget *>(detail),
                           static_cast<QWidget *>(&preview)})
        painter.drawPixmap(shown->geometry().topLeft(), shown->grab());
    painter.end();
    const bool ok = picture.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--screen"))
        return screenShot(args.value(2), args.value(3));
    const QDir out(args.value(1, QStringLiteral(".")));
    QTemporaryDir work;
    const QString ini = work.filePath(QStringLiteral("VorPayments.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(SampleSettings) < 0)
        return 1;
    file.close();
    bool ok = true;

    RecordingMessageService messages;
    SettingsEditorWindow form(ini, messages);
    form.show();
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        ok &= save(form, out.filePath(QStringLiteral("control-%1.png").arg(tabs->widget(i)->objectName().toLower())));
    }
    form.hide();

    TAboutBox about;
    about.show();
    QApplication::processEvents();
    ok &= save(about, out.filePath(QStringLiteral("about.png")));
    about.hide();

    // Questions the import asks are answered Yes, so the list fills.
    messages.answers = QList<bool>(20, true);
    TForm1 window(ini, work.filePath(QStringLiteral("VorPayments.db")), args.mid(2, 1), messages);
    window.resize(640, 480);
    window.show();
    QTimer::singleShot(3000, &app, &QApplication::quit);
    app.exec();
    ok &= save(window, out.filePath(QStringLiteral("main-window.png")));

    // A contractor with adjustments, opened as a double-click opens it.
    auto *ids = window.findChild<QListWidget *>(QStringLiteral("ids"));
    const QList<QListWidgetItem *> found = ids->findItems(QStringLiteral("(4106)"), Qt::MatchEndsWith);
    if (found.isEmpty())
        return 1;
    ids->setCurrentItem(found.first());
    window.idsDblClick();
    TDetail *detail = window.findChild<TDetail *>(QString(), Qt::FindDirectChildrenOnly);
    QApplication::processEvents();
    ok &= save(*detail, out.filePath(QStringLiteral("detail-window.png")));

    // The editor on the first shift (an extra payment), as a double-click on
    // the grid opens it.
    QTimer::singleShot(300, detail->editor(), [&] {
        QApplication::processEvents();
        ok &= save(*detail->editor(), out.filePath(QStringLiteral("shift-editor.png")));
        detail->editor()->reject();
    });
    detail->DBGrid1DblClick();
    detail->hide();

    // The next month checked against this one, findings and both charts.
    if (args.size() > 3) {
        window.ImportPaymentFile(args.at(3));
        window.MonthCheck1Click();
        MonthCheckWindow *check = window.monthCheckWindow();
        if (!check)
            return 1;
        check->resize(1100, 760);
        QTimer::singleShot(1000, &app, &QApplication::quit);
        app.exec();
        ok &= save(*check, out.filePath(QStringLiteral("month-check.png")));
    }
    return ok ? 0 : 1;
}
