// Walks every window of both programs, as a keyboard user and a screen
// reader meet it: each window has a title; each input a buddy label or an
// accessible name; each menu item, tab, button and labelled field an access
// key, none used twice where both are active at once (a window's menu bar,
// its buttons and the fields of the tab page on show); and Tab goes through
// the fields in the order they are laid out.

#include "tests/desktop/DesktopTestMain.h"
#include "tests/desktop/EveryWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPushButton>

namespace {

// The letter after a single "&" of a caption, lower case; empty when none.
QString accessKey(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QString();
}

bool isInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// Parts Qt builds inside its own widgets (the edit of a spin box, the
// buttons of a tab bar or tool bar, the pages of a print preview): not the
// program's fields.
bool isPartOfAnother(const QWidget *w, const QWidget *window)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (isInput(p) || qobject_cast<const QTabBar *>(p) || qobject_cast<const QScrollBar *>(p)
            || qobject_cast<const QMessageBox *>(p) || p->objectName().startsWith(QLatin1String("qt_"))
            || p->inherits("QPrintPreviewWidget"))
            return true;
    }
    return false;
}

// Shown, or on a tab page that is not the current one.
bool onShow(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget()) {
        const bool page = qobject_cast<const QStackedWidget *>(p->parentWidget()) != nullptr;
        if (p->isHidden() && !page)
            return false;
    }
    return true;
}

// The tab page a widget is on, or null for the window's own parts.
const QWidget *pageOf(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (qobject_cast<const QStackedWidget *>(p->parentWidget()) && p->parentWidget()->parentWidget()
            && qobject_cast<const QTabWidget *>(p->parentWidget()->parentWidget()))
            return p;
    return nullptr;
}

struct KeyUse
{
    QString key;
    QString what;
    const QWidget *page;
};

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private:
    QStringList m_faults;

    void fault(const QString &window, const QString &text) { m_faults << window + QStringLiteral(": ") + text; }

    void checkMenus(QWidget *window, const QString &name)
    {
        const auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
        if (!bar)
            return;
        QHash<QString, QString> top;
        for (QAction *menu : bar->actions()) {
            const QString key = accessKey(menu->text());
            if (key.isEmpty())
                fault(name, QStringLiteral("menu \"%1\" has no access key").arg(menu->text()));
            else if (top.contains(key))
                fault(name, QStringLiteral("menus \"%1\" and \"%2\" share Alt+%3").arg(top[key], menu->text(), key));
            else
                top.insert(key, menu->text());
            if (!menu->menu())
                continue;
            QHash<QString, QString> items;
            for (QAction *item : menu->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                const QString itemKey = accessKey(item->text());
                if (itemKey.isEmpty())
                    fault(name, QStringLiteral("menu item \"%1\" has no access key").arg(item->text()));
                else if (items.contains(itemKey))
                    fault(name, QStringLiteral("menu items \"%1\" and \"%2\" share %3").arg(items[itemKey], item->text(), itemKey));
                else
                    items.insert(itemKey, item->text());
            }
        }
    }

    void checkWidgets(QWidget *window, const QString &name)
    {
        if (window->windowTitle().isEmpty() && window->accessibleName().isEmpty())
            fault(name, QStringLiteral("the window has no title"));
        // Qt's own message box: its title is the program's; its buttons and
        // text are Qt's.
        if (qobject_cast<QMessageBox *>(window))
            return;

        QSet<const QWidget *> labelled;
        QList<KeyUse> keys;
        const auto useKey = [&](const QString &caption, const QString &what, const QWidget *w) {
            const QString key = accessKey(caption);
            if (key.isEmpty())
                fault(name, QStringLiteral("%1 has no access key").arg(what));
            else
                keys.append({key, what, pageOf(w, window)});
        };
        if (const auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
            for (QAction *menu : bar->actions())
                keys.append({accessKey(menu->text()), QStringLiteral("menu \"%1\"").arg(menu->text()), nullptr});

        const QList<QWidget *> widgets = window->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!onShow(w, window) || isPartOfAnother(w, window))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy()) {
                labelled.insert(label->buddy());
                useKey(label->text(), QStringLiteral("label \"%1\"").arg(label->text()), w);
            }
            if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    useKey(tabs->tabText(i), QStringLiteral("tab \"%1\"").arg(tabs->tabText(i)), tabs);
            }
            if (auto *box = qobject_cast<QGroupBox *>(w); box && box->isCheckable())
                useKey(box->title(), QStringLiteral("group \"%1\"").arg(box->title()), w);
            if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                auto *tool = qobject_cast<QToolButton *>(w);
                const QAction *action = tool ? tool->defaultAction() : nullptr;
                const QString text = action ? action->text() : button->text();
                const bool shortcut = action ? !action->shortcut().isEmpty() : !button->shortcut().isEmpty();
                const QString what = QStringLiteral("button \"%1\"").arg(text.isEmpty() ? w->objectName() : text);
                if (qobject_cast<QToolBar *>(w->parentWidget()) || tool) {
                    // A tool button's key is its shortcut.
                    if (!shortcut && accessKey(text).isEmpty())
                        fault(name, QStringLiteral("%1 has no access key or shortcut").arg(what));
                } else {
                    useKey(text, what, w);
                }
            }
        }
        for (QWidget *w : widgets) {
            if (!onShow(w, window) || isPartOfAnother(w, window) || !isInput(w))
                continue;
            if (!labelled.contains(w) && w->accessibleName().isEmpty())
                fault(name, QStringLiteral("%1 %2 has neither a buddy label nor an accessible name")
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
        }
        // Two keys clash when both are active at once: the window's own
        // parts with each other and with every page; a page's with its own.
        for (qsizetype i = 0; i < keys.size(); ++i)
            for (qsizetype j = i + 1; j < keys.size(); ++j) {
                const KeyUse &a = keys[i];
                const KeyUse &b = keys[j];
                if (a.key.isEmpty() || a.key != b.key)
                    continue;
                if (a.page && b.page && a.page != b.page)
                    continue;
                fault(name, QStringLiteral("%1 and %2 share Alt+%3").arg(a.what, b.what, a.key));
            }
        checkTabOrder(window, name);
    }

    // Tab from field to field: the next one is never above, or on the same
    // line to the left of, the one before (on the page on show).
    void checkTabOrder(QWidget *window, const QString &name)
    {
        QList<QWidget *> chain;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if (chain.contains(w))
                break;
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                && !isPartOfAnother(w, window) && w->window() == window)
                chain << w;
        }
        for (qsizetype i = 1; i < chain.size(); ++i) {
            const QRect a(chain[i - 1]->mapTo(window, QPoint(0, 0)), chain[i - 1]->size());
            const QRect b(chain[i]->mapTo(window, QPoint(0, 0)), chain[i]->size());
            const bool above = b.bottom() < a.top();
            const bool sameLine = b.top() <= a.bottom() && a.top() <= b.bottom();
            if (above || (sameLine && b.right() < a.left()))
                fault(name, QStringLiteral("Tab goes from %1 back to %2").arg(chain[i - 1]->objectName(),
                                                                               chain[i]->objectName()));
        }
    }

private Q_SLOTS:
    void everyWindowCanBeUsedFromTheKeyboard()
    {
        QStringList seen;
        forEveryWindow([&](QWidget *window, const QString &name) {
            seen << name;
            checkMenus(window, name);
            checkWidgets(window, name);
        });
        QVERIFY2(seen.size() >= 15, qPrintable(seen.join(QStringLiteral(", "))));
        // Every fault, one a line (a failure message is cut short).
        for (const QString &f : std::as_const(m_faults))
            std::fprintf(stderr, "%s\n", qPrintable(f));
        QVERIFY2(m_faults.isEmpty(), qPrintable(QLatin1Char('\n') + m_faults.join(QLatin1Char('\n'))));
    }

    // The walk itself finds what it is there to find.
    void theWalkFindsFaults()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("A window"));
        auto *layout = new QVBoxLayout(&window);
        auto *send = new QPushButton(QStringLiteral("&Send"));
        send->setObjectName(QStringLiteral("send"));
        auto *unlabelled = new QLineEdit;
        unlabelled->setObjectName(QStringLiteral("unlabelled"));
        auto *save = new QPushButton(QStringLiteral("&Save"));
        save->setObjectName(QStringLiteral("save"));
        for (QWidget *w : {static_cast<QWidget *>(send), static_cast<QWidget *>(unlabelled), static_cast<QWidget *>(save)})
            layout->addWidget(w);
        layout->addWidget(new QPushButton(QStringLiteral("Close")));
        QWidget::setTabOrder(send, save);
        QWidget::setTabOrder(save, unlabelled);
        window.show();
        QCoreApplication::processEvents();
        m_faults.clear();
        checkWidgets(&window, QStringLiteral("test"));
        const QString found = m_faults.join(QLatin1Char('\n'));
        m_faults.clear();
        QVERIFY2(found.contains(QLatin1String("QLineEdit unlabelled has neither")), qPrintable(found));
        QVERIFY2(found.contains(QLatin1String("share Alt+s")), qPrintable(found));
        QVERIFY2(found.contains(QLatin1String("button \"Close\" has no access key")), qPrintable(found));
        QVERIFY2(found.contains(QLatin1String("Tab goes from save back to unlabelled")), qPrintable(found));
    }
};

VOR_TEST_SCREEN_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
