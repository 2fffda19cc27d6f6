/*
 * Carries out two operator commands on a line's memory. Ruf_manuell checks a typed room number
 * against 9999 and the configured range before admitting it. Ruf_clear first requires the login,
 * then resets the write position, hangs up the line and empties the memory in the ledger.
 */
#include "intake/CallMemoryCommands.h"

#include "common/TextValue.h"
#include "config/Settings.h"
#include "intake/CallLedger.h"
#include "intake/DialOut.h"
#include "platform/OperatorPrompts.h"
#include "supervision/LoginGate.h"

#include <QFile>

namespace {

constexpr double kLargestManualRoom = 9999;

} // namespace

CallMemoryCommands::CallMemoryCommands(QString App_Pfad, CallLedger &ledger, Services services)
    : m_appPath(std::move(App_Pfad))
    , m_ledger(ledger)
    , m_services(services)
{
}

void CallMemoryCommands::Ruf_manuell(int line)
{
    const auto answer = m_services.prompts.inputText(QStringLiteral("Zimmer Nummer eingeben: "),
        QStringLiteral("Zimmer-Nummer manuell eingeben"), QString());
    // The answer is rounded half to even before the range check, so 12.5 becomes 12 and 13.5
    // becomes 14.
    const double room = roundHalfEven(textValue(answer.value_or(QString())));
    if (room > kLargestManualRoom || room < m_services.settings.Zimmernr_min
        || room > m_services.settings.Zimmernr_max) {
        m_services.prompts.message(QStringLiteral(" Zimmer Nummer war zu groß oder zu klein !"),
            OperatorPrompts::Icon::None);
        return;
    }
    m_ledger.admitTo(line, QString::number(static_cast<int>(room)), m_services.dialOut.lines());
}

void CallMemoryCommands::Ruf_clear(int line)
{
    if (!m_services.login.ensureLoggedIn())
        return;
    if (line == 2)
        QFile::remove(m_appPath + QStringLiteral("/L2_ok.dat"));
    // Position 0 makes the next stored call go to slot 1, because the search starts after the
    // write position.
    m_ledger.memory(line).setRufzeiger(0);
    m_services.dialOut.modem_auflegen(line);
    m_ledger.clear(line);
}
