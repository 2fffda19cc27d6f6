/*
 * Speaks a small RFB 3.3 client over one TCP socket to the program's VNC server. open connects,
 * retrying until the server listens, then works through the version, security and init handshake.
 * It then sets the pixel format and raw encoding, so that every later frame buffer rectangle
 * arrives as plain 4-byte pixels. After that, tap and type send key events, and pixels asks for
 * one rectangle and assembles it from the update's rectangles. All traffic goes through the
 * private read and write helpers on m_fd, so open must succeed before any other call does
 * anything.
 */
#pragma once

// The screen and keyboard of a program that runs on Qt's VNC platform plugin
// (QT_QPA_PLATFORM=vnc:size=WxH:port=P): a small RFB 3.3 client that types keys and reads
// parts of the frame buffer, so that an end-to-end test can work the program's menus and
// dialogs as an operator would. POSIX sockets only.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QString>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace e2e {

// X11 key symbols as RFB sends them.
namespace Key {
constexpr quint32 Return = 0xff0d;
constexpr quint32 Down = 0xff54;
constexpr quint32 AltLeft = 0xffe9;
} // namespace Key

class VncScreen
{
public:
    VncScreen() = default;
    VncScreen(const VncScreen &) = delete;
    VncScreen &operator=(const VncScreen &) = delete;
    ~VncScreen() { close(); }

    // A TCP port of this host that nobody listens on just now.
    static quint16 freePort()
    {
        // Binding to port 0 lets the kernel pick a port; the socket is closed before returning, so
        // the port is only free at that moment. The result is 0 when the socket, bind or
        // getsockname fails.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // Connects to the program's VNC server (retrying while it starts) and asks for 32-bit
    // pixels; false when that did not succeed in time.
    bool open(quint16 port, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        // A refused connection means the server is not listening yet; each attempt closes the
        // previous descriptor first.
        while (!connectOnce(port)) {
            if (timer.hasExpired(timeoutMs))
                return false;
            QThread::msleep(50);
        }
        // The handshake steps do not share one deadline: each read gets the full timeoutMs again.
        // Any 3.x version from the server is accepted, because the reply fixes 3.3, where the
        // server alone picks the 4-byte security type; only 1 (none) goes on.
        QByteArray version;
        if (!read(12, version, timeoutMs) || !version.startsWith("RFB 003."))
            return false;
        QByteArray security;
        if (!write("RFB 003.003\n") || !read(4, security, timeoutMs)
            || security != QByteArray("\0\0\0\1", 4))
            return false;
        QByteArray init;
        // ClientInit with the shared flag set. ServerInit then gives width and height, a pixel
        // format that is overridden below, and the name length; the name is read only to drain it.
        if (!write(QByteArray(1, '\1')) || !read(24, init, timeoutMs))
            return false;
        m_width = be16(init, 0);
        m_height = be16(init, 2);
        QByteArray name;
        if (!read(static_cast<qsizetype>(be32(init, 20)), name, timeoutMs))
            return false;
        // 32 bits per pixel, little endian, true colour, red at bit 16, green 8, blue 0; raw.
        const QByteArray pixelFormat = QByteArray::fromHex("00000000"
                                                           "20180001"
                                                           "00ff00ff00ff"
                                                           "100800"
                                                           "000000");
        // SetEncodings listing the single encoding raw, which pixels relies on when it rejects any
        // other rectangle encoding.
        const QByteArray encodings = QByteArray::fromHex("02000001"
                                                         "00000000");
        return write(pixelFormat) && write(encodings);
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Presses and releases the key while the modifiers are held.
    bool tap(quint32 key, const QList<quint32> &modifiers = {})
    {
        // The && chain sends nothing more after the first failed write. Modifiers are released in
        // reverse order of pressing.
        bool ok = true;
        for (const quint32 modifier : modifiers)
            ok = ok && keyEvent(modifier, true);
        ok = ok && keyEvent(key, true) && keyEvent(key, false);
        for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
            ok = ok && keyEvent(*it, false);
        return ok;
    }

    // Types printable ASCII text.
    bool type(const QString &text)
    {
        // Each UTF-16 unit goes out as the key symbol; for printable ASCII the X11 symbol equals
        // the character code, so 'a' is sent as 0x61.
        for (const QChar c : text) {
            if (!tap(c.unicode()))
                return false;
        }
        return true;
    }

    // The pixels of the rectangle (4 bytes each, row by row), or nothing when the server did
    // not send them in time.
    std::optional<QByteArray> pixels(const QRect &rect, int timeoutMs)
    {
        // FramebufferUpdateRequest: type, incremental flag 0 at byte 1, then x, y, width and
        // height as big-endian 16-bit values.
        QByteArray request(10, '\0');
        request[0] = 3; // FramebufferUpdateRequest, not incremental
        put16(request, 2, rect.x());
        put16(request, 4, rect.y());
        put16(request, 6, rect.width());
        put16(request, 8, rect.height());
        if (!write(request))
            return std::nullopt;
        // Zero-filled, so pixels that no received rectangle covers stay 0.
        QByteArray image(rect.width() * rect.height() * 4, '\0');
        QByteArray header;
        // Server messages before the FramebufferUpdate (type 0) are skipped. Bell has no body;
        // ServerCutText has 3 padding bytes, a length at offset 3 and the text. Any other type
        // ends with nothing, since its length is unknown.
        for (;;) {
            if (!read(1, header, timeoutMs))
                return std::nullopt;
            if (header[0] == 0)
                break;
            if (header[0] == 2) // bell
                continue;
            QByteArray cutText;
            if (header[0] != 3 || !read(7, cutText, timeoutMs)
                || !read(static_cast<qsizetype>(be32(cutText, 3)), cutText, timeoutMs))
                return std::nullopt;
        }
        // The rest of the update header: one padding byte, then the rectangle count.
        if (!read(3, header, timeoutMs))
            return std::nullopt;
        for (int count = be16(header, 1); count > 0; --count) {
            QByteArray rectangle;
            // Each rectangle header holds x, y, width, height and a 32-bit encoding; only raw (0)
            // has a known data length.
            if (!read(12, rectangle, timeoutMs) || be32(rectangle, 8) != 0)
                return std::nullopt;
            const QRect got(
                be16(rectangle, 0), be16(rectangle, 2), be16(rectangle, 4), be16(rectangle, 6));
            QByteArray data;
            if (!read(static_cast<qsizetype>(got.width()) * got.height() * 4, data, timeoutMs))
                return std::nullopt;
            // Only the overlap with the request is copied. Requested (10,10,4,2) and received
            // (8,10,8,2) give inside (10,10,4,2); for row 10, from = (0*8 + 2)*4 = 8, to = 0, and
            // 16 bytes are copied.
            const QRect inside = got & rect;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                const qsizetype from = ((y - got.y()) * got.width() + inside.x() - got.x()) * 4;
                const qsizetype to = ((y - rect.y()) * rect.width() + inside.x() - rect.x()) * 4;
                image.replace(to, inside.width() * 4, data.mid(from, inside.width() * 4));
            }
        }
        return image;
    }

private:
    static int be16(const QByteArray &bytes, qsizetype at)
    {
        // The caller must keep at + 1 inside bytes.
        return (static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]);
    }
    static quint32 be32(const QByteArray &bytes, qsizetype at)
    {
        return (static_cast<quint32>(be16(bytes, at)) << 16)
               | static_cast<quint32>(be16(bytes, at + 2));
    }
    static void put16(QByteArray &bytes, qsizetype at, int value)
    {
        bytes[at] = static_cast<char>((value >> 8) & 0xff);
        bytes[at + 1] = static_cast<char>(value & 0xff);
    }

    bool connectOnce(quint16 port)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return true;
        close();
        return false;
    }

    // KeyEvent: type 4, down flag, two padding bytes, then the 32-bit key symbol as two big-endian
    // halves.
    bool keyEvent(quint32 key, bool down)
    {
        QByteArray event(8, '\0');
        event[0] = 4;
        event[1] = down ? 1 : 0;
        put16(event, 4, static_cast<int>(key >> 16));
        put16(event, 6, static_cast<int>(key & 0xffff));
        return write(event);
    }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; any result
            // of 0 or less ends with false.
            const ssize_t n = ::send(m_fd, bytes.constData() + done,
                static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Overwrites bytes, resized to count, so a buffer can be reused for the next read. It returns
    // false on timeout, error or a closed connection (recv 0), leaving the buffer partly filled.
    bool read(qsizetype count, QByteArray &bytes, int timeoutMs)
    {
        bytes.resize(count);
        qsizetype done = 0;
        QElapsedTimer timer;
        timer.start();
        while (done < count) {
            const qint64 left = timeoutMs - timer.elapsed();
            pollfd p {m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            const ssize_t n =
                ::recv(m_fd, bytes.data() + done, static_cast<size_t>(count - done), 0);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    int m_fd = -1;
    // Set from ServerInit; 0 until open has read it.
    int m_width = 0;
    int m_height = 0;
};

} // namespace e2e
