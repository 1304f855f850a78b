/*
 * Turns scan-list items into compact rate keys, then filters, ranks and lists them. RankNumbers
 * counts every key with the same tests as RateCounted, but without branches. It then orders the
 * numbers by a counting sort. ViewItems applies ViewTakes to each key and keeps the index of each
 * one taken.
 */
#include "scanner/core/ratings.h"
#include "common/utext.h"
#include <QDateTime>
#include <algorithm>

TRateKey MakeRateKey(const TTelegram &T)
{
    TRateKey K;
    K.Time = T.Time();
    // Clamping lets any number fit int16_t; those above 32767 fall outside 1..512 anyway.
    K.Master = int16_t(std::clamp(T.GetMaster(), -1, 32767));
    K.Client = int16_t(std::clamp(T.GetClient(), -1, 32767));
    K.Direction = int8_t(std::clamp(T.GetDirection(), -1, 1));
    // Any TMessageTlg counts as not good, even without an error.
    K.Good = !T.HasError() && !dynamic_cast<const TMessageTlg *>(&T);
    return K;
}

QStringList RatingTimeItems()
{
    QStringList L;
    for (const char *Item : {"Всегда", "15 мин.", "30 мин.", "45 мин.", "1 час"})
        L << U(Item);
    return L;
}

TDateTime RatingNow(const TRateFilter &F)
{
    return F.Window > 0 ? DateTimeFromQt(QDateTime::currentDateTime()) : 0;
}

std::vector<TRankEntry> RankNumbers(const std::vector<TRateKey> &Keys, const TRateFilter &F, TDateTime Now,
                                    TRatedNumber By)
{
    const bool Panels = By == TRatedNumber::Panel;
    const int Max = Panels ? kMaxRatedPanel : kMaxRatedStation;
    // Slot 0 takes what is not counted, so that the pass has no branches.
    int Counts[kMaxRatedPanel + 1] = {};
    const bool Limit = F.Window > 0;
    // The window counts quarters of an hour and a day has 96 of them, so window 2 gives Now -
    // 2/96, 30 minutes back. Bound is ignored when there is no window.
    const TDateTime Bound = Now - F.Window / 96.0;
    const bool DirOk[3] = {F.Events, F.Commands, true}; // direction 0, 1, none
    for (const TRateKey &K : Keys) {
        const int N = Panels ? K.Client : K.Master;
        // Keys that fail any test, or whose number is outside 1..Max, all land in slot 0.
        const bool In = K.Good & DirOk[K.Direction == 0 ? 0 : K.Direction == 1 ? 1 : 2] &
                        (!Limit | (K.Time >= Bound)) & (N >= 1) & (N <= Max);
        ++Counts[In ? N : 0];
    }
    // Ranking: largest count first, equal counts in increasing order of
    // number; a counting sort over the counts that occur.
    int Top = 0;
    int Ranked = 0;
    for (int N = 1; N <= Max; ++N)
        if (Counts[N] > 0) {
            Top = std::max(Top, Counts[N]);
            ++Ranked;
        }
    std::vector<TRankEntry> R(size_t(Ranked), TRankEntry{0, 0});
    if (Ranked == 0)
        return R;
    // First[c]: where the numbers with count c start.
    std::vector<int> First(size_t(Top) + 2, 0);
    for (int N = 1; N <= Max; ++N)
        ++First[size_t(Counts[N])];
    int Pos = 0;
    for (int C = Top; C >= 1; --C) {
        const int Here = First[size_t(C)];
        First[size_t(C)] = Pos;
        Pos += Here;
    }
    for (int N = 1; N <= Max; ++N)
        if (Counts[N] > 0)
            R[size_t(First[size_t(Counts[N])]++)] = {N, Counts[N]};
    return R;
}

std::vector<int> ViewItems(const std::vector<TRateKey> &Keys, const TRateFilter &F, TDateTime Now, TRatedNumber By,
                           int Number)
{
    std::vector<int> R;
    for (size_t I = 0; I < Keys.size(); ++I)
        if (ViewTakes(Keys[I], F, Now, By, Number))
            R.push_back(int(I));
    return R;
}
