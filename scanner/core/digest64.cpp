/*
 * Holds one XXH64 state that Add extends and Value reads without resetting it.
 */
#include "scanner/core/digest64.h"

TDigest64::TDigest64()
{
    XXH64_reset(&FState, 0);
}

void TDigest64::Add(const void *Data, size_t Size)
{
    if (Size > 0)
        XXH64_update(&FState, Data, Size);
}

uint64_t TDigest64::Value() const
{
    return XXH64_digest(&FState);
}
