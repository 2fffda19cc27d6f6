/*
 * Opens the nurse-call port and, in a local event loop, collects what arrives until the selection
 * sequence is seen, the port is lost or the given seconds run out, then closes the port again. The
 * loop is ended by the single-shot timer, by the data handler once a selection is seen, or by the
 * loss handler; the results live in locals the handlers capture by reference. A port loss is
 * reported first, then a missing selection, through nothingSelected().
 */
#include "commissioning/ListenCheck.h"

#include "common/ControlNames.h"
#include "common/SelectionWatch.h"
#include "platform/SerialPort.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The newest characters received are shown, at most this many.
constexpr qsizetype kShownCharacters = 200;
constexpr int kMsPerSecond = 1000;

} // namespace

ListenCheck::ListenCheck(SerialPort &port, int seconds)
    : m_port(port)
    , m_seconds(seconds)
{
}

Finding ListenCheck::run()
{
    // Settings are not applied here; the port opens with whatever it already holds.
    if (!m_port.setPortOpen(true))
        return Finding::problem(
            m_port.errorText(), QStringLiteral("erst die Schnittstelle in Ordnung bringen"));
    QString received;
    bool selected = false;
    QString lost;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Bytes are decoded as Latin-1, one character each, and the selection is tested after every
    // character, so it is found even when more characters follow it in the same chunk.
    QObject::connect(&m_port, &SerialPort::dataReceived, &loop, [&] {
        for (const QChar c : QString::fromLatin1(m_port.input())) {
            received += c;
            selected = selected || SelectionWatch::endsWithSelection(received);
        }
        // The window is cut after each chunk, keeping only the newest 200 characters for the
        // report.
        received = received.right(kShownCharacters);
        if (selected)
            loop.quit();
    });
    QObject::connect(&m_port, &SerialPort::portLost, &loop, [&](const QString &reason) {
        lost = reason;
        loop.quit();
    });
    // For example 30 seconds arm the timer at 30000 ms.
    limit.start(m_seconds * kMsPerSecond);
    loop.exec();
    // The handlers are disconnected before the port is closed, so nothing it emits while closing
    // reaches them.
    QObject::disconnect(&m_port, nullptr, &loop, nullptr);
    m_port.setPortOpen(false);

    // A lost port wins over what was received, even if a selection came before the loss.
    if (!lost.isEmpty())
        return Finding::problem(QStringLiteral("die Schnittstelle fiel aus: ") + lost,
            QStringLiteral("Adapter und Kabel prüfen"));
    if (!selected)
        return nothingSelected(received);
    return Finding::ok(QStringLiteral("Anwahl empfangen: ") + withControlNames(received));
}

Finding ListenCheck::nothingSelected(const QString &received) const
{
    // Silence points to cable or device; characters without a selection point to wrong line
    // settings instead.
    if (received.isEmpty())
        return Finding::problem(QStringLiteral("in %1 s nichts empfangen").arg(m_seconds),
            QStringLiteral("Kabel und Gerät prüfen und an der Rufanlage einen Ruf auslösen"));
    return Finding::problem(QStringLiteral("in %1 s keine Anwahl, empfangen: %2")
                                .arg(m_seconds)
                                .arg(withControlNames(received)),
        QStringLiteral("Geschwindigkeit, Parität und Datenbits unter [Einstellungen] an die "
                       "Rufanlage anpassen"));
}
