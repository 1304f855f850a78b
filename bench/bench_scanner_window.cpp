// Handling of one new telegram by the scanner window with a nearly full scan
// list (4900 to 5000 items): log write, view filter, scan list, both
// ratings, the grid model. Reported as microseconds per telegram.
#include "bench/benchrun.h"
#include "scanner/nxrscan.h"
#include "tests/support/radioframes.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <pty.h>
#include <unistd.h>

namespace {

TNXRScan *Window = nullptr;

// Panels and stations spread as on a busy network.
std::unique_ptr<TTelegram> Next(int I)
{
    return radio::MakeKavo(radio::KavoFrame(1 + (I * 7) % 256, (I & 1) ? 0x10 : 0x00, 1 + (I * 13) % 512, 0x60));
}

void HandleTelegram(benchmark::State &State, int TimeWindow)
{
    constexpr int kFill = 4900;
    constexpr int kBatch = 100;
    Window->findChild<QComboBox *>(QStringLiteral("RatingTimePPK"))->setCurrentIndex(TimeWindow);
    Window->findChild<QComboBox *>(QStringLiteral("RatingTimePCO"))->setCurrentIndex(TimeWindow);
    std::vector<std::unique_ptr<TTelegram>> Batch;
    int N = 0;
    for (auto _ : State) {
        Window->ClearViewClick();
        for (int I = 0; I < kFill; ++I)
            Window->TelegramReceived(Next(N++));
        Batch.clear();
        for (int I = 0; I < kBatch; ++I)
            Batch.push_back(Next(N++));
        const auto T0 = std::chrono::steady_clock::now();
        for (auto &T : Batch)
            Window->TelegramReceived(std::move(T));
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count() / kBatch);
        if (Window->ScanList().Count() != kFill + kBatch)
            State.SkipWithError("the list did not grow as expected");
    }
    // The time column is the time of one telegram.
    State.counters["list"] = Window->ScanList().Count();
}

void BM_TelegramAlways(benchmark::State &State)
{
    HandleTelegram(State, 0);
}
void BM_Telegram15Minutes(benchmark::State &State)
{
    HandleTelegram(State, 1);
}

BENCHMARK(BM_TelegramAlways)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Telegram15Minutes)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    UseOffscreenWindows();
    QApplication App(argc, argv);
    // What is left after Qt took its own options.
    TBenchArgs Args(argc, argv);
    // Logs are written in the current folder.
    const TLogFolder Logs;
    // A silent receiver: a pseudo-terminal whose slave is COM1.
    int Master = -1;
    int Slave = -1;
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) {
        fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    setenv("LORIN_COM1", ttyname(Slave), 1);
    int Result = 0;
    {
        TNXRScan W;
        Window = &W;
        W.ScanModeClick();
        if (W.Mode() != kModeScan) {
            fprintf(stderr, "the scan did not start\n");
            return 1;
        }
        Result = RunBenchmarks(&Args.Count, Args.Values());
        W.ScanModeClick();
        Window = nullptr;
    }
    ::close(Slave);
    ::close(Master);
    return Result;
}
