#pragma once
// Sample queue between the receive handler and the radio decoder.
//
// Every receiver byte carries two radio samples; each sample is a value bit
// and an invalid flag. The queue keeps them as 2-bit slots, four to a byte of
// its storage, in a ring: Head is the slot the next Put writes, Tail the
// oldest slot, which the next Get reads. One slot always stays free, so a
// queue of SizeBytes bytes holds at most 4 * SizeBytes - 1 samples; a sample
// put into a full queue is dropped.
#include "common/exceptions.h"
#include "common/membuf.h"
#include <cstdint>

// One radio sample (a bit and its invalid flag) or one telegram byte (the
// byte in Data, Invalid 0): 2 bytes, packed, Data first, as in the scan logs.
#pragma pack(push, 1)
struct TScanSample {
    uint8_t Data;
    uint8_t Invalid;
};
#pragma pack(pop)
static_assert(sizeof(TScanSample) == 2);

inline TScanSample MakeSample(uint8_t Value, uint8_t Invalid)
{
    return TScanSample{Value, Invalid};
}

class TBitQueue {
public:
    // Raises MemBufferException for SizeBytes = 0 (the buffer's own check)
    // and ERangeError when SizeBytes is negative or 4 * SizeBytes slots would
    // not fit a 32-bit index.
    explicit TBitQueue(int32_t SizeBytes);
    TBitQueue(const TBitQueue &) = delete;
    TBitQueue &operator=(const TBitQueue &) = delete;

    // C: the number of slots (4 * SizeBytes).
    int32_t Capacity() const { return FCapacity; }
    int32_t Head() const { return FHead; }
    int32_t Tail() const { return FTail; }

    int32_t Count() const
    {
        const int32_t N = FHead - FTail;
        return N < 0 ? N + FCapacity : N;
    }
    int32_t FreeSpace() const { return FCapacity - Count() - 1; }
    // (K + 1) mod C.
    int32_t Next(int32_t K) const;

    // Stores bit 0 of S.Data and bit 0 of S.Invalid; drops the sample when
    // the queue is full.
    void Put(TScanSample S)
    {
        const int32_t N = Step(FHead);
        if (N == FTail)
            return;
        uint8_t *B = FSlots + (FHead >> 2);
        const int Sh = (FHead & 3) * 2;
        const uint8_t Slot = uint8_t((S.Data & 1) | ((S.Invalid & 1) << 1));
        *B = uint8_t((*B & ~(3 << Sh)) | (Slot << Sh));
        FHead = N;
    }

    // The oldest sample. The storage is not cleared at creation, so an empty
    // queue has nothing to give: Get then raises instead of reading a slot
    // that was never written.
    TScanSample Get()
    {
        TScanSample S;
        if (!TryGet(S))
            ThrowEmpty();
        return S;
    }

    // Get for a reader that takes samples until there are none: the oldest
    // sample into S, or false (S untouched) when the queue is empty.
    bool TryGet(TScanSample &S)
    {
        if (FHead == FTail)
            return false;
        const uint8_t Slot = uint8_t(FSlots[FTail >> 2] >> ((FTail & 3) * 2));
        FTail = Step(FTail);
        S = TScanSample{uint8_t(Slot & 1), uint8_t((Slot >> 1) & 1)};
        return true;
    }

    // Empties the queue (each scan start).
    void Clear() { FHead = FTail = 0; }

private:
    int32_t Step(int32_t K) const { return K + 1 == FCapacity ? 0 : K + 1; }
    [[noreturn]] static void ThrowEmpty();

    TMemBuffer FStorage;
    // FStorage's memory, which every Put and Get touches.
    uint8_t *FSlots;
    int32_t FCapacity;
    int32_t FHead = 0;
    int32_t FTail = 0;
};
