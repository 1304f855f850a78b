// A query over 50 connected logs of 20,000 records from the processing page
// of the scanner window, as a click on "Выполнить" runs it: the reading of
// BM_QueryFiftyLogs (bench_scanner_core) plus the progress gauge and the
// looks at events. Reported as milliseconds per query.
#include "bench/benchrun.h"
#include "bench/traffic.h"
#include "common/tdatetime.h"
#include "scanner/core/logger.h"
#include "scanner/nxrscan.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

constexpr int kLogs = 50;
constexpr int kRecords = 20000;

TNXRScan *Window = nullptr;

// A telegram of the traffic mix as the log reader makes it, at Time.
std::unique_ptr<TTelegram> TelegramAt(const radio::TBytes &F, TDateTime Time)
{
    const std::vector<TScanSample> S = radio::ToSamples(F);
    if (F[0] == 0xF8)
        return TVLNXTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
}

// The logs follow each other in time, one record a second, in the current
// folder, where the window connects them at its start.
bool WriteLogs()
{
    const auto F = TrafficFrames();
    const QDateTime Day(QDate(2007, 1, 24), QTime(0, 0));
    const TDateTime Begin = DateTimeFromQt(Day);
    for (int L = 0; L < kLogs; ++L) {
        // A name of its own: each part of the name counts modulo 32.
        TLogWriter W(QString(), Day.addSecs(L / 32).addMSecs(L % 32));
        if (!W.Opened())
            return false;
        for (int I = 0; I < kRecords; ++I)
            W.Write(*TelegramAt(F[size_t(I) % F.size()], Begin + (int64_t(L) * kRecords + I) / 86400.0));
    }
    return true;
}

// Every record read and none kept: the whole stretch of time and a panel
// filter that matches nothing, as in BM_QueryFiftyLogs.
void BM_WindowQueryFiftyLogs(benchmark::State &State)
{
    TNXRScan &W = *Window;
    W.findChild<QDateEdit *>(QStringLiteral("rDateBegin"))->setDate(QDate(2007, 1, 1));
    W.findChild<QDateEdit *>(QStringLiteral("rDateEnd"))->setDate(QDate(2007, 12, 31));
    W.findChild<QCheckBox *>(QStringLiteral("rUseClient"))->setChecked(true);
    W.findChild<QLineEdit *>(QStringLiteral("rClientNumber"))->setText(QStringLiteral("100000"));
    const auto *Gauge = W.findChild<QProgressBar *>(QStringLiteral("ReportState"));
    for (auto _ : State) {
        // The gauge is on the processing page, which must be in view; the
        // page is drawn before the clock starts.
        W.CloseReportClick();
        QCoreApplication::processEvents();
        const auto T0 = std::chrono::steady_clock::now();
        W.RunQueryClick();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
        if (W.Mode() != kModeQuery || !W.QueryResults().empty() || Gauge->maximum() != kLogs * kRecords ||
            Gauge->value() != Gauge->maximum()) {
            State.SkipWithError("the query did not read every record");
            break;
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kLogs * kRecords);
}
BENCHMARK(BM_WindowQueryFiftyLogs)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    UseOffscreenWindows();
    QApplication App(argc, argv);
    // What is left after Qt took its own options.
    TBenchArgs Args(argc, argv);
    // The window connects the logs of the current folder.
    const TLogFolder Logs;
    if (!WriteLogs()) {
        fprintf(stderr, "logs not written\n");
        return 1;
    }
    int Result = 0;
    {
        TNXRScan W;
        if (W.LogReaders().size() != size_t(kLogs)) {
            fprintf(stderr, "the logs were not connected\n");
            return 1;
        }
        W.show();
        while (!(W.windowHandle() && W.windowHandle()->isExposed()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Window = &W;
        Result = RunBenchmarks(&Args.Count, Args.Values());
        Window = nullptr;
    }
    return Result;
}
