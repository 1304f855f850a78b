#include "scanner/core/logger.h"
#include "common/membuf.h"
#include "scanner/core/digest64.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {
const char kSignature[4] = {'S', 'L', 'o', 'g'};

const char16_t *const kShortLen = u"FileRead( Handle, len, SizeOf( len)) <> SizeOf( len)";
const char16_t *const kTooLong = u"len > SizeOf( PackedRec)";
const char16_t *const kShortRec = u"FileRead( Handle, pr, len) <> len";
const char16_t *const kLenMismatch = u"len <> 13 + 2 * pr.Count";
const char16_t *const kNoSamples = u"pr.Count < 1";
const char16_t *const kUnknownType = u"CreateTelegramByType: unknown telegram type";
const char16_t *const kBadTime = u"pr.Time out of range";

// The calendar a TDateTime can stand for: 1.1.0001 up to the end of
// 31.12.9999. Anything else (or not a number) is a damaged record.
constexpr double kMinDateTime = -693593.0;
constexpr double kMaxDateTime = 2958466.0;

[[noreturn]] void Fail(const char16_t *Text)
{
    throw Exception(QString::fromUtf16(Text));
}

TDateTime PeekDateTime(const uint8_t *P)
{
    const uint64_t Bits = uint64_t(PeekDWord(P)) | (uint64_t(PeekDWord(P + 4)) << 32);
    return std::bit_cast<double>(Bits);
}

void PokeDateTime(uint8_t *P, TDateTime T)
{
    const uint64_t Bits = std::bit_cast<uint64_t>(T);
    PokeDWord(P, uint32_t(Bits));
    PokeDWord(P + 4, uint32_t(Bits >> 32));
}

// Checks a record body of Len bytes and takes its header; the samples are
// copied when Samples is given.
void ParseBody(const uint8_t *Body, int32_t Len, uint8_t &Type, TDateTime &Time, int32_t &Count,
               TScanSample *Samples)
{
    if (Len < kPackedRecHeader)
        Fail(kLenMismatch);
    Type = Body[0];
    Time = PeekDateTime(Body + 1);
    Count = PeekInt(Body + 9);
    if (int64_t(Len) != kPackedRecHeader + 2 * int64_t(Count))
        Fail(kLenMismatch);
    if (Count < 1)
        Fail(kNoSamples);
    if (Type != kLogTypeVLNX && Type != kLogTypeKAVO)
        Fail(kUnknownType);
    if (!(Time >= kMinDateTime && Time < kMaxDateTime))
        Fail(kBadTime);
    if (Samples)
        std::memcpy(static_cast<void *>(Samples), Body + kPackedRecHeader, size_t(Count) * 2);
}

} // namespace

// Sequential reading of the first Limit bytes of a file, from its current
// position, through a block buffer: whole records are taken from memory
// instead of two file reads each. Nothing past Limit is read, so a log that
// another scanner goes on appending to is read as long as it was; every
// byte read goes into the digest once, in file order.
class TLogBlockReader {
public:
    TLogBlockReader(QFile &F, qint64 Limit) : FFile(F), FBuf(new uint8_t[kSize]), FLimit(Limit) {}

    // Makes N bytes (N <= kSize) readable at Data(); returns how many are,
    // fewer only at the end of the file or of Limit.
    qsizetype Ensure(qsizetype N)
    {
        if (FEnd - FPos >= N)
            return N;
        std::memmove(FBuf.get(), FBuf.get() + FPos, size_t(FEnd - FPos));
        FBase += FPos;
        FEnd -= FPos;
        FPos = 0;
        while (FEnd < N) {
            const qint64 Want = std::min<qint64>(kSize - FEnd, FLimit - (FBase + FEnd));
            if (Want <= 0 || !Load(FEnd, Want))
                break;
        }
        return std::min(N, FEnd);
    }
    const uint8_t *Data() const { return FBuf.get() + FPos; }
    void Consume(qsizetype N) { FPos += N; }
    // File offset of Data().
    qint64 Pos() const { return FBase + FPos; }

    // Reads the rest up to Limit unparsed, for the digest; false when the
    // file ends or fails before.
    bool Drain()
    {
        FBase += FEnd;
        FPos = FEnd = 0;
        while (FBase < FLimit) {
            if (!Load(0, std::min<qint64>(kSize, FLimit - FBase)))
                return false;
            FBase += FEnd;
            FEnd = 0;
        }
        return true;
    }
    // Digest of the bytes read so far.
    uint64_t Digest() const { return FDigest.Value(); }

private:
    // One read of at most Want bytes to offset At of the buffer.
    bool Load(qsizetype At, qint64 Want)
    {
        const qint64 R = FFile.read(reinterpret_cast<char *>(FBuf.get()) + At, Want);
        if (R <= 0)
            return false;
        FDigest.Add(FBuf.get() + At, size_t(R));
        FEnd = At + R;
        return true;
    }

    static constexpr qsizetype kSize = 64 * 1024;
    QFile &FFile;
    std::unique_ptr<uint8_t[]> FBuf;
    qint64 FLimit;
    TDigest64 FDigest;
    qsizetype FPos = 0;
    qsizetype FEnd = 0;
    qint64 FBase = 0;
};

namespace {

// Reads one record from R; its time is returned, and the whole record goes
// to Rec when given. A short or damaged record raises Exception with the
// reason ("FileRead( Handle, len, SizeOf( len)) <> SizeOf( len)", "len >
// SizeOf( PackedRec)", "FileRead( Handle, pr, len) <> len", "len <> 13 + 2 *
// pr.Count", "pr.Count < 1", "pr.Time out of range").
TDateTime ReadRec(TLogBlockReader &R, PackedRec *Rec)
{
    if (R.Ensure(2) < 2)
        Fail(kShortLen);
    const uint16_t Len = PeekWord(R.Data());
    if (Len > kPackedRecSize)
        Fail(kTooLong);
    if (R.Ensure(2 + Len) < 2 + Len)
        Fail(kShortRec);
    uint8_t Type;
    TDateTime Time;
    int32_t Count;
    ParseBody(R.Data() + 2, Len, Type, Time, Count, Rec ? Rec->Samples.data() : nullptr);
    R.Consume(2 + Len);
    if (Rec) {
        Rec->Type = Type;
        Rec->Time = Time;
        Rec->Count = Count;
    }
    return Time;
}
} // namespace

// --- records ---

QString LogOpenErrorText(const QString &FileName)
{
    return QString::fromUtf8("Ошибка открытия журнала ") + QStringLiteral("\n\r") + FileName;
}

ELogChanged::ELogChanged(const QString &FileName) : Exception(LogOpenErrorText(FileName)) {}

void WriteRec(QFile &F, const PackedRec &Rec, uint16_t Len)
{
    if (Len < kPackedRecHeader || Len > kPackedRecSize)
        throw ERangeError();
    uint8_t Buf[2 + kPackedRecSize];
    PokeWord(Buf, Len);
    Buf[2] = Rec.Type;
    PokeDateTime(Buf + 3, Rec.Time);
    PokeInt(Buf + 11, Rec.Count);
    std::memcpy(Buf + 2 + kPackedRecHeader, Rec.Samples.data(), size_t(Len - kPackedRecHeader));
    const qint64 Start = F.pos();
    const qint64 Total = 2 + qint64(Len);
    const qint64 Written = F.write(reinterpret_cast<const char *>(Buf), Total);
    if (Written != Total) {
        // A write cut short by the system reports no error of its own.
        const QString Reason = F.error() != QFileDevice::NoError
                                   ? F.errorString()
                                   : QStringLiteral("записано %1 байт из %2").arg(std::max<qint64>(Written, 0)).arg(Total);
        // No half record may stay behind the last good one.
        F.resize(Start);
        F.seek(Start);
        throw ELogWriteError(QStringLiteral("Ошибка записи в файл журнала %1: %2").arg(F.fileName(), Reason));
    }
}

uint8_t GetTelegramType(const TTelegram &T)
{
    if (dynamic_cast<const TVLNXTlg *>(&T))
        return kLogTypeVLNX;
    if (dynamic_cast<const TKAVOTlg *>(&T))
        return kLogTypeKAVO;
    throw Exception(QStringLiteral("GetTelegramType: unknown telegram"));
}

std::unique_ptr<TTelegram> CreateTelegramByType(const PackedRec &Rec)
{
    switch (Rec.Type) {
    case kLogTypeVLNX:
        return TVLNXTlg::CreateFromLog(Rec.Samples.data(), Rec.Count, Rec.Time);
    case kLogTypeKAVO:
        return TKAVOTlg::CreateFromLog(Rec.Samples.data(), Rec.Count, Rec.Time);
    default:
        Fail(kUnknownType);
    }
}

// --- file names ---

QChar LogNameChar(uint16_t V)
{
    static const char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    return QChar(Digits[V % 32]);
}

QString MakeLogFileName(const QDateTime &At)
{
    const QDateTime L = At.toLocalTime();
    const QDate D = L.date();
    const QTime T = L.time();
    QString R(u'_');
    for (int V : {D.year(), D.month(), D.day(), T.hour(), T.minute(), T.second(), T.msec()})
        R += LogNameChar(uint16_t(V));
    return R + QStringLiteral(".log");
}

QString MakeLogFileName()
{
    return MakeLogFileName(QDateTime::currentDateTime());
}

// --- writer ---

TLogWriter::TLogWriter() : TLogWriter(QString()) {}

TLogWriter::TLogWriter(const QString &Dir, const QDateTime &At)
{
    Open(Dir, At);
}

TLogWriter::~TLogWriter() = default;

void TLogWriter::Open(const QString &Dir, const QDateTime &At)
{
    QString D = Dir.isEmpty() ? QDir::currentPath() : Dir;
    if (!D.endsWith(u'/'))
        D += u'/';
    FFileName = D + MakeLogFileName(At);
    FOpened = false;
    FFile.setFileName(FFileName);
    // Never overwrite: a log of the same name stays as it is. Unbuffered, so
    // that every record reaches the system at once and a failure shows at
    // the write that caused it.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return;
    if (FFile.write(kSignature, 4) != 4) {
        FFile.close();
        QFile::remove(FFileName);
        return;
    }
    FOpened = true;
}

void TLogWriter::Write(const TTelegram &T)
{
    if (!FOpened)
        return;
    PackedRec Rec;
    Rec.Type = GetTelegramType(T);
    Rec.Time = T.Time();
    Rec.Count = T.Count();
    for (int32_t I = 0; I < Rec.Count; ++I)
        Rec.Samples[size_t(I)] = T.GetScanSample(I);
    WriteRec(FFile, Rec, uint16_t(kPackedRecHeader + 2 * Rec.Count));
    ++FRecordsWritten;
}

void TLogWriter::CloseAndDelete()
{
    if (!FOpened)
        return;
    FFile.close();
    QFile::remove(FFileName);
    FOpened = false;
}

// --- reader ---

TLogReader::TLogReader(const QString &FileName)
    : FFileName(FileName), FPath(QFileInfo(FileName).absoluteFilePath()),
      FBeginTime(DateTimeFromQt(QDateTime::currentDateTime())), FEndTime(FBeginTime)
{
    FFile.setFileName(FileName);
    if (FFile.open(QIODevice::ReadOnly))
        Scan();
}

TLogReader::~TLogReader() = default;

void TLogReader::Scan()
{
    // Taken before the first byte is read: a file renamed over the name
    // later has another inode. The size is the log's length from now on:
    // what another scanner appends after this moment is not part of it.
    FIdentity = FileIdentityOfFd(FFile.handle());
    if (!FIdentity.Exists)
        return;
    FFileSize = FIdentity.Size;
    FFile.seek(0);
    TLogBlockReader R(FFile, FFileSize);
    if (R.Ensure(4) < 4 || std::memcmp(R.Data(), kSignature, 4) != 0)
        return;
    R.Consume(4);
    FFirstRecordPos = 4;
    try {
        FBeginTime = ReadRec(R, nullptr);
        FRecordCount = 1;
        TDateTime Last = FBeginTime;
        // One stray byte after the last record is no record.
        while (R.Pos() < FFileSize - 1) {
            Last = ReadRec(R, nullptr);
            ++FRecordCount;
        }
        FEndTime = Last;
    } catch (const Exception &) {
        return;
    }
    // The stray byte too: every byte of the log's length is in the digest.
    if (!R.Drain())
        return;
    FDigest = R.Digest();
    if (FFile.seek(FFirstRecordPos))
        FValid = true;
}

void TLogReader::BeginReading()
{
    FReading.reset();
    if (!FFile.seek(0))
        Fail(kShortLen);
    FReading = std::make_unique<TLogBlockReader>(FFile, FFileSize);
    // The signature is read again for the digest, which tells whether it
    // is still the same.
    if (FReading->Ensure(4) < 4)
        Fail(kShortLen);
    FReading->Consume(4);
}

std::unique_ptr<TTelegram> TLogReader::ReadFirst()
{
    if (FFirstRecordPos < 0)
        throw Exception(QStringLiteral("TLogReader.ReadFirst: log not validated: ") + FFileName);
    CheckSameFile();
    BeginReading();
    return ReadNext();
}

std::unique_ptr<TTelegram> TLogReader::ReadNext()
{
    if (!FReading) {
        // Without ReadFirst the reading starts at the first record as well.
        if (FFirstRecordPos < 0)
            Fail(kShortLen);
        BeginReading();
    }
    PackedRec Rec;
    ReadRec(*FReading, &Rec);
    return CreateTelegramByType(Rec);
}

bool TLogReader::SameFile() const
{
    // The name is looked up again: a file renamed over it has another
    // inode, one cut shorter has lost part of the log.
    const TFileIdentity Now = FileIdentityOfPath(FPath);
    return Now.SameFile(FIdentity) && Now.Size >= FFileSize;
}

void TLogReader::CheckSameFile() const
{
    if (!SameFile())
        throw ELogChanged(FFileName);
}

void TLogReader::CheckUnchanged()
{
    bool Same = false;
    if (FValid) {
        try {
            if (!FReading)
                BeginReading();
            Same = FReading->Drain() && FReading->Digest() == FDigest;
        } catch (const Exception &) {
            Same = false;
        }
    }
    FReading.reset();
    if (!Same || !SameFile())
        throw ELogChanged(FFileName);
}

bool TLogReader::Eof() const
{
    return (FReading ? FReading->Pos() : FFile.pos()) >= FFileSize - 1;
}
