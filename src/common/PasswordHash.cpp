/*
 * Hashes and checks secrets with OpenSSL's PBKDF2-HMAC-SHA256. hash() draws a random salt and
 * formats the result; verify() parses that format and derives again with the stored salt and
 * count; plain secrets go through samePlainText(). Every comparison ends in sameBytes(), which
 * compares in constant time.
 */
#include "common/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kPrefix = QStringLiteral("$pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10000000;

std::optional<QByteArray> derive(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray password = secret.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    // Fills all 32 key bytes; any result other than 1 from OpenSSL means there is no key.
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
        reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
        iterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char *>(key.data()));
    if (ok != 1)
        return std::nullopt;
    return key;
}

bool sameBytes(const std::optional<QByteArray> &a, const QByteArray &b)
{
    // A missing or empty derivation never matches, so a failed derive cannot equal an empty stored
    // key. The length check comes first because CRYPTO_memcmp compares only b's size.
    return a && !a->isEmpty() && a->size() == b.size()
           && CRYPTO_memcmp(a->constData(), b.constData(), static_cast<size_t>(b.size())) == 0;
}

} // namespace

namespace PasswordHash {

// A plain secret is compared by digests, so that the time does not depend on the content.
bool samePlainText(const QString &stored, const QString &entry)
{
    if (stored.isEmpty())
        return false;
    // One iteration with a fixed salt turns texts of any length into 32-byte digests, so the
    // length of the comparison does not depend on either text.
    const auto digest = [](const QString &text) {
        return derive(text, QByteArrayLiteral("plain"), 1);
    };
    const auto storedDigest = digest(stored);
    return storedDigest && sameBytes(digest(entry), *storedDigest);
}

std::optional<QString> hash(const QString &secret, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        return std::nullopt;
    const auto key = derive(secret, salt, iterations);
    if (!key)
        return std::nullopt;
    return kPrefix + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64())
           + u'$' + QString::fromLatin1(key->toBase64());
}

bool isHash(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

Verdict verify(const QString &stored, const QString &entry, int currentIterations)
{
    if (!isHash(stored))
        return {samePlainText(stored, entry), true};
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return {};
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    // A count outside 1 to kMaxIterations gives a verdict that neither matches nor is outdated,
    // which caps the work one stored value can cause.
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return {};
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[2].toLatin1());
    // A decoded key whose length is not 32 bytes fails the size check. The outdated flag depends
    // on the count alone, whether or not the entry matched.
    return {sameBytes(derive(entry, salt, iterations), key), iterations != currentIterations};
}

} // namespace PasswordHash
