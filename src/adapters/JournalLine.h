#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// How much a line in the journal matters, as syslog and `journalctl -p` count it.
enum class JournalPriority { Error = 3, Warning = 4, Info = 6 };

// The text as one line of a service's standard error, which journald reads: line ends inside
// become " / ", and the sd-daemon prefix ("<3>", "<4>", "<6>") gives the line its priority, so
// that `journalctl -p warning` finds what needs a look.
QByteArray journalLine(JournalPriority priority, QString text);
// Writes the line to the stream at once.
void writeJournalLine(std::FILE *journal, JournalPriority priority, const QString &text);
// From now on Qt's own messages (those of its modules, and the qWarning of the adapters) go to
// standard error the same way: a warning as <4>, a critical or fatal message as <3>, the others
// as <6>.
void sendQtMessagesToJournal();
