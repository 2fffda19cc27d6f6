/*
 * Asks logind whether a reboot is allowed and timedated whether the clock is synchronised, one
 * BusCall request each, and checks each reply in turn: a bus failure is passed on unchanged, a
 * reply of another type becomes a failure of its own, and only a reply of the expected type gives
 * a value.
 */
#include "adapters/SystemBusQueries.h"

SystemBusQueries::SystemBusQueries(QString busAddress, std::chrono::milliseconds limit)
    : m_bus(std::move(busAddress), limit, limit)
{
}

SystemQueries::Answer<QString> SystemBusQueries::canReboot()
{
    const BusCall::Answer reply = m_bus.ask({"org.freedesktop.login1", "/org/freedesktop/login1",
        "org.freedesktop.login1.Manager", "CanReboot", {}});
    if (!reply.failure.isEmpty())
        return {std::nullopt, reply.failure};
    if (reply.value.typeId() != QMetaType::QString)
        return {std::nullopt, QStringLiteral("CanReboot gab keinen Text zurück")};
    return {reply.value.toString(), {}};
}

SystemQueries::Answer<bool> SystemBusQueries::clockSynchronised()
{
    // The property is read through the standard Properties.Get method, with the interface and the
    // property name as its two arguments.
    const BusCall::Answer reply = m_bus.ask({"org.freedesktop.timedate1",
        "/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties", "Get",
        {QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("NTPSynchronized")}});
    if (!reply.failure.isEmpty())
        return {std::nullopt, reply.failure};
    if (reply.value.typeId() != QMetaType::Bool)
        return {std::nullopt, QStringLiteral("NTPSynchronized ist kein Wahrheitswert")};
    return {reply.value.toBool(), {}};
}
