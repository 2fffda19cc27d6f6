#pragma once

#include <QString>

#include <optional>

// Where the nurse-call line is, as stored for a port number: a local device (a path such as
// /dev/ttyUSB0), "tcp://host:port" (a raw TCP connection to a serial device server) or
// "rfc2217://host:port" (Telnet with the COM-PORT-CONTROL option, which also carries the line
// settings to the far port). A host may be a name, an IPv4 address or an IPv6 address in
// brackets.
struct LineAddress
{
    enum class Kind { Device, Tcp, Rfc2217 };

    Kind kind = Kind::Device;
    QString device; // Device only
    QString host; // Tcp and Rfc2217, without brackets
    quint16 port = 0; // Tcp and Rfc2217

    bool network() const { return kind != Kind::Device; }
    // The text it was parsed from, in its normal form.
    QString text() const;

    // Nothing, with the reason in *error, for a network form that is not valid (no host or one
    // with characters no host name has, no port or one outside 1 to 65535, anything after the
    // port) and for a text that reads as an address of another kind ("udp://...", "tcp:/...").
    // Any other text is a device.
    static std::optional<LineAddress> parse(const QString &text, QString *error = nullptr);
};
