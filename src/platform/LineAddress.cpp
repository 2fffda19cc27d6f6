/*
 * Turns the text stored for a line into a `LineAddress` and back into its normal form. `parse`
 * tries each scheme prefix case-insensitively, splits off host and port, and checks them with the
 * helpers; any failure goes through `refuse`. A text with no known prefix that still has the form
 * of an address is refused, and any other text becomes a device path unchanged.
 */
#include "platform/LineAddress.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

struct Scheme
{
    const char16_t *prefix;
    LineAddress::Kind kind;
};

constexpr Scheme kSchemes[] = {
    {u"tcp://", LineAddress::Kind::Tcp},
    {u"rfc2217://", LineAddress::Kind::Rfc2217},
};

// The error pointer may be null. The function always returns nothing, so callers can return its
// result directly.
std::optional<LineAddress> refuse(QString *error, const QString &text, const QString &why)
{
    if (error != nullptr)
        *error = QStringLiteral("Ungültige Netzwerkadresse \"%1\": %2").arg(text, why);
    return std::nullopt;
}

bool hostCharacter(QChar c)
{
    // `isLetterOrNumber` is Unicode-aware, so non-ASCII letters pass as well.
    return c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_';
}

// A host name or an IPv4 address: letters, digits, '-', '.' and '_'.
bool validHostName(const QString &host)
{
    return !host.isEmpty() && std::all_of(host.begin(), host.end(), hostCharacter);
}

// An IPv6 address as written in brackets: hexadecimal digits, ':' and '.' (an embedded IPv4
// address), optionally a zone after '%'.
bool validIpv6(const QString &host)
{
    // The zone is whatever follows the first '%': "fe80::1%eth0" gives address "fe80::1" and zone
    // "eth0". An empty zone fails `validHostName`.
    const qsizetype percent = host.indexOf(u'%');
    const QString address = percent < 0 ? host : host.left(percent);
    const QString zone = percent < 0 ? QString() : host.mid(percent + 1);
    const auto addressCharacter = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')
               || u == u':' || u == u'.';
    };
    // At least one colon is required, so "[1234]" is refused.
    return address.contains(u':') && std::all_of(address.begin(), address.end(), addressCharacter)
           && (percent < 0 || validHostName(zone));
}

// Decimal digits alone, 1 to 65535.
std::optional<quint16> portNumber(const QString &text)
{
    // Checking the digits first refuses signs and spaces that `toUInt` would accept. An overflow
    // clears `ok`. "70000" and "0" both parse but fall outside the range.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    bool ok = false;
    const uint port = digits ? text.toUInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

// "scheme:/...": the form of an address, not of a device path.
bool looksLikeUrl(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:/"));
    return form.match(text).hasMatch();
}

} // namespace

QString LineAddress::text() const
{
    switch (kind) {
    case Kind::Device: return device;
    case Kind::Tcp:
    case Kind::Rfc2217: break;
    }
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    const QString scheme = kind == Kind::Tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217");
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

std::optional<LineAddress> LineAddress::parse(const QString &text, QString *error)
{
    for (const Scheme &scheme : kSchemes) {
        const QString prefix = QString::fromUtf16(scheme.prefix);
        if (!text.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(prefix.size());
        QString host;
        QString portText;
        bool bracketed = false;
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            // The port text is everything after "]:", so trailing characters such as "[::1]:80x"
            // fail later in `portNumber`.
            if (close < 0 || rest.mid(close + 1, 1) != u":")
                return refuse(
                    error, text, QStringLiteral("IPv6-Adresse in [ ] mit :Port erwartet"));
            host = rest.mid(1, close - 1);
            portText = rest.mid(close + 2);
            bracketed = true;
        } else {
            const qsizetype colon = rest.lastIndexOf(u':');
            if (colon < 0)
                return refuse(error, text, QStringLiteral("Port fehlt"));
            host = rest.left(colon);
            portText = rest.mid(colon + 1);
            if (host.contains(u':'))
                return refuse(error, text, QStringLiteral("IPv6-Adressen stehen in [ ]"));
        }
        if (!(bracketed ? validIpv6(host) : validHostName(host)))
            return refuse(error, text, QStringLiteral("Hostname fehlt oder ist ungültig"));
        const std::optional<quint16> port = portNumber(portText);
        if (!port)
            return refuse(error, text, QStringLiteral("Port muss 1 bis 65535 sein"));
        LineAddress address;
        address.kind = scheme.kind;
        address.host = host;
        address.port = *port;
        return address;
    }
    if (looksLikeUrl(text))
        return refuse(
            error, text, QStringLiteral("bekannt sind tcp://Host:Port und rfc2217://Host:Port"));
    LineAddress address;
    address.device = text;
    return address;
}
