/*
 * Turns the program's arguments into a CommandLine and decides what is answered before anything
 * runs. parse walks the arguments left to right and stops at the first unknown or malformed one
 * with a German error text; only when every argument is known does it check how they combine.
 * fromMain converts argv first, and answerAtOnce turns an error, --help or a missing directory
 * into output and an exit status.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// The upper bound of --listen, in seconds.
constexpr int kLongestListen = 3600;

// The seconds of --listen, 1 to 3600; nothing when the text is no such number.
std::optional<int> secondsToListen(const QString &text)
{
    // A text such as "abc" or an empty one leaves ok false; "0" parses but is below 1, and "3601"
    // is above the limit, so both give nothing too.
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1 || seconds > kLongestListen)
        return std::nullopt;
    return seconds;
}

// What is wrong with the combination of the options; empty when nothing is.
QString conflict(const CommandLine &line)
{
    // listenSeconds above 0 marks --listen as given: it can never be set to 0, because
    // secondsToListen refuses 0.
    if (line.check && (line.service || !line.startArguments.isEmpty()))
        return QStringLiteral("--check geht nicht zusammen mit --service oder -w");
    if (!line.check && (line.json || line.listenSeconds > 0))
        return QStringLiteral("--json und --listen gehören zu --check");
    return {};
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    // i also moves inside the loop when --listen or --dir takes the next argument as its value.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--service")) {
            line.service = true;
        } else if (argument == QLatin1String("--check")) {
            line.check = true;
        } else if (argument == QLatin1String("--json")) {
            line.json = true;
        } else if (argument == QLatin1String("--listen")
                   || argument.startsWith(QLatin1String("--listen="))) {
            // For "--listen=30" the '=' is at index 8 and the value is "30". A bare "--listen" has
            // no '=', so indexOf gives -1 and the next argument is taken. Past the end, value()
            // gives an empty text, which secondsToListen refuses, so a trailing "--listen" is an
            // error.
            const qsizetype equals = argument.indexOf(u'=');
            const QString value = equals > 0 ? argument.mid(equals + 1) : arguments.value(++i);
            const auto seconds = secondsToListen(value);
            if (!seconds) {
                // A bad value ends parsing at once, and the combination of options is not checked.
                line.error =
                    QStringLiteral("--listen braucht Sekunden von 1 bis %1").arg(kLongestListen);
                return line;
            }
            // A later --listen overrides an earlier one.
            line.listenSeconds = *seconds;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.help = true;
        } else if (argument == QLatin1String("-w")) {
            // -w replaces the list rather than adding to it, so a repeated -w still gives just
            // "-w".
            line.startArguments = QStringList {argument};
        } else if (argument == QLatin1String("--dir")) {
            // A trailing "--dir", or one followed by an empty argument, is an error. Any other
            // next argument is taken as the directory, even one that starts with "--".
            if (i + 1 == arguments.size() || arguments.at(i + 1).isEmpty()) {
                line.error = QStringLiteral("--dir braucht ein Verzeichnis");
                return line;
            }
            line.dir = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--dir="))) {
            // mid(6) skips the six characters of "--dir=".
            line.dir = argument.mid(6);
            if (line.dir.isEmpty()) {
                line.error = QStringLiteral("--dir braucht ein Verzeichnis");
                return line;
            }
        } else {
            // Anything else is refused, a stray value as well as an unknown option.
            line.error = QStringLiteral("Unbekannte Angabe: %1").arg(argument);
            return line;
        }
    }
    // An empty text from conflict leaves the line without error.
    line.error = conflict(line);
    return line;
}

CommandLine CommandLine::fromMain(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 1 so the program's own name is skipped.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return parse(arguments);
}

std::optional<int> CommandLine::answerAtOnce() const
{
    // An error comes first: its text and the usage go to standard error with status 2, even when
    // --help was given too.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "telvarin: %s\n\n%s", qPrintable(error), qPrintable(usage()));
        return 2;
    }
    if (help) {
        std::fputs(qPrintable(usage()), stdout);
        return 0;
    }
    // The directory is only checked to exist as a directory; a relative path is taken against the
    // current directory.
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        std::fprintf(stderr, "telvarin: Verzeichnis %s gibt es nicht\n", qPrintable(dir));
        return 2;
    }
    return std::nullopt;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Aufruf: telvarin [--service] [--dir VERZEICHNIS] [-w]\n"
        "        telvarin-service [--dir VERZEICHNIS] [-w]\n"
        "        telvarin --check [--dir VERZEICHNIS] [--json] [--listen SEKUNDEN]\n"
        "\n"
        "Telvarin nimmt Rufe der Schwesternrufanlage an der seriellen Schnittstelle an und\n"
        "ruft die Telefone des Personals an.\n"
        "\n"
        "  --service            ohne Fenster als Systemdienst laufen (systemd, Type=notify);\n"
        "                       Meldungen gehen mit ihrer Antwort ins Journal. Der Dienst läuft\n"
        "                       im Programm telvarin-service daneben, ohne GUI-Bibliotheken\n"
        "  --dir VERZEICHNIS    Programmverzeichnis mit Telvarin.ini, Profil, Rufspeichern und\n"
        "                       Protokollen (sonst das Verzeichnis der Programmdatei)\n"
        "  -w                   15 Sekunden warten, bevor das Programm startet\n"
        "  --check              die Einrichtung prüfen, eine Zeile je Prüfung: ok, oder das\n"
        "                       Problem und was zu tun ist; Status 0 nur, wenn alle bestehen.\n"
        "                       Ein laufender Dienst wird nicht gestört\n"
        "  --json               den Bericht von --check als JSON ausgeben\n"
        "  --listen SEKUNDEN    mit --check so lange auf eine Anwahl der Rufanlage warten\n"
        "                       und zeigen, was ankam (ohne sie zu quittieren)\n"
        "  -h, --help           diese Hilfe zeigen\n");
}
