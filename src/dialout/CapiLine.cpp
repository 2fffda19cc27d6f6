#include "dialout/CapiLine.h"

#include "config/Settings.h"
#include "dialout/CapiInfoText.h"
#include "dialout/DialOutRecords.h"
#include "journal/RecordList.h"

#include <utility>

CapiLine::CapiLine(CapiLibrary &library, DialOutTrace &trace, const Settings &settings)
    : m_trace(trace)
    , m_settings(settings)
    , m_capi(library,
          {[this](CallId call) {
               // Set before the event, so the ended event that follows for this call reports it as
               // answered.
               m_answered = true;
               m_events.answered(call);
           },
              [this](CallId call, qint16 Reason) { end(call, Capi_Info_Text(Reason)); },
              [this](CallId call, quint16 Info) {
                  // The unsigned Info is cast to the signed type the lookup takes; the same text
                  // goes to the trace and into the ended event.
                  const QString text = Capi_Info_Text(static_cast<qint16>(Info));
                  m_trace.Analyse_Ausgabe(QStringLiteral("Wahl abgewiesen ->"), text);
                  end(call, text);
              },
              [this](CallId call) { end(call, QStringLiteral("CAPI-Verbindung verloren")); },
              [this](const QString &label, const QString &value) {
                  m_trace.Analyse_Ausgabe(label, value);
              }})
{
}

void CapiLine::end(CallId call, const QString &reason)
{
    // std::exchange reports the flag and clears it in one step, so a second end cannot report the
    // same answer again.
    m_events.ended(call, {std::exchange(m_answered, false), reason});
}

void CapiLine::dial(CallId call, const QString &Ziel)
{
    m_answered = false;
    m_capi.nextMessageNumber();
    const QString number = toLegalNumber(m_settings.Wahl_Zusatz + Ziel);
    const QString msn = toLegalNumber(QString::number(m_settings.MSN1));
    // An empty number or a send that failed ends the call at once, inside dial, before any tick
    // runs.
    if (number.isEmpty() || !m_capi.sendConnectReq(call, number, msn)) {
        end(call, QStringLiteral("Wahl nicht gesendet"));
        return;
    }
    // This call's CONNECT_CONF has not come yet, so the PLCI shown is the latest one confirmed;
    // the number shown is the raw text, not the dialled one.
    m_trace.addLine(QStringLiteral("Anruf begonnen (") + callIds(m_capi.Capi_PLCI())
                        + QStringLiteral("):  ") + m_settings.Wahl_Zusatz + Ziel,
        RecordList::Colour::Grey, 2);
}

void CapiLine::hangUp()
{
    m_answered = false;
    m_capi.sendDisconnectReq();
}

QString CapiLine::hangUpText() const
{
    return QStringLiteral("Auflegen  - ") + callIds(m_capi.callPlci());
}

QString CapiLine::callIds(qint32 plci) const
{
    return QString::number(m_capi.Capi_ApplID()) + QStringLiteral(", ") + QString::number(plci);
}

QString CapiLine::toLegalNumber(const QString &text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    // Only spaces are trimmed, so a leading "+" after spaces is still recognised.
    while (first < end && text.at(first) == u' ')
        ++first;
    while (end > first && text.at(end - 1) == u' ')
        --end;
    QString number = text.mid(first, end - first);
    // Example: " +49 30 12-34 " trims to "+49 30 12-34", becomes "0049 30 12-34" and is filtered
    // to "0049301234"; "+030 123" becomes "030 123" and then "030123".
    if (number.startsWith(QStringLiteral("+0")))
        number.replace(0, 2, QStringLiteral("0"));
    else if (number.startsWith(u'+'))
        number.replace(0, 1, QStringLiteral("00"));

    QString dialable;
    // Everything else, including "*", letters, spaces and separators, is dropped; a text with no
    // digit and no "#" gives an empty string, which dial treats as not sent.
    for (const QChar c : std::as_const(number))
        if ((c >= u'0' && c <= u'9') || c == u'#')
            dialable += c;
    return dialable;
}
