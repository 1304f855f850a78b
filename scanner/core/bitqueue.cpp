#include "scanner/core/bitqueue.h"
#include <limits>

namespace {
// The slot index must fit 32 bits; the buffer itself refuses a size of 0.
int32_t CheckedSize(int32_t SizeBytes)
{
    if (SizeBytes < 0 || SizeBytes > std::numeric_limits<int32_t>::max() / 4)
        throw ERangeError();
    return SizeBytes;
}
} // namespace

TBitQueue::TBitQueue(int32_t SizeBytes)
    : FStorage(CheckedSize(SizeBytes)), FSlots(FStorage.Memory()), FCapacity(SizeBytes * 4)
{
}

int32_t TBitQueue::Next(int32_t K) const
{
    const int64_t N = (int64_t(K) + 1) % FCapacity;
    return int32_t(N < 0 ? N + FCapacity : N);
}

void TBitQueue::ThrowEmpty()
{
    throw Exception(QStringLiteral("TBitQueue.Get: queue is empty"));
}
