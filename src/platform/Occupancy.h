#pragma once

#include <QString>

#include <optional>

// Another process of the machine, as far as it can be told: its process id and its program
// name (empty when it cannot be read).
struct ProcessHolder
{
    qint64 pid = 0;
    QString program;
};

// Who holds a device or a listening address of the machine, found without taking it from
// them.
class Occupancy
{
public:
    virtual ~Occupancy() = default;

    // The process that holds the device: one whose lock file a living process left in a lock
    // directory, or one that has the device open; nothing when neither can be seen.
    virtual std::optional<ProcessHolder> deviceHolder(const QString &device) const = 0;

    // Whether a TCP server could listen on the numeric address and port now.
    struct Listening
    {
        bool free = false;
        // When it is taken: the process that listens there, when it can be seen.
        std::optional<ProcessHolder> holder;
        // Why it could not be tried, or why listening there fails other than by a holder;
        // empty when it is free or taken.
        QString failure;
    };
    // Binds the address for a moment and lets it go at once.
    virtual Listening tryListening(const QString &address, quint16 port) const = 0;
};
