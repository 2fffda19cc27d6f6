#include "commissioning/DiallerCheck.h"

#include "common/ControlNames.h"
#include "platform/ProgramRunner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Exit statuses of `l2 --options`; any other status, including 0 without the expected output line,
// is taken to mean that l2 is some other program.
constexpr int kAnswered = 0;
constexpr int kUnusableSettings = 2;
constexpr int kNoAnswer = 4;
constexpr int kNameUnknown = 5;

// What the dialler says reaches the report as far as it goes, control characters by name:
// part of it comes from the SIP server.
constexpr qsizetype kLongestQuote = 200;

// Trims before cutting, so leading or trailing blanks do not use up the 200 characters, and names
// control characters only after the cut.
QString quoted(const QString &text)
{
    return withControlNames(text.trimmed().left(kLongestQuote));
}

// The last line the dialler wrote on standard error, in brackets; empty when it said nothing.
QString inBrackets(const QString &said)
{
    // Only the last non-empty line is kept; the leading space lets callers append the result
    // straight after a sentence.
    const QStringList lines = said.trimmed().split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(quoted(lines.last()));
}

} // namespace

DiallerCheck::DiallerCheck(QString App_Pfad, ProgramRunner &runner, std::chrono::milliseconds limit)
    : m_appPath(std::move(App_Pfad))
    , m_runner(runner)
    , m_limit(limit)
{
}

// With -sf the link replaces whatever l2 is there now, including a file that is not the dialler.
QString DiallerCheck::linkCommand() const
{
    return QStringLiteral("ln -sf /usr/lib/telvarin/l2 %1/l2").arg(m_appPath);
}

Finding DiallerCheck::run() const
{
    const QString l2 = m_appPath + QStringLiteral("/l2");
    const QString link = linkCommand();
    const QFileInfo file(l2);
    // A missing l2 can only be cured by linking, so only the link command is offered.
    if (!file.exists())
        return Finding::problem(QStringLiteral("l2 fehlt in %1").arg(m_appPath),
            QStringLiteral("den SIP-Wähler verlinken: ") + link);
    // A directory or a non-executable file named l2 lands here; chmod is offered first, since the
    // file may be the right one.
    if (!file.isFile() || !file.isExecutable())
        return Finding::problem(QStringLiteral("%1 ist nicht ausführbar").arg(l2),
            QStringLiteral("chmod 755 %1, oder den SIP-Wähler verlinken: %2").arg(l2, link));
    // The directory is removed when it goes out of scope at the end of run(), after the dialler
    // has finished in it.
    const QTemporaryDir elsewhere;
    if (!elsewhere.isValid())
        return Finding::problem(
            QStringLiteral("kein Verzeichnis für den Probelauf von l2: ") + elsewhere.errorString(),
            QStringLiteral("Platz und Rechte im Verzeichnis für temporäre Dateien prüfen"));
    // The dialler runs with the temporary directory as its working directory and is stopped by the
    // runner after m_limit.
    const ProgramRunner::Result result =
        m_runner.run(l2, {QStringLiteral("--options")}, elsewhere.path(), m_limit);
    switch (result.end) {
    case ProgramRunner::Result::End::NotStarted:
        return Finding::problem(QStringLiteral("l2 startet nicht: ") + result.errors,
            QStringLiteral("den SIP-Wähler verlinken: ") + link);
    // duration_cast truncates, so a limit of 1500 ms is reported as "1 s" and one under a second
    // as "0 s".
    case ProgramRunner::Result::End::TooLong:
        return Finding::problem(
            QStringLiteral("l2 --options endet nicht in %1 s")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count()),
            QStringLiteral("prüfen, ob l2 Telvarins SIP-Wähler ist, sonst ihn verlinken: ") + link);
    case ProgramRunner::Result::End::Exited: break;
    }
    // Only a run that exited normally reaches judge(); the exit status and both streams are passed
    // on unchanged.
    return judge(result.exitCode, result.output, result.errors);
}

Finding DiallerCheck::judge(int exitCode, const QString &output, const QString &said) const
{
    const QString link = linkCommand();
    // With MultilineOption ^ and $ match at each line, so the answer line may stand anywhere in
    // the output and the first one found counts. The greedy server group reaches to the last ": "
    // that is followed by three digits: "OPTIONS pbx:5060: 200 OK" gives server "pbx:5060" and
    // status "200 OK".
    static const QRegularExpression answer(
        QStringLiteral("^OPTIONS (.+): (\\d{3}.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = answer.match(output);
    // Success needs both status 0 and the answer line; status 0 without the line falls to the
    // default case below.
    if (exitCode == kAnswered && match.hasMatch())
        return Finding::ok(QStringLiteral("SIP-Server %1 antwortet: %2")
                               .arg(quoted(match.captured(1)), quoted(match.captured(2))));
    // What the dialler wrote on standard error is added to every problem below, in brackets.
    const QString detail = inBrackets(said);
    switch (exitCode) {
    case kUnusableSettings:
        return Finding::problem(QStringLiteral("SIP-Einstellungen nicht brauchbar") + detail,
            QStringLiteral("den Abschnitt [SIP] im Speicher berichtigen"));
    case kNoAnswer:
        return Finding::problem(QStringLiteral("der SIP-Server antwortet nicht") + detail,
            QStringLiteral("Server, Port und Transport unter [SIP] prüfen, und Netz und "
                           "Firewall zum SIP-Server"));
    case kNameUnknown:
        return Finding::problem(
            QStringLiteral("der Name des SIP-Servers löst sich nicht auf") + detail,
            QStringLiteral("den Namen in DNS oder /etc/hosts eintragen, oder unter [SIP] "
                           "Server= die Adresse schreiben"));
    // The status is shown so that an unknown program's own exit code can be looked up.
    default:
        return Finding::problem(
            QStringLiteral("l2 beantwortet --options nicht (Status %1)").arg(exitCode) + detail,
            QStringLiteral("l2 ist wohl nicht Telvarins SIP-Wähler; ihn verlinken: ") + link);
    }
}
