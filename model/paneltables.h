#pragma once
// Value tables that the panel families share.
#include "common/exceptions.h"
#include <QString>
#include <array>
#include <cstdint>

// A fixed table whose rows are read by index; a row outside the table raises
// ERangeError (rows often come from files and images).
template <typename T, int32_t N>
struct TLorin6Table {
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

struct TLorin6DelayEntry {
    QString Caption;
    uint16_t Value; // what the group's delay field holds
};

extern const TLorin6Table<TLorin6DelayEntry, 14> DelayTable;
