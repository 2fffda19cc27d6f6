#pragma once

// The command line of the nurse-call sender (sim/) for one run on a line end: 9600 Bd, no
// repeated selection, the records in order.

#include <QString>
#include <QStringList>

inline QStringList senderArguments(
    const QString &device, const QStringList &records, int ackTimeoutMs, int secondAckMs)
{
    QStringList arguments {QStringLiteral("--device"), device, QStringLiteral("--baud"),
        QStringLiteral("9600"), QStringLiteral("--ack-timeout-ms"), QString::number(ackTimeoutMs),
        QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("--second-ack-ms"),
        QString::number(secondAckMs)};
    for (const QString &record : records)
        arguments << QStringLiteral("--record") << record;
    return arguments;
}
