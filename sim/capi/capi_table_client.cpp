// A second libcapi20 program, as any local user may run one: it registers at the controller
// its own libcapi20 configuration names and arranges that its connection gets a chosen
// descriptor number. libcapi20 keeps application ids and descriptors in one table for the
// whole machine, so when that controller hands out an application id that another program
// already has, the table names this program's descriptor number for it. Tests use it to show
// that the other program never follows that entry to a descriptor of its own.
//
//   telvarin-capi-table-client --fd N
//
// Prints "registered applid=A fd=N" once registered, holds the registration until its
// standard input ends, then releases it. Exit status 0, 1 when the registration failed or got
// another descriptor, 2 on a bad command line.

#include <capi20.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "telvarin-capi-table-client: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    int wanted = -1;
    if (argc == 3 && std::string_view(argv[1]) == "--fd") {
        const std::string_view value(argv[2]);
        const auto [end, error] = std::from_chars(value.begin(), value.end(), wanted);
        if (error != std::errc() || end != value.end())
            wanted = -1;
    }
    if (wanted < 0) {
        std::fprintf(stderr, "usage: telvarin-capi-table-client --fd N\n");
        return 2;
    }
    // libcapi20 opens its first connection when it looks for the controller; then every number
    // below the wanted one is taken, so that the registration's socket gets that one.
    if (capi20_isinstalled() != CapiNoError)
        return fail("no controller");
    if (::fcntl(wanted, F_GETFD) != -1)
        return fail("the wanted descriptor is taken here");
    std::vector<int> fillers;
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0 && fd < wanted;
         fd = ::open("/dev/null", O_RDONLY))
        fillers.push_back(fd);
    if (::fcntl(wanted, F_GETFD) != -1)
        ::close(wanted); // the last filler
    unsigned applId = 0;
    if (capi20_register(2, 7, 2048, &applId) != CapiNoError)
        return fail("registration failed");
    if (capi20_fileno(applId) != wanted)
        return fail("the registration got another descriptor");
    for (const int fd : fillers)
        ::close(fd);
    std::printf("registered applid=%u fd=%d\n", applId, wanted);
    std::fflush(stdout);

    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    capi20_release(applId);
    return 0;
}
