#pragma once

#include <QString>

struct Settings;

// The duplicate-call window: for a while after a call ended, a new call for the same room is
// taken for a repetition of it and not admitted. Its counter is the setting Doppelt_Sperre (0:
// off; otherwise the minute ticks the window has been open), so that the settings file saves it;
// nothing else writes it.
class DuplicateWindow
{
public:
    explicit DuplicateWindow(Settings &settings);

    // The room repeats the last call that ended, and the window is on.
    bool isRepeat(const QString &room) const;
    // A call ended on either line; a taken one restarts a window that ran longer than a tick.
    void callEnded(const QString &room, bool taken);
    // Each minute tick: the window grows by one; past Doppelt_Minuten it closes (the next call
    // for the same room is a new call) and starts again at 1.
    void minuteTick();
    // The operator's "doppelte Rufe verhindern".
    void setOn(bool on);

    qint16 count() const;
    // The room of the last call that ended on either line.
    const QString &letzter_Ruf() const { return m_letzter_Ruf; }

private:
    Settings &m_settings;
    QString m_letzter_Ruf;
};
