/*
 * Checks TMemBuffer's positioning limits, its creation errors and its little-endian helpers, then
 * the Crc8 function and its byte-wise step.
 */
#include "tests/support/testutil.h"
#include "common/crc.h"
#include "common/membuf.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {
const QString kBadPos = QString::fromUtf8("Ошибка : Позииционирование за границы буфера");

} // namespace

TEST(MemBuffer, PositionLimits)
{
    TMemBuffer B(16);
    EXPECT_EQ(B.Size(), 16);
    EXPECT_EQ(B.Position(), 0);
    // The position may stand at Size, one past the last byte, but not beyond; a refused move
    // leaves the position where it was.
    B.SetPosition(16);
    EXPECT_EQ(B.Position(), 16);
    EXPECT_EQ(MessageOf([&] { B.SetPosition(17); }), kBadPos);
    EXPECT_EQ(B.Position(), 16);
    EXPECT_EQ(MessageOf([&] { B.SetPosition(-1); }), kBadPos);
    B.Skip(-16);
    EXPECT_EQ(B.Position(), 0);
    EXPECT_EQ(MessageOf([&] { B.Skip(-1); }), kBadPos);
    EXPECT_EQ(B.Position(), 0);
    B.Skip(5);
    EXPECT_EQ(B.BytePtr(), B.Memory() + 5);
    // From position 5, adding 0x7FFFFFFF overflows a 32-bit int, which is reported as an overflow
    // rather than a positioning error, and the position stays 5.
    EXPECT_EQ(MessageOf([&] { B.Skip(0x7FFFFFFF); }), QStringLiteral("Integer overflow"));
    EXPECT_EQ(B.Position(), 5);
}

TEST(MemBuffer, CreationFailures)
{
    EXPECT_EQ(MessageOf([] { TMemBuffer B(0); }), QString::fromUtf8("Ошибка : Недостаточно памяти2"));
    EXPECT_EQ(MessageOf([] { TMemBuffer B(-1); }), QStringLiteral("Range check error"));
}

TEST(MemBuffer, LittleEndianHelpers)
{
    TMemBuffer B(8);
    PokeWord(B.Ptr(), 0x1234);
    PokeInt(B.Memory() + 2, -1);
    EXPECT_EQ(B.Memory()[0], 0x34);
    EXPECT_EQ(B.Memory()[1], 0x12);
    EXPECT_EQ(PeekWord(B.Memory()), 0x1234);
    EXPECT_EQ(PeekInt(B.Memory() + 2), -1);
    // PokeInt at offset 2 wrote -1 as four bytes, reaching byte 5.
    EXPECT_EQ(B.Memory()[5], 0xFF);
}

TEST(Crc8, KnownValues)
{
    const char *Digits = "123456789";
    EXPECT_EQ(Crc8(Digits, 9), 0xA1);
    for (int B : {0, 1, 0x80, 0xFF}) {
        uint8_t V = uint8_t(B);
        // Over one byte, Crc8 equals one step from a zero register.
        EXPECT_EQ(Crc8(&V, 1), Crc8Step(0, V));
    }
    uint8_t V1 = 1;
    EXPECT_EQ(Crc8(&V1, 1), 0x5E);
    EXPECT_THROW(Crc8(Digits, 0), ERangeError);
}

TEST(Crc8, BlockFollowedByItsCrcIsZero)
{
    uint8_t Block[33];
    for (int I = 0; I < 32; ++I)
        Block[I] = uint8_t(I * 37 + 11);
    Block[32] = Crc8(Block, 32);
    // Appending a block's CRC makes the CRC of the longer block zero, whether computed at once or
    // step by step.
    EXPECT_EQ(Crc8(Block, 33), 0);
    uint8_t Step = 0;
    for (uint8_t B : Block)
        Step = Crc8Step(Step, B);
    EXPECT_EQ(Step, 0);
}
