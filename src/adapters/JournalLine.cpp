/*
 * Turns text into a single journald line with an sd-daemon priority prefix, and installs a Qt
 * message handler that writes every Qt message to standard error in that form.
 */
#include "adapters/JournalLine.h"

#include <systemd/sd-daemon.h>

namespace {

const char *prefixOf(JournalPriority priority)
{
    switch (priority) {
    case JournalPriority::Error: return SD_ERR;
    case JournalPriority::Warning: return SD_WARNING;
    case JournalPriority::Info: return SD_INFO;
    }
    // This return covers a value outside the listed enumerators.
    return SD_INFO;
}

JournalPriority priorityOf(QtMsgType type)
{
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg: return JournalPriority::Error;
    case QtWarningMsg: return JournalPriority::Warning;
    case QtDebugMsg:
    case QtInfoMsg: return JournalPriority::Info;
    }
    return JournalPriority::Info;
}

void toJournal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // qFormatLogMessage applies Qt's message pattern before the line gets its prefix.
    writeJournalLine(stderr, priorityOf(type), qFormatLogMessage(type, context, message));
}

} // namespace

QByteArray journalLine(JournalPriority priority, QString text)
{
    // "\r\n" is replaced first so that it becomes one separator rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    text.replace(QLatin1Char('\r'), QLatin1String(" / "));
    return prefixOf(priority) + text.trimmed().toUtf8() + '\n';
}

void writeJournalLine(std::FILE *journal, JournalPriority priority, const QString &text)
{
    const QByteArray line = journalLine(priority, text);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), journal);
    // The flush makes each line reach journald at once, even when the stream is buffered.
    std::fflush(journal);
}

void sendQtMessagesToJournal()
{
    qInstallMessageHandler(toJournal);
}
