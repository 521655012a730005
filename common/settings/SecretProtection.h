#pragma once

#include <QString>

// Protects a stored secret (the SMTP password) with a per-user key, so that a
// copied or shared settings file does not give the password away.
// The key is a random 32-byte file, mode 0600, in the user's configuration
// folder under "VorPayments/", made on first use; the three programs share it.

// Where the key lives.
QString secretKeyPath();

// The protected form: a prefix and the base64 of nonce and ciphertext.
// Empty stays empty. Returns false when the key cannot be read or made;
// then *error names the key file.
bool protectSecret(const QString &clear, QString *protectedText, QString *error = nullptr);

// Back to clear text. A value without the prefix was written by an older
// release in clear and is returned unchanged. A protected value that cannot
// be opened (another user's key, damaged text) gives an empty text.
QString revealSecret(const QString &stored);

// True when the text is in protected form.
bool isProtectedSecret(const QString &stored);
