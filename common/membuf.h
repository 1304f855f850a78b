#pragma once
// A fixed-size byte block with a current position. The block is not cleared
// at creation. Streams built on it are little-endian; read and write
// multi-byte values with the Peek/Poke helpers below (the position may be
// unaligned).
#include "common/exceptions.h"
#include <cstdint>
#include <cstring>
#include <memory>

class MemBufferException : public Exception {
public:
    using Exception::Exception;
};

class TMemBuffer {
public:
    explicit TMemBuffer(int32_t Size);
    TMemBuffer(const TMemBuffer &) = delete;
    TMemBuffer &operator=(const TMemBuffer &) = delete;

    int32_t Size() const { return FSize; }
    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t P);
    void Skip(int32_t N);
    // Bytes left between the position and the end.
    int32_t Remaining() const { return FSize - FPosition; }

    void *Ptr() const { return FMemory.get() + FPosition; }
    uint8_t *BytePtr() const { return FMemory.get() + FPosition; }
    uint8_t *Memory() const { return FMemory.get(); }

private:
    int32_t FSize;
    std::unique_ptr<uint8_t[]> FMemory;
    int32_t FPosition = 0;
};

inline uint16_t PeekWord(const void *P)
{
    const auto *B = static_cast<const uint8_t *>(P);
    return uint16_t(B[0] | (B[1] << 8));
}
inline uint32_t PeekDWord(const void *P)
{
    const auto *B = static_cast<const uint8_t *>(P);
    return uint32_t(B[0]) | (uint32_t(B[1]) << 8) | (uint32_t(B[2]) << 16) | (uint32_t(B[3]) << 24);
}
inline int32_t PeekInt(const void *P) { return int32_t(PeekDWord(P)); }
inline void PokeWord(void *P, uint16_t V)
{
    auto *B = static_cast<uint8_t *>(P);
    B[0] = uint8_t(V);
    B[1] = uint8_t(V >> 8);
}
inline void PokeDWord(void *P, uint32_t V)
{
    auto *B = static_cast<uint8_t *>(P);
    for (int I = 0; I < 4; ++I)
        B[I] = uint8_t(V >> (8 * I));
}
inline void PokeInt(void *P, int32_t V) { PokeDWord(P, uint32_t(V)); }
