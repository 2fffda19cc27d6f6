#pragma once

#include <QString>

// What to do about a serial device that the service's sandbox refuses. The unit admits only the
// devices of its DeviceAllow list; the device cgroup answers the open of any other with EPERM
// ("Operation not permitted"), where missing file permissions give EACCES. For that refusal,
// the advice, starting with a line end: the device is not in the unit's DeviceAllow list, and
// the drop-in that adds it. Empty for the reason of any other failure of the open.
QString deviceRefusalAdvice(const QString &device, const QString &reason);
