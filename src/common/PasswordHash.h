#pragma once

#include <QString>

#include <optional>

// Secrets (the operator password, the service and display codes) are kept as salted, slow
// hashes: "$pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>" (PBKDF2-HMAC-SHA256).
// The text holds no comma and no double quote, so it fits every comma-list text item.
// Every function is safe to call from any thread; each derivation takes its iterations' time.
namespace PasswordHash {

// The work factor of new hashes: OWASP's figure for PBKDF2-HMAC-SHA256.
constexpr int kIterations = 600000;

// The outcome of checking an entry against a stored secret.
struct Verdict
{
    bool matches = false;
    // The stored form is not a hash with the current work factor (plain text, or another
    // count): once the entry matched, it is worth storing a new hash of it.
    bool outdated = false;
};

// A new hash of the secret with a fresh random salt; nothing when no salt or no key could be
// derived.
std::optional<QString> hash(const QString &secret, int iterations = kIterations);
bool isHash(const QString &stored);
// Whether the entry is the secret. A stored value that is not a hash is an older plain-text
// secret and is compared as text. An empty stored value is no secret and matches nothing, not
// even an empty entry. A derivation that fails never matches. Comparisons take the same time
// however much of them matches.
Verdict verify(const QString &stored, const QString &entry, int currentIterations = kIterations);
// Whether two plain secrets (an access token, for instance) are the same text; an empty stored
// secret matches nothing. The comparison takes the same time however much of them matches,
// whatever their lengths.
bool samePlainText(const QString &stored, const QString &entry);

} // namespace PasswordHash
