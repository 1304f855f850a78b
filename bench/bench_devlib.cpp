// A device base file of 10,000 stored configurations: reading the directory,
// loading the last entry, and one rewrite (replacing the last entry).
#include "model/devlib.h"
#include "model/lorin6.h"
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int kCount = 10000;

std::unique_ptr<TDevice> MakeDevice(int I)
{
    // A new Lorin6 configuration: two tactics with their key tables and
    // groups, and the alarm memory.
    return TDevice::CreateNamed(TLorin6Device::StaticClass(), QStringLiteral("device %1").arg(I));
}

uint16_t Sum16(const uint8_t *P, qsizetype N)
{
    uint32_t S = 0;
    for (qsizetype I = 0; I < N; ++I)
        S += P[I];
    return uint16_t(S);
}

// The base file is laid out here directly: storing 10,000 configurations one
// by one would rewrite the file 10,000 times.
const QString &BaseFile()
{
    static QTemporaryDir Dir;
    static const QString Path = [] {
        RegisterModelClasses();
        const QString P = Dir.filePath(QStringLiteral("big.qcf"));
        QByteArray File("QCFF\x04\x00", 6);
        for (int I = 0; I < kCount; ++I) {
            std::unique_ptr<TDevice> D = MakeDevice(I);
            TMemBuffer Buf(TreeSize(D.get()));
            SaveTree(D.get(), Buf);
            uint8_t E[100] = {};
            const QByteArray Name = D->Name().toLatin1();
            std::memcpy(E, Name.constData(), size_t(Name.size()));
            PokeWord(E + 92, Sum16(Buf.Memory(), Buf.Size()));
            PokeDWord(E + 94, uint32_t(Buf.Size()));
            PokeWord(E + 98, Sum16(E, 98));
            File.append(reinterpret_cast<const char *>(E), 100);
            File.append(reinterpret_cast<const char *>(Buf.Memory()), Buf.Size());
        }
        QFile F(P);
        if (!F.open(QIODevice::WriteOnly) || F.write(File) != File.size())
            std::abort();
        return P;
    }();
    return Path;
}

// Bytes this process has read so far (rchar of /proc/self/io), -1 unknown.
qint64 BytesRead()
{
    QFile F(QStringLiteral("/proc/self/io"));
    if (!F.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray Line = F.readLine();
    return Line.startsWith("rchar:") ? Line.mid(6).trimmed().toLongLong() : -1;
}

void BM_ReadDirectory(benchmark::State &State)
{
    const QString &P = BaseFile();
    for (auto _ : State) {
        TDeviceLibrary Lib(P);
        benchmark::DoNotOptimize(Lib.Count());
        if (Lib.Count() != kCount)
            State.SkipWithError("wrong count");
    }
    State.counters["entries"] = kCount;
    State.counters["file_bytes"] = double(QFile(P).size());
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

void BM_LoadLastEntry(benchmark::State &State)
{
    TDeviceLibrary Lib(BaseFile());
    const qint64 R0 = BytesRead();
    int64_t N = 0;
    for (auto _ : State) {
        std::unique_ptr<TDevice> D = Lib.LoadDevice(kCount - 1);
        benchmark::DoNotOptimize(D.get());
        ++N;
    }
    const qint64 R1 = BytesRead();
    State.counters["record_bytes"] = Lib.Items(kCount - 1).Size;
    // Includes the ~100 bytes of each look at /proc/self/io itself.
    if (R0 >= 0 && N > 0)
        State.counters["read_bytes_per_load"] = double(R1 - R0) / double(N);
}
BENCHMARK(BM_LoadLastEntry)->Unit(benchmark::kMicrosecond);

void BM_RewriteReplacingLast(benchmark::State &State)
{
    TDeviceLibrary Lib(BaseFile());
    std::unique_ptr<TDevice> D = MakeDevice(kCount - 1);
    for (auto _ : State)
        Lib.StoreDevice(kCount - 1, *D);
    if (Lib.Count() != kCount)
        State.SkipWithError("wrong count");
}
BENCHMARK(BM_RewriteReplacingLast)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
