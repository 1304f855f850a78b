// The ratings' counting, ranking and per-number view selection, and the
// scan page's view filter, without a window.
#include "scanner/core/ratings.h"
#include "scanner/core/viewfilter.h"
#include "common/utext.h"
#include "tests/support/radioframes.h"
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr double kSecond = 1.0 / 86400;

// Window 0 counts any age, and window N counts up to N quarter hours. A key exactly at the bound
// is counted and one a second older is not. The filter's switches then exclude faulty keys,
// commands (Direction 1) and events (Direction 0).
TEST(RateCountedTest, TimeWindowIncludesItsBound)
{
    const TDateTime At = 45000.5;
    TRateKey K{At, 1, 1, 0, true};
    TRateFilter F;
    struct {
        int Window;
        double Age;
        bool Counted;
    } const Cases[] = {
        {0, 1000.0, true},
        {1, 1.0 / 96, true},
        {1, 1.0 / 96 + kSecond, false},
        {2, 2.0 / 96, true},
        {2, 2.0 / 96 + kSecond, false},
        {4, 1.0 / 24, true},
        {4, 1.0 / 24 + kSecond, false},
        {4, 0, true},
    };
    for (const auto &C : Cases) {
        F.Window = C.Window;
        // Sets the key's age. For example, window 2 with age 2/96 is exactly 30 minutes old and
        // counted, while 2/96 plus kSecond falls outside.
        K.Time = At - C.Age;
        EXPECT_EQ(RateCounted(K, F, At), C.Counted) << C.Window << " " << C.Age;
    }
    K.Time = At;
    F.Window = 0;
    K.Good = false;
    // A key that is not Good is never counted, even with no window.
    EXPECT_FALSE(RateCounted(K, F, At));
    K.Good = true;
    K.Direction = 1;
    F.Commands = false;
    // Direction 1 is gated by Commands, so the same key passes again once it is an event
    // (Direction 0).
    EXPECT_FALSE(RateCounted(K, F, At));
    K.Direction = 0;
    EXPECT_TRUE(RateCounted(K, F, At));
    F.Events = false;
    EXPECT_FALSE(RateCounted(K, F, At));
}

// The ranking as the operator knows it: numbers in increasing order, each
// inserted before the first ranked number with a strictly smaller count.
std::vector<TRankEntry> InsertionRanking(const int *Counts, int Max)
{
    // Numbers are visited in increasing order, and the loop skips past entries with an equal
    // count, so ties stay in increasing order of number. For counts 2:3, 7:3, 300:5 the list grows
    // as [2], [2,7], [300,2,7].
    std::vector<TRankEntry> R;
    for (int N = 1; N <= Max; ++N) {
        // Numbers with no counted telegram are left out of the ranking entirely.
        if (Counts[N] == 0)
            continue;
        auto It = R.begin();
        while (It != R.end() && It->Count >= Counts[N])
            ++It;
        R.insert(It, {N, Counts[N]});
    }
    return R;
}

TEST(RankNumbersTest, AgreesWithInsertionRanking)
{
    // A fixed-seed linear congruential generator makes every round reproducible. The low bits are
    // shifted away before the modulo.
    uint32_t Seed = 7;
    auto Rand = [&Seed](int Mod) {
        Seed = Seed * 1103515245u + 12345u;
        return int((Seed >> 8) % uint32_t(Mod));
    };
    for (int Round = 0; Round < 40; ++Round) {
        std::vector<TRateKey> Keys;
        int Panels[513] = {};
        int Stations[257] = {};
        // Few numbers with many telegrams, or many with few.
        const int Spread = Round % 2 ? 6 : 512;
        // Size can be 0, so empty input is tried as well.
        const int Size = Rand(5001);
        for (int I = 0; I < Size; ++I) {
            // The fields are time, station, panel, direction and Good. Stations fall in 1..256 and
            // panels in 1..Spread, and about one key in ten is faulty.
            TRateKey K{45000.0, int16_t(1 + Rand(Spread) % 256), int16_t(1 + Rand(Spread)), int8_t(Rand(2)),
                       Rand(10) != 0};
            Keys.push_back(K);
            // Only good keys are tallied, mirroring what RankNumbers counts. The arrays are
            // indexed directly by number, hence sizes 513 and 257.
            if (K.Good) {
                ++Panels[K.Client];
                ++Stations[K.Master];
            }
        }
        // A default filter counts everything: no window, with commands and events both on.
        const TRateFilter All;
        const auto P = RankNumbers(Keys, All, 45000.0, TRatedNumber::Panel);
        const auto E = InsertionRanking(Panels, 512);
        ASSERT_EQ(P.size(), E.size()) << Round;
        for (size_t I = 0; I < P.size(); ++I) {
            EXPECT_EQ(P[I].Number, E[I].Number) << Round << "/" << I;
            EXPECT_EQ(P[I].Count, E[I].Count) << Round << "/" << I;
        }
        const auto S = RankNumbers(Keys, All, 45000.0, TRatedNumber::Station);
        const auto ES = InsertionRanking(Stations, 256);
        ASSERT_EQ(S.size(), ES.size()) << Round;
        for (size_t I = 0; I < S.size(); ++I)
            EXPECT_EQ(S[I].Number, ES[I].Number) << Round << "/" << I;
    }
    // An empty key list yields an empty ranking.
    EXPECT_TRUE(RankNumbers({}, TRateFilter{}, 0, TRatedNumber::Panel).empty());
}

} // namespace

namespace {

using radio::KavoFrame;
using radio::MakeKavo;

// A telegram whose CRC does not match, and a status line.
std::unique_ptr<TTelegram> FaultyKavo(int Station, uint8_t Flags, int Panel, uint8_t Data)
{
    auto Bytes = KavoFrame(Station, Flags, Panel, Data);
    // Flipping one bit of the last byte breaks the checksum, which the tests confirm through
    // HasError.
    Bytes.back() ^= 1;
    return MakeKavo(Bytes);
}
std::unique_ptr<TTelegram> StatusLine()
{
    return TMessageTlg::CreateMessage(U("Ошибка связи со сканнером"));
}

TEST(RateKeyTest, KeysCarryWhatTheRatingsRead)
{
    // Flags 0x00 yield an event (Direction 0) and 0x10 a command (Direction 1). Station 256 and
    // panel 512 probe the largest numbers.
    const auto Event = MakeKavo(KavoFrame(5, 0x00, 300, 0x60));
    const auto Command = MakeKavo(KavoFrame(256, 0x10, 512, 0x45));
    const auto Faulty = FaultyKavo(5, 0x00, 300, 0x60);
    ASSERT_TRUE(Faulty->HasError());
    const auto Status = StatusLine();

    const TRateKey E = MakeRateKey(*Event);
    EXPECT_EQ(E.Master, 5);
    EXPECT_EQ(E.Client, 300);
    EXPECT_EQ(E.Direction, 0);
    EXPECT_TRUE(E.Good);
    EXPECT_EQ(E.Time, Event->Time());
    const TRateKey C = MakeRateKey(*Command);
    EXPECT_EQ(C.Master, 256);
    EXPECT_EQ(C.Client, 512);
    EXPECT_EQ(C.Direction, 1);
    EXPECT_TRUE(C.Good);
    // Faulty telegrams and status lines never count.
    EXPECT_FALSE(MakeRateKey(*Faulty).Good);
    // A status line yields a key whose Good is false, so no view or ranking counts it.
    EXPECT_FALSE(MakeRateKey(*Status).Good);
}

TEST(RankNumbersTest, EqualCountsRankInIncreasingOrderOfNumber)
{
    // Panels 7 (3 telegrams), 2 (3) and 300 (5), all of station 1.
    std::vector<TRateKey> Keys;
    // Panels 2 and 7 tie at 3, so 2 ranks first. The station's count of 11 is 3 + 3 + 5, leaving
    // out the faulty key and the status line.
    for (const auto &[Panel, Times] : {std::pair{7, 3}, std::pair{2, 3}, std::pair{300, 5}})
        for (int I = 0; I < Times; ++I)
            Keys.push_back({45000.0, 1, int16_t(Panel), 0, true});
    Keys.push_back({45000.0, 1, 7, 0, false}); // faulty: not counted
    Keys.push_back({45000.0, 0, 0, -1, false}); // a status line
    const auto P = RankNumbers(Keys, TRateFilter{}, 45000.0, TRatedNumber::Panel);
    ASSERT_EQ(P.size(), 3u);
    EXPECT_EQ(P[0].Number, 300);
    EXPECT_EQ(P[0].Count, 5);
    EXPECT_EQ(P[1].Number, 2);
    EXPECT_EQ(P[1].Count, 3);
    EXPECT_EQ(P[2].Number, 7);
    EXPECT_EQ(P[2].Count, 3);
    const auto S = RankNumbers(Keys, TRateFilter{}, 45000.0, TRatedNumber::Station);
    ASSERT_EQ(S.size(), 1u);
    EXPECT_EQ(S[0].Number, 1);
    EXPECT_EQ(S[0].Count, 11);
    // A window with nothing in it ranks nothing.
    TRateFilter Quarter;
    Quarter.Window = 1;
    // At 45001.0 every key is a whole day old, far outside the 15-minute window.
    EXPECT_TRUE(RankNumbers(Keys, Quarter, 45001.0, TRatedNumber::Panel).empty());
}

TEST(ViewItemsTest, AViewListsTheCountedItemsOfItsNumberInListOrder)
{
    const TDateTime At = 45000.5;
    const std::vector<TRateKey> Keys = {
        {At, 5, 12, 0, true},            // 0
        {At, 5, 13, 0, true},            // 1: another panel
        {At, 6, 12, 1, true},            // 2: a command
        {At, 5, 12, 0, false},           // 3: faulty
        {At - 1.0 / 48, 5, 12, 0, true}, // 4: half an hour old
        {At, 5, 12, 0, true},            // 5
    };
    TRateFilter F;
    // Panel 12's view includes the command from station 6 and the half-hour-old key, but not the
    // faulty key 3 or key 1 of panel 13. Station 5's view takes key 1 and drops station 6's
    // command.
    EXPECT_EQ(ViewItems(Keys, F, At, TRatedNumber::Panel, 12), (std::vector<int>{0, 2, 4, 5}));
    EXPECT_EQ(ViewItems(Keys, F, At, TRatedNumber::Station, 5), (std::vector<int>{0, 1, 4, 5}));
    // Turning commands off removes key 2, which is the only command.
    F.Commands = false;
    EXPECT_EQ(ViewItems(Keys, F, At, TRatedNumber::Panel, 12), (std::vector<int>{0, 4, 5}));
    F.Window = 1;
    // A 15-minute window now drops key 4, which is 30 minutes old.
    EXPECT_EQ(ViewItems(Keys, F, At, TRatedNumber::Panel, 12), (std::vector<int>{0, 5}));
    EXPECT_TRUE(ViewItems(Keys, F, At, TRatedNumber::Panel, 400).empty());
    // ViewTakes decides for one key what ViewItems decides for the whole list.
    EXPECT_TRUE(ViewTakes(Keys[5], F, At, TRatedNumber::Panel, 12));
    EXPECT_FALSE(ViewTakes(Keys[5], F, At, TRatedNumber::Panel, 13));
}

TEST(RatingTimeTest, TheTimeListAndItsClock)
{
    // The list's positions line up with TRateFilter::Window: 0 for always, then 1 to 4 quarter
    // hours.
    EXPECT_EQ(RatingTimeItems(), QStringList({U("Всегда"), U("15 мин."), U("30 мин."), U("45 мин."), U("1 час")}));
    // Without a window the clock is not read.
    EXPECT_EQ(RatingNow(TRateFilter{}), 0.0);
    TRateFilter F;
    F.Window = 4;
    const TDateTime Before = DateTimeFromQt(QDateTime::currentDateTime());
    // With a window set, the clock is read, and the result must lie within five seconds after the
    // time taken just before.
    const TDateTime Now = RatingNow(F);
    EXPECT_GE(Now, Before);
    EXPECT_LT(Now - Before, 5 * kSecond);
}

// An unticked box ignores its text. A ticked box with a number keeps only telegrams of that
// station or panel, and ShowErrors false drops the faulty one. The text lists the active
// conditions in station, panel, errors order, or the "none" text when there are none.
TEST(ViewFilterTest, DecidesPerTelegramAsTheControlsStand)
{
    const auto Panel12 = MakeKavo(KavoFrame(5, 0x00, 12, 0x60));
    const auto Panel13 = MakeKavo(KavoFrame(5, 0x00, 13, 0x60));
    const auto Station6 = MakeKavo(KavoFrame(6, 0x10, 12, 0x60));
    const auto Bad12 = FaultyKavo(5, 0x00, 12, 0x60);
    ASSERT_TRUE(Bad12->HasError());
    const auto Status = StatusLine();

    struct {
        bool Master;
        const char *MasterText;
        bool Client;
        const char *ClientText;
        bool ShowErrors;
        // Panel12, Panel13, Station6, Bad12
        bool Passes[4];
        const char *Text;
    } const Cases[] = {
        {false, "", false, "", true, {true, true, true, true}, "Отсутствует"},
        {false, "abc", false, "xyz", true, {true, true, true, true}, "Отсутствует"},
        {false, "", true, "12", true, {true, false, true, true}, "ППК: 12"},
        {false, "", true, "12", false, {true, false, true, false}, "ППК: 12, Без ошибок"},
        {true, "5", true, "12", false, {true, false, false, false}, "ПЦО: 5, ППК: 12, Без ошибок"},
        {true, "$6", false, "", true, {false, false, true, false}, "ПЦО: 6"},
        // A ticked box whose text is not a number lets no telegram through
        // and adds nothing to the text.
        {true, "abc", false, "", true, {false, false, false, false}, "Отсутствует"},
        {false, "", true, " 12", false, {false, false, false, false}, "Без ошибок"},
        {true, "", true, "12", true, {false, false, false, false}, "ППК: 12"},
    };
    for (const auto &C : Cases) {
        TViewFilter F;
        F.SetMaster(C.Master, U(C.MasterText));
        F.SetClient(C.Client, U(C.ClientText));
        F.SetShowErrors(C.ShowErrors);
        // This order matches the columns of Passes in the cases above.
        const TTelegram *Tlgs[4] = {Panel12.get(), Panel13.get(), Station6.get(), Bad12.get()};
        for (int I = 0; I < 4; ++I)
            EXPECT_EQ(F.Passes(*Tlgs[I]), C.Passes[I]) << C.MasterText << "/" << C.ClientText << " #" << I;
        // Status lines always pass.
        EXPECT_TRUE(F.Passes(*Status)) << C.MasterText << "/" << C.ClientText;
        EXPECT_EQ(F.Text(), U(C.Text)) << C.MasterText << "/" << C.ClientText;
    }
}

TEST(ViewFilterTest, ANewTextReplacesTheNumberAndAClearedBoxTheCondition)
{
    const auto Panel12 = MakeKavo(KavoFrame(5, 0x00, 12, 0x60));
    TViewFilter F;
    // Panel 13 does not match panel 12's telegram.
    F.SetClient(true, U("13"));
    EXPECT_FALSE(F.Passes(*Panel12));
    F.SetClient(true, U("12"));
    EXPECT_TRUE(F.Passes(*Panel12));
    // Unparsable text in a ticked box blocks every telegram instead of keeping the old number.
    F.SetClient(true, U("1x"));
    EXPECT_FALSE(F.Passes(*Panel12));
    // Unticking removes the condition whatever the text says, and the summary returns to the text
    // shown when no condition is set.
    F.SetClient(false, U("1x"));
    EXPECT_TRUE(F.Passes(*Panel12));
    EXPECT_EQ(F.Text(), U("Отсутствует"));
}

} // namespace
