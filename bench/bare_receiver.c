/* The least a receiving station can do, as a yardstick for the program's answer to the
 * selection: one blocking read() after the other on a raw tty or a TCP connection; "1", any
 * byte, "2" with at least four bytes received since the buffer was emptied is answered with
 * ACK at once, then the next N bytes (the rest of the selection and the record) are swallowed
 * and the buffer is empty again. Prints "ready" once the line is open; ends at the line's end.
 *   usage: telvarin-bare-receiver (--device PATH | --connect IPV4:PORT) --record-bytes N
 */

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

static const char kAck = 0x06;

static int usage(void)
{
    fputs("usage: telvarin-bare-receiver (--device PATH | --connect IPV4:PORT) "
          "--record-bytes N\n",
        stderr);
    return 2;
}

static int openDevice(const char *path)
{
    const int fd = open(path, O_RDWR | O_NOCTTY);
    struct termios mode;
    if (fd < 0 || tcgetattr(fd, &mode) != 0)
        return -1;
    cfmakeraw(&mode);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &mode) == 0 ? fd : -1;
}

static int connectTo(const char *address)
{
    char host[64];
    const char *colon = strrchr(address, ':');
    if (colon == NULL || (size_t)(colon - address) >= sizeof host)
        return -1;
    memcpy(host, address, (size_t)(colon - address));
    host[colon - address] = '\0';
    char *end = NULL;
    const long port = strtol(colon + 1, &end, 10);
    struct sockaddr_in peer;
    memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_port = htons((uint16_t)port);
    if (*end != '\0' || port < 1 || port > 65535 || inet_pton(AF_INET, host, &peer.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    if (fd < 0 || setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0
        || connect(fd, (const struct sockaddr *)&peer, sizeof peer) != 0)
        return -1;
    return fd;
}

int main(int argc, char *argv[])
{
    const char *device = NULL;
    const char *address = NULL;
    long recordBytes = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--device") == 0)
            device = argv[i + 1];
        else if (strcmp(argv[i], "--connect") == 0)
            address = argv[i + 1];
        else if (strcmp(argv[i], "--record-bytes") == 0)
            recordBytes = strtol(argv[i + 1], NULL, 10);
        else
            return usage();
    }
    if ((device == NULL) == (address == NULL) || recordBytes < 0 || argc % 2 == 0)
        return usage();

    const int fd = device != NULL ? openDevice(device) : connectTo(address);
    if (fd < 0) {
        perror(device != NULL ? device : address);
        return 1;
    }
    puts("ready");
    fflush(stdout);

    /* The last three bytes of the buffer and how many it holds since it was emptied. */
    char last[3] = {0, 0, 0};
    long buffered = 0;
    long toSwallow = 0;
    char bytes[256];
    for (;;) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            perror("read");
            return 1;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (toSwallow > 0) {
                --toSwallow;
                continue;
            }
            last[0] = last[1];
            last[1] = last[2];
            last[2] = bytes[i];
            ++buffered;
            if (buffered >= 4 && last[0] == '1' && last[2] == '2') {
                if (write(fd, &kAck, 1) != 1) {
                    perror("write");
                    return 1;
                }
                toSwallow = recordBytes;
                buffered = 0;
                memset(last, 0, sizeof last);
            }
        }
    }
}
