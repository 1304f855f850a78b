#pragma once
// Panel and station ratings over the scan list: which telegrams count (good
// frames within the chosen time window and, for panels, the chosen
// directions), the ranking of the numbers by their counts, and the items a
// per-number view lists. The window keeps a rate key beside each scan-list
// item and shows what these functions give.
#include "common/tdatetime.h"
#include "scanner/core/telegram.h"
#include <QStringList>
#include <cstdint>
#include <vector>

// The numbers rated: panels 1..512, stations 1..256.
constexpr int kMaxRatedPanel = 512;
constexpr int kMaxRatedStation = 256;

// What the ratings read of a scan-list item, kept beside the list so that a
// rating pass over 5000 items stays within the cache.
struct TRateKey {
    TDateTime Time;
    int16_t Master;
    int16_t Client;
    int8_t Direction;
    bool Good; // a frame telegram without error
};
TRateKey MakeRateKey(const TTelegram &T);

// The items of a rating's time list, in order: "Всегда" (no limit), then k
// quarters of an hour for the item with index k.
QStringList RatingTimeItems();

// Conditions of a rating or per-number view: the time window (index of the
// time list) and, for panels, the directions counted.
struct TRateFilter {
    int Window = 0;
    bool Commands = true; // direction 1, "Телеграммы к ППК"
    bool Events = true;   // direction 0, "Телеграммы от ППК"
};

// The moment a filter's time window ends: the current local time, read only
// when the filter has a window (0 otherwise).
TDateTime RatingNow(const TRateFilter &F);

// Whether a telegram is counted at the moment Now: a frame without error,
// received at or after Now minus the window, in a direction counted.
inline bool RateCounted(const TRateKey &K, const TRateFilter &F, TDateTime Now)
{
    if (!K.Good)
        return false;
    if (F.Window > 0 && K.Time < Now - F.Window / 96.0)
        return false;
    if (K.Direction == 1)
        return F.Commands;
    if (K.Direction == 0)
        return F.Events;
    return true;
}

// Which number of a key a rating or a view goes by.
enum class TRatedNumber { Station, Panel };

struct TRankEntry {
    int Number;
    int Count;
};

// Ranks the numbers (1..512 for panels, 1..256 for stations) by the count of
// the keys counted, largest first, equal counts in increasing order of
// number; numbers without a count are left out.
std::vector<TRankEntry> RankNumbers(const std::vector<TRateKey> &Keys, const TRateFilter &F, TDateTime Now,
                                    TRatedNumber By);

// Whether a per-number view of Number takes the item with key K.
inline bool ViewTakes(const TRateKey &K, const TRateFilter &F, TDateTime Now, TRatedNumber By, int Number)
{
    return (By == TRatedNumber::Panel ? K.Client : K.Master) == Number && RateCounted(K, F, Now);
}

// The indexes of the items a per-number view of Number lists, in list order.
std::vector<int> ViewItems(const std::vector<TRateKey> &Keys, const TRateFilter &F, TDateTime Now, TRatedNumber By,
                           int Number);
