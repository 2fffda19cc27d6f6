#pragma once

#include <QString>

class ProgramEnd;

// A point in time as a day count with fraction: today's date as a whole day number plus
// (seconds since midnight + seconds) / 86400.
double TimeStamp(double seconds);

// Waits the seconds while pending events run (once more per pass when events is not 0); false
// when it stopped early because the program began to end.
bool Pause(double seconds, qint16 events, const ProgramEnd &end);

// Whether a file matching the path (wildcards allowed in the file name) exists.
bool FileExist(const QString &path);
