#pragma once
// A 64-bit digest of a byte stream: XXH64 (seed 0) of the xxHash library,
// fed in pieces of any size. Fast enough to run over every byte a log query
// reads; it tells changed bytes from the same ones, and is no protection
// against someone who means to forge a log.
#include <cstddef>
#include <cstdint>
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

class TDigest64 {
public:
    TDigest64();
    void Add(const void *Data, size_t Size);
    // The digest of everything added so far (adding may go on).
    uint64_t Value() const;

private:
    XXH64_state_t FState;
};
