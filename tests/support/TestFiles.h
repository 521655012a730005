#pragma once

#include <QString>
#include <QTemporaryDir>

// Writes text to a file (bytes as given, Latin-1) and returns its path.
QString writeTestFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);
// Reads a whole file; empty when it cannot be read.
QByteArray readTestFile(const QString &path);
