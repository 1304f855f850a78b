// The EEPROM transfer against a simulated panel that answers at once over a
// pseudo-terminal: what is left of the time is our own overhead (link,
// protocol, progress) plus the panel's, to be set against the wire time of
// the real line (2400 baud 8N1: 4.17 ms a byte).
//
// A pseudo-terminal is not free either: every answer crosses the kernel's
// tty layer and wakes the panel's thread and ours. BM_BareHost* run the same
// exchange with the thinnest possible host (poll, read, write on the slave,
// nothing else) to measure that floor; the difference to BM_WriteWithVerify
// and BM_Read is what the link, the transfer and the progress reports add.
//
// Counters: total_ms is one transfer without its opening read-and-discard
// wait (the transfer first waits 100 ms for a byte the panel may have left on
// the line and drops it; the simulated panel leaves none, so the whole wait
// passes); us_per_byte divides it by the bytes on the line (both ways);
// pct_of_wire sets it against the wire time of the same bytes at 2400 baud.
#include "bench/benchrun.h"
#include "model/comm.h"
#include "tests/support/simpanel.h"
#include <QCoreApplication>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <chrono>

namespace {
constexpr double kWireMsPerByte = 10.0 / 2400.0 * 1000.0; // start + 8 data + stop bits
constexpr double kStartWaitMs = 100.0;                    // the opening read-and-discard wait

class TBenchDevice : public TDevice {
public:
    TBenchDevice()
    {
        for (int I = 0; I < 256; ++I)
            FImage[size_t(I)] = uint8_t(I * 37 + 11);
    }
    void InitDefaults() override {}
    void EESetData(const uint8_t *Image) override { std::copy(Image, Image + 256, FDecoded.begin()); }
    void EEGetData(uint8_t *Image) override { std::copy(FImage.begin(), FImage.end(), Image); }
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) override
    {
        EETransferWrite(*this, Port, OnProgress, TEEFamily::Lorin6);
    }
    void EERead(int32_t Port, const TEEProgressEvent &OnProgress) override
    {
        EETransferRead(*this, Port, OnProgress, TEEFamily::Lorin6);
    }
    std::array<uint8_t, 256> FImage{};
    std::array<uint8_t, 256> FDecoded{};
};

// The panel's memory holds Image (what a read is to bring back).
void PanelHolds(TSimPanel &Panel, const std::array<uint8_t, 256> &Image)
{
    TSimPanel::TMemory M;
    std::copy(Image.begin(), Image.end(), M.begin());
    Panel.SetMemory(M);
}

// Bytes on the line, both ways, with the closing exchange.
double LineBytes(bool Write)
{
    return Write ? 256.0 * 8 + 256.0 * 7 + 4 : 256.0 * 7 + 4;
}

void SetCounters(benchmark::State &State, bool Write, double TotalMs)
{
    const double Bytes = LineBytes(Write);
    const double PerRunMs = TotalMs / double(State.iterations());
    State.counters["total_ms"] = PerRunMs;
    State.counters["us_per_byte"] = PerRunMs * 1000.0 / Bytes;
    State.counters["wire_ms"] = Bytes * kWireMsPerByte;
    State.counters["pct_of_wire"] = 100.0 * PerRunMs / (Bytes * kWireMsPerByte);
}

void Run(benchmark::State &State, bool Write)
{
    TNoPort No1(1), No2(2), No3(3);
    TSimPanel Panel(4);
    if (!Panel.IsOpen()) {
        State.SkipWithError("no pseudo-terminal");
        return;
    }
    TBenchDevice Dev;
    PanelHolds(Panel, Dev.FImage);
    int Reports = 0;
    bool Ok = true;
    const TEEProgressEvent OnProgress = [&](TEEProgressKind Kind, int32_t, const QString &, bool &) {
        ++Reports;
        if (Kind == TEEProgressKind::Failed)
            Ok = false;
    };
    double TotalMs = 0;
    for (auto _ : State) {
        Panel.Reset();
        const auto T0 = std::chrono::steady_clock::now();
        if (Write)
            Dev.EEWrite(4, OnProgress);
        else
            Dev.EERead(4, OnProgress);
        TotalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() -
                   kStartWaitMs;
    }
    if (!Ok || Panel.EndCount() != 1 || (!Write && Dev.FDecoded != Dev.FImage)) {
        State.SkipWithError("transfer failed");
        return;
    }
    SetCounters(State, Write, TotalMs);
    benchmark::DoNotOptimize(Reports);
}

// The floor: one byte out, one answer in, by plain system calls.
bool BareAsk(int Fd, uint8_t B, uint8_t &Answer)
{
    if (::write(Fd, &B, 1) != 1)
        return false;
    pollfd P{Fd, POLLIN, 0};
    return ::poll(&P, 1, 2000) == 1 && ::read(Fd, &Answer, 1) == 1;
}

bool BareTransfer(int Fd, bool Write, const std::array<uint8_t, 256> &Image)
{
    uint8_t R = 0;
    if (Write)
        for (int A = 0; A < 256; ++A)
            if (!BareAsk(Fd, 0x5A, R) || !BareAsk(Fd, 0x13, R) || !BareAsk(Fd, uint8_t(A), R) ||
                !BareAsk(Fd, Image[size_t(A)], R))
                return false;
    for (int A = 0; A < 256; ++A) {
        pollfd P{Fd, POLLIN, 0};
        if (!BareAsk(Fd, 0x5A, R) || !BareAsk(Fd, 0x05, R) || !BareAsk(Fd, uint8_t(A), R) ||
            ::poll(&P, 1, 2000) != 1 || ::read(Fd, &R, 1) != 1 || R != Image[size_t(A)])
            return false;
    }
    return BareAsk(Fd, 0x5A, R) && BareAsk(Fd, 0x14, R);
}

void RunBare(benchmark::State &State, bool Write)
{
    TSimPanel Panel(4);
    const int Fd = Panel.IsOpen() ? ::open(Panel.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY) : -1;
    if (Fd < 0) {
        State.SkipWithError("no pseudo-terminal");
        return;
    }
    TBenchDevice Dev;
    PanelHolds(Panel, Dev.FImage);
    bool Ok = true;
    double TotalMs = 0;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        Ok = BareTransfer(Fd, Write, Dev.FImage) && Ok;
        TotalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
    }
    ::close(Fd);
    if (!Ok) {
        State.SkipWithError("transfer failed");
        return;
    }
    SetCounters(State, Write, TotalMs);
}

void BM_WriteWithVerify(benchmark::State &State)
{
    Run(State, true);
}
void BM_Read(benchmark::State &State)
{
    Run(State, false);
}
void BM_BareHostWriteWithVerify(benchmark::State &State)
{
    RunBare(State, true);
}
void BM_BareHostRead(benchmark::State &State)
{
    RunBare(State, false);
}
BENCHMARK(BM_WriteWithVerify)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareHostWriteWithVerify)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareHostRead)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    return RunBenchmarks(&argc, argv);
}
