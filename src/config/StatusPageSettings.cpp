/*
 * Reads the status page's address, port and token from the Status section of the settings store,
 * and refuses the page at the first bad value with a message that starts with kOff. Addresses are
 * parsed to bytes with inet_pton, and those bytes serve both the loopback test and the Host check.
 * A non-loopback address is refused when no token is set.
 */
#include "config/StatusPageSettings.h"

#include "common/PasswordHash.h"
#include "platform/SettingsStore.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace {

const QString kSection = QStringLiteral("Status");
const QString kAddressKey = QStringLiteral("Adresse");
const QString kPortKey = QStringLiteral("Port");
const QString kTokenKey = QStringLiteral("Token");
const QString kOff = QStringLiteral("Statusseite aus: ");
const QString kBearer = QStringLiteral("Bearer ");
// Token length bounds, both inclusive: a token of 15 or 257 characters is refused.
constexpr qsizetype kShortestToken = 16;
constexpr qsizetype kLongestToken = 256;
constexpr unsigned kLoopbackNet = 127;

bool allOf(const QString &text, bool (*allowed)(QChar))
{
    return std::all_of(text.cbegin(), text.cend(), allowed);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The characters of a numeric IPv4 or IPv6 address (no zone, no host name).
bool isAddressCharacter(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'.'
           || c == u':';
}

// Characters that pass unchanged in a URL and in an Authorization header.
bool isTokenCharacter(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-'
           || c == u'.' || c == u'_' || c == u'~';
}

// The bytes of a numeric IPv4 or IPv6 address (no zone, no host name).
struct NumericAddress
{
    bool v4 = false;
    // Zero-initialised, so an IPv4 value, which fills only the first 4 bytes, compares equal to
    // another with the same 4 bytes.
    std::array<unsigned char, 16> bytes {}; // IPv4: the first 4

    bool operator==(const NumericAddress &) const = default;
};

std::optional<NumericAddress> numericAddress(const QString &address)
{
    // The character check also keeps toLatin1 lossless and shuts out zone suffixes such as "%eth0"
    // before inet_pton sees the text.
    if (address.isEmpty() || !allOf(address, isAddressCharacter))
        return std::nullopt;
    const QByteArray text = address.toLatin1();
    NumericAddress numeric;
    if (inet_pton(AF_INET, text.constData(), numeric.bytes.data()) == 1) {
        numeric.v4 = true;
        return numeric;
    }
    if (inet_pton(AF_INET6, text.constData(), numeric.bytes.data()) == 1)
        return numeric;
    return std::nullopt;
}

// Whether the numeric address is a loopback address (127.0.0.0/8, ::1, or 127.0.0.0/8 mapped
// into IPv6); nothing when the text is no numeric address at all.
std::optional<bool> loopbackOf(const QString &address)
{
    const std::optional<NumericAddress> numeric = numericAddress(address);
    if (!numeric)
        return std::nullopt;
    const auto &bytes = numeric->bytes;
    if (numeric->v4)
        return bytes[0] == kLoopbackNet;
    constexpr std::array<unsigned char, 12> kMappedPrefix {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const bool mapped = std::equal(kMappedPrefix.cbegin(), kMappedPrefix.cend(), bytes.cbegin());
    if (mapped)
        return bytes[12] == kLoopbackNet;
    const bool one = bytes[15] == 1 && std::all_of(bytes.cbegin(), bytes.cend() - 1, [](auto b) {
        return b == 0;
    });
    return one;
}

// The name of a Host header without its port (":" and 1 to 5 digits): a name, an IPv4 address,
// or an IPv6 address in brackets; nothing when the header has no such form.
std::optional<QString> hostWithoutPort(const QString &host)
{
    // A bracketed IPv6 name ends after its ']', and any other name at its first ':'; e.g.
    // "[::1]:8080" gives end 5 and port ":8080".
    qsizetype end = host.startsWith(u'[') ? host.indexOf(u']') + 1 : host.indexOf(u':');
    if (end == -1)
        end = host.size();
    // End 0 means an empty name, as in ":80", or a '[' with no ']', where indexOf gives -1 and
    // adding 1 makes 0.
    if (end <= 0)
        return std::nullopt;
    const QString port = host.mid(end);
    // The rest must be empty or a ':' followed by 1 to 5 digits; the port number's range is not
    // checked here.
    const bool portRight = port.isEmpty()
                           || (port.startsWith(u':') && port.size() >= 2 && port.size() <= 6
                               && allOf(port.mid(1), isDigit));
    if (!portRight)
        return std::nullopt;
    return host.left(end);
}

StatusPageReading refused(const QString &problem)
{
    return {std::nullopt, kOff + problem};
}

} // namespace

StatusPageReading readStatusPageSettings(const SettingsStore &store)
{
    StatusPageSettings settings;
    // Port is checked only when the key exists, so a missing key keeps the default. A key that is
    // present but blank returns no settings and no problem, which switches the page off.
    if (store.contains(kSection, kPortKey)) {
        const QString port = store.value(kSection, kPortKey).trimmed();
        if (port.isEmpty())
            return {};
        const uint number = port.toUInt();
        // "70000" fails on range, "000080" fails on length although it is 80, and "0" fails on the
        // lower bound.
        if (!allOf(port, isDigit) || port.size() > 5 || number < 1 || number > 65535)
            return refused(QStringLiteral("Status/Port \"%1\" ist keine Portnummer von 1 bis 65535")
                               .arg(port));
        settings.port = static_cast<quint16>(number);
    }
    const QString address = store.value(kSection, kAddressKey).trimmed();
    if (!address.isEmpty())
        settings.address = address;
    const std::optional<bool> loopback = loopbackOf(settings.address);
    if (!loopback)
        return refused(QStringLiteral("Status/Adresse \"%1\" ist keine IP-Adresse (etwa 127.0.0.1, "
                                      "192.168.1.20 oder ::1)")
                           .arg(settings.address));

    settings.token = store.value(kSection, kTokenKey).trimmed();
    if (!settings.token.isEmpty()
        && (settings.token.size() < kShortestToken || settings.token.size() > kLongestToken
            || !allOf(settings.token, isTokenCharacter)))
        return refused(QStringLiteral("Status/Token muss %1 bis %2 Zeichen lang sein, nur "
                                      "Buchstaben, Ziffern und - . _ ~")
                           .arg(kShortestToken)
                           .arg(kLongestToken));
    if (!*loopback && settings.token.isEmpty())
        return refused(QStringLiteral("Status/Adresse %1 ist von anderen Rechnern erreichbar, "
                                      "dafür fehlt Status/Token")
                           .arg(settings.address));
    return {settings, {}};
}

bool StatusPageSettings::admits(const QString &authorization, const QString &queryToken) const
{
    // No token admits every request; readStatusPageSettings permits that only for a loopback
    // address.
    if (token.isEmpty())
        return true;
    const bool bearer = authorization.startsWith(kBearer, Qt::CaseInsensitive);
    // A Bearer header wins over the query token; any other Authorization value falls back to
    // queryToken.
    const QString offered = bearer ? authorization.mid(kBearer.size()).trimmed() : queryToken;
    return PasswordHash::samePlainText(token, offered);
}

bool StatusPageSettings::answersHost(const QString &host) const
{
    if (!token.isEmpty())
        return true;
    const std::optional<QString> name = hostWithoutPort(host.trimmed());
    if (!name)
        return false;
    if (name->compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const bool bracketed = name->startsWith(u'[');
    const std::optional<NumericAddress> asked =
        numericAddress(bracketed ? name->mid(1, name->size() - 2) : *name);
    // IPv6 only in brackets, IPv4 never.
    if (!asked || asked->v4 == bracketed)
        return false;
    return asked == numericAddress(QStringLiteral("127.0.0.1"))
           || asked == numericAddress(QStringLiteral("::1")) || asked == numericAddress(address);
}
