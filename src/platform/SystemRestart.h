#pragma once

#include <QObject>
#include <QString>

// The restart of the whole machine, as the supervision asks for it: the system shuts down and
// boots again, and asks every program to end on its way down (this one then runs its close
// handling as at any system shutdown). Nothing is forced. The request returns at once; whether
// the system follows is its own decision, and a refusal is reported later through refused.
class SystemRestart : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void requestRestart() = 0;

signals:
    // The system has refused a request, or the request could not be made: once for each such
    // request, with the reason in the system's words (for systemd-logind the D-Bus error's
    // name and message, raised when its answer arrives).
    void refused(const QString &reason);
};
