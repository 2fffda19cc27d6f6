#pragma once

#include <optional>
#include <vector>

#include <sys/types.h>

// Our own connection to CAPI: the descriptor that libcapi20 opened for one registration, and
// the file it was then. libcapi20 keeps application ids and descriptors in a table shared by
// every process of the machine; another program that gets the same application id makes the
// table name its own descriptor number, which in this process may be any file (the serial
// port). So the table is trusted only while it still names this descriptor, and the
// descriptor only while it is still this file.
struct CapiConnection
{
    unsigned applId = 0;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    // The descriptors open in this process.
    static std::vector<int> openDescriptors();
    // The descriptor the table names for the application id right after its registration,
    // when it is a connection to CAPI that the registration opened: not among those open before
    // it, and a socket or a CAPI device. Nothing otherwise: anybody may write the table, and a
    // descriptor taken from it unchecked could be any file of this process (the serial port).
    static std::optional<CapiConnection> registered(
        unsigned applId, const std::vector<int> &openBefore);

    // The descriptor is still this connection's file.
    bool open() const;
    // libcapi20's table still names this connection for its application id, so that a call of
    // libcapi20 with that id reaches this connection and nothing else.
    bool namedByTable() const;
    // Closes the descriptor while it is this connection's file; never another.
    void close() const;
};
