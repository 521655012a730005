/*
 * Gives typed access to the settings through the key table: each function takes the section, the
 * name and, for reads, the default from the SettingKey and hands them to IniFile. The entry's type
 * is not checked here, so the caller must pick the function that suits the key.
 */
#include "common/settings/SettingsKeys.h"


QString readText(const IniFile &ini, const SettingKey &key)
{
    return ini.readString(key.section, key.key, key.defaultText);
}

double readDecimal(const IniFile &ini, const SettingKey &key)
{
    return ini.readDouble(key.section, key.key, key.defaultText);
}

bool readFlag(const IniFile &ini, const SettingKey &key)
{
    // The default is text: "0" becomes false, another whole number true, and one that does not
    // parse false.
    return ini.readBool(key.section, key.key, IniFile::parseWholeNumber(key.defaultText).value_or(0) != 0);
}

int readWholeNumber(const IniFile &ini, const SettingKey &key)
{
    return ini.readInt(key.section, key.key, IniFile::parseWholeNumber(key.defaultText).value_or(0));
}

QString portNumberProblem(const IniFile &ini, const SettingKey &key)
{
    // A missing key yields its default, so MailPort passes as 25, while 70000 parses but fails the
    // range.
    const QString text = readText(ini, key);
    if (text.isEmpty())
        return QString();
    const std::optional<int> port = IniFile::parseWholeNumber(text);
    if (port && *port >= 1 && *port <= 65535)
        return QString();
    return QStringLiteral("[%1] %2 \"%3\" is not a port number (1 to 65535)").arg(key.section, key.key, text);
}

bool writeText(IniFile &ini, const SettingKey &key, const QString &value)
{
    return ini.writeString(key.section, key.key, value);
}

bool writeDecimal(IniFile &ini, const SettingKey &key, double value)
{
    return ini.writeDouble(key.section, key.key, value);
}

bool writeFlag(IniFile &ini, const SettingKey &key, bool value)
{
    return ini.writeBool(key.section, key.key, value);
}

bool writeWholeNumber(IniFile &ini, const SettingKey &key, int value)
{
    return ini.writeInt(key.section, key.key, value);
}
