/*
 * Computes the 1-Wire CRC-8 from a 256-entry table built at compile time from the reflected
 * polynomial 0x8C. Crc8Step advances a running CRC by one byte, and Crc8 runs over a buffer
 * starting from 0.
 */
#include "common/crc.h"
#include "common/exceptions.h"
#include <array>

namespace {
constexpr std::array<uint8_t, 256> MakeTable()
{
    std::array<uint8_t, 256> T{};
    for (int I = 0; I < 256; ++I) {
        uint8_t C = uint8_t(I);
        for (int B = 0; B < 8; ++B)
            C = (C & 1) ? uint8_t((C >> 1) ^ 0x8C) : uint8_t(C >> 1);
        T[size_t(I)] = C;
    }
    return T;
}
constexpr std::array<uint8_t, 256> Table = MakeTable();
// Two known entries check the table generator at compile time.
static_assert(Table[1] == 0x5E && Table[255] == 0x35);
} // namespace

uint8_t Crc8Step(uint8_t Crc, uint8_t B)
{
    return Table[uint8_t(Crc ^ B)];
}

uint8_t Crc8(const void *Buf, uint16_t Len)
{
    if (Len == 0)
        throw ERangeError();
    const auto *P = static_cast<const uint8_t *>(Buf);
    uint8_t Crc = 0;
    for (uint16_t I = 0; I < Len; ++I)
        Crc = Table[uint8_t(Crc ^ P[I])];
    return Crc;
}
