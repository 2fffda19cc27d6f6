#pragma once

// The program's icon in the notification area (the tray), as the core drives it: shown at
// start-up, taken away and put back while the alarm blinks, removed when the program ends.
// Where the desktop has no notification area the icon is simply absent.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;

    // Shows the icon with its tip "Telvarin"; no harm when it is shown already.
    virtual void addIcon() = 0;
    // Takes the icon away; no harm when it is not shown.
    virtual void removeIcon() = 0;
};
