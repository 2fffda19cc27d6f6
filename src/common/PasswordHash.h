#pragma once

#include <QString>

// Secrets (the operator password, the service and display codes) are kept as salted, slow
// hashes: "$pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>" (PBKDF2-HMAC-SHA256).
// The text holds no comma and no double quote, so it fits every comma-list text item.
namespace PasswordHash {

QString hash(const QString &secret);
bool isHash(const QString &stored);
// Whether the entry is the secret. A stored value that is not a hash is an older plain-text
// secret and is compared as text. Comparisons take the same time however much of them matches.
bool matches(const QString &stored, const QString &entry);

} // namespace PasswordHash
