/*
 * Table-driven test of ConnectionSlots with 4 slots in all and 2 per address, where each row pairs
 * a sequence of events with the outcome expected for each new connection. admission replays one
 * row against a single ConnectionSlots. For each new connection it creates a QObject and calls
 * admit, and it calls confirm for "ok<n>" and release for "bye<n>". Each admit is recorded as "+"
 * or as "+<n>", with n the 1-based number of the connection that gave way. The joined record must
 * equal the row's outcomes.
 */
#include "adapters/ConnectionSlots.h"
#include "support/TestMain.h"

#include <QObject>

#include <deque>

// Which connections keep a slot, with 4 slots in all and 2 per address.

class TestConnectionSlots : public QObject
{
    Q_OBJECT
private slots:
    void admission_data();
    void admission();
};

void TestConnectionSlots::admission_data()
{
    // What happens, in order: a letter, a new connection from that address (the connections are
    // numbered 1, 2, ... as they come); "ok<n>" connection n sent a request that was answered;
    // "bye<n>" connection n is gone.
    QTest::addColumn<QString>("events");
    // Per new connection: "+" it is admitted, "+<n>" admitted in place of connection n.
    QTest::addColumn<QString>("outcomes");
    QTest::newRow("within the limits") << "A B A B"
                                       << "+ + + +";
    // Traced: connections 1 and 2 fill A's two slots, so connection 3 displaces 1 (the oldest on
    // trial) and connection 4 displaces 2.
    QTest::newRow("address full: its oldest on trial gives way") << "A A A A"
                                                                 << "+ + +1 +2";
    QTest::newRow("all full: the oldest on trial gives way") << "A A B B C C"
                                                             << "+ + + + +1 +2";
    QTest::newRow("all full: a connection from a full address takes one of its own")
        << "A B A B B"
        << "+ + + + +2";
    // Connection 1 is answered, so connection 3 takes 2's slot, and connection 4 takes 3's slot
    // rather than 1's.
    QTest::newRow("an answered connection keeps its slot while one is on trial") << "A A ok1 A A"
                                                                                 << "+ + +2 +3";
    QTest::newRow("address full of answered connections: the least recently answered gives way")
        << "A A ok1 ok2 A B"
        << "+ + +1 +";
    QTest::newRow("all full of answered connections: the least recently answered gives way")
        << "A A B B ok3 ok1 ok4 ok2 C"
        << "+ + + + +3";
    // Connection 1 was answered again after 2, so 2 is now the least recently answered and gives
    // way.
    QTest::newRow("answered again: the last to give way") << "A A ok1 ok2 ok1 A"
                                                          << "+ + +2";
    QTest::newRow("answered connections elsewhere: the one on trial gives way")
        << "A A B B ok1 ok2 ok3 C"
        << "+ + + + +4";
    QTest::newRow("a connection gone frees its slot") << "A A bye1 A"
                                                      << "+ + +";
    // Connection 1 had already been displaced by 3, so its bye frees no slot, and connection 4
    // still displaces 2.
    QTest::newRow("one that gave way is gone already") << "A A A bye1 A"
                                                       << "+ + +1 +2";
}

void TestConnectionSlots::admission()
{
    QFETCH(QString, events);
    QFETCH(QString, outcomes);
    ConnectionSlots held(4, 2);
    // emplace_back on a deque never relocates existing elements, so the pointers already handed to
    // held stay valid as connections are added.
    std::deque<QObject> connections; // stable addresses
    // Maps a connection pointer back to its 1-based creation number by linear search, and yields 0
    // for a pointer that is not among them.
    const auto number = [&connections](const QObject *connection) {
        for (qsizetype n = 0; n < std::ssize(connections); ++n) {
            if (&connections[static_cast<std::size_t>(n)] == connection)
                return n + 1;
        }
        return qsizetype(0);
    };
    QStringList seen;
    for (const QString &event : events.split(u' ')) {
        if (event.startsWith(QStringLiteral("ok"))) {
            // "ok3" gives mid(2) = "3", which becomes index 2; at() throws on a number with no
            // connection.
            held.confirm(&connections.at(event.mid(2).toULong() - 1));
        } else if (event.startsWith(QStringLiteral("bye"))) {
            held.release(&connections.at(event.mid(3).toULong() - 1));
        } else {
            // The event text itself, a letter such as "A", is passed as the connection's address.
            const QObject *displaced = held.admit(&connections.emplace_back(), event);
            // A null result means the connection took a free slot without displacing anyone.
            seen << (displaced ? QStringLiteral("+%1").arg(number(displaced))
                               : QStringLiteral("+"));
        }
    }
    QCOMPARE(seen.join(u' '), outcomes);
}

TELVARIN_TEST_MAIN(TestConnectionSlots)
#include "tst_connectionslots.moc"
