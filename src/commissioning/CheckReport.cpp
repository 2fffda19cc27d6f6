/*
 * Collects the findings in the order they are added and renders them as text lines, each passed
 * through withControlNames, or as an indented JSON document whose top-level "ok" is passed() over
 * all entries.
 */
#include "commissioning/CheckReport.h"

#include "common/ControlNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

void CheckReport::add(QString id, QString title, Finding finding)
{
    m_entries.append({std::move(id), std::move(title), std::move(finding)});
}

bool CheckReport::passed() const
{
    // A report with no entries counts as passed, since all_of over an empty range is true.
    return std::all_of(m_entries.cbegin(), m_entries.cend(),
        [](const Entry &entry) { return entry.finding.passed; });
}

QString CheckReport::line(const Entry &entry)
{
    const Finding &finding = entry.finding;
    // A failed finding titled "Profil" with text "fehlt" and advice "anlegen" gives "Profil: fehlt
    // – anlegen".
    if (!finding.passed)
        return entry.title + QStringLiteral(": ") + finding.text + QStringLiteral(" – ")
               + finding.advice;
    // A passed finding titled "Uhr" gives "Uhr: ok" without text, and "Uhr: ok (per NTP
    // synchronisiert)" with it.
    if (finding.text.isEmpty())
        return entry.title + QStringLiteral(": ok");
    return entry.title + QStringLiteral(": ok (") + finding.text + u')';
}

QString CheckReport::text() const
{
    QString text;
    // One line per check, whatever a device name or an answer from outside holds.
    for (const Entry &entry : m_entries)
        text += withControlNames(line(entry)) + u'\n';
    return text;
}

QByteArray CheckReport::json() const
{
    QJsonArray checks;
    for (const Entry &entry : m_entries) {
        // Unlike text(), the strings here do not go through withControlNames; each entry keeps its
        // id, title, text and advice as given.
        checks.append(QJsonObject {{QStringLiteral("check"), entry.id},
            {QStringLiteral("title"), entry.title}, {QStringLiteral("ok"), entry.finding.passed},
            {QStringLiteral("text"), entry.finding.text},
            {QStringLiteral("advice"), entry.finding.advice}});
    }
    const QJsonObject report {{QStringLiteral("ok"), passed()}, {QStringLiteral("checks"), checks}};
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}
