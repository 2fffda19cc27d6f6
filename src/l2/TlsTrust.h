#pragma once

#include <string>

// Debian's store of the CAs the system trusts, in one file.
constexpr const char *kSystemCaStore = "/etc/ssl/certs/ca-certificates.crt";

// The certificate directory sofia-sip's TLS transport takes (it reads the CAs from its
// cafile.pem): a private temporary directory whose cafile.pem is the configured CA file or the
// system's CA store, removed again at the end.
class TlsTrust
{
public:
    explicit TlsTrust(const std::string &caFile);
    TlsTrust(const TlsTrust &) = delete;
    TlsTrust &operator=(const TlsTrust &) = delete;
    ~TlsTrust();

    // Empty when the directory could not be made.
    const std::string &directory() const { return m_directory; }

private:
    std::string m_directory;
    std::string m_link;
};
