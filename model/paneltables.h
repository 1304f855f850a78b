#pragma once
// Value tables that the panel families share.
#include "common/checked.h"
#include "common/exceptions.h"
#include <QString>
#include <array>
#include <cstdint>

// A fixed table whose rows are read by index; a row outside the table raises
// ERangeError (rows often come from files and images).
template <typename T, int32_t N>
struct TCheckedTable {
    std::array<T, size_t(N)> Items;

    static constexpr int32_t Count() { return N; }
    const T &operator[](int64_t Index) const
    {
        if (Index < 0 || Index >= N)
            throw ERangeError();
        return Items[size_t(Index)];
    }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }
};

struct TDelayEntry {
    QString Caption;
    uint16_t Value; // what a group's delay field holds, in seconds
};

// The entry and exit delays of a group. A field holds the value, not the row
// (row 1 "6 сек." holds 8); every value is a multiple of 4 up to 240.
constexpr int32_t DelayCount = 14;
extern const TCheckedTable<TDelayEntry, DelayCount> DelayTable;

// The first row from FirstRow on that holds Value; -1 when none does.
int32_t DelayRow(uint16_t Value, int32_t FirstRow = 0);
// The caption of that row; Missing when no row holds Value.
QString DelayCaption(uint16_t Value, const QString &Missing = QString(), int32_t FirstRow = 0);

// A relay time list of N entries: entry 0 "(нет)" = 0 s, entry i = 4i + 2 s.
// The Lorin6 on-time list and the expansion-unit relay time list follow this
// one rule and differ only in length (and in the type their values come in).
// An index outside 0..N-1 raises ERangeError.
template <int32_t N, typename TValue>
class TReleReactTimeList {
public:
    int32_t Count() const { return N; }
    TValue Value(int32_t Index) const
    {
        RangeCheck<int32_t>(Index, 0, N - 1);
        return TValue(Index == 0 ? 0 : 4 * Index + 2);
    }
    QString Text(int32_t Index) const
    {
        const TValue V = Value(Index);
        return V == 0 ? QString::fromUtf8("(нет)") : QString::number(V);
    }
    // The first entry with that value; 0 when none has it.
    int32_t IndexOf(int32_t Seconds) const
    {
        for (int32_t I = 0; I < N; ++I)
            if (Value(I) == Seconds)
                return I;
        return 0;
    }
};
