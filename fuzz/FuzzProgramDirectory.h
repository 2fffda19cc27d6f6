#pragma once

#include "FuzzCheck.h"
#include "IntakeRig.h"

#include <QTemporaryDir>

// The program directory of the receive path's fuzz targets: made once and kept for the whole
// run. The trace files written into it only ever grow, so they are removed every so often.
inline const QString &fuzzProgramDirectory()
{
    static const QTemporaryDir dir;
    static const QString path = [] {
        if (!dir.isValid() || !IntakeRig::prepareProgramDirectory(dir.path()))
            fuzzCheckFailed("no program directory", __FILE__, __LINE__);
        return dir.path();
    }();
    static int runs = 0;
    constexpr int kRunsBetweenCleanups = 1000;
    if (++runs % kRunsBetweenCleanups == 0)
        IntakeRig::removeTraceFiles(path);
    return path;
}
