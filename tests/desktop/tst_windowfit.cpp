// Every window fits a 1366 x 768 screen (run again at QT_SCALE_FACTOR=2 on
// a screen of twice the pixels, which is the same room), and a window that
// comes back where it was left is kept within the screen.

#include "common/ui/ScreenFit.h"
#include "tests/desktop/DesktopTestMain.h"
#include "tests/desktop/EveryWindow.h"

#include <QScreen>
#include <QWidget>

class WindowFitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theScreenIsTheOneAskedFor()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(screen->availableGeometry().size(), QSize(1366, 768));
    }

    void everyWindowFitsTheScreen()
    {
        QStringList seen;
        forEveryWindow([&seen](QWidget *window, const QString &name) {
            seen << name;
            const QRect screen = window->screen()->availableGeometry();
            const QRect frame = window->frameGeometry();
            QVERIFY2(screen.contains(frame),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5 on a %6x%7 screen")
                                    .arg(name)
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(screen.width())
                                    .arg(screen.height())));
            // Nor can the user be made to need more: the smallest the
            // window's layout allows fits as well.
            const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
            QVERIFY2(smallest.width() <= screen.width() && smallest.height() <= screen.height(), qPrintable(name));

            // The detail window comes back where it was left, but not off
            // the screen it was left partly off.
            if (name == QLatin1String("Payment Detail")) {
                window->setGeometry(1200, 700, 798, 550);
                window->hide();
                window->show();
                QCoreApplication::processEvents();
                QVERIFY2(screen.contains(window->frameGeometry()), "Payment Detail shown again");
                QCOMPARE(window->size(), QSize(798, 550));
            }
        });
        QVERIFY2(seen.size() >= 15, qPrintable(seen.join(QStringLiteral(", "))));
        QVERIFY(seen.contains(QStringLiteral("Summary Preview")));
    }

    // Shrunk to the room and moved in by as little as it takes.
    void fitWithinTheRoom_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("expected");
        // The room on a 1366 x 768 screen with a 4, 32, 4, 4 frame: 4,32 to 1361,763.
        QTest::newRow("fits already") << QRect(100, 100, 800, 500) << QRect(100, 100, 800, 500);
        QTest::newRow("off the right and bottom") << QRect(1200, 700, 798, 550) << QRect(564, 214, 798, 550);
        QTest::newRow("off the top left") << QRect(-300, -20, 400, 300) << QRect(4, 32, 400, 300);
        QTest::newRow("taller than the screen") << QRect(200, 40, 900, 1000) << QRect(200, 32, 900, 732);
        QTest::newRow("larger every way") << QRect(0, 0, 2000, 1200) << QRect(4, 32, 1358, 732);
    }

    void fitWithinTheRoom()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, expected);
        QCOMPARE(fitWithin(window, QRect(0, 0, 1366, 768), QMargins(4, 32, 4, 4)), expected);
    }
};

VOR_TEST_SCREEN_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
