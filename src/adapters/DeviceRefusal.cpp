#include "adapters/DeviceRefusal.h"

#include <cerrno>

QString deviceRefusalAdvice(const QString &device, const QString &reason)
{
    // The device's error text is Qt's text of the open's errno.
    if (reason != qt_error_string(EPERM))
        return {};
    return QStringLiteral("\nDas Gerät %1 steht nicht in der DeviceAllow-Liste der Unit "
                          "telvarin.service. Freigabe als Drop-in mit \"systemctl edit telvarin\":"
                          "\n[Service]\nDeviceAllow=%1 rw\ndann \"systemctl restart telvarin\".")
        .arg(device);
}
