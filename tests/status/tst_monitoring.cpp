#include "status/StatusGateway.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

// The monitoring that comes with the gateway, checked by Prometheus' own tool: the metrics pass
// its linter, and the example alert rules are valid, fire as their unit tests say and name
// only metrics that the gateway exports.

using namespace gateway;

namespace {

// An upper bound for one run of promtool, never a measure.
constexpr int kPromtoolMs = 60000;

struct PromtoolRun
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error
};

PromtoolRun promtool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("promtool"), arguments);
    PromtoolRun run;
    if (!process.waitForStarted(kPromtoolMs)) {
        run.output = process.errorString();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(kPromtoolMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(kPromtoolMs);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

bool promtoolInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty();
}
const char *const kNoPromtool =
    "promtool is not installed: scripts/install-deps.sh installs it (package prometheus)";

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestMonitoring : public QObject
{
    Q_OBJECT
private slots:
    void metricsPassTheLinter_data();
    void metricsPassTheLinter();
    void alertRulesAreValid();
    void alertRulesFireAsTheirTestsSay();
    void alertRulesNameExportedMetrics();
};

// Each row: what happened to the gateway before the metrics are read.
void TestMonitoring::metricsPassTheLinter_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("just started, nothing received") << false;
    QTest::newRow("a call received, then the port lost") << true;
}

void TestMonitoring::metricsPassTheLinter()
{
    QFETCH(bool, busy);
    if (!promtoolInstalled())
        QSKIP(kNoPromtool);
    Gateway g;
    if (busy) {
        g.call(QStringLiteral("105"));
        g.port.lose(QStringLiteral("Deskriptor geschlossen"));
    }
    const PromtoolRun run =
        promtool({QStringLiteral("check"), QStringLiteral("metrics")}, g.report.metrics());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.trimmed().isEmpty(), qPrintable(run.output));
}

void TestMonitoring::alertRulesAreValid()
{
    if (!promtoolInstalled())
        QSKIP(kNoPromtool);
    const PromtoolRun run = promtool(
        {QStringLiteral("check"), QStringLiteral("rules"), QStringLiteral(TELVARIN_ALERT_RULES)});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.output));
    QVERIFY2(run.output.contains(QStringLiteral("SUCCESS")), qPrintable(run.output));
}

void TestMonitoring::alertRulesFireAsTheirTestsSay()
{
    if (!promtoolInstalled())
        QSKIP(kNoPromtool);
    const PromtoolRun run = promtool(
        {QStringLiteral("test"), QStringLiteral("rules"), QStringLiteral(TELVARIN_ALERT_TESTS)});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.output));
}

// The unit tests of the rules make up their series; the names in the rules must be the
// gateway's own.
void TestMonitoring::alertRulesNameExportedMetrics()
{
    const QString rules = QString::fromUtf8(fileContent(QStringLiteral(TELVARIN_ALERT_RULES)));
    QVERIFY(!rules.isEmpty());
    Gateway g;
    QSet<QString> exported;
    const QRegularExpression family(
        QStringLiteral(R"(^# TYPE (\S+) )"), QRegularExpression::MultilineOption);
    for (auto match = family.globalMatch(QString::fromUtf8(g.report.metrics())); match.hasNext();)
        exported.insert(match.next().captured(1));
    QSet<QString> named;
    const QRegularExpression metric(QStringLiteral(R"(\btelvarin_[a-z_]+\b)"));
    for (auto match = metric.globalMatch(rules); match.hasNext();)
        named.insert(match.next().captured(0));
    QVERIFY(!named.isEmpty());
    for (const QString &name : std::as_const(named))
        QVERIFY2(exported.contains(name), qPrintable(name));
}

TELVARIN_TEST_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
