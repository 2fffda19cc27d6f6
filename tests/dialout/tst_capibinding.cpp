#include "dialout/CapiBinding.h"
#include "fakes/FakeCapiLibrary.h"
#include "platform/Libcapi20.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

QStringList hexList(const QByteArrayList &messages)
{
    QStringList list;
    for (const QByteArray &message : messages)
        list << QString::fromLatin1(message.toHex(' '));
    return list;
}

constexpr unsigned kApplId = 3;
// CONNECT_CONF for PLCI 0x0101, which the responses then carry.
const QByteArray kConnectConf = hex("0e00 0300 02 81 0100 01010000 0000");

// libcapi20 configured for a remote controller on a local port that is bound but never
// listens, so every connection is refused at once. Only for the life of one test.
class UnreachableController
{
public:
    UnreachableController()
        : m_oldHome(qgetenv("HOME"))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(kLoopback);
        socklen_t size = sizeof address;
        auto *generic = reinterpret_cast<sockaddr *>(&address);
        if (m_socket < 0 || ::bind(m_socket, generic, size) != 0
            || ::getsockname(m_socket, generic, &size) != 0)
            return;
        QFile config(m_home.filePath(QStringLiteral(".capi20rc")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QByteArray("REMOTE fritzbox 127.0.0.1 ")
                     + QByteArray::number(ntohs(address.sin_port)) + "\nTRACELEVEL 0\n");
        qputenv("HOME", m_home.path().toLocal8Bit());
        m_ready = true;
    }
    ~UnreachableController()
    {
        qputenv("HOME", m_oldHome);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool ready() const { return m_ready; }

private:
    static constexpr in_addr_t kLoopback = 0x7f000001;
    QByteArray m_oldHome;
    QTemporaryDir m_home;
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    bool m_ready = false;
};

} // namespace

class TestCapiBinding : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void registration();
    void registrationWithoutController();
    void releaseOnce();
    void emptyQueueChangesNothing();
    void receivedMessage_data();
    void receivedMessage();
    void oneMessagePerCall();
    void messageNumbersWrapAfter32001();
    void connectReqCarriesRegistrationAndNumber();
    void tooLongNumberSendsNothing();
    void disconnectReqCarriesLastPlci();
    void libcapi20WithoutController();
    void libcapi20RefusesMalformedMessage_data();
    void libcapi20RefusesMalformedMessage();

private:
    void registerWithCall();

    FakeCapiLibrary m_library;
    // The Reasons the dialer's end-of-call handling was given. Like the dialer, it sends a
    // DISCONNECT_REQ, so the order of the messages sent shows that it ran first.
    QList<qint16> m_reasons;
    std::unique_ptr<CapiBinding> m_binding;
};

void TestCapiBinding::init()
{
    m_library = FakeCapiLibrary();
    m_library.nextApplId = kApplId;
    m_reasons.clear();
    m_binding = std::make_unique<CapiBinding>(m_library, [this](qint16 Reason) {
        m_reasons << Reason;
        m_binding->sendDisconnectReq();
    });
}

// Registered, with the PLCI 0x0101 of a call's CONNECT_CONF.
void TestCapiBinding::registerWithCall()
{
    m_binding->registerApplication();
    m_library.received << kConnectConf;
    m_binding->Get_Capi_Message();
}

void TestCapiBinding::registration()
{
    m_binding->nextMessageNumber();
    m_binding->registerApplication();
    QCOMPARE(m_library.registrations, (QList<QList<unsigned>> {{2, 7, 2048}}));
    QCOMPARE(m_binding->Capi_ApplID(), kApplId);
    QCOMPARE(m_binding->Msg_Nummer(), 0);
    QCOMPARE(m_binding->Capi_PLCI(), 0);
}

void TestCapiBinding::registrationWithoutController()
{
    m_library.registerResult = 0x1009;
    m_binding->registerApplication();
    QCOMPARE(m_binding->Capi_ApplID(), 0U);

    // Messages go nowhere and none arrive.
    m_library.received << hex("0e00 0300 04 82 0100 01010000 9034");
    m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    m_binding->Get_Capi_Message();
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_reasons.isEmpty());
    QCOMPARE(m_library.received.size(), 1);
}

void TestCapiBinding::releaseOnce()
{
    m_binding->registerApplication();
    m_binding->release();
    m_binding->release();
    QCOMPARE(m_library.releases, QList<unsigned> {kApplId});
    QCOMPARE(m_binding->Capi_ApplID(), 0U);
}

void TestCapiBinding::emptyQueueChangesNothing()
{
    registerWithCall();
    m_binding->nextMessageNumber();
    m_binding->Get_Capi_Message();
    QCOMPARE(m_binding->Capi_PLCI(), 0x0101);
    QCOMPARE(m_binding->Capi_ApplID(), kApplId);
    QCOMPARE(m_binding->Msg_Nummer(), 1);
    QVERIFY(m_library.sent.isEmpty());
    QVERIFY(m_reasons.isEmpty());
}

void TestCapiBinding::receivedMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<qint32>("plci");
    QTest::addColumn<QList<qint16>>("reasons");
    const QList<qint16> noEnd;
    QTest::newRow("CONNECT_CONF sets the PLCI, no response")
        << hex("0e00 0300 02 81 0200 01020000 0000") << QStringList() << qint32(0x0201) << noEnd;
    QTest::newRow("rejecting CONNECT_CONF sets the PLCI too")
        << hex("0e00 0300 02 81 0200 01030000 0320") << QStringList() << qint32(0x0301) << noEnd;
    QTest::newRow("INFO_IND answered with the PLCI of the last CONNECT_CONF")
        << hex("1000 0300 08 82 0700 01020000 1e00 0200")
        << QStringList {"0c 00 03 00 08 83 07 00 01 01 00 00"} << qint32(0x0101) << noEnd;
    QTest::newRow("CONNECT_ACTIVE_IND answered")
        << hex("1000 0300 03 82 3412 01010000 00 00 00 00")
        << QStringList {"0c 00 03 00 03 83 34 12 01 01 00 00"} << qint32(0x0101) << noEnd;
    QTest::newRow("DISCONNECT_IND: end of call, its DISCONNECT_REQ, then DISCONNECT_RESP")
        << hex("0e00 0300 04 82 0800 01010000 9034")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 08 00 01 01 00 00"}
        << qint32(0x0101) << QList<qint16> {0x3490};
    QTest::newRow("DISCONNECT_IND user busy")
        << hex("0e00 0300 04 82 0900 01010000 9134")
        << QStringList {"0d 00 03 00 04 80 00 00 01 01 00 00 00",
               "0c 00 03 00 04 83 09 00 01 01 00 00"}
        << qint32(0x0101) << QList<qint16> {0x3491};
    QTest::newRow("DISCONNECT_CONF ignored")
        << hex("0e00 0300 04 81 0000 01010000 0000") << QStringList() << qint32(0x0101) << noEnd;
    QTest::newRow("DISCONNECT_IND without its Reason ignored")
        << hex("0c00 0300 04 82 0800 01010000") << QStringList() << qint32(0x0101) << noEnd;
    QTest::newRow("CONNECT_CONF without its PLCI ignored")
        << hex("0a00 0300 02 81 0200 0102") << QStringList() << qint32(0x0101) << noEnd;
    QTest::newRow("empty message ignored")
        << QByteArray() << QStringList() << qint32(0x0101) << noEnd;
}

void TestCapiBinding::receivedMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, sent);
    QFETCH(qint32, plci);
    QFETCH(QList<qint16>, reasons);
    registerWithCall();
    m_library.received << message;
    m_binding->Get_Capi_Message();
    QCOMPARE(hexList(m_library.sent), sent);
    QCOMPARE(m_binding->Capi_PLCI(), plci);
    QCOMPARE(m_reasons, reasons);
}

void TestCapiBinding::oneMessagePerCall()
{
    registerWithCall();
    m_library.received << hex("0c00 0300 08 82 0100 01010000")
                       << hex("0e00 0300 04 82 0200 01010000 9034");
    m_binding->Get_Capi_Message();
    QCOMPARE(m_library.sent.size(), 1);
    QVERIFY(m_reasons.isEmpty());
    m_binding->Get_Capi_Message();
    QCOMPARE(m_library.sent.size(), 3);
    QCOMPARE(m_reasons, QList<qint16> {0x3490});
    m_binding->Get_Capi_Message();
    QCOMPARE(m_library.sent.size(), 3);
}

void TestCapiBinding::messageNumbersWrapAfter32001()
{
    m_binding->registerApplication();
    QList<qint32> numbers;
    for (int attempt = 1; attempt <= 32003; ++attempt) {
        m_binding->nextMessageNumber();
        if (attempt <= 2 || attempt >= 32000)
            numbers << m_binding->Msg_Nummer();
    }
    QCOMPARE(numbers, (QList<qint32> {1, 2, 32000, 32001, 1, 2}));
}

void TestCapiBinding::connectReqCarriesRegistrationAndNumber()
{
    m_binding->registerApplication();
    for (int attempt = 0; attempt < 32001; ++attempt)
        m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    QCOMPARE(hexList(m_library.sent),
        QStringList {"29 00 03 00 02 80 01 7d 01 00 00 00 01 00 05 80 30 31 32 33 04 01 80 "
                     "32 31 00 00 09 01 00 01 00 00 00 00 00 00 00 00 00 00"});
}

void TestCapiBinding::tooLongNumberSendsNothing()
{
    m_binding->registerApplication();
    m_binding->nextMessageNumber();
    m_binding->sendConnectReq(QString(219, u'1'), QStringLiteral("21"));
    QVERIFY(m_library.sent.isEmpty());
}

void TestCapiBinding::disconnectReqCarriesLastPlci()
{
    registerWithCall();
    m_library.received << hex("0e00 0300 02 81 0200 01040000 0000");
    m_binding->Get_Capi_Message();
    m_binding->sendDisconnectReq();
    QCOMPARE(hexList(m_library.sent), QStringList {"0d 00 03 00 04 80 00 00 01 04 00 00 00"});
}

// As on a PC whose controller is not reachable: nothing is registered, nothing blocks, and the
// ticks go on without messages.
void TestCapiBinding::libcapi20WithoutController()
{
    const UnreachableController controller;
    QVERIFY(controller.ready());
    Libcapi20 library;
    unsigned applId = 77;
    QCOMPARE(library.capi20_register(2, 7, 2048, applId), 0x1009U);
    QCOMPARE(applId, 0U);

    CapiBinding binding(library, [this](qint16 Reason) { m_reasons << Reason; });
    binding.registerApplication();
    QCOMPARE(binding.Capi_ApplID(), 0U);
    binding.nextMessageNumber();
    binding.sendConnectReq(QStringLiteral("0123"), QStringLiteral("21"));
    binding.Get_Capi_Message();
    binding.sendDisconnectReq();
    binding.release();
    QVERIFY(m_reasons.isEmpty());
}

// libcapi20 trusts a message's length field and copies a fixed block from it; a message that
// would mislead it never reaches it.
void TestCapiBinding::libcapi20RefusesMalformedMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<unsigned>("result");
    QByteArray oversized(2177, '\0');
    oversized[0] = char(0x81);
    oversized[1] = char(0x08);
    QTest::newRow("empty") << QByteArray() << 0x1102U;
    QTest::newRow("shorter than a header") << hex("0700 0100 04 80 00") << 0x1102U;
    QTest::newRow("length field above its size")
        << hex("ffff 0100 04 80 0000 01010000 00") << 0x1102U;
    QTest::newRow("length field below its size")
        << hex("0c00 0100 04 80 0000 01010000 00") << 0x1102U;
    QTest::newRow("larger than the send buffer") << oversized << 0x1108U;
}

void TestCapiBinding::libcapi20RefusesMalformedMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(unsigned, result);
    Libcapi20 library;
    QCOMPARE(library.capi20_put_message(1, message), result);
}

TELVARIN_TEST_MAIN(TestCapiBinding)
#include "tst_capibinding.moc"
