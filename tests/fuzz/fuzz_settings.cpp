// libFuzzer target: a settings file of any bytes, read as both programs read
// it, then written through the editor's calls and read again.

#include "common/settings/IniFile.h"
#include "common/settings/PaymentSettings.h"
#include "tests/fuzz/FuzzInput.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace {
QTemporaryDir *g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_dir = &fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeFuzzInput(*g_dir, QStringLiteral("VorPayments.ini"), data, size);
    LoadSettings(path);
    IniFile ini(path);
    ini.readSectionValues(QStringLiteral("EMailText"));
    // Writing renames a new file over the old one and waits for the disk:
    // one input in eight, so reading gets most of the time.
    if (size % 8 != 0)
        return 0;
    // A value written is the value read back, whatever the file held around it.
    const QString value = QStringLiteral("written value");
    if (ini.writeString(QStringLiteral("EMail"), QStringLiteral("Server"), value)) {
        IniFile again(path);
        if (again.readString(QStringLiteral("EMail"), QStringLiteral("Server")) != value)
            std::abort();
    }
    ini.replaceSectionValues(QStringLiteral("EMailText"), {QStringLiteral("one"), QStringLiteral("two")});
    ini.eraseSection(QStringLiteral("ProForma"));
    return 0;
}
