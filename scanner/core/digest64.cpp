#include "scanner/core/digest64.h"
#include <bit>
#include <cstring>

namespace {
constexpr uint64_t P1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t P3 = 0x165667B19E3779F9ULL;
constexpr uint64_t P4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t P5 = 0x27D4EB2F165667C5ULL;

uint64_t Load64(const uint8_t *P)
{
    uint64_t V;
    std::memcpy(&V, P, 8);
    if constexpr (std::endian::native == std::endian::big)
        V = __builtin_bswap64(V);
    return V;
}

uint32_t Load32(const uint8_t *P)
{
    uint32_t V;
    std::memcpy(&V, P, 4);
    if constexpr (std::endian::native == std::endian::big)
        V = __builtin_bswap32(V);
    return V;
}

uint64_t Round(uint64_t Acc, uint64_t Input)
{
    Acc += Input * P2;
    Acc = std::rotl(Acc, 31);
    return Acc * P1;
}

uint64_t Merge(uint64_t H, uint64_t Acc)
{
    H ^= Round(0, Acc);
    return H * P1 + P4;
}

void Stripe(uint64_t (&Acc)[4], const uint8_t *P)
{
    Acc[0] = Round(Acc[0], Load64(P));
    Acc[1] = Round(Acc[1], Load64(P + 8));
    Acc[2] = Round(Acc[2], Load64(P + 16));
    Acc[3] = Round(Acc[3], Load64(P + 24));
}
} // namespace

void TDigest64::Add(const void *Data, size_t Size)
{
    const auto *P = static_cast<const uint8_t *>(Data);
    FTotal += Size;
    if (FTailSize + Size < 32) {
        std::memcpy(FTail + FTailSize, P, Size);
        FTailSize += Size;
        return;
    }
    if (FTailSize > 0) {
        const size_t Fill = 32 - FTailSize;
        std::memcpy(FTail + FTailSize, P, Fill);
        Stripe(FAcc, FTail);
        P += Fill;
        Size -= Fill;
        FTailSize = 0;
    }
    // Four lanes at a time: the bulk of the work.
    uint64_t Acc[4] = {FAcc[0], FAcc[1], FAcc[2], FAcc[3]};
    for (; Size >= 32; P += 32, Size -= 32)
        Stripe(Acc, P);
    std::memcpy(FAcc, Acc, sizeof Acc);
    std::memcpy(FTail, P, Size);
    FTailSize = Size;
}

uint64_t TDigest64::Value() const
{
    uint64_t H;
    if (FTotal >= 32) {
        H = std::rotl(FAcc[0], 1) + std::rotl(FAcc[1], 7) + std::rotl(FAcc[2], 12) + std::rotl(FAcc[3], 18);
        for (uint64_t A : FAcc)
            H = Merge(H, A);
    } else {
        H = P5; // the seed, 0, plus P5
    }
    H += FTotal;
    const uint8_t *P = FTail;
    size_t N = FTailSize;
    for (; N >= 8; P += 8, N -= 8) {
        H ^= Round(0, Load64(P));
        H = std::rotl(H, 27) * P1 + P4;
    }
    if (N >= 4) {
        H ^= uint64_t(Load32(P)) * P1;
        H = std::rotl(H, 23) * P2 + P3;
        P += 4;
        N -= 4;
    }
    for (; N > 0; ++P, --N) {
        H ^= uint64_t(*P) * P5;
        H = std::rotl(H, 11) * P1;
    }
    H ^= H >> 33;
    H *= P2;
    H ^= H >> 29;
    H *= P3;
    H ^= H >> 32;
    return H;
}
