// The status page while clients hold slow connections: how long a new connection waits for the
// whole answer to /metrics while 40 connections have sent part of a request and nothing more,
// all from the asker's own address or from ten others, and without them (plain main, prints
// figures). Each round opens the 40 connections afresh, asks once and closes them all.
//   usage: telvarin-page-under-load [rounds]   (default 100)

#include "adapters/StatusPage.h"
#include "config/StatusPageSettings.h"
#include "status/StatusGateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <list>
#include <vector>

namespace {

constexpr int kSlowClients = 40;
constexpr int kDefaultRounds = 100;
constexpr int kWaitMs = 10000;
const QByteArray kRequest = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Whether the answer is complete: its head and as much body as its Content-Length says.
bool complete(const QByteArray &answer)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray field = "Content-Length: ";
    const qsizetype at = answer.indexOf(field);
    if (at < 0 || at > headEnd)
        return false;
    const qsizetype length =
        answer.mid(at + field.size(), answer.indexOf("\r\n", at) - at - field.size()).toLongLong();
    return answer.size() - headEnd - 4 >= length;
}

// One /metrics on a new connection from 127.0.0.1: microseconds from the connect to the whole
// answer, or -1 when it did not come.
qint64 metricsRound(quint16 port)
{
    QTcpSocket client;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, &loop, [&] {
        answer += client.readAll();
        if (complete(answer))
            loop.quit();
    });
    QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write(kRequest);
    bound.start(kWaitMs);
    loop.exec();
    const qint64 micros = clock.nsecsElapsed() / 1000;
    client.abort();
    return complete(answer) ? micros : -1;
}

// Opens the slow connections, from 127.0.0.1 on over `addresses` addresses; whether all came
// through their connect (held or closed by the page) in time.
bool openSlow(std::list<QTcpSocket> &slow, quint16 port, int addresses)
{
    for (int i = 0; i < kSlowClients; ++i) {
        QTcpSocket &socket = slow.emplace_back();
        socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % addresses)));
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(kRequest.left(kRequest.size() - 2));
    }
    return QTest::qWaitFor(
        [&slow] {
            return std::none_of(slow.cbegin(), slow.cend(), [](const QTcpSocket &s) {
                return s.state() == QAbstractSocket::ConnectingState
                       || s.state() == QAbstractSocket::HostLookupState;
            });
        },
        kWaitMs);
}

void printRounds(const char *what, std::vector<qint64> micros)
{
    const auto unanswered = std::count(micros.cbegin(), micros.cend(), -1);
    std::erase(micros, -1);
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double share) {
        const auto index = static_cast<std::size_t>(share * static_cast<double>(micros.size() - 1));
        return static_cast<double>(micros[index]) / 1000.0;
    };
    if (micros.empty()) {
        std::printf("%-44s no answer in %lld rounds\n", what, static_cast<long long>(unanswered));
        return;
    }
    std::printf("%-44s median %7.3f ms  p90 %7.3f ms  p99 %7.3f ms  max %7.3f ms  unanswered "
                "%lld\n",
        what, at(0.5), at(0.9), at(0.99), at(1.0), static_cast<long long>(unanswered));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : kDefaultRounds;
    gateway::Gateway g;
    g.call(QStringLiteral("105"));
    StatusPage page(g.report);
    StatusPageSettings settings;
    settings.port = 0;
    if (const QString failure = page.listen(settings); !failure.isEmpty()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(failure));
        return 1;
    }
    std::printf("/metrics on a new connection, %d rounds each, %d slow connections:\n", rounds,
        kSlowClients);
    struct Scenario
    {
        const char *what;
        int addresses; // 0: no slow connections
    };
    for (const Scenario &scenario : {Scenario {"without slow connections", 0},
             Scenario {"slow ones from the asker's address", 1},
             Scenario {"slow ones from ten addresses", 10}}) {
        std::vector<qint64> micros;
        for (int round = 0; round < rounds; ++round) {
            std::list<QTcpSocket> slow;
            if (scenario.addresses > 0 && !openSlow(slow, page.port(), scenario.addresses)) {
                std::fprintf(stderr, "the slow connections did not get through\n");
                return 1;
            }
            micros.push_back(metricsRound(page.port()));
            for (QTcpSocket &socket : slow)
                socket.abort();
            // The page sees them go before the next round comes.
            QTest::qWait(5);
        }
        printRounds(scenario.what, micros);
    }
    return 0;
}
