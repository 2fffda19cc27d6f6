#include "platform/LineAddress.h"

#include <QStringList>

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

std::optional<LineAddress> refuse(QString *error, const QString &text, const QString &why)
{
    if (error != nullptr)
        *error = QStringLiteral("Ungültige Netzwerkadresse \"%1\": %2").arg(text, why);
    return std::nullopt;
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
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            if (close < 0 || rest.mid(close + 1, 1) != u":")
                return refuse(error, text, QStringLiteral("IPv6-Adresse in [ ] mit :Port erwartet"));
            host = rest.mid(1, close - 1);
            portText = rest.mid(close + 2);
        } else {
            const qsizetype colon = rest.lastIndexOf(u':');
            if (colon < 0)
                return refuse(error, text, QStringLiteral("Port fehlt"));
            host = rest.left(colon);
            portText = rest.mid(colon + 1);
            if (host.contains(u':'))
                return refuse(error, text, QStringLiteral("IPv6-Adressen stehen in [ ]"));
        }
        if (host.isEmpty() || host.contains(u'/') || host.contains(u' '))
            return refuse(error, text, QStringLiteral("Hostname fehlt oder ist ungültig"));
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port < 1 || port > 65535 || portText.startsWith(u'+'))
            return refuse(error, text, QStringLiteral("Port muss 1 bis 65535 sein"));
        LineAddress address;
        address.kind = scheme.kind;
        address.host = host;
        address.port = static_cast<quint16>(port);
        return address;
    }
    LineAddress address;
    address.device = text;
    return address;
}
