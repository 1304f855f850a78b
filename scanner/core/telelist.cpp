/*
 * Holds up to a fixed number of telegrams and owns each one; once the list is full, Add refuses
 * and sets an overflow flag that only Clear resets.
 */
#include "scanner/core/telelist.h"
#include "common/exceptions.h"

TTelegramList::TTelegramList(int32_t Capacity) : FCapacity(Capacity)
{
    if (Capacity < 0)
        throw ERangeError();
    FItems.reserve(size_t(Capacity));
}

bool TTelegramList::Add(std::unique_ptr<TTelegram> &T)
{
    if (Count() >= FCapacity) {
        FOverflow = true;
        // A refused telegram stays owned by the caller's pointer.
        return false;
    }
    FItems.push_back(std::move(T));
    return true;
}

TTelegram *TTelegramList::Get(int32_t I) const
{
    if (I < 0 || I >= Count())
        throw EListError::IndexOutOfBounds(I);
    return FItems[size_t(I)].get();
}

void TTelegramList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
    FItems.reserve(size_t(FCapacity));
    FOverflow = false;
}
