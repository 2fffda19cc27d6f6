#pragma once

// The real program in a throw-away installation: its own program directory (a copy of the
// program, Telvarin.ini and a profile), its own settings store naming one end of a socat
// pseudo-terminal pair as port 1 over its own system-wide settings with the login's factory
// values, and the other end for the nurse-call side. On request also
// a CAPI controller simulator that the program's libcapi20 reaches through the home's
// .capi20rc, the stand-in line-2 dialler as l2 in the program directory, and the program's
// clocks sped up (Debian's libfaketime). Shared by the end-to-end tests and the latency
// benchmarks; Qt Core and POSIX only.

#include "support/PtyPair.h"
#include "support/TextFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace e2e {

// Generous: the CI machine is slow. Only an upper bound, never a measure.
constexpr int kWaitMs = 20000;

constexpr char kAck = '\x06';
// EOT "1" ENQ "2" ENQ, the selection of the control station.
inline const QByteArray kSelection("\x04"
                                   "1\x05"
                                   "2\x05",
    5);

// Room at 5 (4 characters), name and cost centre at 10 (8), recognition "12" at 1 (2),
// incoming-call marker "K" at 1 (1), record length 15; units and amount at 1 with length 0.
// So "12  0123 Bad 4711" is a call to room 12 with the cost centre "Bad 4711".
inline const QByteArray kProfile = "5,1,,,,0,,,,0,,,1,10,0,1,10,1\r\n"
                                   "4,0,,,,0,,,,0,,,0,8,0,2,8,1\r\n"
                                   "\"\",\"12\",,\"K\",15\r\n";

// The login's factory values, as the package installs them system-wide.
inline const QByteArray kFactoryValues = "[Anmeldung]\nWerkskennwort=8163\nServicecode=5937\n"
                                         "Anzeigecode=7395\n";

struct Installation
{
    qint16 Neustart_Ein = 1; // 1: a system shutdown ends the program without asking
    qint16 LL_Quittung = 1; // 1: a second ACK after each processed record
    QByteArray Wahl_Zusatz = {}; // put in front of every dialled number; no comma, no quote
    qint16 MSN1 = 0; // own number on line 1
    qint16 MSN2 = 0; // own number on line 2; above 0, calls go there while line 1 is busy
    qint16 Watchdog_Ein = 0; // 1: the watchdog may restart the PC
    // Watchdog period in minute ticks; a dialler's fault report comes at one below it, and
    // the minute tick writes a protocol line whenever the fault counter equals it.
    qint16 Watchdog_Minuten = 0;
    QByteArray Passwort = "8163"; // as stored: plain text or a hash
    QByteArray lastCalls = {}; // the content of last_Calls.txt; empty: no such file
    QByteArray Stoer_Ziel = "499"; // the fault-report target; "0" switches the report off
};

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

// One end of the line, opened raw, as the nurse-call system's serial port.
class RawLine
{
public:
    RawLine() = default;
    RawLine(const RawLine &) = delete;
    RawLine &operator=(const RawLine &) = delete;
    ~RawLine() { close(); }

    bool open(const QString &device)
    {
        close();
        m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios mode = {};
        if (::tcgetattr(m_fd, &mode) == 0) {
            ::cfmakeraw(&mode);
            if (::tcsetattr(m_fd, TCSANOW, &mode) == 0)
                return true;
        }
        close();
        return false;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Takes over an open descriptor instead (the nurse-call end of a connection over the
    // network, say), which it then owns.
    bool adopt(int fd)
    {
        close();
        if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // Writes everything, waiting for room as long as the time allows.
    bool write(const QByteArray &bytes, int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            pollfd p {m_fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
        return true;
    }

    // The next byte, or nothing when none came in time.
    std::optional<char> readByte(int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            char byte = 0;
            if (::read(m_fd, &byte, 1) == 1)
                return byte;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return std::nullopt;
            pollfd p {m_fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
    }

    // Everything that arrives until the line has been quiet for quietMs (at most maxMs).
    QByteArray readUntilQuiet(int quietMs, int maxMs = kWaitMs)
    {
        QElapsedTimer total;
        total.start();
        QByteArray bytes;
        while (!total.hasExpired(maxMs)) {
            const auto byte = readByte(quietMs);
            if (!byte)
                break;
            bytes += *byte;
        }
        return bytes;
    }

    // What has arrived so far, without waiting.
    QByteArray readPending()
    {
        QByteArray bytes;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    int m_fd = -1;
};

// The CAPI controller simulator (sim/capi) on a free port of 127.0.0.1, its log lines kept
// with the moment each was read from its standard output.
class CapiSimulator
{
public:
    using Clock = std::chrono::steady_clock;
    struct Line
    {
        QByteArray text; // without the line end
        Clock::time_point arrived; // when the read that brought it returned
    };

    CapiSimulator() = default;
    CapiSimulator(const CapiSimulator &) = delete;
    CapiSimulator &operator=(const CapiSimulator &) = delete;
    ~CapiSimulator() { stop(); }

    // Starts it with the ApplID for the first registration and the call scripts, on the port
    // (0: any free one), with further options if any; returns why that failed, or nothing.
    QString start(const QString &simulatorFile, quint16 applId, const QStringList &calls,
        quint16 port = 0, const QStringList &options = {})
    {
        QStringList arguments {QStringLiteral("--port"), QString::number(port),
            QStringLiteral("--applid"), QString::number(applId)};
        arguments << options;
        for (const QString &call : calls)
            arguments << QStringLiteral("--call") << call;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(simulatorFile, arguments);
        if (!m_process.waitForStarted(kWaitMs))
            return QStringLiteral("the CAPI simulator did not start: ") + m_process.errorString();
        const qsizetype listening = waitForLine("listening port=");
        if (listening < 0)
            return QStringLiteral("the CAPI simulator names no port");
        m_port = static_cast<quint16>(field(m_lines[listening].text, "port").toUInt());
        return m_port != 0 ? QString() : QStringLiteral("the CAPI simulator names no port");
    }

    // The index of the first line from index `from` on that starts with `prefix` and holds
    // `part`, reading more output as long as needed; -1 when none came in time. A line read
    // here while waiting carries the moment that wait ended; one that was already buffered
    // (an event loop ran meanwhile) carries the moment it is taken here.
    qsizetype waitForLine(const QByteArray &prefix, const QByteArray &part = {}, qsizetype from = 0,
        int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        takeLines(Clock::now());
        for (qsizetype i = from;; ++i) {
            while (i >= m_lines.size()) {
                const qint64 left = timeoutMs - timer.elapsed();
                if (left <= 0 || !m_process.waitForReadyRead(static_cast<int>(left)))
                    return -1;
                takeLines(Clock::now());
            }
            if (m_lines[i].text.startsWith(prefix) && m_lines[i].text.contains(part))
                return i;
        }
    }

    const QList<Line> &lines() const { return m_lines; }
    quint16 port() const { return m_port; }

    // The value of `name=` in a log line ("applid", "msgnr", "bytes", ...).
    static QByteArray field(const QByteArray &line, const QByteArray &name)
    {
        for (const QByteArray &word : line.split(' ')) {
            if (word.startsWith(name + '='))
                return word.mid(name.size() + 1);
        }
        return {};
    }
    // The whole CAPI message of a recv or send line.
    static QByteArray message(const QByteArray &line)
    {
        return QByteArray::fromHex(field(line, "bytes"));
    }
    // The called party number of a CONNECT_REQ (the digits behind length and type).
    static QByteArray calledNumber(const QByteArray &message)
    {
        if (message.size() < 16)
            return {};
        const auto length = static_cast<unsigned char>(message[14]);
        return length < 1 ? QByteArray() : message.mid(16, length - 1);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

private:
    // Moves the complete lines read so far into the log.
    void takeLines(Clock::time_point arrived)
    {
        while (m_process.canReadLine())
            m_lines.append({m_process.readLine().trimmed(), arrived});
    }

    QProcess m_process;
    QList<Line> m_lines;
    quint16 m_port = 0;
};

class ProgramRig
{
public:
    explicit ProgramRig(QString programFile)
        : m_programFile(std::move(programFile))
    {
    }
    ProgramRig(const ProgramRig &) = delete;
    ProgramRig &operator=(const ProgramRig &) = delete;
    ~ProgramRig() { stop(); }

    // Builds the program directory, the settings store and the line pair. Returns why that
    // failed, or nothing.
    QString install(const Installation &installation)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary directory");
        const QString programDir = m_dir.filePath(QStringLiteral("program"));
        const QString config = m_dir.filePath(QStringLiteral("config/Telvarin"));
        const QString systemConfig = systemConfigDir() + QStringLiteral("/Telvarin");
        for (const QString &path : {programDir, config, systemConfig, homeDir(), runtimeDir()}) {
            if (!QDir().mkpath(path))
                return QStringLiteral("cannot make ") + path;
        }
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Copies, not links: the program finds its directory through its own file. The service
        // program comes along where the build has one beside the program.
        const QString serviceProgram =
            QFileInfo(m_programFile).dir().filePath(QStringLiteral("telvarin-service"));
        if (!copyProgram(m_programFile, programFile())
            || (QFileInfo::exists(serviceProgram)
                && !copyProgram(serviceProgram, serviceProgramFile())))
            return QStringLiteral("cannot copy the program files");

        const auto number = [](qint16 value) { return QByteArray::number(value); };
        const QByteArray ini =
            "#FALSE#,\"\",\"a.prf\"," + number(installation.Neustart_Ein) + ','
            + number(installation.Watchdog_Ein) + ",\"" + installation.Passwort + "\",499,1,\""
            + installation.Wahl_Zusatz + "\",0,0\r\n\"" + installation.Stoer_Ziel + "\",0,"
            + number(installation.MSN1) + ',' + number(installation.Watchdog_Minuten) + ",0,0,"
            + number(installation.MSN2) + ',' + number(installation.LL_Quittung) + "\r\n";
        // Quoted: the store would take the unquoted line settings for a list.
        const QByteArray store =
            QByteArrayLiteral("[Einstellungen]\n"
                              "Einstellungen=\"9600,n,8,1\"\n\n"
                              "[Schnittstellen]\nCom1=\"")
            + QFile::encodeName(m_portName.isEmpty() ? programEnd() : m_portName)
            + QByteArrayLiteral("\"\n");
        if (!writeFile(programDir + QStringLiteral("/Telvarin.ini"), ini)
            || !writeFile(programDir + QStringLiteral("/a.prf"), kProfile)
            || !writeFile(config + QStringLiteral("/Telvarin.conf"), store)
            || !writeFile(systemConfig + QStringLiteral("/Telvarin.conf"), kFactoryValues)
            || (!installation.lastCalls.isEmpty()
                && !writeFile(
                    programDir + QStringLiteral("/last_Calls.txt"), installation.lastCalls)))
            return QStringLiteral("cannot write the installation files");

        return m_line.start(programEnd(), callSystemEnd(), kWaitMs);
    }

    // From the next install on, port 1 names this (a serial device server's address, say)
    // instead of the program's end of the line; the line pair is made all the same.
    void setPortName(const QString &name) { m_portName = name; }

    // The line's far end goes, as a pulled USB adapter does: the program's device hangs up.
    void pullLine() { m_line.stop(); }
    // A new line pair at the same paths, as the adapter plugged in again. Returns why that
    // failed, or nothing.
    QString plugLine() { return m_line.start(programEnd(), callSystemEnd(), kWaitMs); }

    // Starts the CAPI controller simulator, with further options if any, and points the home's
    // libcapi20 configuration at it; before the program starts, as the program registers at its
    // start-up. Returns why that failed, or nothing.
    QString startCapiSimulator(const QString &simulatorFile, quint16 applId,
        const QStringList &calls, const QStringList &options = {})
    {
        if (const QString failure = m_capi.start(simulatorFile, applId, calls, 0, options);
            !failure.isEmpty())
            return failure;
        // libcapi20 wants the last line ended, and its default trace level floods stderr.
        const QByteArray config =
            "REMOTE fritzbox 127.0.0.1 " + QByteArray::number(m_capi.port()) + "\nTRACELEVEL 0\n";
        if (!writeFile(homeDir() + QStringLiteral("/.capi20rc"), config))
            return QStringLiteral("cannot write .capi20rc");
        return {};
    }

    // Puts the stand-in line-2 dialler into the program directory as l2, with its settings
    // file l2_sim.conf (lines delay_ms=..., reason=...). Returns why that failed, or nothing.
    QString installLineTwoDialler(const QString &dialler, const QByteArray &settings)
    {
        if (!copyProgram(dialler, programDir() + QStringLiteral("/l2")))
            return QStringLiteral("cannot copy ") + dialler;
        if (!writeFile(programDir() + QStringLiteral("/l2_sim.conf"), settings))
            return QStringLiteral("cannot write l2_sim.conf");
        return {};
    }

    // Appends lines to the settings store (section headers included) and leaves the store
    // readable by its owner alone, as one that holds a password must be. Returns why that
    // failed, or nothing.
    QString addToStore(const QByteArray &lines)
    {
        QFile store(m_dir.filePath(QStringLiteral("config/Telvarin/Telvarin.conf")));
        if (!store.open(QIODevice::Append) || store.write("\n" + lines) != lines.size() + 1)
            return QStringLiteral("cannot add to the settings store");
        store.close();
        if (!store.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return QStringLiteral("cannot make the settings store private");
        return {};
    }

    CapiSimulator &capi() { return m_capi; }

    // From the next start on, the program's clocks run `factor` times faster (its timers too,
    // so a tick of 1000 ms comes every 1000 / factor ms), through libfaketime preloaded into the
    // program alone: the simulators and the test keep the real time. 1: real time.
    void setClockSpeedUp(int factor) { m_clockSpeedUp = factor; }
    // From the next start on, the file of the program directory that is started: the program
    // (the default) or the service program.
    void setStartedFile(const QString &file) { m_startedFile = file; }
    // From the next start on, the program gets these arguments and these variables added to
    // its environment.
    void setProgramArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setProgramEnvironment(const QString &name, const QString &value)
    {
        m_environment.insert(name, value);
    }

    // Starts the program headless, with the temporary settings store and home; on a VNC
    // screen of 1024 x 768 pixels at the port when one is given.
    QString startProgram(quint16 vncPort = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (m_clockSpeedUp > 1) {
            const QString library = faketimeLibrary();
            if (library.isEmpty())
                return QStringLiteral("speeding up the program needs libfaketimeMT.so.1 "
                                      "(Debian package libfaketime)");
            environment.insert(QStringLiteral("LD_PRELOAD"), library);
            environment.insert(QStringLiteral("FAKETIME"),
                QStringLiteral("+0 x") + QString::number(m_clockSpeedUp));
            // A program built with the address sanitizer then has a library loaded before the
            // sanitizer's; that is fine for libfaketime, which allocates nothing of its own.
            const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
            environment.insert(
                QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + u':')
                                                    + QStringLiteral("verify_asan_link_order=0"));
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
            vncPort == 0 ? QStringLiteral("offscreen")
                         : QStringLiteral("vnc:size=1024x768:port=%1").arg(vncPort));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // The settings store's system-wide fallback: the installation's own, never the
        // machine's /etc/xdg.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemConfigDir());
        environment.insert(QStringLiteral("HOME"), homeDir());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        environment.insert(m_environment);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.setWorkingDirectory(homeDir());
        m_program.start(m_startedFile.isEmpty() ? programFile() : m_startedFile, m_arguments);
        if (!m_program.waitForStarted(kWaitMs))
            return QStringLiteral("the program did not start: ") + m_program.errorString();
        return {};
    }

    // The end of the start-up: the folder Protokolle is made and the program holds its port.
    bool ready() const
    {
        return QFileInfo(programDir() + QStringLiteral("/Protokolle")).isDir() && holdsLine();
    }

    // Whether the running program has its end of the line open.
    bool holdsLine() const { return lineDescriptor() >= 0; }

    // The number of the running program's descriptor for its end of the line; -1 when it has
    // none open.
    int lineDescriptor() const
    {
        const auto pid = m_program.processId();
        if (pid <= 0)
            return -1;
        std::error_code error;
        const auto device = std::filesystem::canonical(programEnd().toStdString(), error);
        if (error)
            return -1;
        const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == device)
                return std::stoi(entry.path().filename().string());
        }
        return -1;
    }

    bool programRunning()
    {
        return m_program.state() != QProcess::NotRunning && !m_program.waitForFinished(0);
    }

    QProcess &program() { return m_program; }
    QString programOutput() { return QString::fromLocal8Bit(m_program.readAll()); }

    // Kills what is left: the program, then the CAPI simulator; the line pair goes last.
    void stop()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(kWaitMs);
        }
        m_capi.stop();
        m_line.stop();
    }

    QString programDir() const { return m_dir.filePath(QStringLiteral("program")); }
    // What the package installs as /etc/xdg, for this installation alone.
    QString systemConfigDir() const { return m_dir.filePath(QStringLiteral("system-config")); }

    QString settingsStoreFile() const
    {
        return m_dir.filePath(QStringLiteral("config/Telvarin/Telvarin.conf"));
    }
    QString programFile() const { return programDir() + QStringLiteral("/telvarin"); }
    // The program without any window that telvarin --service runs.
    QString serviceProgramFile() const
    {
        return programDir() + QStringLiteral("/telvarin-service");
    }
    QString programEnd() const { return m_dir.filePath(QStringLiteral("line-program")); }
    QString callSystemEnd() const { return m_dir.filePath(QStringLiteral("line-callsystem")); }

    // The monthly files of the current month.
    QString protocolFile() const
    {
        return programDir() + QStringLiteral("/Protokolle/") + monthTag() + QStringLiteral(".csv");
    }
    QString recordFile() const
    {
        return programDir() + QStringLiteral("/ESPA_") + monthTag() + QStringLiteral(".csv");
    }
    // The lines of every monthly protocol file, oldest month first: a sped-up program's clock
    // may have passed into the next month.
    QStringList protocolLines() const
    {
        const QDir dir(programDir() + QStringLiteral("/Protokolle"));
        QStringList files = dir.entryList({QStringLiteral("*.csv")}, QDir::Files);
        // MMYYYY.csv, in the order of YYYYMM.
        const auto month = [](const QString &file) { return file.mid(2, 4) + file.left(2); };
        std::sort(files.begin(), files.end(),
            [&](const QString &a, const QString &b) { return month(a) < month(b); });
        QStringList lines;
        for (const QString &file : std::as_const(files))
            lines += linesOf(dir.filePath(file));
        return lines;
    }

private:
    static QString monthTag() { return QDate::currentDate().toString(QStringLiteral("MMyyyy")); }

    // Debian's multi-threaded libfaketime (/usr/lib/<architecture>/faketime), or nothing.
    static QString faketimeLibrary()
    {
        const QString name = QStringLiteral("faketime/libfaketimeMT.so.1");
        const QDir lib(QStringLiteral("/usr/lib"));
        QStringList candidates {lib.filePath(name)};
        for (const QString &dir : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            candidates << lib.filePath(dir + u'/' + name);
        for (const QString &candidate : std::as_const(candidates)) {
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
        return {};
    }

    // A copy of a program file that its owner alone may run.
    static bool copyProgram(const QString &from, const QString &to)
    {
        return QFile::copy(from, to)
               && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QString homeDir() const { return m_dir.filePath(QStringLiteral("home")); }
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("runtime")); }

    QString m_programFile;
    QTemporaryDir m_dir;
    PtyPair m_line;
    CapiSimulator m_capi;
    QProcess m_program;
    int m_clockSpeedUp = 1;
    QString m_startedFile; // empty: the program
    QString m_portName; // empty: the program's end of the line
    QStringList m_arguments;
    QProcessEnvironment m_environment;
};

} // namespace e2e
