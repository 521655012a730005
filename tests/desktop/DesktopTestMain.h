#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

// The main of a test that needs a screen of a given size: the offscreen
// platform with one screen of VOR_TEST_SCREEN pixels (default 1366x768), its
// windows framed as a window manager would frame them. QT_SCALE_FACTOR,
// when set, scales as it does on a desktop.
#define VOR_TEST_SCREEN_MAIN(TestClass)                                                                             \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        const QByteArray size = qEnvironmentVariableIsSet("VOR_TEST_SCREEN") ? qgetenv("VOR_TEST_SCREEN")          \
                                                                             : QByteArray("1366x768");             \
        const QList<QByteArray> parts = size.split('x');                                                           \
        const QString config = QDir::temp().filePath(QStringLiteral("vor-screen-%1-%2.json")                       \
                                                         .arg(QString::fromLatin1(size))                           \
                                                         .arg(QCoreApplication::applicationPid()));               \
        QFile file(config);                                                                                        \
        if (!file.open(QIODevice::WriteOnly))                                                                      \
            return 1;                                                                                              \
        file.write("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0,"     \
                   " \"width\": " + parts.value(0) + ", \"height\": " + parts.value(1)                             \
                   + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}");                                           \
        file.close();                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));                          \
        QApplication app(argc, argv);                                                                              \
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));            \
        QFile::remove(config);                                                                                     \
        TestClass test;                                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&test, argc, argv);                                                                    \
    }
