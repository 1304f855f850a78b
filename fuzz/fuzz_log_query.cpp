// A query over a connected scan log that another program changes between
// connecting and querying. The log is connected twice: under its own name,
// and as an untouched copy of the same bytes. Then the log is changed in
// one of a few ways, and the same query runs over both:
// - no change of what it held when connected (left alone, bytes appended,
//   a flip that changes nothing, the same bytes written over it in place):
//   the query finds exactly what it finds in the copy, also when run again;
// - any other change (a byte of other value, cut shorter, a copy renamed
//   over it, even one of the same bytes and times): the query ends with
//   "Ошибка открытия журнала" and the log's name, again the next time; a
//   name that leads to another file or a shorter one is refused before a
//   record is read.
// A failed check aborts, so that the fuzzer reports the input.
//
// Input: eight bytes, then the log. Byte 0: bits 0-2 the change (see
// TChange), bit 3 the rest is the log file as it stands (else records are
// built from it, see BuildLog), bit 4 a stray byte after the last built
// record, bits 5 and 6 the station and panel filters, bit 7 faulty telegrams
// left out. Bytes 1-3: a position or length for the change (little-endian,
// taken modulo the log's size). Byte 4: the value a byte is XORed with (0
// changes nothing). Byte 5: stop after that many telegrams read (0: read
// to the end). Byte 6: station (low half) and panel (high half) of the
// filters. Byte 7: the period begins that many 5 minutes into the day of
// the built records and is 6 hours long; 0: every time.
#include "common/membuf.h"
#include "common/tdatetime.h"
#include "fuzz/oracle.h"
#include "fuzz/workfile.h"
#include "scanner/core/logger.h"
#include "scanner/core/query.h"
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace {

constexpr TOracle Oracle("fuzz_log_query");

enum TChange : uint8_t {
    kLeftAlone,
    kByteFlipped,     // in place, the time set back
    kCutShorter,      // to a length below the connected one
    kAppended,        // as another scanner goes on writing it
    kCopyRenamedOver, // a copy with the flip, renamed over the name
    kSameInPlace,     // the same bytes written over it
    kSameRenamedOver, // the same bytes and times, renamed over the name
    kRewrittenLonger, // in place: the bytes with the flip, and more behind
};

struct TWork {
    TFuzzWorkFile File{QStringLiteral("_0000001.log")};
    QString Path = File.Path();
    QByteArray Native = QFile::encodeName(Path);
    QString Folder = Path.left(Path.lastIndexOf(u'/'));
    QString CopyPath = Folder + QStringLiteral("/_0000002.log");
    QByteArray CopyNative = QFile::encodeName(CopyPath);
    QByteArray Spare = QFile::encodeName(Folder + QStringLiteral("/new.tmp"));
};

TWork &Work()
{
    static TWork W;
    return W;
}

// The file holds exactly Bytes afterwards, written in place when it exists.
void WriteFile(const QByteArray &Path, const QByteArray &Bytes, int Flags = O_TRUNC)
{
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | Flags, 0600);
    if (Fd < 0 || ::write(Fd, Bytes.constData(), size_t(Bytes.size())) != Bytes.size() || ::close(Fd) != 0)
        Oracle.Fail("a file cannot be written");
}

void SetTimes(const QByteArray &Path, const struct stat &St)
{
    const timespec Times[2] = {St.st_atim, St.st_mtim};
    if (::utimensat(AT_FDCWD, Path.constData(), Times, 0) != 0)
        Oracle.Fail("a file's times cannot be set");
}

TDateTime BaseTime()
{
    static const TDateTime T = DateTimeFromQt(QDateTime(QDate(2007, 1, 24), QTime(0, 0)));
    return T;
}

// Records made from the input, each: a byte of type (bit 0) and the count's
// ninth bit (bit 1), a byte of count - 1, the seconds after BaseTime (two
// bytes), then the samples as the log holds them (two bytes each; fewer
// when the input ends, at least one). Always a valid log, unless empty.
QByteArray BuildLog(const uint8_t *Data, size_t Size, bool Stray)
{
    QByteArray L("SLog");
    size_t Pos = 0;
    while (Pos + 6 <= Size) {
        const uint8_t H = Data[Pos];
        const int32_t Asked = 1 + Data[Pos + 1] + ((H & 2) << 7);
        const double Seconds = double(Data[Pos + 2] | (Data[Pos + 3] << 8));
        Pos += 4;
        const int32_t Count = int32_t(std::min<size_t>(size_t(Asked), (Size - Pos) / 2));
        char Head[2 + kPackedRecHeader];
        PokeWord(Head, uint16_t(kPackedRecHeader + 2 * Count));
        Head[2] = char((H & 1) ? kLogTypeKAVO : kLogTypeVLNX);
        const uint64_t Time = std::bit_cast<uint64_t>(BaseTime() + Seconds / 86400.0);
        PokeDWord(Head + 3, uint32_t(Time));
        PokeDWord(Head + 7, uint32_t(Time >> 32));
        PokeInt(Head + 11, Count);
        L.append(Head, sizeof Head);
        L.append(reinterpret_cast<const char *>(Data + Pos), 2 * Count);
        Pos += size_t(2 * Count);
    }
    if (L.size() == 4)
        return {};
    if (Stray)
        L.append('\x5A');
    return L;
}

struct TRun {
    bool Changed = false;
    QString Error;
    TTelegramVector Found;
    int64_t Read = 0;
};

TRun Query(TLogReader &R, const TReportParams &P, int StopAt)
{
    TRun Run;
    TLogQuery Q;
    bool Stop = false;
    if (StopAt > 0)
        Q.OnProgress = [&](int64_t N) {
            if (N == StopAt)
                Stop = true;
        };
    try {
        Q.Run({&R}, P, Run.Found, Stop);
    } catch (const ELogChanged &E) {
        Run.Changed = true;
        Run.Error = E.Message();
    } catch (const Exception &E) {
        std::fprintf(stderr, "fuzz_log_query: %s\n", qPrintable(E.Message()));
        Oracle.Fail("a query ended with another error than the changed log's");
    }
    Run.Read = Q.Read();
    return Run;
}

bool SameTelegram(const TTelegram &A, const TTelegram &B)
{
    if (typeid(A) != typeid(B) || A.Count() != B.Count() || A.HasError() != B.HasError() ||
        std::bit_cast<uint64_t>(A.Time()) != std::bit_cast<uint64_t>(B.Time()))
        return false;
    for (int32_t I = 0; I < A.Count(); ++I) {
        const TScanSample S = A.GetScanSample(I);
        const TScanSample T = B.GetScanSample(I);
        if (S.Data != T.Data || S.Invalid != T.Invalid)
            return false;
    }
    return true;
}

void CheckSameRun(const TRun &Got, const TRun &Want)
{
    Oracle.Check(!Got.Changed, "a log that holds what it held when connected is called changed");
    Oracle.Check(Got.Read == Want.Read, "a query read another number of telegrams than in the untouched copy");
    Oracle.Check(Got.Found.size() == Want.Found.size(), "a query found another number of telegrams than in the copy");
    for (size_t I = 0; I < Got.Found.size(); ++I)
        Oracle.Check(SameTelegram(*Got.Found[I], *Want.Found[I]), "a query found another telegram than in the copy");
}

void CheckChangedRun(const TRun &Got, bool BeforeReading)
{
    Oracle.Check(Got.Changed, "a query over a changed log did not say so");
    Oracle.Check(Got.Error == LogOpenErrorText(Work().Path), "the error of a changed log names another file");
    if (BeforeReading)
        Oracle.Check(Got.Read == 0 && Got.Found.empty(), "a log replaced or cut shorter was read");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 8 || Size > (1u << 20))
        return 0;
    TWork &W = Work();
    const uint8_t What = Data[0];
    const auto Change = TChange(What & 7);
    const uint32_t Where = uint32_t(Data[1]) | (uint32_t(Data[2]) << 8) | (uint32_t(Data[3]) << 16);
    const uint8_t Xor = Data[4];
    const int StopAt = Data[5];
    TReportParams P;
    P.ReportStation = (What & 0x20) ? Data[6] & 15 : -1;
    P.ReportPanel = (What & 0x40) ? Data[6] >> 4 : -1;
    P.ReportShowErrors = !(What & 0x80);
    if (Data[7] == 0) {
        P.ReportBegin = -693593.0;
        P.ReportEnd = 2958465.99999;
    } else {
        P.ReportBegin = BaseTime() + Data[7] * 300 / 86400.0;
        P.ReportEnd = P.ReportBegin + 0.25;
    }
    const QByteArray Log = (What & 8) ? QByteArray(reinterpret_cast<const char *>(Data + 8), qsizetype(Size - 8))
                                      : BuildLog(Data + 8, Size - 8, What & 0x10);
    if (Log.isEmpty())
        return 0;

    WriteFile(W.Native, Log);
    WriteFile(W.CopyNative, Log);
    TLogReader R(W.Path);
    TLogReader Copy(W.CopyPath);
    Oracle.Check(R.Valid() == Copy.Valid(), "the same bytes are valid under one name and not under another");
    if (!R.Valid()) {
        Oracle.Check(What & 8, "a built log is not valid");
        return 0;
    }
    Oracle.Check(R.FileSize() == Log.size(), "a connected log has another length than the file");

    // What another program does, and whether the log then still holds the
    // bytes it held when connected.
    struct stat Before {};
    if (::stat(W.Native.constData(), &Before) != 0)
        Oracle.Fail("the log cannot be looked at");
    const qsizetype At = qsizetype(Where % uint32_t(Log.size()));
    QByteArray Flipped = Log;
    Flipped[At] = char(Flipped[At] ^ char(Xor));
    bool Changed = Xor != 0;
    bool BeforeReading = false;
    switch (Change) {
    case kLeftAlone:
        Changed = false;
        break;
    case kByteFlipped: {
        const int Fd = ::open(W.Native.constData(), O_WRONLY | O_CLOEXEC);
        if (Fd < 0 || ::pwrite(Fd, Flipped.constData() + At, 1, At) != 1 || ::close(Fd) != 0)
            Oracle.Fail("a byte of the log cannot be written");
        SetTimes(W.Native, Before);
        break;
    }
    case kCutShorter:
        if (::truncate(W.Native.constData(), off_t(At)) != 0)
            Oracle.Fail("the log cannot be cut");
        Changed = BeforeReading = true;
        break;
    case kAppended:
        WriteFile(W.Native, Log.left(At + 1), O_APPEND);
        Changed = false;
        break;
    case kCopyRenamedOver:
    case kSameRenamedOver:
        WriteFile(W.Spare, Change == kSameRenamedOver ? Log : Flipped);
        SetTimes(W.Spare, Before);
        if (::rename(W.Spare.constData(), W.Native.constData()) != 0)
            Oracle.Fail("a copy cannot be renamed over the log");
        // Another file under the name, whatever it holds.
        Changed = BeforeReading = true;
        break;
    case kSameInPlace:
        WriteFile(W.Native, Log);
        Changed = false;
        break;
    case kRewrittenLonger:
        WriteFile(W.Native, Flipped + Log.left(At + 1));
        break;
    }

    const TRun Want = Query(Copy, P, StopAt);
    Oracle.Check(!Want.Changed, "an untouched log is called changed");
    for (int Again = 0; Again < 2; ++Again) {
        const TRun Got = Query(R, P, StopAt);
        if (Changed)
            CheckChangedRun(Got, BeforeReading);
        else
            CheckSameRun(Got, Want);
    }
    return 0;
}
