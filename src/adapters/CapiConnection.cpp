/*
 * Checks that the descriptor libcapi20's table names right after a registration is one the
 * registration itself opened, and that it is a socket or a CAPI character device. It then keeps
 * that file's device and inode, so later checks can tell whether the number still means the same
 * file. openDescriptors has to be taken before the register call and handed to registered.
 */
#include "adapters/CapiConnection.h"

#include <capi20.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include <dirent.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The places of a local CAPI device.
constexpr std::array kCapiDevices {"/dev/capi20", "/dev/isdn/capi20"};

// A character device counts as CAPI when its device number equals that of one of the known paths;
// a path that does not exist matches nothing.
bool isCapiDevice(const struct stat &status)
{
    return S_ISCHR(status.st_mode)
           && std::any_of(kCapiDevices.cbegin(), kCapiDevices.cend(), [&](const char *place) {
                  struct stat device
                  {
                  };
                  return ::stat(place, &device) == 0 && device.st_rdev == status.st_rdev;
              });
}

} // namespace

std::vector<int> CapiConnection::openDescriptors()
{
    std::vector<int> open;
    DIR *directory = ::opendir("/proc/self/fd");
    if (directory == nullptr)
        return open;
    // The directory's own descriptor shows up in the listing but is closed afterwards, so it is
    // left out.
    const int own = ::dirfd(directory);
    while (const dirent *entry = ::readdir(directory)) {
        int fd = -1;
        const std::string_view name(entry->d_name);
        // The entries "." and ".." do not parse as numbers and are skipped.
        if (std::from_chars(name.begin(), name.end(), fd).ec == std::errc() && fd != own)
            open.push_back(fd);
    }
    ::closedir(directory);
    return open;
}

std::optional<CapiConnection> CapiConnection::registered(
    unsigned applId, const std::vector<int> &openBefore)
{
    const int fd = ::capi20_fileno(applId);
    struct stat status
    {
    };
    if (fd < 0 || std::find(openBefore.cbegin(), openBefore.cend(), fd) != openBefore.cend()
        || ::fstat(fd, &status) != 0 || !(S_ISSOCK(status.st_mode) || isCapiDevice(status)))
        return std::nullopt;
    return CapiConnection {applId, fd, status.st_dev, status.st_ino};
}

bool CapiConnection::open() const
{
    struct stat status
    {
    };
    // The device and inode comparison catches a number that was closed and then reused for another
    // file.
    return fd >= 0 && ::fstat(fd, &status) == 0 && status.st_dev == device
           && status.st_ino == inode;
}

bool CapiConnection::namedByTable() const
{
    return ::capi20_fileno(applId) == fd && open();
}

void CapiConnection::close() const
{
    if (open())
        ::close(fd);
}
