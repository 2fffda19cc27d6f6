/*
 * Formats a process as a PID with, when known, its program name, control characters named.
 */
#include "commissioning/HolderText.h"

#include "common/ControlNames.h"
#include "platform/Occupancy.h"

QString holderText(const ProcessHolder &holder)
{
    const QString pid = QStringLiteral("PID %1").arg(holder.pid);
    // Any process may give itself any name.
    return holder.program.isEmpty()
               ? pid
               : pid + QStringLiteral(" (%1)").arg(withControlNames(holder.program));
}
