#pragma once

#include <QString>

// A point in time as a day count with fraction: today's date as a whole day number plus
// (seconds since midnight + seconds) / 86400.
double TimeStamp(double seconds);

// Waits the seconds while pending events run (once more per pass when events is not 0).
void Pause(double seconds, qint16 events);

// Whether a file matching the path (wildcards allowed in the file name) exists.
bool FileExist(const QString &path);
