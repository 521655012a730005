#include "common/settings/IniFile.h"
#include "control/Vorcontrol1.h"
#include "tests/mail/ScriptedSmtpServer.h"
#include "tests/support/RecordingMessageService.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The mail settings of VorControl's Email tab: the security choice and the
// Test Connection button.
class MailControlTest : public QObject
{
    Q_OBJECT

private:
    template <typename T>
    static T *child(const SettingsEditorWindow &window, const char *name)
    {
        T *widget = window.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void securityIsLoadedAndSaved_data()
    {
        QTest::addColumn<QByteArray>("stored");    // the EMail section's Security line, if any
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("choose");           // index to pick; -1 leaves the box alone
        QTest::addColumn<QString>("saved");
        const QString missing = QStringLiteral("<missing>");
        QTest::newRow("missing, untouched") << QByteArray() << QString() << -1 << missing;
        QTest::newRow("missing, None chosen") << QByteArray() << QString() << 0 << QStringLiteral("None");
        QTest::newRow("SSL/TLS, untouched") << QByteArray("Security=SSL/TLS\n") << QStringLiteral("SSL/TLS") << -1
                                            << QStringLiteral("SSL/TLS");
        QTest::newRow("STARTTLS, None chosen") << QByteArray("Security=STARTTLS\n") << QStringLiteral("STARTTLS") << 0
                                               << QStringLiteral("None");
        QTest::newRow("written in small letters") << QByteArray("Security=starttls\n") << QStringLiteral("STARTTLS")
                                                  << -1 << QStringLiteral("STARTTLS");
        QTest::newRow("unknown value kept") << QByteArray("Security=TLS1.3\n") << QString() << -1
                                            << QStringLiteral("TLS1.3");
    }
    void securityIsLoadedAndSaved()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        QFETCH(int, choose);
        QFETCH(QString, saved);

        QTemporaryDir dir;
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"),
                                           "[EMail]\nServer=mail.example.org\n" + stored);
        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        auto *security = child<QComboBox>(window, "cbSecurity");
        QCOMPARE(child<QLabel>(window, "Label17")->text(), QStringLiteral("Sec&urity:"));
        QCOMPARE(security->count(), 3);
        QCOMPARE(security->currentText(), shown);
        if (choose >= 0)
            security->setCurrentIndex(choose);
        QVERIFY(window.save());
        QCOMPARE(IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("Security"), QStringLiteral("<missing>")),
                 saved);
        QVERIFY(messages.shown.isEmpty());
    }

    void testConnectionUsesTheTypedValues_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sent");

        const QString ready = QStringLiteral("220 ready");
        const QString ehlo = QStringLiteral("250-mail\n250 AUTH LOGIN");
        const QStringList login{QStringLiteral("EHLO Webmaster"), QStringLiteral("AUTH LOGIN"),
                                QStringLiteral("dHlwZWQ="), QStringLiteral("dHlwZWQtcHc=")};   // "typed", "typed-pw"
        QTest::newRow("login accepted") << QStringList{ready, ehlo, QStringLiteral("334 VXNlcm5hbWU6"),
                                                       QStringLiteral("334 UGFzc3dvcmQ6"), QStringLiteral("235 ok")}
                                        << true << QStringLiteral("Connection and login succeeded") << login;
        QTest::newRow("no login") << QStringList{ready, ehlo} << false << QStringLiteral("Connection and login succeeded")
                                  << QStringList{QStringLiteral("EHLO Webmaster")};
        QTest::newRow("password refused")
            << QStringList{ready, ehlo, QStringLiteral("334 VXNlcm5hbWU6"), QStringLiteral("334 UGFzc3dvcmQ6"),
                           QStringLiteral("535 5.7.8 bad credentials")}
            << true << QStringLiteral("Login to SMTP Server failed - incorrect authentication: 535 5.7.8 bad credentials")
            << login;
    }
    void testConnectionUsesTheTypedValues()
    {
        QFETCH(QStringList, script);
        QFETCH(bool, auth);
        QFETCH(QString, message);
        QFETCH(QStringList, sent);

        ScriptedSmtpServer server;
        if (!server.start())
            QSKIP("no test server on 127.0.0.1");
        server.addScript(script);
        QTemporaryDir dir;
        const QByteArray stored("[EMail]\nServer=mail.example.org\nSMTPPort=587\nLogin=saved\nPassword=saved-pw\n"
                                "Security=None\n");
        const QString path = writeTestFile(dir, QStringLiteral("VorPayments.ini"), stored);

        RecordingMessageService messages;
        SettingsEditorWindow window(path, messages);
        child<QLineEdit>(window, "edSMTPServer")->setText(QStringLiteral("127.0.0.1"));
        child<QLineEdit>(window, "edSMTPPort")->setText(QString::number(server.port()));
        child<QCheckBox>(window, "cbAuth")->setChecked(auth);
        child<QLineEdit>(window, "edLogin")->setText(QStringLiteral("typed"));
        child<QLineEdit>(window, "edPassword")->setText(QStringLiteral("typed-pw"));
        auto *button = child<QPushButton>(window, "btnTestConnection");
        QCOMPARE(button->text(), QStringLiteral("Test Co&nnection"));
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(messages.shown, QStringList{message});
        QCOMPARE(server.lines(), sent);
        QVERIFY(button->isEnabled());
        QCOMPARE(readTestFile(path), stored);   // nothing saved
    }
};

QTEST_MAIN(MailControlTest)
#include "tst_mail_control.moc"
