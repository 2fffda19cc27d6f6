#pragma once

#include <QString>

#include <optional>

// The serial line settings text "speed,parity,data bits,stop bits" (for instance "9600,e,7,1").
struct LineSettings
{
    int baudRate = 9600;
    QChar parity = u'n'; // n, e, o, m or s
    int dataBits = 8; // 5 to 8
    QString stopBits = QStringLiteral("1"); // 1, 1.5 or 2

    // Nothing when the text is not a valid settings text.
    static std::optional<LineSettings> parse(const QString &text);
};
