/*
 * Checks the About box, the help command and the two commands that show program details, by
 * building the real widgets and reading what they display. A box takes its version details from a
 * callback given as second argument, so a test can feed it full, partial or no values; without one
 * it shows the program's own. Labels, panel and button are found by object name, which makes those
 * names part of the contract. The http, https and file URLs opened through QDesktopServices land
 * in one shared recorder, emptied before each test function and data row, so counts start at zero.
 */
#include "common/Version.h"
#include "payments/ui/shell/AboutBox.h"
#include "payments/ui/shell/HelpCommands.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/RecordingMessageService.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Lets a data column hold a VersionInfo for addColumn and QFETCH. The macro has to stand at global
// scope, ahead of the first use of the type in a column.
Q_DECLARE_METATYPE(VersionInfo)

// Stands in for the user's browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in order of opening with repeats, so its size is the number of open requests.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by its name through the meta-object system, so it must stay a slot that takes a
    // single QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestAboutBox : public QObject
{
    Q_OBJECT

private:
    UrlRecorder m_browser;

    // A missing label yields a marker text instead of a null dereference, so a renamed label shows
    // up as a readable mismatch in the comparison.
    static QString text(const QWidget &box, const char *name)
    {
        const auto *label = box.findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<no label>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // "file" is in the list because the user guide is a local file. The slot is named by a
        // string, so renaming it would still compile and fail only at run time.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_browser, "open");
    }
    void cleanupTestCase()
    {
        // The handlers point at a member of this object, so they are taken out while it still
        // exists.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    void init() { m_browser.opened.clear(); }

    void showsTheStoredValuesOrTheDesignTexts_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<VersionInfo>("info");
        QTest::addColumn<QStringList>("expected");   // product, version, copyright, comments
        const VersionInfo all{QStringLiteral("Vor Payments System"), QStringLiteral("1.0.6.1"),
                              QStringLiteral("(C) 2026 Vor"), QStringLiteral("https://example.org/vor")};
        QTest::newRow("stored values") << true << all
                                       << QStringList{QStringLiteral("Vor Payments System"), QStringLiteral("Version: 1.0.6.1"),
                                                      QStringLiteral("Copyright: (C) 2026 Vor"), QStringLiteral("https://example.org/vor")};
        // The full values are passed here too, but the callback returns nullopt when available is
        // false, so none of them may appear.
        QTest::newRow("no version information") << false << all
                                                << QStringList{QStringLiteral("Product Name"), QStringLiteral("Version "),
                                                               QStringLiteral("Copyright "), QStringLiteral("Comments.")};
        QTest::newRow("only some strings") << true << VersionInfo{QStringLiteral("Vor"), std::nullopt, QStringLiteral("Me"), std::nullopt}
                                           << QStringList{QStringLiteral("Vor"), QStringLiteral("Version "),
                                                          QStringLiteral("Copyright: Me"), QStringLiteral("Comments.")};
    }
    void showsTheStoredValuesOrTheDesignTexts()
    {
        QFETCH(bool, available);
        QFETCH(VersionInfo, info);
        QFETCH(QStringList, expected);
        int reads = 0;
        // Captures by reference, so reads, available and info are declared before the box and
        // outlive it.
        TAboutBox box(nullptr, [&]() -> std::optional<VersionInfo> {
            ++reads;
            return available ? std::optional<VersionInfo>(info) : std::nullopt;
        });
        // The second round catches a box that keeps its first values: reads would then stay at 1
        // where 2 is expected.
        for (int shown = 1; shown <= 2; ++shown) {
            box.show();
            QCOMPARE(reads, shown);   // read again on every show
            QCOMPARE(box.windowTitle(), QStringLiteral("About Vor Payment System"));
            QCOMPARE(QStringList({text(box, "ProductName"), text(box, "Version"), text(box, "Copyright"),
                                  text(box, "Comments")}),
                     expected);
            // Return has to act as OK. It also hides the box, without which the next show() would
            // do nothing and no new read would be counted.
            QTest::keyClick(&box, Qt::Key_Return);
            QVERIFY(!box.isVisible());
            QCOMPARE(box.result(), int(QDialog::Accepted));
        }
    }

    void builtInValuesAreTheProgramsOwn()
    {
        TAboutBox box;
        box.show();
        QCOMPARE(text(box, "ProductName"), QStringLiteral("Vor Payments System"));
        // VOR_VERSION must be a string literal, since it is joined to the caption at compile time.
        QCOMPARE(text(box, "Version"), QStringLiteral("Version: " VOR_VERSION));
        QVERIFY(text(box, "Copyright").startsWith(QStringLiteral("Copyright: ")));
        QVERIFY(text(box, "Copyright").size() > QStringLiteral("Copyright: ").size());
        const QString comments = text(box, "Comments");
        QVERIFY(comments != QStringLiteral("Comments."));
        // QUrl accepts plain words as a valid relative address, so a scheme is asked for as well.
        QVERIFY(QUrl(comments).isValid() && !QUrl(comments).scheme().isEmpty());
        const auto *label = box.findChild<QLabel *>(QStringLiteral("Comments"));
        // The comments must look like a link, underlined and blue, and must wrap so that a long
        // address does not need a wider label.
        QVERIFY(label->font().underline());
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(label->wordWrap());
    }

    void storedTextsMakeTheVersionInformation_data()
    {
        QTest::addColumn<QStringList>("stored");     // product, version, copyright, comments
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("shown");      // as the box shows them
        // Taken from the program instead of written out, because the guide's address depends on
        // the folder the test runs in.
        const QString guide = onlineHelpUrl().toString();
        // Four null strings make no version information at all, so the guide's address is not
        // filled in either and the design texts show.
        QTest::newRow("nothing stored") << QStringList{QString(), QString(), QString(), QString()} << false
                                        << QStringList{QStringLiteral("Product Name"), QStringLiteral("Version "),
                                                       QStringLiteral("Copyright "), QStringLiteral("Comments.")};
        // With other values stored, a missing address is replaced by the guide's. Compare the row
        // above, where nothing is stored and the comments stay "Comments.".
        QTest::newRow("no address: the guide") << QStringList{QStringLiteral("Vor"), QStringLiteral("1.0.6.1"),
                                                              QStringLiteral("(C) Me"), QString()}
                                               << true
                                               << QStringList{QStringLiteral("Vor"), QStringLiteral("Version: 1.0.6.1"),
                                                              QStringLiteral("Copyright: (C) Me"), guide};
        // One stored string is enough for the information to count as available; the other three
        // stay unset and show their design texts.
        QTest::newRow("only an address") << QStringList{QString(), QString(), QString(), QStringLiteral("https://example.org/")}
                                         << true
                                         << QStringList{QStringLiteral("Product Name"), QStringLiteral("Version "),
                                                        QStringLiteral("Copyright "), QStringLiteral("https://example.org/")};
    }
    void storedTextsMakeTheVersionInformation()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, available);
        QFETCH(QStringList, shown);
        const std::optional<VersionInfo> info = versionInfoFrom(stored.at(0), stored.at(1), stored.at(2), stored.at(3));
        QCOMPARE(info.has_value(), available);
        // Captured by copy, so the box can call it at any show without depending on the local
        // variable.
        TAboutBox box(nullptr, [info] { return info; });
        box.show();
        QCOMPARE(QStringList({text(box, "ProductName"), text(box, "Version"), text(box, "Copyright"),
                              text(box, "Comments")}),
                 shown);
    }

    // The box keeps its design size for short texts and grows to show a long
    // one whole: no text is cut off at the panel's or the box's edge.
    void boxFitsItsTexts_data()
    {
        QTest::addColumn<QString>("copyright");
        QTest::addColumn<QString>("comments");
        QTest::newRow("short") << QStringLiteral("(C) Me") << QStringLiteral("https://example.org/");
        QTest::newRow("long copyright") << QStringLiteral("(C) 2026 the Vor Payments developers and contributors")
                                        << QStringLiteral("https://example.org/");
        QTest::newRow("long address")
            << QStringLiteral("(C) Me")
            << QStringLiteral("file:///usr/share/doc/vor-payments/guide/a/rather/deep/folder/of/the/guide/index.html");
    }
    void boxFitsItsTexts()
    {
        QFETCH(QString, copyright);
        QFETCH(QString, comments);
        const auto info = versionInfoFrom(QStringLiteral("Vor"), QStringLiteral("1.0"), copyright, comments);
        TAboutBox box(nullptr, [info] { return info; });
        box.show();
        QVERIFY(box.width() >= 298 && box.height() >= 213);
        if (copyright.size() < 10)
            QCOMPARE(box.size(), QSize(298, 213));
        const auto *panel = box.findChild<QFrame *>(QStringLiteral("Panel1"));
        // QRect::right() is the last column inside the rectangle, so being less than the width
        // means the panel ends within the box.
        QVERIFY(panel->geometry().right() < box.width());
        for (const char *name : {"ProductName", "Version", "Copyright", "Comments"}) {
            const auto *label = box.findChild<QLabel *>(QLatin1String(name));
            // A wrapping label can run out of height at its given width, a single-line label can
            // run out of width, so each kind is measured in its own direction.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().width();
            const int has = label->wordWrap() ? label->height() : label->width();
            QVERIFY2(has >= needed, name);
            QVERIFY2(label->geometry().right() < panel->width() && label->geometry().bottom() < panel->height(), name);
        }
        const auto *ok = box.findChild<QPushButton *>(QStringLiteral("OKButton"));
        // The button must start below the panel's last row, so a panel that has grown cannot cover
        // it.
        QVERIFY(ok->geometry().top() > panel->geometry().bottom());
        QVERIFY(ok->geometry().bottom() < box.height());
    }

    void boxIsCentredOnTheScreen()
    {
        QWidget parent;
        // Near the corner, with its middle at about (110, 85), so a box centred on its parent
        // would be told apart from one centred on the screen.
        parent.setGeometry(10, 10, 200, 150);
        parent.show();
        TAboutBox box(&parent);
        box.show();
        const QPoint centre = box.screen()->availableGeometry().center();
        // A few pixels of window frame aside, its middle is the screen's.
        QVERIFY2((box.geometry().center() - centre).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("box at %1,%2, screen centre %3,%4").arg(box.geometry().x()).arg(box.geometry().y()).arg(centre.x()).arg(centre.y())));
    }

    void clickingTheCommentsOpensTheirText()
    {
        TAboutBox box(nullptr, [] {
            return std::optional<VersionInfo>(VersionInfo{std::nullopt, std::nullopt, std::nullopt,
                                                          QStringLiteral("https://example.org/vor?a=1")});
        });
        box.show();
        // The click goes to the label itself, and the query part "?a=1" must reach the browser
        // unchanged.
        QTest::mouseClick(box.findChild<QLabel *>(QStringLiteral("Comments")), Qt::LeftButton);
        QCOMPARE(m_browser.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/vor?a=1"))});

        // The design text is no address: nothing is opened.
        TAboutBox plain(nullptr, [] { return std::optional<VersionInfo>(); });
        plain.show();
        QTest::mouseClick(plain.findChild<QLabel *>(QStringLiteral("Comments")), Qt::LeftButton);
        // Still the one URL from the first box, as the list is not emptied within a test.
        QCOMPARE(m_browser.opened.size(), 1);
    }

    void helpOpensTheGuideBesideTheProgram()
    {
        RecordingMessageService messages;
        const QString where = openOnlineHelp(messages);
        QVERIFY(messages.shown.isEmpty());
        // Checked before first() is used, which needs a list that is not empty; a failed
        // comparison leaves the test here.
        QCOMPARE(m_browser.opened.size(), 1);
        QCOMPARE(where, m_browser.opened.first().toLocalFile());
        const QUrl url = m_browser.opened.first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/guide/index.html"));
    }

    // Without a browser the guide's file is named, so it can be opened by hand.
    void helpWithoutABrowserNamesTheGuidesFile()
    {
        RecordingMessageService messages;
        QList<QUrl> tried;
        // The second argument takes the place of the normal opener. Returning false plays a
        // browser that fails to start, and the recorded list shows that it was tried just once.
        const QString where = openOnlineHelp(messages, [&tried](const QUrl &url) {
            tried << url;
            return false;
        });
        QCOMPARE(tried.size(), 1);
        QCOMPARE(where, QCoreApplication::applicationDirPath() + QStringLiteral("/guide/index.html"));
        QCOMPARE(messages.shown,
                 QStringList{QStringLiteral("No web browser could be started to show the user guide.\n"
                                            "The guide is the file %1; open it with any web browser.")
                                 .arg(where)});
    }

    void aboutCommandShowsTheBoxModally()
    {
        QWidget parent;
        QString product;
        bool closedByOK = false;
        // Set up before the command runs, because showAboutBox() returns only after the box is
        // closed. Everything about the box is therefore read, and OK clicked, inside this
        // callback.
        ModalWatcher watcher([&](QWidget *modal) {
            product = text(*modal, "ProductName");
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
            closedByOK = !modal->isVisible();
        });
        showAboutBox(&parent);
        QVERIFY(watcher.seen());
        QCOMPARE(product, QStringLiteral("Vor Payments System"));
        QVERIFY(closedByOK);
    }

    void systemCommandNamesTitleCopyrightAndMaker()
    {
        QString title, line, further;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // Any other kind of dialog leaves the three strings empty, and the title comparison
            // below then fails.
            if (!box)
                return;
            title = box->windowTitle();
            line = box->text();
            further = box->informativeText();
        });
        showSystemAbout(nullptr);
        QCOMPARE(title, QStringLiteral("Vor Payment System"));
        QCOMPARE(line, *builtInVersionInfo()->legalCopyright);
        QVERIFY(further.startsWith(makerName()));
        // Every string starts with an empty one, so the check above proves something only if the
        // maker's name has text.
        QVERIFY(!makerName().isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
