// Start of the configurator: from the registration that main runs first to
// the main window shown on the screen.
//
// BM_ColdStart is the figure a user waits for: the first start in a fresh
// process, which also pays for loading the platform plugin, the styles and
// the fonts. It is timed once (one iteration) and reported as cold_start_ms;
// only the first start of a process is cold, so it refuses to run again in
// the same process (e.g. with --benchmark_repetitions).
//
// BM_WarmStart_MainWindowShown is a different figure, labelled "warm": the
// main window made and shown again with the application object still
// running, after a start has loaded everything once.
#include "bench/benchrun.h"
#include "common/startup.h"
#include "configurator/lorin.h"
#include "configurator/mainform.h"
#include "configurator/registerall.h"
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {
using TClock = std::chrono::steady_clock;

int gArgc = 1;
char gArg0[] = "bench_configurator_start";
char *gArgv[] = {gArg0, nullptr};
// Whether this process has started the configurator before.
bool gStarted = false;

// Spins the event loop until the window is on the screen.
void WaitShown(QWidget &W)
{
    while (!(W.windowHandle() && W.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double SecondsSince(TClock::time_point T0)
{
    return std::chrono::duration<double>(TClock::now() - T0).count();
}

// As main does it: registration, the application object, Qt's translation
// for the desktop's language, the main window shown. Window and application are taken down after the clock stops.
void BM_ColdStart(benchmark::State &State)
{
    for (auto _ : State) {
        if (gStarted) {
            State.SkipWithError("only the first start of a process is cold; run it in a process of its own");
            break;
        }
        gStarted = true;
        const auto T0 = TClock::now();
        registerAll();
        QApplication App(gArgc, gArgv);
        const bool Translated = InstallQtTranslation();
        auto Form = CreateLorinMainWindow();
        Form->show();
        WaitShown(*Form);
        const double S = SecondsSince(T0);
        State.SetIterationTime(S);
        State.counters["cold_start_ms"] = S * 1000.0;
        // Whether the desktop's language had a translation of Qt's texts.
        State.counters["qt_translation"] = Translated;
    }
}
BENCHMARK(BM_ColdStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main window made and shown again, the application running and warm.
void BM_WarmStart_MainWindowShown(benchmark::State &State)
{
    QApplication App(gArgc, gArgv);
    // Once per application object, as main does.
    const bool Translated = InstallQtTranslation();
    if (!gStarted) {
        // Nothing is timed until one start has loaded everything.
        registerAll();
        auto Form = CreateLorinMainWindow();
        Form->show();
        WaitShown(*Form);
        gStarted = true;
    }
    for (auto _ : State) {
        const auto T0 = TClock::now();
        registerAll();
        auto Form = CreateLorinMainWindow();
        Form->show();
        WaitShown(*Form);
        State.SetIterationTime(SecondsSince(T0));
    }
    State.SetLabel("warm");
    State.counters["qt_translation"] = Translated;
}
BENCHMARK(BM_WarmStart_MainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    UseOffscreenWindows();
    const QTemporaryDir Xdg;
    KeepSettingsIn(Xdg);
    return RunBenchmarks(&argc, argv);
}
