/*
 * Exercises INI reading and writing, decimal text conversion, the loading of payment settings and
 * the protection of the mail password, against real files on disk. Test bodies write a small file
 * through iniWith, hand its path to IniFile or LoadSettings, and compare the values read or the
 * exact bytes left behind. Two things outlive a single test: the temporary folder and the key file
 * at secretKeyPath(). Because the key is shared, the tests that delete it stand at the end, and
 * initTestCase must run before anything touches it.
 */
#include "common/settings/IniFile.h"
#include "common/settings/PaymentSettings.h"
#include "common/settings/SecretProtection.h"
#include "common/settings/SecretSettings.h"
#include "common/settings/SettingsKeys.h"
#include "common/text/DecimalText.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots in the order they are declared, with initTestCase first. A slot
// whose name ends in _data fills a table, and the slot of the same name without that ending runs
// once per row, fetching columns by name. A column name in addColumn must therefore match the
// variable named in QFETCH, and so must its type.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with the object, so files made by one test or
    // row are still there for the next.
    QTemporaryDir m_dir;
    // Returns the path of the written file, which callers pass straight to IniFile or
    // LoadSettings. Rows that share a name reuse one file, so each call has to leave just the
    // given text in it. Tests that care about leftovers pass a name of their own.
    QString iniWith(const QByteArray &text, const QString &name = QStringLiteral("VorPayments.ini"))
    {
        return writeTestFile(m_dir, name, text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points the QStandardPaths locations at test folders instead of the user's own,
        // so it is switched on before the key path is asked for.
        QStandardPaths::setTestModeEnabled(true);
        // A key left by an earlier run would carry over into this one. The result is not checked,
        // because having no key file here is normal.
        QFile::remove(secretKeyPath());
        QVERIFY(m_dir.isValid());
    }

    // Each row gives a file's text, a lookup and the expected answer. The body passes "dflt" as
    // the default, so a row expecting "dflt" says that the key must not be found.
    void readsValuesByTheFileRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray mixed = "[Solo]\nNHSEACode=E1\n";
        QTest::newRow("section name in another case") << mixed << "SOLO" << "NHSEACode" << "E1";
        QTest::newRow("section in lower case") << mixed << "solo" << "nhseacode" << "E1";
        QTest::newRow("blanks around key and value") << QByteArray("[EMail]\n  Server  =   mail.example.org  \n")
                                                     << "EMail" << "Server" << "mail.example.org";
        // The line is split at its first equals sign, so "Password=a=b" gives the key Password and
        // the value "a=b". Splitting at the last one would damage passwords.
        QTest::newRow("value holds an equals sign") << QByteArray("[EMail]\nPassword=a=b\n") << "EMail" << "Password" << "a=b";
        QTest::newRow("CRLF lines") << QByteArray("[LAYOUT]\r\nName=Vor OOH\r\n") << "LAYOUT" << "Name" << "Vor OOH";
        QTest::newRow("key in another section") << QByteArray("[A]\nName=x\n[LAYOUT]\nAddress=y\n") << "LAYOUT" << "Name" << "dflt";
        QTest::newRow("commented key") << QByteArray("[LAYOUT]\n;Name=x\n") << "LAYOUT" << "Name" << "dflt";
        QTest::newRow("key before any section") << QByteArray("Name=x\n[LAYOUT]\n") << "LAYOUT" << "Name" << "dflt";
        // The two headers differ only in case and so name the same section. The lookup must settle
        // on the first and neither merge them nor let the later one win.
        QTest::newRow("first of two sections counts") << QByteArray("[LAYOUT]\nName=one\n[layout]\nName=two\n")
                                                      << "LAYOUT" << "Name" << "one";
        // A key that is present but empty is an answer in itself. The default is for keys that are
        // not there.
        QTest::newRow("empty value is not the default") << QByteArray("[LAYOUT]\nName=\n") << "LAYOUT" << "Name" << "";
        // Of the 3000 characters, the first 2047 are kept and the other 953 are dropped without an
        // error.
        QTest::newRow("long value cut at 2047") << QByteArray("[LAYOUT]\nName=" + QByteArray(3000, 'x') + "\n")
                                                << "LAYOUT" << "Name" << QString(2047, QLatin1Char('x'));
        // A lone A3 byte is not valid UTF-8, so the reader has to fall back to a single-byte
        // reading, in which it is the pound sign. The literal is split before the 5 because a hex
        // escape would otherwise take that digit in as well.
        QTest::newRow("older single-byte file") << QByteArray("[LAYOUT]\nName=\xa3" "5\n") << "LAYOUT" << "Name"
                                                << QString::fromUtf8("\xc2\xa3" "5");
    }
    void readsValuesByTheFileRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const IniFile ini(iniWith(text));
        QCOMPARE(ini.readString(section, key, QStringLiteral("dflt")), expected);
    }

    // The same text is read as a flag with both defaults and as a number with default 25. Where
    // the two flag columns agree, the text was understood; where they are true and false, as for
    // "yes", each call fell back to its own default.
    void readsFlagsAndWholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("flagWithDefaultTrue");
        QTest::addColumn<bool>("flagWithDefaultFalse");
        QTest::addColumn<int>("number");   // default 25
        QTest::newRow("1") << QByteArray("1") << true << true << 1;
        QTest::newRow("0") << QByteArray("0") << false << false << 0;
        QTest::newRow("2 is true") << QByteArray("2") << true << true << 2;
        // A flag is true for a whole number other than zero, not just for 1, so a sign or a larger
        // number still switches it on.
        QTest::newRow("-1 is true") << QByteArray("-1") << true << true << -1;
        QTest::newRow("yes is not a number") << QByteArray("yes") << true << false << 25;
        QTest::newRow("true is not a number") << QByteArray("true") << true << false << 25;
        QTest::newRow("1.0 is not whole") << QByteArray("1.0") << true << false << 25;
        QTest::newRow("empty") << QByteArray("") << true << false << 25;
        QTest::newRow("blanks around") << QByteArray("  0  ") << false << false << 0;
        // 99999999999 does not fit a 32-bit int. It counts as unreadable and gives the default,
        // neither wrapping round nor stopping at the largest int.
        QTest::newRow("too large for a number") << QByteArray("99999999999") << true << false << 25;
        QTest::newRow("plus sign") << QByteArray("+7") << true << true << 7;
        QTest::newRow("sign alone") << QByteArray("-") << true << false << 25;
        QTest::newRow("letters after") << QByteArray("7a") << true << false << 25;
    }
    void readsFlagsAndWholeNumbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, flagWithDefaultTrue);
        QFETCH(bool, flagWithDefaultFalse);
        QFETCH(int, number);
        const IniFile ini(iniWith("[DEFAULTS]\nProForma=" + value + "\n"));
        // Section and key are asked for in lower case here and in the file's spelling below, so
        // the flag lookup is checked for case as well.
        QCOMPARE(ini.readBool(QStringLiteral("defaults"), QStringLiteral("proforma"), true), flagWithDefaultTrue);
        QCOMPARE(ini.readBool(QStringLiteral("DEFAULTS"), QStringLiteral("ProForma"), false), flagWithDefaultFalse);
        QCOMPARE(ini.readInt(QStringLiteral("DEFAULTS"), QStringLiteral("ProForma"), 25), number);
    }

    // Unlike readInt, which rejects "7a" outright, parseDecimalText takes the longest number at
    // the start of the text and ignores the rest. Text with no number at its start gives 0, so a
    // caller cannot tell "abc" from "0" by the result.
    void readsDecimalsByTheirLeadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("6.3") << "6.3" << 6.3;
        // The point is the only decimal separator, whatever the locale, so "7,5" stops at the
        // comma and gives 7, not 7.5.
        QTest::newRow("comma stops the number") << "7,5" << 7.0;
        QTest::newRow("letters after") << "14%" << 14.0;
        QTest::newRow("no number") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("leading point") << ".5" << 0.5;
        QTest::newRow("negative") << "-2.25" << -2.25;
        QTest::newRow("exponent") << "1e2" << 100.0;
        // An exponent mark without digits is not part of the number: "3e" gives 3, while "1e+2x"
        // further down has a digit after the sign and gives 100.
        QTest::newRow("dangling exponent") << "3e" << 3.0;
        QTest::newRow("infinity is no number") << "inf" << 0.0;
        // 1e999 is beyond the range of a double. The result is 0, so no infinity can enter later
        // sums by this route.
        QTest::newRow("overflow") << "1e999" << 0.0;
        QTest::newRow("signed leading point") << "+.5" << 0.5;
        QTest::newRow("point alone") << "." << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("signed exponent, letters after") << "1e+2x" << 100.0;
        QTest::newRow("negative exponent") << "2E-1" << 0.2;
        QTest::newRow("spaces around") << " 3 " << 3.0;
        // U+0663 is the Arabic-Indic digit three. Unicode-aware digit tests such as QChar::isDigit
        // accept it, so the parser has to compare against 0 to 9 itself.
        QTest::newRow("digits other than 0-9") << QStringLiteral("\u0663") << 0.0;
    }
    void readsDecimalsByTheirLeadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // QCOMPARE on doubles allows a relative difference of about one part in 10^12, which
        // leaves room for rounding in values such as 0.2. An expected 0 gets no such room and must
        // be matched exactly.
        QCOMPARE(parseDecimalText(text), expected);
    }

    void writesDecimalsInShortestForm_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("6") << 6.0 << "6";
        QTest::newRow("7.5") << 7.5 << "7.5";
        QTest::newRow("14") << 14.0 << "14";
        QTest::newRow("6.3") << 6.3 << "6.3";
        // The sum is stored as roughly 0.30000000000000004. Rounding to 15 significant digits
        // removes that tail, and the last row shows that 15 real digits still survive.
        QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "0.3";
        // Without special care a negative zero would be written as "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("15 digits") << 123456.789012345 << "123456.789012345";
    }
    void writesDecimalsInShortestForm()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(IniFile::formatDecimal(value), expected);
        QCOMPARE(parseDecimalText(expected), parseDecimalText(IniFile::formatDecimal(value)));
    }

    void writesKeysKeepingEveryOtherLine()
    {
        const QString path = iniWith("; settings\n"
                                     "[LAYOUT]\n"
                                     "Name=Old\n"
                                     "\n"
                                     "; mail\n"
                                     "[email]\n"
                                     "server = old.example.org\n"
                                     "TEST=test@example.org\n"
                                     "\n"
                                     "[Solo]\n"
                                     "NHSEACode=E1\n");
        IniFile ini(path);
        QVERIFY(ini.writeString(QStringLiteral("LAYOUT"), QStringLiteral("Name"), QStringLiteral("New")));
        // The section and key are found in spite of their case and the blanks around the equals
        // sign. The file's own spelling "server" is kept, but the line is written again without
        // the blanks.
        QVERIFY(ini.writeString(QStringLiteral("EMail"), QStringLiteral("Server"), QStringLiteral("new.example.org")));
        // A new key goes after the last filled line of its section, before the blank line that
        // separates it from the next header. Adding it after the blank would make it look like
        // part of the following block.
        QVERIFY(ini.writeInt(QStringLiteral("EMail"), QStringLiteral("SMTPPort"), 587));
        QVERIFY(ini.writeString(QStringLiteral("SOLO"), QStringLiteral("NHSPSAuthority"), QStringLiteral("Vor PCT")));
        // No [DEFAULTS] section exists yet, so one is added at the end after a blank line. True is
        // written as 1, which readBool understands; the word "true" would read back as the
        // default.
        QVERIFY(ini.writeBool(QStringLiteral("DEFAULTS"), QStringLiteral("Solo"), true));
        QVERIFY(ini.writeDouble(QStringLiteral("DEFAULTS"), QStringLiteral("Superannuation"), 7.5));
        // The whole file is compared byte for byte, so a lost comment, a moved blank line or a
        // changed header fails as surely as a wrong value.
        QCOMPARE(readTestFile(path), QByteArray("; settings\n"
                                                "[LAYOUT]\n"
                                                "Name=New\n"
                                                "\n"
                                                "; mail\n"
                                                "[email]\n"
                                                "server=new.example.org\n"
                                                "TEST=test@example.org\n"
                                                "SMTPPort=587\n"
                                                "\n"
                                                "[Solo]\n"
                                                "NHSEACode=E1\n"
                                                "NHSPSAuthority=Vor PCT\n"
                                                "\n"
                                                "[DEFAULTS]\n"
                                                "Solo=1\n"
                                                "Superannuation=7.5\n"));
        // What was written reads back through the same object and a fresh one.
        QCOMPARE(ini.readString(QStringLiteral("email"), QStringLiteral("SERVER")), QStringLiteral("new.example.org"));
        // The default of readDouble is passed as text, unlike those of readInt and readBool.
        QCOMPARE(IniFile(path).readDouble(QStringLiteral("DEFAULTS"), QStringLiteral("Superannuation"), QStringLiteral("0")), 7.5);
    }

    void keepsLineEndingsAndCreatesMissingFiles()
    {
        // The added line must end in CRLF like the lines around it, or the file would end up with
        // mixed endings.
        const QString crlf = iniWith("[LAYOUT]\r\nName=Old\r\n", QStringLiteral("crlf.ini"));
        IniFile a(crlf);
        QVERIFY(a.writeString(QStringLiteral("LAYOUT"), QStringLiteral("Telephone"), QStringLiteral("01234")));
        QCOMPARE(readTestFile(crlf), QByteArray("[LAYOUT]\r\nName=Old\r\nTelephone=01234\r\n"));

        // Nothing exists at this path. Reading gives the default without failing, and the first
        // write creates the file with plain LF endings and no blank line ahead of its first
        // section.
        const QString fresh = m_dir.filePath(QStringLiteral("fresh.ini"));
        IniFile b(fresh);
        QCOMPARE(b.readString(QStringLiteral("LAYOUT"), QStringLiteral("Name"), QStringLiteral("none")), QStringLiteral("none"));
        QVERIFY(b.writeString(QStringLiteral("LAYOUT"), QStringLiteral("Name"), QStringLiteral("A")));
        QCOMPARE(readTestFile(fresh), QByteArray("[LAYOUT]\nName=A\n"));
    }

    void valueWithLineBreakStaysOneKey()
    {
        const QString path = iniWith("", QStringLiteral("breaks.ini"));
        IniFile ini(path);
        // Written as it stands, this login would put "Password=x" on a line of its own and so add
        // a second key. The line break has to become a space, giving "me Password=x" as one value.
        QVERIFY(ini.writeString(QStringLiteral("EMail"), QStringLiteral("Login"), QStringLiteral("me\nPassword=x")));
        // A second object reads the file afresh, so the result comes from what is on disk and not
        // from anything the writer holds in memory.
        const IniFile again(path);
        QCOMPARE(again.readString(QStringLiteral("EMail"), QStringLiteral("Password"), QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(again.readString(QStringLiteral("EMail"), QStringLiteral("Login")), QStringLiteral("me Password=x"));
    }

    void replacesAWholeSection()
    {
        const QString path = iniWith("[EMailText]\nb=two\na=one\nz=\n3=three\n5=five\n[EMail]\nTEST=t\n",
                                     QStringLiteral("text.ini"));
        IniFile ini(path);
        // Values come back in file order whatever their keys are called: b, a, z, 3, 5 gives two,
        // one, empty, three, five. Sorting by key would scramble the text, and skipping the empty
        // value would lose a blank line of the mail.
        QCOMPARE(ini.readSectionValues(QStringLiteral("emailtext")),
                 QStringList({QStringLiteral("two"), QStringLiteral("one"), QString(), QStringLiteral("three"), QStringLiteral("five")}));

        const QStringList shorter{QStringLiteral("Dear"), QString(), QStringLiteral("Thanks")};
        // Five old values give way to three, so this also shows that no old line stays behind
        // after the new ones.
        QVERIFY(ini.replaceSectionValues(QStringLiteral("EMailText"), shorter));
        QCOMPARE(IniFile(path).readSectionValues(QStringLiteral("EMailText")), shorter);
        QCOMPARE(IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("TEST")), QStringLiteral("t"));

        // An empty list removes the header too, not just the lines under it.
        QVERIFY(ini.replaceSectionValues(QStringLiteral("EMailText"), {}));
        QVERIFY(!IniFile(path).sectionExists(QStringLiteral("EMailText")));
        QCOMPARE(readTestFile(path), QByteArray("[EMail]\nTEST=t\n"));
    }

    void refusedWriteIsReported_data()
    {
        QTest::addColumn<QString>("path");
        // The rows hold paths only. The folder and files that make them unwritable are set up in
        // the test body, since the table is built before the body first runs.
        QTest::newRow("path is a folder") << m_dir.filePath(QStringLiteral("folder.ini"));
        QTest::newRow("path under a regular file") << m_dir.filePath(QStringLiteral("plain.txt/VorPayments.ini"));
        // A write may create a file but not the folder it belongs in.
        QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("nowhere/VorPayments.ini"));
        QTest::newRow("read-only file") << m_dir.filePath(QStringLiteral("readonly.ini"));
    }
    void refusedWriteIsReported()
    {
        QFETCH(QString, path);
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.ini"));
        writeTestFile(m_dir, QStringLiteral("plain.txt"), "plain");
        const QString readOnly = m_dir.filePath(QStringLiteral("readonly.ini"));
        // The body runs once per row in the same folder. After the first row the file is already
        // read-only, and writing it again would fail, so it is made just once.
        if (!QFile::exists(readOnly)) {
            writeTestFile(m_dir, QStringLiteral("readonly.ini"), "[LAYOUT]\nName=kept\n");
            QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        IniFile ini(path);
        QVERIFY(!ini.writeString(QStringLiteral("LAYOUT"), QStringLiteral("Name"), QStringLiteral("x")));
        QVERIFY(!ini.errorString().isEmpty());
        // The section writer has to refuse in the same way as the single-key writer.
        QVERIFY(!ini.replaceSectionValues(QStringLiteral("EMailText"), {QStringLiteral("x")}));
        // Checked after each row, whichever path was refused: neither the plain file nor the
        // read-only one may have been changed by the attempt.
        QCOMPARE(readTestFile(m_dir.filePath(QStringLiteral("plain.txt"))), QByteArray("plain"));
        QCOMPARE(readTestFile(readOnly), QByteArray("[LAYOUT]\nName=kept\n"));
    }

    void erasingASectionKeepsOtherBlankLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // With nothing to erase the call still succeeds, and even the blank line at the end of the
        // file stays as it was.
        QTest::newRow("no such section") << QByteArray("[EMail]\nTEST=t\n\n") << QByteArray("[EMail]\nTEST=t\n\n");
        // The blank line before the erased section stays, because it now separates [A] from [B].
        QTest::newRow("middle section") << QByteArray("[A]\nk=1\n\n[EMailText]\n1=x\n[B]\nk=2\n\n")
                                        << QByteArray("[A]\nk=1\n\n[B]\nk=2\n\n");
        // Here nothing follows the erased section, so the blank line that set it apart goes as
        // well and the file ends right after "k=1".
        QTest::newRow("last section and the blank before it")
            << QByteArray("[A]\nk=1\n\n[emailtext]\n1=x\n\n") << QByteArray("[A]\nk=1\n");
    }
    void erasingASectionKeepsOtherBlankLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = iniWith(before, QStringLiteral("erase.ini"));
        IniFile ini(path);
        QVERIFY(ini.eraseSection(QStringLiteral("EMailText")));
        QCOMPARE(readTestFile(path), after);
    }

    void missingFileGivesDefaults()
    {
        const PaymentSettings s = LoadSettings(m_dir.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(s.DefaultSuperannuation, 0.0);
        // The two rates have different defaults: 0 for this one's counterpart, which means no
        // deduction, and 14 for the employer.
        QCOMPARE(s.DefaultEmployerannuation, 14.0);
        QVERIFY(s.NoSuperannuation());
        QVERIFY(!s.ProFormaMode && !s.PartSuperannuationMode && !s.SoloMode);
        QCOMPARE(s.MailPort, 25);
        QVERIFY(s.LayoutName.isEmpty() && s.MailServer.isEmpty() && s.MailPassword.isEmpty());
        // With pro forma mode off the list is empty; it does not hold six blank lines.
        QVERIFY(s.ProFormaLines.isEmpty() && s.MailTextLines.isEmpty());
    }

    void loadsEverySetting()
    {
        // The input is deliberately uneven: section names in mixed case, blanks around a value, a
        // 2 as a flag and gaps in the address lines. All three switches are on, so the sections
        // that depend on them are read too.
        const PaymentSettings s = LoadSettings(iniWith(
            "[layout]\nName= Vor OOH \nAddress=1 High St\nTelephone=01234 567890\n"
            "[Defaults]\nSuperannuation=6.3\nEmployerannuation=14.38\nProForma=2\nPartSuperannuation=1\nSolo=1\n"
            "[PROFORMA]\nAdd1=Dr A\nAdd3=Town\nAdd6=Postcode\n"
            "[EMailText]\n1=Please find attached\n2=\n3=Regards\n"
            "[email]\nFromAddress=pay@example.org\nFromName=Payments\nServer=smtp.example.org\nLogin=pay\n"
            "Password=old-clear\nTEST=test@example.org\nSMTPPort=587\n"
            "[SOLO]\nNHSPSAuthority=Vor PCT\nNHSEACode=E123\n",
            QStringLiteral("full.ini")));
        QCOMPARE(s.LayoutName, QStringLiteral("Vor OOH"));
        QCOMPARE(s.LayoutTelephone, QStringLiteral("01234 567890"));
        QCOMPARE(s.DefaultSuperannuation, 6.3);
        QCOMPARE(s.DefaultEmployerannuation, 14.38);
        QVERIFY(!s.NoSuperannuation());
        QVERIFY(s.ProFormaMode && s.PartSuperannuationMode && s.SoloMode);
        // Add1 to Add6 are fixed places. Only 1, 3 and 6 are in the file, and the others become
        // empty strings, so "Postcode" stays in sixth position.
        QCOMPARE(s.ProFormaLines, QStringList({QStringLiteral("Dr A"), QString(), QStringLiteral("Town"), QString(),
                                               QString(), QStringLiteral("Postcode")}));
        QCOMPARE(s.MailTextLines, QStringList({QStringLiteral("Please find attached"), QString(), QStringLiteral("Regards")}));
        QCOMPARE(s.MailFromAddress, QStringLiteral("pay@example.org"));
        QCOMPARE(s.MailFromName, QStringLiteral("Payments"));
        QCOMPARE(s.MailServer, QStringLiteral("smtp.example.org"));
        QCOMPARE(s.MailLogin, QStringLiteral("pay"));
        QCOMPARE(s.MailPassword, QStringLiteral("old-clear"));   // older release, in clear
        QCOMPARE(s.MailTestAddress, QStringLiteral("test@example.org"));
        QCOMPARE(s.MailPort, 587);
        QCOMPARE(s.SoloAuthority, QStringLiteral("Vor PCT"));
        QCOMPARE(s.SoloEACode, QStringLiteral("E123"));
    }

    void switchesDecideWhatIsRead_data()
    {
        QTest::addColumn<QByteArray>("defaults");
        QTest::addColumn<bool>("noSuperannuation");
        QTest::addColumn<double>("employer");
        QTest::addColumn<bool>("proForma");
        QTest::addColumn<bool>("solo");
        // The limit for deducting lies between this row and the next: 0.1 counts as a rate, 0.09
        // as none.
        QTest::newRow("0.1 deducts") << QByteArray("Superannuation=0.1") << false << 14.0 << false << false;
        QTest::newRow("0.09 does not") << QByteArray("Superannuation=0.09") << true << 14.0 << false << false;
        QTest::newRow("non-numeric rate") << QByteArray("Superannuation=abc") << true << 14.0 << false << false;
        // A written 0.00 is a real value and replaces the default of 14, whereas leaving the key
        // out keeps 14.
        QTest::newRow("editor's unticked rates") << QByteArray("Superannuation=0.00\nEmployerannuation=0.00") << true << 0.0 << false << false;
        QTest::newRow("yes is no flag") << QByteArray("ProForma=yes\nSolo=yes") << true << 14.0 << false << false;
        QTest::newRow("2 is a flag") << QByteArray("ProForma=2\nSolo=2") << true << 14.0 << true << true;
    }
    void switchesDecideWhatIsRead()
    {
        QFETCH(QByteArray, defaults);
        QFETCH(bool, noSuperannuation);
        QFETCH(double, employer);
        QFETCH(bool, proForma);
        QFETCH(bool, solo);
        // The [ProForma] and [solo] sections are in the file on each row, so an empty list or code
        // below can only come from the switch being off. The port "twenty" is no number and falls
        // back to 25.
        const PaymentSettings s = LoadSettings(iniWith("[DEFAULTS]\n" + defaults
                                                       + "\n[ProForma]\nAdd1=Dr A\n[solo]\nNHSEACode=E1\n"
                                                         "[EMail]\nSMTPPort=twenty\n",
                                                       QStringLiteral("switches.ini")));
        QCOMPARE(s.NoSuperannuation(), noSuperannuation);
        QCOMPARE(s.DefaultEmployerannuation, employer);
        QCOMPARE(s.ProFormaMode, proForma);
        QCOMPARE(s.SoloMode, solo);
        QCOMPARE(s.ProFormaLines.size(), proForma ? 6 : 0);
        QCOMPARE(s.SoloEACode, solo ? QStringLiteral("E1") : QString());
        QCOMPARE(s.MailPort, 25);
    }

    // A port the mail session cannot use is reported with the key and its
    // value; a valid one reads as before, and so does the port read.
    void mailPortProblem_data()
    {
        // Port and problem are separate results. An unusable number such as 65536 is still handed
        // over in MailPort, so code that opens a connection has to look at MailPortProblem and not
        // rely on the port alone.
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("problem");
        // The message quotes the text from the file, not the port that resulted, so "abc" appears
        // in it although MailPort is 25.
        const auto notAPort = [](const char *value) {
            return QStringLiteral("[EMail] SMTPPort \"%1\" is not a port number (1 to 65535)").arg(QLatin1String(value));
        };
        QTest::newRow("missing") << QByteArray("Server=smtp") << 25 << QString();
        // An empty value counts as not set: the default applies and nothing is reported.
        QTest::newRow("empty") << QByteArray("SMTPPort=") << 25 << QString();
        QTest::newRow("587 with blanks") << QByteArray("SMTPPort= 587 ") << 587 << QString();
        QTest::newRow("1") << QByteArray("SMTPPort=1") << 1 << QString();
        QTest::newRow("65535") << QByteArray("smtpport=65535") << 65535 << QString();
        QTest::newRow("abc") << QByteArray("SMTPPort=abc") << 25 << notAPort("abc");
        // The 25 here is the default, not the digits at the start of the text, because whole
        // numbers are read strictly. That is why a problem is reported although the port looks
        // right.
        QTest::newRow("25 and text") << QByteArray("SMTPPort=25 smtp") << 25 << notAPort("25 smtp");
        QTest::newRow("0, the editor's empty box") << QByteArray("SMTPPort=0") << 0 << notAPort("0");
        QTest::newRow("65536") << QByteArray("SMTPPort=65536") << 65536 << notAPort("65536");
        QTest::newRow("negative") << QByteArray("SMTPPort=-25") << -25 << notAPort("-25");
    }
    void mailPortProblem()
    {
        QFETCH(QByteArray, email);
        QFETCH(int, port);
        QFETCH(QString, problem);
        const PaymentSettings s = LoadSettings(iniWith("[EMail]\n" + email + "\n", QStringLiteral("port.ini")));
        QCOMPARE(s.MailPort, port);
        QCOMPARE(s.MailPortProblem, problem);
    }

    void passwordIsStoredProtected()
    {
        const QString path = iniWith("[EMail]\nLogin=pay\n", QStringLiteral("secret.ini"));
        IniFile ini(path);
        // The pound sign, the blank and the equals sign check that characters outside ASCII, and
        // those with a meaning in the file, survive the round trip.
        const QString password = QStringLiteral("S3cret £ pass=word");
        // Starts as None so that the comparison below shows writeSecret really filled it in.
        SecretPlace place = SecretPlace::None;
        QVERIFY(writeSecret(ini, SettingKeys::MailPassword, password, &place));
        // No keyring answers in the test's environment: the file keeps it.
        QCOMPARE(place, SecretPlace::SettingsFile);

        const QByteArray file = readTestFile(path);
        QVERIFY(!file.contains("S3cret"));
        const QString stored = IniFile(path).readString(QStringLiteral("EMail"), QStringLiteral("Password"));
        QVERIFY(isProtectedSecret(stored));
        QCOMPARE(LoadSettings(path).MailPassword, password);

        // A new nonce every time: two saves of one password differ.
        QString again;
        QVERIFY(protectSecret(password, &again));
        QVERIFY(again != stored);
        QCOMPARE(revealSecret(again), password);

        // The key file must hold exactly 32 bytes and be open to its owner alone. On Unix Qt also
        // reports the current user's rights as ReadUser and WriteUser, so those two bits are
        // masked out before comparing.
        QFile key(secretKeyPath());
        QCOMPARE(key.size(), qint64(32));
        QCOMPARE(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // Empty stays empty, so an unticked authentication writes nothing to open.
        QString empty = QStringLiteral("x");
        QVERIFY(protectSecret(QString(), &empty));
        QVERIFY(empty.isEmpty());
    }

    void unopenableProtectedValueGivesEmptyPassword_data()
    {
        QTest::addColumn<bool>("otherKey");
        QTest::addColumn<QString>("damage");
        // Deleting the key after protecting the value stands in for a file copied from another
        // user, whose key is not at hand.
        QTest::newRow("another user's key") << true << QString();
        QTest::newRow("cut short") << false << QStringLiteral("cut");
        QTest::newRow("not base64") << false << QStringLiteral("garble");
        QTest::newRow("prefix only") << false << QStringLiteral("prefix");
    }
    void unopenableProtectedValueGivesEmptyPassword()
    {
        QFETCH(bool, otherKey);
        QFETCH(QString, damage);
        QString stored;
        // The first row deletes the key file, so the rows after it count on protectSecret making a
        // new one.
        QVERIFY(protectSecret(QStringLiteral("secret"), &stored));
        // Each kind of damage leaves something different: eight characters missing from the end,
        // characters appended that base64 does not have, or nothing but the prefix up to and
        // including its colon.
        if (damage == QLatin1String("cut"))
            stored.chop(8);
        else if (damage == QLatin1String("garble"))
            stored.append(QStringLiteral("!!**"));
        else if (damage == QLatin1String("prefix"))
            stored = stored.left(stored.indexOf(QLatin1Char(':')) + 1);
        if (otherKey)
            QVERIFY(QFile::remove(secretKeyPath()));
        const QString path = iniWith("[EMail]\nPassword=" + stored.toLatin1() + "\n", QStringLiteral("bad.ini"));
        // The result must be empty and not the stored text, which would otherwise be used as if it
        // were a password in clear, the way values from older releases are.
        QCOMPARE(LoadSettings(path).MailPassword, QString());
        if (otherKey) {
            // A new key was not made just by reading.
            QVERIFY(!QFile::exists(secretKeyPath()));
        }
    }

    void refusedKeyFileStopsTheWrite()
    {
        // The key's folder cannot be made: a regular file stands in its place.
        QFile::remove(secretKeyPath());
        const QString folder = QFileInfo(secretKeyPath()).absolutePath();
        // The folder has to go first, since a regular file cannot be created under a name that a
        // folder holds.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = iniWith("[EMail]\nPassword=old\n", QStringLiteral("nokey.ini"));
        IniFile ini(path);
        QString failed;
        // Both output arguments can be used independently: the place is passed as null here, while
        // the last one receives the path that could not be written.
        QVERIFY(!writeSecret(ini, SettingKeys::MailPassword, QStringLiteral("new-secret"), nullptr, &failed));
        QCOMPARE(failed, secretKeyPath());
        // The old value must remain untouched. Falling back to storing the new password in clear
        // would show up here.
        QCOMPARE(readTestFile(path), QByteArray("[EMail]\nPassword=old\n"));
        // Clears the blocking file away so that the key's folder can be made again in a later run.
        QVERIFY(QFile::remove(folder));
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
