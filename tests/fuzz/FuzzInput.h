#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// What the fuzz targets that read files share: an application object and a
// scratch folder made once (removed again when the fuzzer exits), and each
// input written there as a file of the given name.
inline QTemporaryDir &fuzzSetUp(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    return dir;
}

inline QString writeFuzzInput(const QTemporaryDir &dir, const QString &name, const uint8_t *data, size_t size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}
