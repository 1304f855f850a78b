#pragma once
// Value tables that the panel families share.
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
