#pragma once
// The bounded scan list: the telegrams shown on the scan page, in the order
// added, owned by the list. A full list refuses further telegrams and says so
// through Overflow; the caller keeps a refused telegram.
#include "scanner/core/telegram.h"
#include <memory>
#include <vector>

class TTelegramList {
public:
    // Capacity: the most telegrams held (5000 for the scan list). A negative
    // capacity raises ERangeError.
    explicit TTelegramList(int32_t Capacity);
    TTelegramList(const TTelegramList &) = delete;
    TTelegramList &operator=(const TTelegramList &) = delete;

    int32_t Count() const { return int32_t(FItems.size()); }
    int32_t Capacity() const { return FCapacity; }
    // Set when Add found the list full; cleared by Clear.
    bool Overflow() const { return FOverflow; }

    // Appends T and takes it (T becomes empty) and returns true; when the
    // list is full, sets Overflow, leaves T with the caller and returns
    // false.
    bool Add(std::unique_ptr<TTelegram> &T);
    // The i-th telegram from 0; EListError "List index out of bounds (%d)"
    // outside 0..Count-1. The list keeps ownership.
    TTelegram *Get(int32_t I) const;
    // Frees every telegram, empties the list and clears Overflow.
    void Clear();

private:
    int32_t FCapacity;
    bool FOverflow = false;
    std::vector<std::unique_ptr<TTelegram>> FItems;
};
