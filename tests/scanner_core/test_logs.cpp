// Scan list and scan logs.
#include "rxstream_fixture.h"
#include "common/membuf.h"
#include "common/tdatetime.h"
#include "scanner/core/digest64.h"
#include "scanner/core/logger.h"
#include "scanner/core/telelist.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <bit>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
const QDateTime kStamp(QDate(2007, 1, 24), QTime(10, 5, 7, 9));

// This gives times relative to kStamp in milliseconds, converted to the TDateTime that telegrams
// and records carry.
TDateTime Stamp(int Ms)
{
    return DateTimeFromQt(kStamp.addMSecs(Ms));
}

// These build telegrams the way the log reader rebuilds them, from samples with a time, so written
// and read-back telegrams compare field by field.
std::unique_ptr<TTelegram> LoggedKavo(const TBytes &B, TDateTime T)
{
    const auto S = ToSamples(B);
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), T);
}

std::unique_ptr<TTelegram> LoggedVlnx(const TBytes &B, TDateTime T)
{
    const auto S = ToSamples(B);
    return TVLNXTlg::CreateFromLog(S.data(), int32_t(S.size()), T);
}

// One record as the file holds it; Len < 0 means the right length.
QByteArray RawRecord(uint8_t Type, TDateTime Time, int32_t Count, const TBytes &Bytes, int Len = -1)
{
    // The body is 13 bytes: the type, then the double time as eight little-endian bytes at offset
    // 1, then the 32-bit count at 9. Each frame byte then follows with a zero flag byte. A
    // six-byte frame thus gives 13 + 12 = 25, and with the two-byte length word in front, a
    // 27-byte record.
    QByteArray Body(13, '\0');
    Body[0] = char(Type);
    const uint64_t Bits = std::bit_cast<uint64_t>(Time);
    for (int I = 0; I < 8; ++I)
        Body[1 + I] = char(Bits >> (8 * I));
    PokeInt(Body.data() + 9, Count);
    for (uint8_t B : Bytes) {
        Body.append(char(B));
        Body.append('\0');
    }
    QByteArray R(2, '\0');
    // Len overrides only the length word and the body keeps its real size, so a wrong Len makes a
    // damaged record.
    PokeWord(R.data(), uint16_t(Len < 0 ? Body.size() : Len));
    return R + Body;
}

QByteArray GoodRecord(int Ms = 0)
{
    // This is a six-byte record of 27 bytes, and Ms shifts only its time.
    return RawRecord(2, Stamp(Ms), 6, KavoFrame(1, 0, 1, 0x60));
}

QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Data)
{
    const QString Path = Dir.filePath(Name);
    QFile F(Path);
    F.open(QIODevice::WriteOnly | QIODevice::Truncate);
    F.write(Data);
    return Path;
}

// Reads the whole log; returns the message that stopped it, or empty.
QString ReadAll(TLogReader &R, std::vector<std::unique_ptr<TTelegram>> &Out)
{
    try {
        // ReadFirst is called even on an empty or unvalidated log, so such a log raises instead of
        // reading as zero records.
        Out.push_back(R.ReadFirst());
        while (!R.Eof())
            Out.push_back(R.ReadNext());
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}
} // namespace

// --- scan list ---

TEST(TelegramList, CapacityRefusalAndClear)
{
    TTelegramList L(5000);
    EXPECT_EQ(L.Capacity(), 5000);
    for (int I = 0; I < 5000; ++I) {
        // Add takes the pointer by reference and moves it in only on success, which the
        // ASSERT_FALSE after it checks.
        std::unique_ptr<TTelegram> T = TMessageTlg::CreateMessage(QString::number(I));
        ASSERT_TRUE(L.Add(T));
        ASSERT_FALSE(T);
    }
    EXPECT_FALSE(L.Overflow());
    std::unique_ptr<TTelegram> Extra = MakeKavo(KavoFrame(1, 0, 1, 0x60));
    TTelegram *Raw = Extra.get();
    // A refused Add sets Overflow and leaves ownership with the caller, so Extra can be added
    // again after Clear.
    EXPECT_FALSE(L.Add(Extra));
    EXPECT_TRUE(L.Overflow());
    EXPECT_EQ(L.Count(), 5000);
    EXPECT_EQ(Extra.get(), Raw); // still the caller's
    for (int I = 0; I < 5000; ++I)
        ASSERT_NE(L.Get(I), Raw);
    EXPECT_EQ(L.Get(0)->ErrorText(), "0");
    EXPECT_EQ(L.Get(4999)->ErrorText(), "4999");
    // Get checks the index at both ends and raises with the index in the message.
    EXPECT_EQ(ErrorOf([&] { L.Get(5000); }), "List index out of bounds (5000)");
    EXPECT_EQ(ErrorOf([&] { L.Get(-1); }), "List index out of bounds (-1)");
    // Clear empties the list and also resets Overflow.
    L.Clear();
    EXPECT_EQ(L.Count(), 0);
    EXPECT_FALSE(L.Overflow());
    EXPECT_TRUE(L.Add(Extra));
    EXPECT_EQ(L.Get(0), Raw);

    // Capacity 0 refuses the first Add and reports Overflow. A negative capacity raises at
    // construction.
    TTelegramList Zero(0);
    std::unique_ptr<TTelegram> T = TMessageTlg::CreateMessage("x");
    EXPECT_FALSE(Zero.Add(T));
    EXPECT_TRUE(Zero.Overflow());
    EXPECT_EQ(ErrorOf([] { TTelegramList Bad(-1); }), "Range check error");
}

// --- names ---

TEST(ScanLog, FileNames)
{
    // Two times 32 minutes apart on the same day give one name, which the writer test relies on to
    // make a name clash.
    EXPECT_EQ(MakeLogFileName(kStamp), "_N1OA579.log");
    EXPECT_EQ(MakeLogFileName(QDateTime(QDate(2007, 1, 24), QTime(10, 37, 7, 9))), "_N1OA579.log");
    EXPECT_EQ(MakeLogFileName(QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59, 999))), "_FCVNRR7.log");
    // LogNameChar maps 0..9 to digits and 10..31 to A..V. 32 and 65535 give what 0 and 31 give, as
    // if only the low five bits counted.
    EXPECT_EQ(LogNameChar(0), '0');
    EXPECT_EQ(LogNameChar(9), '9');
    EXPECT_EQ(LogNameChar(10), 'A');
    EXPECT_EQ(LogNameChar(31), 'V');
    EXPECT_EQ(LogNameChar(32), '0');
    EXPECT_EQ(LogNameChar(65535), 'V');
    // Without a time the current one is used, so only the form of the name is checked.
    EXPECT_TRUE(QRegularExpression("^_[0-9A-V]{7}\\.log$").match(MakeLogFileName()).hasMatch());
}

TEST(ScanLog, WriterCreatesNeverOverwritesAndDeletes)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    // The name is the folder, a slash, and MakeLogFileName of the time.
    TLogWriter W(Dir.path(), kStamp);
    ASSERT_TRUE(W.Opened());
    EXPECT_EQ(W.FileName(), Dir.path() + "/_N1OA579.log");
    EXPECT_EQ(W.RecordsWritten(), 0);
    W.Write(*LoggedKavo(KavoFrame(1, 0, 1, 0x60), Stamp(0)));
    EXPECT_EQ(W.RecordsWritten(), 1);

    // Same name (10:37:07.009 of the same day), folder given with a slash.
    TLogWriter Second(Dir.path() + "/", QDateTime(QDate(2007, 1, 24), QTime(10, 37, 7, 9)));
    // The file already exists, so Second does not open it. A trailing slash on the folder does not
    // double the separator in FileName.
    EXPECT_FALSE(Second.Opened());
    EXPECT_EQ(Second.FileName(), W.FileName());
    Second.Write(*LoggedKavo(KavoFrame(1, 0, 1, 0x60), Stamp(0))); // does nothing
    EXPECT_EQ(Second.RecordsWritten(), 0);
    Second.CloseAndDelete(); // deletes nothing it did not create
    EXPECT_TRUE(QFile::exists(W.FileName()));
    // The file holds only W's first write: the 4-byte signature and one 27-byte record.
    EXPECT_EQ(QFileInfo(W.FileName()).size(), 4 + 27);

    W.CloseAndDelete();
    EXPECT_FALSE(W.Opened());
    EXPECT_FALSE(QFile::exists(W.FileName()));
    // A second CloseAndDelete on a closed writer raises nothing.
    W.CloseAndDelete();

    // The writer stays closed when the folder does not exist, rather than raising.
    TLogWriter Nowhere("/nonexistent/lorin-logs", kStamp);
    EXPECT_FALSE(Nowhere.Opened());

    // No folder: the current one.
    const QString Old = QDir::currentPath();
    // The current directory is process-wide, so it is set back after the block, by which time Here
    // has been destroyed.
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    {
        TLogWriter Here;
        EXPECT_TRUE(Here.Opened());
        const QFileInfo Info(Here.FileName());
        EXPECT_EQ(Info.absolutePath(), QDir(Dir.path()).canonicalPath());
        EXPECT_TRUE(QRegularExpression("^_[0-9A-V]{7}\\.log$").match(Info.fileName()).hasMatch());
        QFile F(Here.FileName());
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        // A new log holds only the signature until a record is written.
        EXPECT_EQ(F.readAll(), QByteArray("SLog"));
    }
    QDir::setCurrent(Old);
}

TEST(ScanLog, WrittenAndReadBack)
{
    QTemporaryDir Dir;
    // Flipping a bit of the CRC byte gives a telegram with an error, whose text must survive the
    // round trip.
    TBytes BadCrc = KavoFrame(9, 0, 9, 0x41);
    BadCrc[5] ^= 0x10;
    std::vector<std::unique_ptr<TTelegram>> In;
    In.push_back(LoggedVlnx(VlnxFrame(1, 0x10, 300, {0x61, 0x50, 0x01}), Stamp(0)));
    In.push_back(LoggedKavo(KavoFrame(256, 0x04, 512, 0x69), Stamp(1)));
    In.push_back(LoggedKavo(BadCrc, Stamp(1000)));
    // A time one day and 999 ms later checks that both the day part and the milliseconds survive
    // storage as a double.
    In.push_back(LoggedVlnx(WithCrc({0xF8, 0, 0, 0, 2, 0x41}), Stamp(86400000 + 999)));
    TBytes Long;
    for (int I = 0; I < 255; ++I)
        Long.push_back(uint8_t(I));
    // This is 255 data bytes, the most a one-byte length can claim.
    In.push_back(LoggedVlnx(VlnxFrame(5, 0x08, 12, Long), Stamp(3600000)));
    // Invalid flags are kept as well.
    TScanSampleArray A{};
    // These are 512 samples with bytes counting down from 255 and flags cycling through 0, 1 and
    // 2, all stored as given.
    for (int I = 0; I < 512; ++I)
        A[size_t(I)] = TScanSample{uint8_t(255 - I % 256), uint8_t(I % 3)};
    In.push_back(TVLNXTlg::CreateFromLog(A.data(), 512, Stamp(5)));

    QString Name;
    {
        TLogWriter W(Dir.path(), kStamp);
        ASSERT_TRUE(W.Opened());
        for (const auto &T : In)
            W.Write(*T);
        EXPECT_EQ(W.RecordsWritten(), int(In.size()));
        // A status line has no record type.
        auto M = TMessageTlg::CreateMessage("x");
        // The failed Write raises and counts nothing.
        EXPECT_EQ(ErrorOf([&] { W.Write(*M); }), "GetTelegramType: unknown telegram");
        EXPECT_EQ(W.RecordsWritten(), int(In.size()));
        Name = W.FileName();
    }
    qint64 Expected = 4;
    for (const auto &T : In)
        Expected += 2 + 13 + 2 * T->Count();
    EXPECT_EQ(QFileInfo(Name).size(), Expected);

    TLogReader R(Name);
    ASSERT_TRUE(R.Valid());
    EXPECT_EQ(R.FileName(), Name);
    EXPECT_TRUE(R.Title().isEmpty());
    EXPECT_EQ(R.RecordCount(), int(In.size()));
    // Records start right after the 4-byte signature.
    EXPECT_EQ(R.FirstRecordPos(), 4);
    EXPECT_EQ(R.FileSize(), Expected);
    EXPECT_EQ(R.BeginTime(), In.front()->Time());
    // EndTime is Stamp(5), the last record's time, although the day-later record comes earlier in
    // the file. The ends are taken by position, not by value.
    EXPECT_EQ(R.EndTime(), In.back()->Time());
    EXPECT_FALSE(R.Eof());
    // A second pass checks that ReadFirst starts over after the reader reached Eof.
    for (int Pass = 0; Pass < 2; ++Pass) {
        std::vector<std::unique_ptr<TTelegram>> Out;
        EXPECT_EQ(ReadAll(R, Out), "");
        EXPECT_TRUE(R.Eof());
        ASSERT_EQ(Out.size(), In.size());
        for (size_t I = 0; I < In.size(); ++I) {
            const TTelegram &A = *In[I], &B = *Out[I];
            // typeid compares dynamic types, so a six-byte telegram must not come back as a
            // variable-length one.
            EXPECT_EQ(typeid(A), typeid(B)) << I;
            EXPECT_EQ(B.Time(), A.Time()) << I;
            EXPECT_EQ(DateTimeToQt(B.Time()), DateTimeToQt(A.Time())) << I;
            EXPECT_EQ(B.HasError(), A.HasError()) << I;
            EXPECT_EQ(B.ErrorText(), A.ErrorText()) << I;
            EXPECT_EQ(B.GetContents(), A.GetContents()) << I;
            ASSERT_EQ(B.Count(), A.Count()) << I;
            for (int K = 0; K < A.Count(); ++K) {
                ASSERT_EQ(B.GetData(K), A.GetData(K)) << I << ":" << K;
                ASSERT_EQ(B.GetValid(K), A.GetValid(K)) << I << ":" << K;
            }
        }
        EXPECT_EQ(DateTimeToQt(Out[3]->Time()), kStamp.addMSecs(86400000 + 999));
    }
}

TEST(ScanLog, RecordSizeAndSingleRecordLog)
{
    QTemporaryDir Dir;
    QString Name;
    {
        TLogWriter W(Dir.path(), kStamp);
        // A variable-length frame of 9 bytes: len 31, 33 bytes with the length.
        auto T = LoggedVlnx(VlnxFrame(1, 0, 1, {1, 2, 3}), Stamp(7));
        ASSERT_EQ(T->Count(), 9);
        W.Write(*T);
        Name = W.FileName();
    }
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray B = F.readAll();
    ASSERT_EQ(B.size(), 4 + 33);
    EXPECT_EQ(B.left(4), "SLog");
    EXPECT_EQ(PeekWord(B.constData() + 4), 31);
    // Offset 6 is the type byte, 1 for a variable-length telegram. Offset 15 = 4 + 2 + 9 is the
    // count.
    EXPECT_EQ(uint8_t(B[6]), 1);
    EXPECT_EQ(PeekInt(B.constData() + 15), 9);
    TLogReader R(Name);
    ASSERT_TRUE(R.Valid());
    EXPECT_EQ(R.RecordCount(), 1);
    // With one record, both ends are its time.
    EXPECT_EQ(R.BeginTime(), Stamp(7));
    EXPECT_EQ(R.EndTime(), R.BeginTime());
}

TEST(ScanLog, DamagedLogsAreRefused)
{
    QTemporaryDir Dir;
    const QByteArray Sig("SLog");
    const TBytes F = KavoFrame(1, 0, 1, 0x60);
    const QByteArray Two = GoodRecord(0) + GoodRecord(1);
    struct TCase {
        const char *Name;
        QByteArray Data;
        bool Valid;
        int Records;   // valid logs: records counted
        QString Error; // invalid logs: what reading them raises (empty: not readable at all)
    };
    // A single trailing byte is too short for a length word and is ignored, as is a cut-off
    // length. Two trailing bytes form length word 5 with no body. 1038 is one more than 13 + 2 *
    // 512. Count 0 with no samples gives length 13, which passes the length check and fails the
    // count check; count -1 gives 13 + 2 * -1 = 11, not 13. NaN, infinity and 1e300 are refused,
    // while the two extreme in-range times read.
    const TCase Cases[] = {
        {"empty file", "", false, 0, {}},
        {"3 bytes", "SLo", false, 0, {}},
        {"signature only", Sig, false, 0, "FileRead( Handle, len, SizeOf( len)) <> SizeOf( len)"},
        {"SLoG", "SLoG" + GoodRecord(), false, 0, {}},
        {"two records", Sig + Two, true, 2, {}},
        {"one stray byte", Sig + Two + "x", true, 2, {}},
        {"two stray bytes", Sig + Two + QByteArray("\x05\x00", 2), false, 0, "FileRead( Handle, pr, len) <> len"},
        {"len 1038", Sig + Two + RawRecord(2, Stamp(2), 6, F, 1038), false, 0, "len > SizeOf( PackedRec)"},
        {"len 25 count 7", Sig + RawRecord(2, Stamp(2), 7, F, 25), false, 0, "len <> 13 + 2 * pr.Count"},
        {"len below 13", Sig + GoodRecord() + QByteArray("\x05\x00\x02\x00\x00\x00\x00", 7), false, 0,
         "len <> 13 + 2 * pr.Count"},
        {"count 0", Sig + GoodRecord() + RawRecord(2, Stamp(2), 0, {}), false, 0, "pr.Count < 1"},
        {"count negative", Sig + RawRecord(1, Stamp(2), -1, {}), false, 0, "len <> 13 + 2 * pr.Count"},
        {"count huge", Sig + RawRecord(1, Stamp(2), 0x7FFFFFFF, F), false, 0, "len <> 13 + 2 * pr.Count"},
        {"count past record", Sig + RawRecord(1, Stamp(2), 500, F), false, 0, "len <> 13 + 2 * pr.Count"},
        {"type 3", Sig + GoodRecord() + RawRecord(3, Stamp(2), 6, F), false, 0,
         "CreateTelegramByType: unknown telegram type"},
        {"type 0", Sig + RawRecord(0, Stamp(2), 6, F), false, 0, "CreateTelegramByType: unknown telegram type"},
        {"cut record", Sig + Two + GoodRecord(2).left(20), false, 0, "FileRead( Handle, pr, len) <> len"},
        {"cut length", Sig + Two + GoodRecord(2).left(1), true, 2, {}},
        {"time NaN", Sig + RawRecord(2, std::nan(""), 6, F), false, 0, "pr.Time out of range"},
        {"time huge", Sig + GoodRecord() + RawRecord(2, 1e300, 6, F), false, 0, "pr.Time out of range"},
        {"time infinite", Sig + RawRecord(2, -std::numeric_limits<double>::infinity(), 6, F), false, 0,
         "pr.Time out of range"},
        {"time 1.1.0001", Sig + RawRecord(2, -693593.0, 6, F), true, 1, {}},
        {"time 9999", Sig + RawRecord(2, 2958465.999, 6, F), true, 1, {}},
    };
    int N = 0;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case gets its own file, so no reader sees an earlier case's bytes.
        const QString Path = WriteFile(Dir, QStringLiteral("case%1.log").arg(N++), C.Data);
        TLogReader R(Path);
        EXPECT_EQ(R.Valid(), C.Valid);
        // A valid log must also read through without error and yield as many telegrams as it
        // counted.
        if (C.Valid) {
            EXPECT_EQ(R.RecordCount(), C.Records);
            std::vector<std::unique_ptr<TTelegram>> Out;
            EXPECT_EQ(ReadAll(R, Out), "");
            EXPECT_EQ(int(Out.size()), C.Records);
            continue;
        }
        std::vector<std::unique_ptr<TTelegram>> Out;
        const QString E = ReadAll(R, Out);
        // An empty expected error means the file was refused outright, so ReadFirst raises the
        // not-validated message with the path.
        if (C.Error.isEmpty())
            EXPECT_EQ(E, "TLogReader.ReadFirst: log not validated: " + Path);
        else
            EXPECT_EQ(E, C.Error);
    }
}

TEST(ScanLog, ReaderOfAMissingFile)
{
    // The ends of an unreadable log fall between these two clock readings, so they come from the
    // clock at construction.
    const TDateTime Before = DateTimeFromQt(QDateTime::currentDateTime());
    TLogReader R("/nonexistent/_N1OA579.log");
    const TDateTime After = DateTimeFromQt(QDateTime::currentDateTime());
    EXPECT_FALSE(R.Valid());
    EXPECT_EQ(R.RecordCount(), 0);
    EXPECT_EQ(R.FirstRecordPos(), -1);
    EXPECT_EQ(R.FileSize(), -1);
    EXPECT_GE(R.BeginTime(), Before);
    EXPECT_LE(R.EndTime(), After);
    EXPECT_TRUE(R.Eof());
    // Never validated: refused instead of seeking to position -1.
    EXPECT_EQ(ErrorOf([&] { R.ReadFirst(); }), "TLogReader.ReadFirst: log not validated: /nonexistent/_N1OA579.log");
    // ReadNext instead raises the failed read of a length word.
    EXPECT_EQ(ErrorOf([&] { R.ReadNext(); }), "FileRead( Handle, len, SizeOf( len)) <> SizeOf( len)");
}

// What another program may do to a connected log, and what the reader then
// sees. A log that only grew reads as it was scanned; one whose name leads
// to another file, or to a shorter one, is refused before reading; any other
// change of the bytes scanned shows when they have been read again, whatever
// the file's times say.
TEST(ScanLog, ALogChangedAfterItWasScannedIsNotRead)
{
    auto StatOf = [](const QString &Path) {
        struct stat St {};
        EXPECT_EQ(::stat(QFile::encodeName(Path).constData(), &St), 0) << Path.toStdString();
        return St;
    };
    // This restores atime and mtime from a stat result, so a change of content keeps the old
    // times.
    auto SetTimes = [](const QString &Path, const struct stat &St) {
        const timespec Times[2] = {St.st_atim, St.st_mtim};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), Times, 0), 0);
    };
    // This writes into the existing file, with or without truncation, so the inode stays the same,
    // unlike with a rename.
    auto Overwrite = [](const QString &Path, qint64 Pos, const QByteArray &Bytes, bool Truncate) {
        QFile F(Path);
        ASSERT_TRUE(F.open(Truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
        ASSERT_TRUE(F.seek(Pos));
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    };
    // These are 25 records of 27 bytes after the signature, 679 bytes in all.
    QByteArray Own("SLog");
    for (int I = 0; I < 25; ++I)
        Own += RawRecord(2, Stamp(I * 1000), 6, KavoFrame(1, 0, 1, 0x60));
    // 25 records of the same size, of another panel and time.
    QByteArray Same("SLog");
    for (int I = 0; I < 25; ++I)
        Same += RawRecord(2, Stamp(3600000 + I * 1000), 6, KavoFrame(7, 0, 9, 0x60));
    QByteArray Other("SLog");
    for (int I = 0; I < 40; ++I)
        Other += RawRecord(2, Stamp(3600000 + I * 1000), 6, KavoFrame(7, 0, 9, 0x60));
    // These are five further records continuing the same times, as a scanner still writing the log
    // would add them.
    QByteArray More;
    for (int I = 25; I < 30; ++I)
        More += RawRecord(2, Stamp(I * 1000), 6, KavoFrame(1, 0, 1, 0x60));

    enum class TChange { None, Appended, TimeOnly, SameSize, Longer, FrameByte, Shorter, Renamed, Deleted };
    enum class TSeen { Nothing, WhenRead, BeforeReading };
    struct TCase {
        const char *Name;
        TChange Change;
        TSeen Seen;
        // Telegrams read before the change was seen.
        size_t Read;
    };
    // SameFile is expected false only for the BeforeReading cases. Read is how many telegrams
    // ReadAll returns before the change raises.
    const TCase Cases[] = {
        {"unchanged", TChange::None, TSeen::Nothing, 25},
        // Another scanner goes on writing it: read as long as it was.
        {"appended to", TChange::Appended, TSeen::Nothing, 25},
        // The same bytes and inode, the time one nanosecond later.
        {"touched", TChange::TimeOnly, TSeen::Nothing, 25},
        // "cp -p other.log _AAAAAA2.log": the same inode and size, other
        // bytes, the time set back.
        {"rewritten, same size, time set back", TChange::SameSize, TSeen::WhenRead, 25},
        // "cat other.log > _AAAAAA2.log" with a longer log: it grew.
        {"rewritten longer", TChange::Longer, TSeen::WhenRead, 25},
        // One byte of a frame: every record still reads.
        {"a frame byte changed, time set back", TChange::FrameByte, TSeen::WhenRead, 25},
        {"cut shorter", TChange::Shorter, TSeen::BeforeReading, 0},
        // The same bytes and time under another inode.
        {"replaced by rename", TChange::Renamed, TSeen::BeforeReading, 0},
        {"deleted", TChange::Deleted, TSeen::BeforeReading, 0},
    };
    // Each case gets a fresh folder and log, and R is connected before the change, as after a
    // scan.
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        const QString Name = WriteFile(Dir, QStringLiteral("_AAAAAA2.log"), Own);
        TLogReader R(Name);
        ASSERT_TRUE(R.Valid());
        ASSERT_EQ(R.RecordCount(), 25);
        const struct stat Before = StatOf(Name);
        switch (C.Change) {
        case TChange::None:
            break;
        case TChange::Appended: {
            QFile F(Name);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Append));
            ASSERT_EQ(F.write(More), More.size());
            break;
        }
        case TChange::TimeOnly: {
            struct stat Later = Before;
            // This moves the nanoseconds one step without leaving 0..999999999.
            if (Later.st_mtim.tv_nsec < 999999999)
                ++Later.st_mtim.tv_nsec;
            else
                --Later.st_mtim.tv_nsec;
            SetTimes(Name, Later);
            break;
        }
        case TChange::SameSize:
            ASSERT_NO_FATAL_FAILURE(Overwrite(Name, 0, Same, true));
            SetTimes(Name, Before);
            break;
        case TChange::Longer:
            ASSERT_NO_FATAL_FAILURE(Overwrite(Name, 0, Other, true));
            break;
        case TChange::FrameByte:
            // Record 20, a byte of its frame.
            ASSERT_NO_FATAL_FAILURE(Overwrite(Name, 4 + 27 * 20 + 15 + 2 * 3, QByteArray("\xA5", 1), false));
            SetTimes(Name, Before);
            break;
        case TChange::Shorter:
            // This drops the last 27-byte record.
            ASSERT_TRUE(QFile::resize(Name, Own.size() - 27));
            break;
        case TChange::Renamed: {
            // The same bytes and times go to another file, which is renamed over the log, so only
            // the inode differs.
            const QString Temp = WriteFile(Dir, QStringLiteral("new.tmp"), Own);
            SetTimes(Temp, Before);
            ASSERT_EQ(::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Name).constData()), 0);
            ASSERT_NE(StatOf(Name).st_ino, Before.st_ino);
            break;
        }
        case TChange::Deleted:
            ASSERT_TRUE(QFile::remove(Name));
            break;
        }
        // This checks that these two changes left inode, size and mtime as they were, so only the
        // bytes can reveal them.
        if (C.Change == TChange::SameSize || C.Change == TChange::FrameByte) {
            const struct stat After = StatOf(Name);
            ASSERT_EQ(After.st_ino, Before.st_ino);
            ASSERT_EQ(After.st_size, Before.st_size);
            ASSERT_EQ(After.st_mtim.tv_sec, Before.st_mtim.tv_sec);
            ASSERT_EQ(After.st_mtim.tv_nsec, Before.st_mtim.tv_nsec);
        }
        // SameFile tells a renamed, shorter or deleted log from the connected one before anything
        // is read.
        EXPECT_EQ(R.SameFile(), C.Seen != TSeen::BeforeReading);
        std::vector<std::unique_ptr<TTelegram>> Out;
        QString Error = ReadAll(R, Out);
        // A change that only reading reveals surfaces in CheckUnchanged after a full read, not in
        // ReadAll.
        bool Changed = false;
        if (Error.isEmpty()) {
            try {
                R.CheckUnchanged();
            } catch (const ELogChanged &E) {
                Changed = true;
                Error = E.Message();
            }
        }
        EXPECT_EQ(Out.size(), C.Read);
        if (C.Seen == TSeen::Nothing) {
            EXPECT_EQ(Error, "");
            ASSERT_EQ(Out.size(), 25u);
            // An appended log still yields just the 25 scanned records, ending at Stamp(24000).
            EXPECT_EQ(Out.back()->Time(), Stamp(24000));
            EXPECT_TRUE(R.Eof());
            // And again, as the next query reads it.
            Out.clear();
            EXPECT_EQ(ReadAll(R, Out), "");
            EXPECT_EQ(Out.size(), 25u);
            EXPECT_NO_THROW(R.CheckUnchanged());
            continue;
        }
        // Both ways of seeing a change give the text of LogOpenErrorText for the log's path.
        EXPECT_EQ(Error, QString::fromUtf8("Ошибка открытия журнала \n\r") + Name);
        if (C.Seen == TSeen::WhenRead)
            EXPECT_TRUE(Changed);
        else
            EXPECT_THROW(R.ReadFirst(), ELogChanged);
        // Seen again, also without a reading begun.
        EXPECT_THROW(R.CheckUnchanged(), ELogChanged);
        // What the connected-log list shows stays what was scanned.
        EXPECT_EQ(R.RecordCount(), 25);
        EXPECT_EQ(R.EndTime(), Stamp(24000));
    }
    EXPECT_EQ(LogOpenErrorText(QStringLiteral("/a/_1.log")), QString::fromUtf8("Ошибка открытия журнала \n\r/a/_1.log"));
}

// Logs longer than the reader's block of 64 KiB: the records that cross a
// block's end read as well, the stray byte after the last record is part of
// what is checked, and a change far behind the first block is caught.
TEST(ScanLog, ALogOfManyBlocksReadsAndIsChecked)
{
    // Records hold 1 to 40 data bytes in turn, so record ends fall at many offsets and some
    // records cross a 64 KiB boundary. The loop stops past three blocks.
    QByteArray Data("SLog");
    int N = 0;
    while (Data.size() < 3 * 64 * 1024) {
        TBytes Long;
        for (int I = 0; I < 1 + N % 40; ++I)
            Long.push_back(uint8_t(N + I));
        // The count is the frame size, so each length word matches 13 + 2 * count.
        Data += RawRecord(1, Stamp(N), int32_t(VlnxFrame(1, 0, 1, Long).size()), VlnxFrame(1, 0, 1, Long));
        ++N;
    }
    for (const bool Stray : {false, true}) {
        SCOPED_TRACE(Stray ? "with a stray byte" : "without");
        QTemporaryDir Dir;
        const QString Name = WriteFile(Dir, QStringLiteral("_AAAAAA3.log"), Stray ? Data + "x" : Data);
        TLogReader R(Name);
        ASSERT_TRUE(R.Valid());
        EXPECT_EQ(R.RecordCount(), N);
        EXPECT_EQ(R.EndTime(), Stamp(N - 1));
        std::vector<std::unique_ptr<TTelegram>> Out;
        EXPECT_EQ(ReadAll(R, Out), "");
        ASSERT_EQ(int(Out.size()), N);
        for (int I = 0; I < N; ++I)
            ASSERT_EQ(Out[size_t(I)]->Time(), Stamp(I)) << I;
        EXPECT_NO_THROW(R.CheckUnchanged());

        // The stray byte, or the last frame byte of the last record, with
        // the time set back.
        struct stat Before {};
        ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Before), 0);
        {
            QFile F(Name);
            ASSERT_TRUE(F.open(QIODevice::ReadWrite));
            // Without the stray byte, the last two bytes are the final sample's data byte, the
            // CRC, and its flag, so size - 2 is that CRC. With the stray byte, the last byte is
            // the stray byte itself.
            ASSERT_TRUE(F.seek(F.size() - (Stray ? 1 : 2)));
            ASSERT_EQ(F.write(Stray ? "y" : "\xA5", 1), 1);
        }
        const timespec Times[2] = {Before.st_atim, Before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), Times, 0), 0);
        Out.clear();
        // The changed bytes still read without error. Only CheckUnchanged, whose check covers the
        // stray byte too, raises.
        EXPECT_EQ(ReadAll(R, Out), "");
        EXPECT_THROW(R.CheckUnchanged(), ELogChanged);
    }
}

// The digest that tells a log's bytes from others: XXH64 with seed 0, the
// same whatever pieces the bytes come in.
TEST(ScanLog, DigestOfBytesInAnyPieces)
{
    QByteArray Long;
    // This is 768 bytes counting up through every byte value, plus three letters, longer than most
    // piece sizes below.
    for (int R = 0; R < 3; ++R)
        for (int I = 0; I < 256; ++I)
            Long.append(char(I));
    Long += "xyz";
    struct {
        QByteArray Data;
        uint64_t Want;
    } const Cases[] = {
        {"", 0xEF46DB3751D8E999ULL},
        {"a", 0xD24EC4F1A98C6E5BULL},
        {"abc", 0x44BC2CF5AD770999ULL},
        {Long, 0xE921A1B45BD779F8ULL},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Data.size());
        // XXH64 consumes 32-byte stripes, so pieces of 31, 32 and 33 bytes cut across stripe edges
        // differently. The last piece is shorter when the size does not divide evenly.
        for (const qsizetype Piece : {qsizetype(1), qsizetype(3), qsizetype(8), qsizetype(31), qsizetype(32),
                                      qsizetype(33), qsizetype(100), qsizetype(1000)}) {
            TDigest64 D;
            for (qsizetype I = 0; I < C.Data.size(); I += Piece)
                D.Add(C.Data.constData() + I, size_t(std::min(Piece, C.Data.size() - I)));
            EXPECT_EQ(D.Value(), C.Want) << Piece;
        }
    }
}

TEST(ScanLog, RecordFunctions)
{
    auto K = MakeKavo(KavoFrame(1, 0, 1, 0x60));
    auto V = MakeVlnx(VlnxFrame(1, 0, 1, {}));
    auto M = TMessageTlg::CreateMessage("x");
    // Record type 1 is the variable-length telegram and type 2 the six-byte one, as the log
    // records store them.
    EXPECT_EQ(GetTelegramType(*V), 1);
    EXPECT_EQ(GetTelegramType(*K), 2);
    EXPECT_EQ(ErrorOf([&] { GetTelegramType(*M); }), "GetTelegramType: unknown telegram");
    PackedRec Rec;
    Rec.Type = 7;
    Rec.Count = 6;
    Rec.Time = Stamp(0);
    EXPECT_EQ(ErrorOf([&] { CreateTelegramByType(Rec); }), "CreateTelegramByType: unknown telegram type");
    const TBytes F = KavoFrame(3, 0x10, 3, 0x02);
    // Only the six frame bytes are set, each with flag 0, to match Count.
    for (size_t I = 0; I < F.size(); ++I)
        Rec.Samples[I] = TScanSample{F[I], 0};
    Rec.Type = 2;
    auto T = CreateTelegramByType(Rec);
    EXPECT_TRUE(dynamic_cast<TKAVOTlg *>(T.get()));
    EXPECT_EQ(BytesOf(*T), F);
    EXPECT_EQ(T->Time(), Stamp(0));
    Rec.Type = 1;
    EXPECT_TRUE(dynamic_cast<TVLNXTlg *>(CreateTelegramByType(Rec).get()));
}

TEST(ScanLog, FailedWriteRaisesAndLeavesNoHalfRecord)
{
    QTemporaryDir Dir;
    TLogWriter W(Dir.path(), kStamp);
    ASSERT_TRUE(W.Opened());
    auto T = LoggedKavo(KavoFrame(1, 0, 1, 0x60), Stamp(0));
    W.Write(*T);
    ASSERT_EQ(QFileInfo(W.FileName()).size(), 4 + 27);

    // The file may grow by 10 more bytes only: the next record is cut by the
    // system after those 10 bytes.
    struct sigaction Ignore = {}, OldAction = {};
    // Ignoring SIGXFSZ turns going over the file-size limit into a failed write instead of ending
    // the process.
    Ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &Ignore, &OldAction);
    rlimit Old;
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    // This leaves room for the signature, one record and 10 more bytes, so the second 27-byte
    // record stops after 10.
    Small.rlim_cur = 4 + 27 + 10;
    setrlimit(RLIMIT_FSIZE, &Small);
    const QString Error = ErrorOf([&] { W.Write(*T); });
    // No room even for the signature of a new log: no log at all.
    Small.rlim_cur = 2;
    setrlimit(RLIMIT_FSIZE, &Small);
    TLogWriter NoRoom(Dir.path(), kStamp.addSecs(1));
    // The limit and the signal are restored before any expectation, so the checks and later writes
    // run without them.
    setrlimit(RLIMIT_FSIZE, &Old);
    sigaction(SIGXFSZ, &OldAction, nullptr);
    EXPECT_FALSE(NoRoom.Opened());
    EXPECT_FALSE(QFile::exists(NoRoom.FileName()));

    // The failed write raises with the file name. The file is back to 31 bytes and the count is
    // unchanged, so no partial record remains.
    EXPECT_TRUE(Error.startsWith(QString::fromUtf8("Ошибка записи в файл журнала ") + W.FileName()))
        << qPrintable(Error);
    EXPECT_EQ(W.RecordsWritten(), 1);
    EXPECT_EQ(QFileInfo(W.FileName()).size(), 4 + 27);
    {
        TLogReader R(W.FileName());
        EXPECT_TRUE(R.Valid());
        EXPECT_EQ(R.RecordCount(), 1);
    }
    // Room again: the next record follows the last good one.
    W.Write(*LoggedKavo(KavoFrame(2, 0, 2, 0x60), Stamp(5)));
    EXPECT_EQ(W.RecordsWritten(), 2);
    TLogReader R(W.FileName());
    ASSERT_TRUE(R.Valid());
    EXPECT_EQ(R.RecordCount(), 2);
    EXPECT_EQ(R.EndTime(), Stamp(5));
}
