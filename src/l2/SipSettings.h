#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <variant>

// The SIP account of line 2, from the settings store (section SIP of
// $XDG_CONFIG_HOME/Telvarin/Telvarin.conf).
struct SipSettings
{
    std::string server; // host[:port], optionally ;transport=tcp or ;transport=tls
    std::string registrar; // empty: no registration
    std::string user; // digest user name; empty: challenges stay unanswered
    std::string password;
    std::string domain; // host part of the request URI; empty: the server
                        // (when set, every request goes through the server)
    std::string from; // empty: sip:<user or own number>@<domain or server host>
    std::string caFile; // the CAs a TLS server's certificate must come from; empty: the system's
    bool offerSdp = false; // true: every INVITE offers the minimal audio SDP at once

    // The settings, or why they cannot be used: no server, a value that cannot be read, an
    // empty password, a password in a store that others may read, a colon or a control
    // character in the user name or the password, a CA file that cannot be read.
    static std::variant<SipSettings, std::string> read();

    // The host (and port) a URI takes from the server setting: without its parameters.
    std::string serverHost() const;
    // The same of the registrar setting.
    std::string registrarHost() const;
    // The request URI sip:<number>@<domain>, or sip:<number>@<server> with its transport;
    // sips: over TLS.
    std::string requestUri(const std::string &number) const;
    // The To address: the request URI in angle brackets, without its parameters.
    std::string toAddress(const std::string &number) const;
    // The From address, with the own number as the user when neither From nor User is set.
    std::string fromAddress(const std::string &ownNumber) const;
    // The server as a SIP URI with its transport, through which every request goes: at the
    // address given (the server's name looked up by l2), else at its name while a domain is
    // set; empty otherwise (requests go where their URI says).
    std::string outboundProxy(const std::string &address = {}) const;
    // The registrar as a SIP URI, at the address given (its name looked up by l2).
    std::string registrarUri(const std::string &address = {}) const;
    bool usesTls() const;
    // The transport the server is reached over, as SRV records name it: "tcp" (also under TLS)
    // or "udp".
    std::string transport() const;
    // The server itself as a SIP URI with its transport: where an OPTIONS request goes.
    std::string serverUri() const;
    // The address l2 looks a host[:port] up at itself; empty where sofia's resolver is left to
    // it. Over TLS the name stays with sofia: the server's certificate is checked against the
    // name it connects to.
    std::string lookedUp(const std::string &hostPort) const;
    // Whether a redirect to the host (and port, empty: the default) stays within the configured
    // domain (every request then goes through the server), or, without a domain, is the server
    // itself: only those are followed.
    bool mayRedirectTo(std::string_view host, std::string_view port) const;

private:
    // The server's URI parameters (";transport=tcp"), empty without any.
    std::string parameters() const;
};

// The settings store file l2 reads (QSettings' native file for Telvarin).
QString settingsStoreFile();
