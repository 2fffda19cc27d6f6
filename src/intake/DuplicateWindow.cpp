/*
 * Keeps the room of the last ended call and a minute counter stored in Doppelt_Sperre. isRepeat
 * matches rooms only while the counter is above 0. minuteTick forgets the room once the counter
 * passes Doppelt_Minuten.
 */
#include "intake/DuplicateWindow.h"

#include "config/Settings.h"

#include <limits>

DuplicateWindow::DuplicateWindow(Settings &settings)
    : m_settings(settings)
{
}

bool DuplicateWindow::isRepeat(const QString &room) const
{
    return room == m_letzter_Ruf && m_settings.Doppelt_Sperre > 0;
}

void DuplicateWindow::callEnded(const QString &room, bool taken)
{
    m_letzter_Ruf = room;
    if (taken && m_settings.Doppelt_Sperre > 1)
        m_settings.Doppelt_Sperre = 1;
}

void DuplicateWindow::minuteTick()
{
    qint16 &window = m_settings.Doppelt_Sperre;
    // At its largest value (a window longer than that, read from the file) it stands still.
    if (window > 0 && window < std::numeric_limits<qint16>::max())
        ++window;
    // With Doppelt_Minuten 5, the tick that brings the counter to 6 clears the room and sets the
    // counter back to 1.
    if (m_settings.Doppelt_Minuten < window) {
        m_letzter_Ruf.clear();
        window = 1;
    }
}

void DuplicateWindow::setOn(bool on)
{
    m_settings.Doppelt_Sperre = on ? 1 : 0;
}

qint16 DuplicateWindow::count() const
{
    return m_settings.Doppelt_Sperre;
}
