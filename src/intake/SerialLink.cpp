#include "intake/SerialLink.h"

#include "common/Clock.h"
#include "config/Settings.h"
#include "intake/ReceiveEngine.h"
#include "journal/RecordList.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialPort.h"
#include "supervision/LoginGate.h"

#include <algorithm>

namespace {

// Seconds between two attempts to open a lost port: the first, and the longest.
constexpr int kFirstReopenDelay = 1;
constexpr int kLongestReopenDelay = 30;
// Seconds a port must have been back for its next loss to be tried again after the first wait.
constexpr int kSteadySeconds = 10;

} // namespace

SerialLink::SerialLink(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
    , m_heldTicks(kSteadySeconds)
{
    connect(&m_s.port, &SerialPort::dataReceived, this, &SerialLink::MSComm1_OnComm);
    connect(&m_s.port, &SerialPort::portLost, this, &SerialLink::lose);
    connect(&m_s.port, &SerialPort::connected, this, [this] {
        if (m_lost && m_s.port.portOpen())
            regain();
    });
    connect(&m_s.engine, &ReceiveEngine::reopenFailed, this, &SerialLink::lose);
}

bool SerialLink::switchPort()
{
    const bool opening = !m_s.port.portOpen();
    const bool done = m_s.port.setPortOpen(opening);
    // An open that fails leaves a lost port lost: the reopen tick goes on trying.
    if (m_s.port.portOpen() || !opening)
        setLost(false);
    showPortState();
    return done;
}

void SerialLink::Open_com()
{
    if (!switchPort())
        m_s.prompts.message(m_s.port.errorText(), OperatorPrompts::Icon::Exclamation);
}

void SerialLink::openAtStart()
{
    const bool done = switchPort();
    // Lost before the operator is told: the prompt may wait for hours, the reopen tick not.
    if (!m_s.port.portOpen())
        setLost(true);
    if (!done)
        m_s.prompts.message(m_s.port.errorText(), OperatorPrompts::Icon::Exclamation);
}

void SerialLink::mnuOpen_Click()
{
    if (m_s.login.ensureLoggedIn())
        Open_com();
}

void SerialLink::MSComm1_OnComm()
{
    const QByteArray bytes = m_s.port.input();
    if (bytes.isEmpty())
        return;
    m_lastTransmission = m_s.clock.now();
    m_s.engine.geb_to_learn(QString::fromLatin1(bytes), m_s.port.selectionAnswered());
}

void SerialLink::checkTick()
{
    // A failed device is reported through portLost (lose()); a closed port is not looked at.
    m_s.port.checkDevice();
}

void SerialLink::lose(const QString &reason)
{
    // A port closed on purpose is not missed, and a loss is reported once.
    if (m_Port_offen != -1)
        return;
    m_s.engine.lineLost();
    setLost(true);
    showPortState();
    m_s.recordList.Analyse_Ausgabe(QStringLiteral("Schnittstelle ausgefallen ->"), reason);
    emit lossBegan(reason);
}

void SerialLink::reopenTick()
{
    if (!m_lost) {
        m_heldTicks = std::min(m_heldTicks + 1, kSteadySeconds);
        return;
    }
    if (--m_reopenWait > 0)
        return;
    // A failed attempt says nothing: the loss is on show, and a later tick tries again. A
    // line over the network is back once its connection is made (connected); while that is
    // under way, no new attempt starts and the waits stay as they are.
    if (!m_s.port.portOpen()) {
        m_reopenDelay = std::min(m_reopenDelay * 2, kLongestReopenDelay);
        m_reopenWait = m_reopenDelay;
        if (!m_s.port.setPortOpen(true))
            return;
    }
    if (m_s.port.portConnected())
        regain();
}

void SerialLink::regain()
{
    setLost(false);
    showPortState();
    const QString port = QStringLiteral("COM%1").arg(m_s.port.commPort());
    m_s.recordList.Analyse_Ausgabe(QStringLiteral("Schnittstelle wieder geöffnet ->"), port);
    emit lossEnded(port);
}

void SerialLink::setLost(bool lost)
{
    if (lost == m_lost)
        return;
    m_lost = lost;
    if (!lost) {
        m_heldTicks = 0;
    } else {
        // Lost again soon after it came back (a device server that drops each connection at
        // once): the waits go on growing where they were, so it is not tried and reported
        // every second.
        if (m_heldTicks >= kSteadySeconds)
            m_reopenDelay = kFirstReopenDelay;
        m_reopenWait = m_reopenDelay;
    }
    emit statusPanelChanged(
        lost ? QStringLiteral("Status: Schnittstelle ausgefallen") : QStringLiteral("Status: "));
}

void SerialLink::showPortState()
{
    const bool open = m_s.port.portOpen();
    m_Port_offen = open ? -1 : 0;
    emit portStateChanged(open);
    emit settingsPanelChanged(settingsPanelText());
}

QString SerialLink::settingsPanelText() const
{
    // Open or closed: the operator sees which settings and profile the port has.
    return QStringLiteral("Einstellungen: ") + m_s.port.settings() + QStringLiteral("   ")
           + m_s.settings.aktives_Profil;
}
