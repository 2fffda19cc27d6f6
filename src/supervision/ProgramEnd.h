#pragma once

#include <QObject>

// The end of the program, decided once. The close handling calls end() when it passes its
// point of no return; from then on every local wait (the login gate, the start-up pause, the
// operator prompts, the hashing of secrets) returns at once, no protected command runs any
// more, and the composition root ends the process.
class ProgramEnd : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool ending() const { return m_ending; }
    // The first call begins the end; later calls do nothing.
    void end();

signals:
    void endingBegan();

private:
    bool m_ending = false;
};
