// Queries over scan logs without widgets: parameters and filter, quick
// dates, the overlap check, reading logs with the 2000 limit, stop and
// reading errors, the parameter lines and the text export.
#include "rxstream_fixture.h"
#include "common/codepage.h"
#include "common/utext.h"
#include "scanner/core/logger.h"
#include "scanner/core/query.h"
#include "common/systext.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QDate kDay(2007, 1, 24);

TDateTime At(int H, int M, int S = 0, int Ms = 0, QDate Day = kDay)
{
    return DateTimeFromQt(QDateTime(Day, QTime(H, M, S, Ms)));
}

std::unique_ptr<TTelegram> Kavo(int Station, uint8_t Flags, int Panel, TDateTime Time, uint8_t Data = 0x60)
{
    const auto S = ToSamples(KavoFrame(Station, Flags, Panel, Data));
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
}

std::unique_ptr<TTelegram> BadKavo(int Station, int Panel, TDateTime Time)
{
    TBytes B = KavoFrame(Station, 0, Panel, 0x60);
    B.back() ^= 0x5A;
    const auto S = ToSamples(B);
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
}

// A log in Dir named after NameAt, holding the telegrams given.
QString WriteLog(const QString &Dir, const QDateTime &NameAt, const std::vector<std::unique_ptr<TTelegram>> &Tlgs)
{
    TLogWriter W(Dir, NameAt);
    EXPECT_TRUE(W.Opened());
    for (const auto &T : Tlgs)
        W.Write(*T);
    return W.FileName();
}

// Telegrams of station 1, panels 1.., one second apart from Begin.
std::vector<std::unique_ptr<TTelegram>> Series(int N, TDateTime Begin, int Panel = 1)
{
    std::vector<std::unique_ptr<TTelegram>> R;
    for (int I = 0; I < N; ++I)
        R.push_back(Kavo(1, 0, Panel, Begin + I / 86400.0));
    return R;
}

// Overwrites bytes of a file in place and gives it back its modification
// time: damage that the file's size, time and inode do not show, as a
// failing medium leaves it.
void DamageUnseen(const QString &Name, qint64 Pos, const QByteArray &Bytes)
{
    struct stat Before {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Before), 0);
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.seek(Pos));
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    }
    const timespec Times[2] = {Before.st_atim, Before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), Times, 0), 0);
}

// Other bytes written over a file in place, its times then set back as a
// copying tool that keeps times leaves them.
void RewriteUnseen(const QString &Name, const QByteArray &Bytes)
{
    struct stat Before {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Before), 0);
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    }
    const timespec Times[2] = {Before.st_atim, Before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), Times, 0), 0);
    struct stat After {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &After), 0);
    ASSERT_EQ(After.st_ino, Before.st_ino);
    ASSERT_EQ(After.st_size, Before.st_size);
}

// Another program's "cat other.log > Name": the same file, other bytes.
void RewriteInPlace(const QString &Name, const QString &From)
{
    QFile In(From);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray Bytes = In.readAll();
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// Runs Q over Logs: true when the reading ended with ELogChanged; the
// message of whatever ended it goes into Error.
bool RunQuery(TLogQuery &Q, const std::vector<TLogReader *> &Logs, const TReportParams &P, TTelegramVector &R,
              bool &Stop, QString &Error)
{
    try {
        Q.Run(Logs, P, R, Stop);
    } catch (const ELogChanged &E) {
        Error = E.Message();
        return true;
    } catch (const Exception &E) {
        Error = E.Message();
    }
    return false;
}

TEST(ReportParamsTest, BoundsAreWholeDaysPlusHoursAndMinutes)
{
    EXPECT_DOUBLE_EQ(ReportMoment(kDay, 0, 0), DateTimeFromQt(QDateTime(kDay, QTime(0, 0))));
    EXPECT_DOUBLE_EQ(ReportMoment(kDay, 12, 30), At(12, 30));
    EXPECT_DOUBLE_EQ(ReportMoment(kDay, 23, 59), At(23, 59));
    EXPECT_DOUBLE_EQ(ReportMoment(QDate(1899, 12, 30), 6, 0), 0.25);
}

TEST(ReportParamsTest, NumbersConvertOnlyWhenTicked)
{
    struct {
        bool Use;
        const char *Text;
        int32_t Want;
    } const Cases[] = {
        {false, "12", -1}, {true, "12", 12}, {true, "12x", -1}, {true, "", -1},
        {true, "0", 0},    {true, "$1F", 31}, {false, "abc", -1},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(ReportNumber(C.Use, U(C.Text)), C.Want) << C.Use << " " << C.Text;
}

TEST(ReportFilterTest, PeriodStationPanelAndErrors)
{
    TReportParams P;
    P.ReportBegin = ReportMoment(kDay, 12, 30);
    P.ReportEnd = ReportMoment(kDay, 12, 30);
    // Both bounds at 12:30: only 12:30:00.000 itself.
    EXPECT_TRUE(PassesReportFilter(*Kavo(5, 0, 12, At(12, 30)), P));
    EXPECT_FALSE(PassesReportFilter(*Kavo(5, 0, 12, At(12, 30, 5)), P));
    EXPECT_FALSE(PassesReportFilter(*Kavo(5, 0, 12, At(12, 29, 59, 999)), P));
    EXPECT_FALSE(PassesReportFilter(*Kavo(5, 0, 12, At(12, 30, 0, 1)), P));

    P.ReportBegin = At(10, 0);
    P.ReportEnd = At(11, 0);
    const auto In = Kavo(5, 0x10, 12, At(10, 30));
    const auto Bad = BadKavo(5, 12, At(10, 30));
    ASSERT_TRUE(Bad->HasError());
    struct {
        int32_t Station, Panel;
        bool Errors;
        bool GoodPasses, BadPasses;
    } const Cases[] = {
        {-1, -1, true, true, true},  {-1, -1, false, true, false}, {5, -1, true, true, true},
        {6, -1, true, false, false}, {-1, 12, true, true, true},   {-1, 13, true, false, false},
        {5, 12, false, true, false}, {0, -1, true, false, false},
    };
    for (const auto &C : Cases) {
        P.ReportStation = C.Station;
        P.ReportPanel = C.Panel;
        P.ReportShowErrors = C.Errors;
        EXPECT_EQ(PassesReportFilter(*In, P), C.GoodPasses) << C.Station << " " << C.Panel << " " << C.Errors;
        EXPECT_EQ(PassesReportFilter(*Bad, P), C.BadPasses) << C.Station << " " << C.Panel << " " << C.Errors;
    }
}

TEST(QuickDateTest, ItemsCountBackOnTheWallClock)
{
    EXPECT_EQ(QuickDateCaptions(), (QStringList{U("Сейчас"), U("1 час назад"), U("4 часа назад"), U("Вчера"),
                                                U("Позавчера"), U("Неделю назад"), U("Месяц назад")}));
    const TWallMoment Now{QDate(2007, 3, 31), QTime(10, 5, 7, 9)};
    const QTime T = Now.Time;
    struct {
        int Item;
        TWallMoment Want;
    } const Cases[] = {
        {qdNow, Now},
        {qdHourAgo, {QDate(2007, 3, 31), QTime(9, 5, 7, 9)}},
        {qdFourHoursAgo, {QDate(2007, 3, 31), QTime(6, 5, 7, 9)}},
        {qdYesterday, {QDate(2007, 3, 30), T}},
        {qdDayBefore, {QDate(2007, 3, 29), T}},
        {qdWeekAgo, {QDate(2007, 3, 24), T}},
        // 31 February does not exist: the last day of February.
        {qdMonthAgo, {QDate(2007, 2, 28), T}},
    };
    for (const auto &C : Cases) {
        const TWallMoment M = QuickDateMoment(C.Item, Now);
        EXPECT_EQ(M.Date, C.Want.Date) << C.Item;
        EXPECT_EQ(M.Time, C.Want.Time) << C.Item;
    }
    // Leap year, the turn of the year and hours back across midnight.
    EXPECT_EQ(QuickDateMoment(qdMonthAgo, {QDate(2008, 3, 31), T}).Date, QDate(2008, 2, 29));
    EXPECT_EQ(QuickDateMoment(qdMonthAgo, {QDate(2007, 1, 15), T}).Date, QDate(2006, 12, 15));
    EXPECT_EQ(QuickDateMoment(qdFourHoursAgo, {QDate(2007, 1, 1), QTime(2, 30)}),
              (TWallMoment{QDate(2006, 12, 31), QTime(22, 30)}));
    EXPECT_EQ(QuickDateMoment(qdHourAgo, {QDate(2007, 1, 24), QTime(1, 0)}),
              (TWallMoment{QDate(2007, 1, 24), QTime(0, 0)}));
}

class QueryLogs : public ::testing::Test {
protected:
    QString Log(int NameMs, std::vector<std::unique_ptr<TTelegram>> Tlgs)
    {
        return WriteLog(Dir.path(), QDateTime(kDay, QTime(9, 0, 0, NameMs)), Tlgs);
    }
    std::unique_ptr<TLogReader> Open(const QString &Name)
    {
        auto R = std::make_unique<TLogReader>(Name);
        EXPECT_TRUE(R->Valid()) << Name.toStdString();
        return R;
    }
    QTemporaryDir Dir;
};

TEST_F(QueryLogs, OverlapIsFoundBetweenNeighbours)
{
    std::vector<std::unique_ptr<TTelegram>> A;
    A.push_back(Kavo(1, 0, 1, At(10, 0)));
    A.push_back(Kavo(1, 0, 1, At(10, 10)));
    std::vector<std::unique_ptr<TTelegram>> B;
    B.push_back(Kavo(1, 0, 1, At(10, 10))); // begins when A ends
    std::vector<std::unique_ptr<TTelegram>> C;
    C.push_back(Kavo(1, 0, 1, At(10, 10, 0, 1)));
    C.push_back(Kavo(1, 0, 1, At(11, 0)));
    std::vector<std::unique_ptr<TTelegram>> D;
    D.push_back(Kavo(1, 0, 1, At(10, 59)));
    auto RA = Open(Log(1, std::move(A)));
    auto RB = Open(Log(2, std::move(B)));
    auto RC = Open(Log(3, std::move(C)));
    auto RD = Open(Log(4, std::move(D)));
    EXPECT_EQ(FindLogOverlap({}), -1);
    EXPECT_EQ(FindLogOverlap({RA.get()}), -1);
    EXPECT_EQ(FindLogOverlap({RA.get(), RB.get()}), 1);
    EXPECT_EQ(FindLogOverlap({RA.get(), RC.get()}), -1);
    EXPECT_EQ(FindLogOverlap({RA.get(), RC.get(), RD.get()}), 2);
    EXPECT_EQ(LogOverlapText(QStringLiteral("/a/_1.log"), QStringLiteral("/a/_2.log")),
              U("Журналы\n\r/a/_1.log\n\r/a/_2.log\n\rперекраваются по времени."));
}

TEST_F(QueryLogs, ReadsTheLogsInOrderAndKeepsWhatPasses)
{
    std::vector<std::unique_ptr<TTelegram>> A;
    A.push_back(Kavo(5, 0x10, 300, At(10, 0)));
    A.push_back(Kavo(6, 0x00, 12, At(10, 1)));
    A.push_back(BadKavo(5, 12, At(10, 2)));
    std::vector<std::unique_ptr<TTelegram>> B;
    B.push_back(Kavo(5, 0x00, 12, At(11, 0)));
    B.push_back(Kavo(5, 0x10, 12, At(12, 0)));
    auto RA = Open(Log(1, std::move(A)));
    auto RB = Open(Log(2, std::move(B)));
    RA->ReadFirst(); // a position left anywhere does not matter

    TReportParams P;
    P.ReportBegin = At(10, 0);
    P.ReportEnd = At(11, 0);
    P.ReportStation = 5;
    TLogQuery Q;
    std::vector<int64_t> Progress;
    Q.OnProgress = [&](int64_t N) { Progress.push_back(N); };
    int Limits = 0;
    Q.OnLimit = [&] { ++Limits; };
    TTelegramVector R;
    bool Stop = false;
    Q.Run({RA.get(), RB.get()}, P, R, Stop);
    EXPECT_FALSE(Stop);
    EXPECT_EQ(Limits, 0);
    EXPECT_EQ(Q.Read(), 5);
    // Progress after every ReadNext: the first read of each log has none.
    EXPECT_EQ(Progress, (std::vector<int64_t>{2, 3, 5}));
    ASSERT_EQ(R.size(), 3u);
    EXPECT_EQ(R[0]->GetClient(), 300);
    EXPECT_TRUE(R[1]->HasError());
    EXPECT_DOUBLE_EQ(R[2]->Time(), At(11, 0));

    // Errors left out, panel 12 only.
    P.ReportShowErrors = false;
    P.ReportPanel = 12;
    R.clear();
    Q.Run({RA.get(), RB.get()}, P, R, Stop);
    ASSERT_EQ(R.size(), 1u);
    EXPECT_DOUBLE_EQ(R[0]->Time(), At(11, 0));
}

TEST_F(QueryLogs, LimitKeepsTheFirst2000AndStops)
{
    auto RA = Open(Log(1, Series(1500, At(10, 0))));
    auto RB = Open(Log(2, Series(1000, At(11, 0))));
    TReportParams P;
    P.ReportBegin = At(0, 0);
    P.ReportEnd = At(23, 59);
    TLogQuery Q;
    int Limits = 0;
    size_t SizeAtLimit = 0;
    TTelegramVector R;
    Q.OnLimit = [&] {
        ++Limits;
        SizeAtLimit = R.size();
    };
    bool Stop = false;
    Q.Run({RA.get(), RB.get()}, P, R, Stop);
    EXPECT_EQ(Limits, 1);
    EXPECT_EQ(SizeAtLimit, 2000u);
    EXPECT_TRUE(Stop);
    ASSERT_EQ(R.size(), 2000u);
    EXPECT_EQ(Q.Read(), 2001);
    EXPECT_DOUBLE_EQ(R.back()->Time(), At(11, 0) + 499 / 86400.0);

    // Exactly 2000 that pass: no box.
    auto RC = Open(Log(3, Series(2000, At(12, 0))));
    R.clear();
    Stop = false;
    Limits = 0;
    Q.Run({RC.get()}, P, R, Stop);
    EXPECT_EQ(Limits, 0);
    EXPECT_FALSE(Stop);
    EXPECT_EQ(R.size(), 2000u);
}

TEST_F(QueryLogs, StopEndsTheReadingWithWhatWasFound)
{
    auto RA = Open(Log(1, Series(300, At(10, 0))));
    auto RB = Open(Log(2, Series(300, At(11, 0))));
    TReportParams P;
    P.ReportBegin = At(0, 0);
    P.ReportEnd = At(23, 59);
    TLogQuery Q;
    bool Stop = false;
    Q.OnProgress = [&](int64_t N) {
        if (N == 120)
            Stop = true;
    };
    TTelegramVector R;
    Q.Run({RA.get(), RB.get()}, P, R, Stop);
    EXPECT_EQ(R.size(), 120u);
    EXPECT_EQ(Q.Read(), 120);
    // A stop asked before the run reads nothing.
    R.clear();
    Q.Run({RA.get(), RB.get()}, P, R, Stop);
    EXPECT_TRUE(R.empty());
    EXPECT_EQ(Q.Read(), 0);
}

TEST_F(QueryLogs, ALogDamagedAfterConnectingEndsTheReadingNamingIt)
{
    auto RA = Open(Log(1, Series(3, At(10, 0))));
    const QString NameB = Log(2, Series(3, At(11, 0)));
    auto RB = Open(NameB);
    // The second record claims 1000 bytes where 52 are left.
    ASSERT_NO_FATAL_FAILURE(DamageUnseen(NameB, 4 + 27, QByteArray("\xE8\x03", 2)));
    TReportParams P;
    P.ReportBegin = At(0, 0);
    P.ReportEnd = At(23, 59);
    TLogQuery Q;
    TTelegramVector R;
    bool Stop = false;
    const QString Error = ErrorOf([&] { Q.Run({RA.get(), RB.get()}, P, R, Stop); });
    // The log's name, not the record check that failed.
    EXPECT_EQ(Error, U("Ошибка открытия журнала \n\r") + NameB);
    // What was found before stays.
    EXPECT_EQ(R.size(), 4u);
}

// Another program rewrites a connected log (its 3000 records, more than one
// block of the reader, become 4000 of another panel) before or while the
// query reads it: the query does not go on as if the log were the one
// connected. Once every byte of the log was read, what the query found is
// the log as connected; the next query sees the change.
TEST_F(QueryLogs, ALogChangedAfterConnectingIsNotRead)
{
    TReportParams P;
    // The last 300 of the 3000 and the log after them, of the panel of
    // the connected logs: the limit of 2000 is not reached.
    P.ReportBegin = At(11, 45);
    P.ReportEnd = At(23, 59);
    P.ReportPanel = 1;
    const QString Other = Log(9, Series(4000, At(12, 0), 7));
    struct TCase {
        const char *Name;
        // After how many telegrams read the log of 3000 is rewritten; 0:
        // before the query.
        int64_t RewriteAt;
        // The query that reads it ends with its error.
        bool Error;
    };
    const TCase Cases[] = {
        // It grew: read to its old size, then refused.
        {"before the query", 0, true},
        {"while it is read", 10, true},
        {"after its last record", 3003, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Here;
        auto RA = Open(WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 1)), Series(3, At(10, 0))));
        const QString NameB = WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 2)), Series(3000, At(11, 0)));
        ASSERT_GT(QFileInfo(NameB).size(), 64 * 1024);
        auto RB = Open(NameB);
        auto RC = Open(WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 3)), Series(2, At(13, 0))));
        TLogQuery Q;
        if (C.RewriteAt == 0)
            ASSERT_NO_FATAL_FAILURE(RewriteInPlace(NameB, Other));
        else
            Q.OnProgress = [&](int64_t N) {
                if (N == C.RewriteAt)
                    RewriteInPlace(NameB, Other);
            };
        auto Run = [&](TTelegramVector &R, QString &Error) {
            bool Stop = false;
            return RunQuery(Q, {RA.get(), RB.get(), RC.get()}, P, R, Stop, Error);
        };
        TTelegramVector R;
        QString Error;
        const bool Changed = Run(R, Error);
        if (!C.Error) {
            EXPECT_FALSE(Changed);
            EXPECT_EQ(Error, "");
            ASSERT_EQ(R.size(), 302u);
            EXPECT_DOUBLE_EQ(R[0]->Time(), At(11, 45));
            EXPECT_DOUBLE_EQ(R[299]->Time(), At(11, 0) + 2999 / 86400.0);
            EXPECT_DOUBLE_EQ(R[300]->Time(), At(13, 0));
            // The next query.
            Q.OnProgress = nullptr;
            R.clear();
            EXPECT_TRUE(Run(R, Error));
            EXPECT_EQ(Error, U("Ошибка открытия журнала \n\r") + NameB);
            continue;
        }
        EXPECT_TRUE(Changed);
        EXPECT_EQ(Error, U("Ошибка открытия журнала \n\r") + NameB);
        // The reading ended at the changed log: what was read before stays,
        // nothing of the log after it, none of the other panel's.
        EXPECT_LT(R.size(), 300u);
        for (const auto &T : R) {
            EXPECT_LT(T->Time(), At(13, 0));
            EXPECT_EQ(T->GetClient(), 1);
        }
    }
}

// What another program may do to a connected log of 25 records (the second
// of three) before the query: another scanner appending to it is no change;
// any change to what it held when connected ends the reading with its name,
// whatever the file's times say.
TEST_F(QueryLogs, AConnectedLogChangedByAnotherProgram)
{
    TReportParams P;
    P.ReportBegin = At(0, 0);
    P.ReportEnd = At(23, 59);
    enum class TDo { Append, SameSizeTimeBack, Longer, DamagedTimeBack, FrameByteTimeBack, ChangedPastTheStop };
    struct TCase {
        const char *Name;
        TDo Do;
        bool Error;
        // Telegrams in the result; with no error, those of all three logs
        // as connected.
        size_t Found;
    };
    const TCase Cases[] = {
        // As the other scanner writes: records added at the end.
        {"appended by another writer", TDo::Append, false, 30},
        // "cp -p", "rsync -t --inplace", or a second's tick: the same size
        // and time, other records.
        {"rewritten in place, same size, time set back", TDo::SameSizeTimeBack, true, 28},
        {"rewritten longer with other records", TDo::Longer, true, 28},
        // Record 5 claims 7 frame bytes in a record of 6.
        {"a record damaged, time set back", TDo::DamagedTimeBack, true, 8},
        // Every record still reads.
        {"a frame byte changed, time set back", TDo::FrameByteTimeBack, true, 28},
        // The query stops after 13 telegrams; record 20 of the log changed.
        {"changed behind where the reading stopped", TDo::ChangedPastTheStop, true, 13},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Here;
        auto RA = Open(WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 1)), Series(3, At(10, 0))));
        const QString NameB = WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 2)), Series(25, At(11, 0)));
        auto RB = Open(NameB);
        auto RC = Open(WriteLog(Here.path(), QDateTime(kDay, QTime(9, 0, 0, 3)), Series(2, At(13, 0))));
        auto Bytes = [&](int Ms, std::vector<std::unique_ptr<TTelegram>> Tlgs) {
            QFile F(WriteLog(Here.path(), QDateTime(kDay, QTime(8, 0, 0, Ms)), Tlgs));
            EXPECT_TRUE(F.open(QIODevice::ReadOnly));
            return F.readAll();
        };
        // B's record K starts at 4 + 27 * K: len, type, time, count, then
        // the frame bytes each with its flag.
        switch (C.Do) {
        case TDo::Append: {
            const QByteArray More = Bytes(1, Series(10, At(12, 0), 4)).mid(4);
            QFile F(NameB);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Append));
            ASSERT_EQ(F.write(More), More.size());
            break;
        }
        case TDo::SameSizeTimeBack:
            ASSERT_NO_FATAL_FAILURE(RewriteUnseen(NameB, Bytes(1, Series(25, At(11, 30), 7))));
            break;
        case TDo::Longer:
            ASSERT_NO_FATAL_FAILURE(RewriteInPlace(NameB, WriteLog(Here.path(), QDateTime(kDay, QTime(8, 0, 0, 2)),
                                                                   Series(40, At(12, 0), 7))));
            break;
        case TDo::DamagedTimeBack:
            ASSERT_NO_FATAL_FAILURE(DamageUnseen(NameB, 4 + 27 * 5 + 11, QByteArray("\x07\x00\x00\x00", 4)));
            break;
        case TDo::FrameByteTimeBack:
        case TDo::ChangedPastTheStop:
            ASSERT_NO_FATAL_FAILURE(DamageUnseen(NameB, 4 + 27 * 20 + 15 + 2 * 3, QByteArray("\xA5", 1)));
            break;
        }
        TLogQuery Q;
        bool Stop = false;
        if (C.Do == TDo::ChangedPastTheStop)
            Q.OnProgress = [&](int64_t N) {
                if (N == 13)
                    Stop = true;
            };
        TTelegramVector R;
        QString Error;
        const bool Changed = RunQuery(Q, {RA.get(), RB.get(), RC.get()}, P, R, Stop, Error);
        EXPECT_EQ(R.size(), C.Found);
        if (!C.Error) {
            EXPECT_EQ(Error, "");
            EXPECT_EQ(Q.Read(), 30);
            // None of what was appended after connecting.
            for (const auto &T : R)
                EXPECT_EQ(T->GetClient(), 1);
            EXPECT_DOUBLE_EQ(R.back()->Time(), At(13, 0, 1));
            continue;
        }
        EXPECT_TRUE(Changed);
        EXPECT_EQ(Error, U("Ошибка открытия журнала \n\r") + NameB);
        // Ended at the changed log: nothing of the log after it.
        for (const auto &T : R)
            EXPECT_LT(T->Time(), At(13, 0));
    }
}

TEST(ReportTextTest, ParameterLines)
{
    TReportParams P;
    P.ReportBegin = ReportMoment(kDay, 0, 0);
    P.ReportEnd = ReportMoment(kDay, 12, 30);
    const QString Begin = SysShortDateText(kDay);
    const QString End = SysShortDateText(kDay) + QLatin1Char(' ') + SysLongTimeText(QTime(12, 30));
    EXPECT_EQ(GetReportParamLines(P), QStringList{U(" Выборка на период ") + Begin + U(" по ") + End});
    P.ReportStation = 5;
    P.ReportPanel = 12;
    P.ReportShowErrors = false;
    const QStringList L = GetReportParamLines(P);
    ASSERT_EQ(L.size(), 4);
    EXPECT_EQ(L[1], U(" Номер ПЦО 5"));
    EXPECT_EQ(L[2], U(" Номер ППК 12"));
    EXPECT_EQ(L[3], U(" Вывод телеграмм без ошибок"));
    // Panel filter alone: no station line.
    P.ReportStation = -1;
    P.ReportShowErrors = true;
    EXPECT_EQ(GetReportParamLines(P).mid(1), QStringList{U(" Номер ППК 12")});
}

TEST(ReportTextTest, ExportLineFields)
{
    const auto Cmd = Kavo(5, 0x10, 300, At(10, 5, 7));
    EXPECT_EQ(ExportLine(*Cmd), U("24.01.07 10.05.07    5 ----> 300   ") + Cmd->GetContents());
    const auto Event = Kavo(256, 0x00, 7, DateTimeFromQt(QDateTime(QDate(2010, 12, 3), QTime(23, 0, 59))));
    EXPECT_EQ(ExportLine(*Event), U("03.12.10 23.00.59  256 <----   7   ") + Event->GetContents());
    // A faulty telegram: its error text as contents.
    const auto Bad = BadKavo(1, 512, At(0, 0));
    EXPECT_EQ(ExportLine(*Bad), U("24.01.07 00.00.00    1 <---- 512   ") + Bad->GetContents());
    EXPECT_FALSE(Bad->GetContents().isEmpty());
}

TEST(ReportTextTest, ExportWritesCp1251LinesWithCrLf)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath(QStringLiteral("report.TXT"));
    TReportParams P;
    P.ReportBegin = ReportMoment(kDay, 10, 0);
    P.ReportEnd = ReportMoment(kDay, 11, 0);
    P.ReportPanel = 300;
    TTelegramVector R;
    R.push_back(Kavo(5, 0x10, 300, At(10, 5, 7)));
    R.push_back(Kavo(5, 0x00, 300, At(10, 6, 0)));
    const QDateTime Now(QDate(2026, 12, 14), QTime(10, 0, 1));
    const QStringList Lines = ExportTextLines(P, R, Now);
    const QStringList Want = {
        U("Результаты отчета"),
        U("Дата ") + SysShortDateText(Now.date()) + QLatin1Char(' ') + SysLongTimeText(Now.time()),
        U("Параметр отчета:"),
        GetReportParamLines(P)[0],
        U(" Номер ППК 300"),
        QString(),
        U(" Дата     Время    ПЦО Нарп. ППК   Содержание                   "),
        QString(66, QLatin1Char('-')),
        ExportLine(*R[0]),
        ExportLine(*R[1]),
        QString(),
        U("2 записей"),
    };
    EXPECT_EQ(Lines, Want);

    // An existing file is replaced.
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(5000, 'x'));
    }
    ASSERT_TRUE(WriteTextFile(Name, Lines));
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Bytes = F.readAll();
    QByteArray Expected;
    for (const QString &L : Want)
        Expected += ToCp1251(L) + "\r\n";
    EXPECT_EQ(Bytes, Expected);
    // Single bytes of code page 1251: "Результаты" starts D0 E5 E7.
    EXPECT_TRUE(Bytes.startsWith(QByteArray::fromHex("d0e5e7f3ebfcf2e0f2fb20")));
    EXPECT_TRUE(Bytes.endsWith(QByteArray("2 ") + QByteArray::fromHex("e7e0efe8f1e5e9") + "\r\n"));
    EXPECT_EQ(Bytes.count("\r\n"), Want.size());
}

TEST(ReportTextTest, EmptyResultStillHasItsFrame)
{
    TReportParams P;
    P.ReportBegin = ReportMoment(kDay, 0, 0);
    P.ReportEnd = ReportMoment(kDay, 0, 0);
    const QStringList L = ExportTextLines(P, {}, QDateTime(kDay, QTime(8, 0)));
    ASSERT_EQ(L.size(), 9);
    EXPECT_EQ(L[4], QString());
    EXPECT_EQ(L[6], QString(66, QLatin1Char('-')));
    EXPECT_EQ(L[7], QString());
    EXPECT_EQ(L[8], U("0 записей"));
}

TEST(ReportTextTest, WriteFailuresAreReported)
{
    QTemporaryDir Dir;
    EXPECT_FALSE(WriteTextFile(Dir.filePath(QStringLiteral("no/such/folder/x.TXT")), {QStringLiteral("a")}));
    // A folder of that name.
    EXPECT_FALSE(WriteTextFile(Dir.path(), {QStringLiteral("a")}));
}

TEST(ReportTextTest, ALinkKeepsPointingAtItsFile)
{
    QTemporaryDir Dir;
    const QString Target = Dir.filePath(QStringLiteral("target.TXT"));
    const QString Link = Dir.filePath(QStringLiteral("link.TXT"));
    {
        QFile F(Target);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old");
    }
    ASSERT_TRUE(QFile::link(Target, Link));
    ASSERT_TRUE(WriteTextFile(Link, {U("Я")}));
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    QFile F(Target);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("\xDF\r\n"));
}

} // namespace
