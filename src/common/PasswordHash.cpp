#include "common/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kPrefix = QStringLiteral("$pbkdf2-sha256$");
constexpr int kIterations = 210000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10000000;

QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray password = secret.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
        reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
        iterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char *>(key.data()));
    return ok == 1 ? key : QByteArray();
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size()
           && CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

} // namespace

namespace PasswordHash {

QString hash(const QString &secret)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        qFatal("No random bytes for a password salt");
    const QByteArray key = derive(secret, salt, kIterations);
    return kPrefix + QString::number(kIterations) + u'$' + QString::fromLatin1(salt.toBase64())
           + u'$' + QString::fromLatin1(key.toBase64());
}

bool isHash(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

bool matches(const QString &stored, const QString &entry)
{
    if (!isHash(stored)) {
        // A plain secret: compare digests so that the time does not depend on the content.
        const auto digest = [](const QString &text) {
            return QByteArray(derive(text, QByteArrayLiteral("plain"), 1));
        };
        return sameBytes(digest(stored), digest(entry));
    }
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[2].toLatin1());
    return !key.isEmpty() && sameBytes(derive(entry, salt, iterations), key);
}

} // namespace PasswordHash
