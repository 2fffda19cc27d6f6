/*
 * Checks a TLS server's certificate before sofia-sip connects. untrustedServer builds an OpenSSL
 * client context loaded with the configured CA file or the system store, and opens a time-bounded
 * TCP connection through connectTo. It then sets host-name or IP-address verification, plus SNI
 * for names, and runs one handshake. Only a certificate verification failure produces a message;
 * an unreachable server or a handshake that fails for another reason gives an empty string.
 */
#include "l2/TlsCheck.h"

#include "l2/HostLookup.h"
#include "l2/TlsTrust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr const char *kTlsPort = "5061";

// A TCP connection to the host within the timeout; -1 when there is none.
int connectTo(const HostPort &target, std::chrono::milliseconds timeout)
{
    // Only the first address that getaddrinfo returns is tried.
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string port = target.port.empty() ? kTlsPort : target.port;
    if (::getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return -1;
    // The socket is non-blocking so that poll can bound the connect by the timeout.
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool connected =
        fd >= 0 && (::connect(fd, found->ai_addr, found->ai_addrlen) == 0 || errno == EINPROGRESS);
    ::freeaddrinfo(found);
    if (connected) {
        pollfd waiting {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // Writable within the timeout with SO_ERROR 0 means connected; a timeout or a refusal
        // yields -1.
        connected = ::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1
                    && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // The handshake blocks, but no longer than the timeout for each read or write.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto microseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    const timeval bound {static_cast<time_t>(microseconds / 1000000),
        static_cast<suseconds_t>(microseconds % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    return fd;
}

bool isAddress(const std::string &host)
{
    // 16 bytes is enough for an IPv6 address, the larger of the two.
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1
           || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

std::string untrustedServer(
    const std::string &hostPort, const std::string &caFile, std::chrono::milliseconds timeout)
{
    const HostPort target = splitHostPort(hostPort);
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
        SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    if (!context)
        return "no TLS context";
    const std::string cas = caFile.empty() ? std::string(kSystemCaStore) : caFile;
    if (SSL_CTX_load_verify_locations(context.get(), cas.c_str(), nullptr) != 1)
        return "the CAs in " + cas + " cannot be read";
    // With SSL_VERIFY_PEER, a chain, validity period or name that does not verify makes
    // SSL_connect fail.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    const int fd = connectTo(target, timeout);
    // An unreachable server gives no verdict; sofia's own connection will report it.
    if (fd < 0)
        return {};
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
    X509_VERIFY_PARAM *parameters = ssl ? SSL_get0_param(ssl.get()) : nullptr;
    std::string problem;
    if (!parameters) {
        problem = "no TLS connection";
    } else {
        if (isAddress(target.host)) {
            // An IP literal is matched against the certificate's IP addresses, and no SNI is sent,
            // since SNI carries only host names.
            X509_VERIFY_PARAM_set1_ip_asc(parameters, target.host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(parameters, target.host.c_str(), 0);
            // The server name indication (what SSL_set_tlsext_host_name stands for).
            SSL_ctrl(ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                const_cast<char *>(target.host.c_str()));
        }
        SSL_set_fd(ssl.get(), fd);
        if (SSL_connect(ssl.get()) != 1) {
            // The verify result tells a certificate failure apart from any other handshake
            // failure.
            const long verdict = SSL_get_verify_result(ssl.get());
            // A handshake that failed for another reason is sofia's to find out.
            if (verdict != X509_V_OK)
                problem = X509_verify_cert_error_string(verdict);
        } else {
            // A close is sent only after a handshake that succeeded.
            SSL_shutdown(ssl.get());
        }
    }
    // Clears this thread's OpenSSL error queue, so later OpenSSL calls in the process do not see
    // stale errors.
    ERR_clear_error();
    ::close(fd);
    return problem;
}
