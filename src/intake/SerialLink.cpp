#include "intake/SerialLink.h"

#include "app/LoginGate.h"
#include "config/Settings.h"
#include "intake/ReceiveEngine.h"
#include "platform/OperatorPrompts.h"
#include "platform/SerialPort.h"

SerialLink::SerialLink(Services services, QObject *parent)
    : QObject(parent)
    , m_s(services)
{
    connect(&m_s.port, &SerialPort::dataReceived, this, &SerialLink::MSComm1_OnComm);
}

void SerialLink::Open_com()
{
    if (!m_s.port.setPortOpen(!m_s.port.portOpen()))
        m_s.prompts.message(m_s.port.errorText(), OperatorPrompts::Icon::Exclamation);
    const bool open = m_s.port.portOpen();
    m_Port_offen = open ? -1 : 0;
    emit portStateChanged(open);
    emit settingsPanelChanged(settingsPanelText());
}

void SerialLink::mnuOpen_Click()
{
    if (m_s.login.ensureLoggedIn())
        Open_com();
}

void SerialLink::MSComm1_OnComm()
{
    const QByteArray bytes = m_s.port.input();
    if (!bytes.isEmpty())
        m_s.engine.geb_to_learn(QString::fromLatin1(bytes));
}

QString SerialLink::settingsPanelText() const
{
    if (m_Port_offen == 0)
        return QStringLiteral("Einstellungen: ");
    return QStringLiteral("Einstellungen: ") + m_s.port.settings() + QStringLiteral("   ")
           + m_s.settings.aktives_Profil;
}
