#pragma once
// A 64-bit digest of a byte stream: the XXH64 function (seed 0), fed in
// pieces of any size. Fast enough to run over every byte a log query reads;
// it tells changed bytes from the same ones, and is no protection against
// someone who means to forge a log.
#include <cstddef>
#include <cstdint>

class TDigest64 {
public:
    void Add(const void *Data, size_t Size);
    // The digest of everything added so far (adding may go on).
    uint64_t Value() const;

private:
    uint64_t FAcc[4] = {0x9E3779B185EBCA87ULL + 0xC2B2AE3D27D4EB4FULL, 0xC2B2AE3D27D4EB4FULL, 0,
                        0 - 0x9E3779B185EBCA87ULL};
    // The start of a stripe of 32 bytes not yet complete.
    uint8_t FTail[32] = {};
    size_t FTailSize = 0;
    uint64_t FTotal = 0;
};
