#pragma once

#include <QMargins>
#include <QObject>

#include <optional>

class QWidget;

// Centres a top-level window on its screen, frame included. The window manager adds the frame
// (the title bar) only after the window is shown, so a window centred earlier sits off by it:
// the window is centred again as soon as its frame is known. A move by the operator afterwards
// is left alone.
class WindowCentring : public QObject
{
public:
    explicit WindowCentring(QWidget &window);

    // Centres the window now, or when it is shown, and once more when its frame is known.
    void centre();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMargins frameMargins() const;
    void centreNow();

    QWidget &m_window;
    bool m_pending = false;
    // The frame the window was last centred with.
    std::optional<QMargins> m_centredWith;
};
