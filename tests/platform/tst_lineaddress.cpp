/*
 * Checks LineAddress::parse against tables of accepted and refused port texts. Each accepted row
 * fixes the kind, the device path or the host and port, and the normal form from text(), and
 * parsing that normal form again must give the same text. Each refused row fixes the exact German
 * reason written to the error string, and the text must be refused as well when no error pointer
 * is passed.
 */
#include "platform/LineAddress.h"
#include "support/TestMain.h"

// How a stored port text reads: a local device, or a serial device server over the network,
// and the normal form it is written back in.

Q_DECLARE_METATYPE(LineAddress::Kind)

class TestLineAddress : public QObject
{
    Q_OBJECT
private slots:
    void validForms_data();
    void validForms();
    void invalidForms_data();
    void invalidForms();
};

void TestLineAddress::validForms_data()
{
    using Kind = LineAddress::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("normal");

    // A device row takes the whole text as the device path and as its normal form, with an empty
    // host and port 0.
    const auto device = [](const char *name, const char *path) {
        QTest::newRow(name) << QString::fromUtf8(path) << Kind::Device << QString::fromUtf8(path)
                            << QString() << 0 << QString::fromUtf8(path);
    };
    device("built-in port", "/dev/ttyS0");
    device("USB adapter", "/dev/ttyUSB0");
    // Colons inside a path without a scheme do not make it a network address.
    device("stable name with colons", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0");
    device("relative name", "ttyNURSE");
    // An empty text is still accepted as a device.
    device("empty", "");

    const auto network = [](const char *name, const char *text, Kind kind, const char *host,
                             int port, const char *normal) {
        // Network rows expect an empty device, and the normal form may differ from the input text.
        QTest::newRow(name) << QString::fromUtf8(text) << kind << QString()
                            << QString::fromUtf8(host) << port << QString::fromUtf8(normal);
    };
    network("tcp with a name", "tcp://nurse-gw.klinik.local:4001", Kind::Tcp,
        "nurse-gw.klinik.local", 4001, "tcp://nurse-gw.klinik.local:4001");
    network("rfc2217 with a name", "rfc2217://moxa_1:950", Kind::Rfc2217, "moxa_1", 950,
        "rfc2217://moxa_1:950");
    network("IPv4", "tcp://192.168.10.7:2001", Kind::Tcp, "192.168.10.7", 2001,
        "tcp://192.168.10.7:2001");
    // The host is held without brackets, and text() puts them back for an IPv6 address.
    network("IPv6 in brackets", "rfc2217://[fd00::7]:2217", Kind::Rfc2217, "fd00::7", 2217,
        "rfc2217://[fd00::7]:2217");
    network("IPv6 loopback", "tcp://[::1]:1", Kind::Tcp, "::1", 1, "tcp://[::1]:1");
    network("IPv6 with a zone", "tcp://[fe80::1%eth0]:4001", Kind::Tcp, "fe80::1%eth0", 4001,
        "tcp://[fe80::1%eth0]:4001");
    network("highest port", "tcp://gw:65535", Kind::Tcp, "gw", 65535, "tcp://gw:65535");
    network("leading zero in the port", "tcp://gw:04001", Kind::Tcp, "gw", 4001, "tcp://gw:4001");
    // The scheme matches in any case and is written in lower case, while the host keeps its case.
    network("scheme in capitals", "TCP://Gw:4001", Kind::Tcp, "Gw", 4001, "tcp://Gw:4001");
    network("scheme in mixed case", "Rfc2217://gw:4001", Kind::Rfc2217, "gw", 4001,
        "rfc2217://gw:4001");
}

void TestLineAddress::validForms()
{
    QFETCH(QString, text);
    QFETCH(LineAddress::Kind, kind);
    // The preset value shows that a successful parse does not write to the error string.
    QString error = QStringLiteral("untouched");
    const std::optional<LineAddress> address = LineAddress::parse(text, &error);
    QVERIFY(address);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(address->kind, kind);
    QCOMPARE(address->network(), kind != LineAddress::Kind::Device);
    QTEST(address->device, "device");
    QTEST(address->host, "host");
    QTEST(int(address->port), "port");
    QTEST(address->text(), "normal");
    // The normal form reads back as the same address.
    const std::optional<LineAddress> again = LineAddress::parse(address->text());
    QVERIFY(again);
    QCOMPARE(again->text(), address->text());
}

void TestLineAddress::invalidForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const auto row = [](const char *text, const char *why) {
        // Row names show control characters by name.
        const QByteArray name = QByteArray(text).replace('\t', "<TAB>").replace('\n', "<LF>");
        // The expected message quotes the original text, then gives the reason.
        QTest::newRow(name.constData())
            << QString::fromUtf8(text)
            << QStringLiteral("Ungültige Netzwerkadresse \"%1\": %2")
                   .arg(QString::fromUtf8(text), QString::fromUtf8(why));
    };
    const char *port = "Port muss 1 bis 65535 sein";
    const char *host = "Hostname fehlt oder ist ungültig";
    row("tcp://gw", "Port fehlt");
    row("tcp://", "Port fehlt");
    row("rfc2217://gw:", port);
    row("tcp://gw:0", port);
    row("tcp://gw:65536", port);
    // A number too large for a port gets the range reason, not a separate overflow message.
    row("tcp://gw:99999999999", port);
    row("tcp://gw:-1", port);
    // A sign, letters, hex, a trailing slash, spaces or a query all fail the port check, so only
    // plain decimal digits pass.
    row("tcp://gw:+4001", port);
    row("tcp://gw:port", port);
    row("tcp://gw:0x10", port);
    row("tcp://gw:4001/", port);
    row("tcp://gw:4001 ", port);
    row("tcp://gw: 4001", port);
    row("tcp://gw:4001?x=1", port);
    // A second colon outside brackets is taken as an unbracketed IPv6 address.
    row("tcp://gw:4001:4002", "IPv6-Adressen stehen in [ ]");
    row("tcp://fd00::7:4001", "IPv6-Adressen stehen in [ ]");
    row("tcp://[fd00::7]", "IPv6-Adresse in [ ] mit :Port erwartet");
    row("tcp://[fd00::7:4001", "IPv6-Adresse in [ ] mit :Port erwartet");
    // Anything between "]" and ":" breaks the bracket form, while trailing characters after the
    // port, as in the next row, fail the port check instead.
    row("tcp://[fd00::7]x:4001", "IPv6-Adresse in [ ] mit :Port erwartet");
    row("tcp://[fd00::7]:4001x", port);
    row("tcp://[]:4001", host);
    row("tcp://[gw]:4001", host);
    row("tcp://:4001", host);
    row("rfc2217://:4001", host);
    row("tcp://gw/x:4001", host);
    row("tcp://g w:4001", host);
    row("tcp://gw\t:4001", host);
    row("tcp://user@gw:4001", host);
    row("tcp://gw\n:4001", host);
    row("udp://gw:4001", "bekannt sind tcp://Host:Port und rfc2217://Host:Port");
    row("telnet://gw:4001", "bekannt sind tcp://Host:Port und rfc2217://Host:Port");
    // A single slash after the scheme name does not match either known form.
    row("tcp:/gw:4001", "bekannt sind tcp://Host:Port und rfc2217://Host:Port");
}

void TestLineAddress::invalidForms()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!LineAddress::parse(text, &error));
    QTEST(error, "error");
    // Without a place for the reason it is refused all the same.
    QVERIFY(!LineAddress::parse(text));
}

TELVARIN_TEST_MAIN(TestLineAddress)
#include "tst_lineaddress.moc"
