/*
 * Seals and opens short texts with libsodium's secretbox under one key file per user.
 * protectSecret reads the key, or makes it when that fails, and stores nonce, tag and ciphertext
 * as base64 behind a prefix. revealSecret takes the same layout apart but never makes a key, since
 * a new one could not open an existing text.
 */
#include "common/settings/SecretProtection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <unistd.h>

#include <mutex>

namespace {

// Tells sealed values from clear ones; if it changed, values already saved would be returned as if
// they were clear text.
const QLatin1String Prefix("vorsecret1:");

bool sodiumReady()
{
    static std::once_flag once;
    static bool ready = false;
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure. A failure is
    // remembered until the program ends.
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The key bytes, wiped when they go out of scope.
struct Key
{
    // Not initialised: use only after readKey or makeKey has returned true.
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

bool readKey(Key &key)
{
    QFile file(secretKeyPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 got = file.read(reinterpret_cast<char *>(key.bytes), sizeof key.bytes);
    char extra;
    // The extra read must find the end of the file, so 32 bytes pass while 31 or 33 are refused.
    return got == qint64(sizeof key.bytes) && file.read(&extra, 1) == 0;
}

bool makeKey(Key &key)
{
    const QString path = secretKeyPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole under a passing name, then linked in place: a program
    // that starts at the same moment never reads a key half written, and
    // when another made the key meanwhile, that one is used.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // Without the flush, bytes still in the buffer could be missing from the file when it is
    // linked.
    const bool written = file.write(reinterpret_cast<const char *>(key.bytes), sizeof key.bytes)
                         == qint64(sizeof key.bytes)
        && file.flush();
    if (!written)
        return false;
    // link() refuses to replace an existing file, so a key already in use is never overwritten,
    // not even one of the wrong length; readKey then fails again and so does this.
    if (::link(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return errno == EEXIST && readKey(key);
    return true;
}

} // namespace

QString secretKeyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/VorPayments/secret.key");
}

bool isProtectedSecret(const QString &stored)
{
    return stored.startsWith(Prefix);
}

bool protectSecret(const QString &clear, QString *protectedText, QString *error)
{
    // Cleared first, so a failure leaves no old text behind.
    protectedText->clear();
    if (clear.isEmpty())
        return true;
    Key key;
    if (!sodiumReady() || (!readKey(key) && !makeKey(key))) {
        if (error)
            *error = secretKeyPath();
        return false;
    }
    QByteArray message = clear.toUtf8();
    // An 8-byte password gives 24 + 16 + 8 = 48 bytes, which is 64 base64 characters, or 75 with
    // the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    // A fresh nonce for every call, as secretbox requires under one key; sealing the same password
    // twice gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          quint64(message.size()), nonce, key.bytes);
    sodium_memzero(message.data(), size_t(message.size()));
    *protectedText = Prefix + QString::fromLatin1(sealed.toBase64());
    return true;
}

QString revealSecret(const QString &stored)
{
    if (!isProtectedSecret(stored))
        return stored;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(Prefix.size()).toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    Key key;
    // The length is tested before the subtraction below, which would otherwise go negative. Broken
    // base64 decodes to nothing and ends here too.
    if (sealed.size() < overhead || !sodiumReady() || !readKey(key))
        return QString();
    QByteArray message(sealed.size() - overhead, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The tag is checked as part of opening, so another key or a changed byte gives a failure, not
    // garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES),
                                   nonce, key.bytes) != 0)
        return QString();
    const QString clear = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return clear;
}
