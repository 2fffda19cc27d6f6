#pragma once

// One run of the nurse-call sender (sim/) on the call-system end of the line: the selection,
// the records, the ACKs it waited for. Shared by the end-to-end tests.

#include "e2e/ProgramRig.h"
#include "support/SenderArguments.h"

#include <QProcess>
#include <QStringList>

namespace e2e {

struct SenderRun
{
    int exitCode = -1;
    QStringList events;
    QString errors;
};

inline QString describe(const SenderRun &run)
{
    return run.events.join(u'\n') + u'\n' + run.errors;
}

// What the sender reports of one record's exchange: the selection's ACK, the record, its second
// ACK (or its absence) and the end of the exchange.
inline QStringList exchangeEvents(const QString &record, bool secondAck)
{
    return {QStringLiteral("selection-ack record=1 attempt=1"),
        QStringLiteral("record-sent record=1 bytes=%1").arg(record.size()),
        secondAck ? QStringLiteral("second-ack record=1")
                  : QStringLiteral("no-second-ack record=1"),
        QStringLiteral("eot-sent record=1")};
}

// Runs the sender to its end; it waits as long as the second ACK may take.
inline SenderRun sendRecords(
    const QString &senderFile, const QString &device, const QStringList &records, int secondAckMs)
{
    // A blocking wait is fine: the program answers in its own process.
    QProcess sender;
    sender.start(senderFile, senderArguments(device, records, kWaitMs, secondAckMs));
    SenderRun run;
    if (!sender.waitForFinished(kWaitMs * 3)) {
        sender.kill();
        sender.waitForFinished();
        run.errors = QStringLiteral("the sender did not finish");
        return run;
    }
    run.exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
    run.events = QString::fromUtf8(sender.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(sender.readAllStandardError());
    return run;
}

} // namespace e2e
