// Stands in for the network line ends until they are part of the build: every such line
// refuses to open. To be replaced by their implementation of makeNetworkLineEnd().
#include "adapters/line/NetworkLineEnd.h"

namespace {

class UnavailableNetworkEnd final : public LineEnd
{
public:
    bool open(QString *error) override
    {
        *error = QStringLiteral("Netzwerkleitungen sind in diesem Build nicht verfügbar");
        return false;
    }
    bool isConnected() const override { return false; }
    void close(std::chrono::milliseconds) override { }
    bool apply(const LineSettings &, int, QString *) override { return true; }
    bool setDtr(bool, QString *) override { return true; }
    std::optional<ModemLines> modemLines(QString *) override { return ModemLines {}; }
    QByteArray read() override { return {}; }
    bool write(QByteArrayView) override { return false; }
    qint64 pendingOutput() const override { return 0; }
    std::optional<QString> check() override { return std::nullopt; }
};

} // namespace

std::unique_ptr<LineEnd> makeNetworkLineEnd(const LineAddress &)
{
    return std::make_unique<UnavailableNetworkEnd>();
}
