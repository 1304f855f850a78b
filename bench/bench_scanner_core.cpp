// Scanner core throughput: decoding the receiver stream, writing and scanning
// scan logs, producing contents texts.
#include "bench/traffic.h"
#include "common/tdatetime.h"
#include "scanner/core/bitdec.h"
#include "scanner/core/logger.h"
#include "scanner/core/query.h"
#include "scanner/core/telegram.h"
#include "tests/support/radioframes.h"
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Receiver bytes: each frame followed by a gap of idle zeros and noise.
QByteArray Stream(size_t MinBytes)
{
    radio::TRxStreamEncoder E;
    const auto F = TrafficFrames();
    size_t K = 0;
    while (size_t(E.SampleCount()) < 2 * MinBytes)
        E.Frame(F[K++ % F.size()]).Zeros(24).Invalid(8);
    return E.Stream();
}

void Decode(benchmark::State &State, const QByteArray &Data)
{
    TReceivePath Rx;
    int64_t Telegrams = 0;
    Rx.OnTelegram = [&](std::unique_ptr<TTelegram> T) {
        Telegrams += T->HasError() ? 0 : 1;
    };
    constexpr qsizetype kChunk = 4096;
    for (auto _ : State) {
        Rx.Start();
        for (qsizetype I = 0; I < Data.size(); I += kChunk)
            Rx.Receive(Data.constData() + I, std::min(kChunk, Data.size() - I));
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * Data.size());
    State.counters["telegrams/s"] = benchmark::Counter(double(Telegrams), benchmark::Counter::kIsRate);
}

// Receiver bytes per second with realistic traffic (a telegram about every
// 50 receiver bytes).
void BM_DecodeTraffic(benchmark::State &State)
{
    Decode(State, Stream(1 << 20));
}
BENCHMARK(BM_DecodeTraffic)->Unit(benchmark::kMillisecond);

// Receiver bytes per second on an idle channel (no telegram).
void BM_DecodeIdle(benchmark::State &State)
{
    QByteArray Data(1 << 20, '\0');
    for (qsizetype I = 0; I < Data.size(); ++I)
        Data[I] = char((I & 1 ? 0x00 : 0x80) | (I % 7 == 0 ? 0x22 : 0x00));
    Decode(State, Data);
}
BENCHMARK(BM_DecodeIdle)->Unit(benchmark::kMillisecond);

// Log records written per second (one system write per record).
void BM_LogWrite(benchmark::State &State)
{
    QTemporaryDir Dir;
    const auto T = TrafficTelegrams();
    constexpr int kRecords = 10000;
    QDateTime At = QDateTime::currentDateTime();
    for (auto _ : State) {
        At = At.addMSecs(1);
        TLogWriter W(Dir.path(), At);
        if (!W.Opened()) {
            State.SkipWithError("log not created");
            break;
        }
        for (int I = 0; I < kRecords; ++I)
            W.Write(*T[size_t(I) % T.size()]);
        W.CloseAndDelete();
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kRecords);
}
BENCHMARK(BM_LogWrite)->Unit(benchmark::kMillisecond);

// A finished scan log of Records telegrams of the traffic mix in Folder.
QString WriteLog(const QString &Folder, int Records)
{
    const auto T = TrafficTelegrams();
    TLogWriter W(Folder);
    for (int I = 0; I < Records; ++I)
        W.Write(*T[size_t(I) % T.size()]);
    return W.FileName();
}

// Records validated per second by the scan of a finished log.
void BM_LogScan(benchmark::State &State)
{
    QTemporaryDir Dir;
    constexpr int kRecords = 500000;
    const QString Name = WriteLog(Dir.path(), kRecords);
    for (auto _ : State) {
        TLogReader R(Name);
        if (!R.Valid() || R.RecordCount() != kRecords) {
            State.SkipWithError("log not valid");
            break;
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kRecords);
}
BENCHMARK(BM_LogScan)->Unit(benchmark::kMillisecond);

// Records read back as telegrams per second (the query's reading).
void BM_LogReadBack(benchmark::State &State)
{
    QTemporaryDir Dir;
    constexpr int kRecords = 100000;
    const QString Name = WriteLog(Dir.path(), kRecords);
    TLogReader R(Name);
    for (auto _ : State) {
        auto X = R.ReadFirst();
        while (!R.Eof())
            X = R.ReadNext();
        benchmark::DoNotOptimize(X);
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kRecords);
}
BENCHMARK(BM_LogReadBack)->Unit(benchmark::kMillisecond);

// A query over 50 connected logs of 20,000 records each, every record read
// and none kept (a panel filter that matches nothing), as the processing
// page runs it over a long stretch of stored traffic.
void BM_QueryFiftyLogs(benchmark::State &State)
{
    QTemporaryDir Dir;
    constexpr int kLogs = 50;
    constexpr int kRecords = 20000;
    const auto T = TrafficTelegrams();
    std::vector<std::unique_ptr<TLogReader>> Readers;
    std::vector<TLogReader *> Logs;
    // A start on a whole second, so that the parts never carry over.
    const QDateTime At(QDate(2007, 1, 24), QTime(0, 0));
    for (int L = 0; L < kLogs; ++L) {
        QString Name;
        {
            // A name of its own: each part of the name counts modulo 32.
            TLogWriter W(Dir.path(), At.addSecs(L / 32).addMSecs(L % 32));
            for (int I = 0; I < kRecords; ++I)
                W.Write(*T[size_t(I) % T.size()]);
            Name = W.FileName();
        }
        Readers.push_back(std::make_unique<TLogReader>(Name));
        if (!Readers.back()->Valid()) {
            State.SkipWithError("log not valid");
            return;
        }
        Logs.push_back(Readers.back().get());
    }
    TReportParams P;
    P.ReportBegin = -693593.0;
    P.ReportEnd = 2958465.0;
    P.ReportPanel = 100000;
    for (auto _ : State) {
        TLogQuery Q;
        TTelegramVector R;
        bool Stop = false;
        Q.Run(Logs, P, R, Stop);
        if (Q.Read() != int64_t(kLogs) * kRecords) {
            State.SkipWithError("not every record read");
            break;
        }
    }
    State.SetItemsProcessed(int64_t(State.iterations()) * kLogs * kRecords);
}
BENCHMARK(BM_QueryFiftyLogs)->Unit(benchmark::kMillisecond);

// Contents text per telegram, over the traffic mix.
void BM_ContentsText(benchmark::State &State)
{
    const auto T = TrafficTelegrams();
    for (auto _ : State)
        for (const auto &X : T)
            benchmark::DoNotOptimize(X->GetContents());
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(T.size()));
}
BENCHMARK(BM_ContentsText);
} // namespace

BENCHMARK_MAIN();
