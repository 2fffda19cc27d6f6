// Throughput of call intake: the whole decode path with its file appends, and the receive
// engine alone.

#include "IntakeRig.h"
#include "intake/RecordDecoder.h"

#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kFirstRoom = 100;
constexpr int kRooms = 400; // 100 to 499, the plausible settings' range
constexpr std::int64_t kRecordsBetweenCleanups = 1 << 16;

QStringList recordsOfEveryRoom()
{
    QStringList records;
    for (int room = kFirstRoom; room < kFirstRoom + kRooms; ++room)
        records << IntakeRig::record(room);
    return records;
}

// One selection and one record per iteration, each record admitted as a new call: the room
// numbers run through the whole range, call memory 1 is emptied whenever it is full (as the
// dialers would empty it) and repeat suppression is off. Every record appends to the record
// file and the protocol file.
void BM_DecodePath(benchmark::State &state)
{
    const QTemporaryDir dir;
    if (!dir.isValid() || !IntakeRig::prepareProgramDirectory(dir.path())) {
        state.SkipWithError("no program directory");
        return;
    }
    IntakeRig rig(dir.path());
    const QStringList records = recordsOfEveryRoom();

    std::int64_t done = 0;
    for (auto _ : state) {
        if (done % CallMemory::kSlots == 0)
            rig.memory1.clearSlots();
        rig.engine.Command1_Click();
        rig.engine.geb_to_learn(records.at(done % records.size()));
        // The fakes record everything; keep them from growing.
        rig.port.sent.clear();
        rig.port.events.clear();
        rig.dialOut.calls.clear();
        if (++done % kRecordsBetweenCleanups == 0) {
            state.PauseTiming();
            IntakeRig::removeTraceFiles(dir.path());
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(done);
    // The share of records admitted as new calls: 1 when the path ran in full every time.
    state.counters["admitted"] = benchmark::Counter(
        static_cast<double>(rig.decoder.Ruf_Zaehler()) / static_cast<double>(done));
}
// The file appends spend time in the kernel, so the rate is per second of wall-clock time.
BENCHMARK(BM_DecodePath)->UseRealTime();

// Takes every record as processed and admits nothing.
class AcceptingDecoder final : public RecordDecoder
{
public:
    DecodeResult new_gebsatz(const QString &) override { return {true, false}; }
};

// What the nurse-call system sends for a stretch of calls, as the serial port hands it over:
// per call the selection sequence in one delivery (the sender waits for the ACK), then the
// record in deliveries of the given size.
QStringList deliveries(qsizetype deliverySize)
{
    QStringList stream;
    for (const QString &record : recordsOfEveryRoom()) {
        stream << QStringLiteral("\u00041"
                                 "\u00052"
                                 "\x05");
        for (qsizetype at = 0; at < record.size(); at += deliverySize)
            stream << record.mid(at, deliverySize);
    }
    return stream;
}

// The receive engine alone on a long stream of deliveries; a record completes with its last
// delivery.
void BM_ReceiveEngineOnly(benchmark::State &state)
{
    const QStringList stream = deliveries(state.range(0));
    qsizetype streamBytes = 0;
    for (const QString &delivery : stream)
        streamBytes += delivery.size();

    RecordProfile profile = IntakeRig::plausibleProfile();
    profile.Datensatz_Laenge = static_cast<qint16>(IntakeRig::record(kFirstRoom).size() - 1);
    const Settings settings = IntakeRig::plausibleSettings();
    AcceptingDecoder decoder;
    FakeSerialPort port;
    port.setPortOpen(true);
    ReceiveEngine engine({port, profile, settings, decoder});
    engine.resetBuffer();

    for (auto _ : state) {
        for (const QString &delivery : stream)
            engine.geb_to_learn(delivery);
        port.sent.clear();
        port.events.clear();
    }
    state.SetBytesProcessed(state.iterations() * streamBytes);
    state.SetItemsProcessed(state.iterations() * kRooms);
}
BENCHMARK(BM_ReceiveEngineOnly)->ArgName("delivery_bytes")->Arg(1)->Arg(8)->Arg(64);

} // namespace
