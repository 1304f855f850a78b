/*
 * Checks the stream form of TCfgPar. Each value is written as a 9-byte head (a type byte, a 4-byte
 * little-endian ID and a 4-byte little-endian data size), followed by the data. The Create
 * functions build a parameter, StreamSize and WriteTo produce its bytes, and CreateFromBuffer
 * reads one record from a TMemBuffer's position and advances past it. The tests also cover the
 * typed getters, which refuse other types and short data, the raw ReadBin copy, and the errors for
 * damaged or cut records, which leave the buffer position unchanged.
 */
#include "tests/support/testutil.h"
#include "model/devlib.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// Writes P into a buffer of exactly StreamSize bytes and checks that the write filled it, so any
// disagreement between StreamSize and WriteTo fails here.
QByteArray StreamOf(const TCfgPar &P)
{
    TMemBuffer B(P.StreamSize());
    P.WriteTo(B);
    EXPECT_EQ(B.Position(), B.Size());
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

std::unique_ptr<TMemBuffer> BufferOf(const QByteArray &Bytes)
{
    auto B = std::make_unique<TMemBuffer>(int32_t(Bytes.size()));
    std::memcpy(B->Memory(), Bytes.constData(), size_t(Bytes.size()));
    return B;
}

// These messages must match the library's text character for character.
const QString kBadPos = QString::fromUtf8("Ошибка : Позииционирование за границы буфера");
const QString kTypeMismatch = QString::fromUtf8("Несовпадение типов");
} // namespace

TEST(CfgPar, StreamFormOfEachType)
{
    struct Case {
        std::unique_ptr<TCfgPar> Par;
        QByteArray Bytes;
    };
    const uint8_t Bin[3] = {0xAA, 0x00, 0x55};
    // Worked example: CreateByte(7, 600) gives type 01, ID 600 = 0x258 as 58 02 00 00, size 1 and
    // the byte 07, 10 bytes in all. A string keeps one byte per character plus a closing NUL, so
    // the empty string has size 1 and the four-letter one size 5.
    Case Cases[] = {
        {TCfgPar::CreateByte(7, 600), QByteArray::fromHex("01580200000100000007")},
        {TCfgPar::CreateWord(0x1234, 2), QByteArray::fromHex("0202000000020000003412")},
        {TCfgPar::CreateInt(-1, 3), QByteArray::fromHex("030300000004000000FFFFFFFF")},
        {TCfgPar::CreateStr(QString(), 1), QByteArray::fromHex("04010000000100000000")},
        {TCfgPar::CreateStr(QString::fromUtf8("Зона"), 9), QByteArray::fromHex("040900000005000000C7EEEDE000")},
        {TCfgPar::CreateBin(Bin, 3, 70000), QByteArray::fromHex("0570110100030000" "00AA0055")},
    };
    for (Case &C : Cases) {
        EXPECT_EQ(StreamOf(*C.Par).toHex(), C.Bytes.toHex());
        EXPECT_EQ(C.Par->StreamSize(), C.Bytes.size());
        auto Buf = BufferOf(C.Bytes);
        // Reading back must consume exactly one record and give a parameter that writes the same
        // bytes.
        auto Back = TCfgPar::CreateFromBuffer(*Buf);
        EXPECT_EQ(Buf->Position(), C.Bytes.size());
        EXPECT_EQ(Back->Type(), C.Par->Type());
        EXPECT_EQ(Back->ID(), C.Par->ID());
        EXPECT_EQ(StreamOf(*Back), C.Bytes);
    }
}

TEST(CfgPar, TypedGettersRefuseOtherTypes)
{
    auto B = TCfgPar::CreateByte(200, 1);
    auto W = TCfgPar::CreateWord(0xBEEF, 1);
    auto I = TCfgPar::CreateInt(-5, 1);
    auto S = TCfgPar::CreateStr(QString::fromUtf8("ППК"), 1);
    EXPECT_EQ(B->AsByte(), 200);
    EXPECT_EQ(W->AsWord(), 0xBEEF);
    EXPECT_EQ(I->AsInt(), -5);
    EXPECT_EQ(S->AsStr(), QString::fromUtf8("ППК"));
    EXPECT_EQ(MessageOf([&] { W->AsByte(); }), kTypeMismatch);
    EXPECT_EQ(MessageOf([&] { B->AsWord(); }), kTypeMismatch);
    EXPECT_EQ(MessageOf([&] { S->AsInt(); }), kTypeMismatch);
    EXPECT_EQ(MessageOf([&] { I->AsStr(); }), kTypeMismatch);
    uint8_t Out[4] = {0, 0, 0, 0};
    // ReadBin copies the raw little-endian data, so -5 gives FB FF FF FF.
    I->ReadBin(Out, 4);
    EXPECT_EQ(Out[0], 0xFB);
    EXPECT_EQ(Out[3], 0xFF);
    uint8_t Small[2] = {1, 1};
    I->ReadBin(Small, 1); // cut to the caller's field
    EXPECT_EQ(Small[0], 0xFB);
    EXPECT_EQ(Small[1], 1);
}

TEST(CfgPar, StringStopsAtFirstNulOrEndOfData)
{
    // Two records back to back: the first holds 41 42 00 43 and ends at the NUL, the second a
    // single 4A with no NUL. The second read starts where the first one stopped.
    auto Buf = BufferOf(QByteArray::fromHex("040100000004000000414200430401000000010000004A"));
    EXPECT_EQ(TCfgPar::CreateFromBuffer(*Buf)->AsStr(), QStringLiteral("AB"));
    // The second holds no NUL at all.
    EXPECT_EQ(TCfgPar::CreateFromBuffer(*Buf)->AsStr(), QStringLiteral("J"));
}

TEST(CfgPar, ReadingRefusesBadStreams)
{
    struct Case {
        const char *Hex;
        QString Message;
    } Cases[] = {
        {"FA010000000100000007", QString::fromUtf8("Неверный тип дванных")},
        {"FE010000000100000007", QString::fromUtf8("Неверный тип дванных")},
        {"0101000000", kBadPos},                          // head cut
        {"01010000000200000007", kBadPos},                // data cut
        {"01010000000000008007", kBadPos},                // size 2^31
        {"010100000000000000", QString::fromUtf8("Ошибка : Недостаточно памяти2")}, // size 0
        {"", kBadPos},
    };
    for (const Case &C : Cases) {
        QByteArray Bytes = QByteArray::fromHex(C.Hex);
        // An empty stream is given as a one-byte buffer positioned at its end, so no byte is left
        // to read.
        std::unique_ptr<TMemBuffer> Buf = BufferOf(Bytes.isEmpty() ? QByteArray(1, 0) : Bytes);
        if (Bytes.isEmpty())
            Buf->SetPosition(1);
        const int32_t Before = Buf->Position();
        EXPECT_EQ(MessageOf([&] { TCfgPar::CreateFromBuffer(*Buf); }), C.Message) << C.Hex;
        EXPECT_EQ(Buf->Position(), Before) << C.Hex;
    }
}

TEST(CfgPar, UnknownTypesLoadButHaveNoTypedValue)
{
    // Type bytes 00, FF and 06 load, although FA and FE are refused; their data is still reachable
    // through ReadBin.
    for (const char *Hex : {"00010000000100000007", "FF010000000100000007", "06010000000100000007"}) {
        auto Buf = BufferOf(QByteArray::fromHex(Hex));
        auto P = TCfgPar::CreateFromBuffer(*Buf);
        EXPECT_EQ(P->Size(), 1);
        EXPECT_EQ(MessageOf([&] { P->AsByte(); }), kTypeMismatch);
        uint8_t V = 0;
        P->ReadBin(&V, 1);
        EXPECT_EQ(V, 7);
    }
}

TEST(CfgPar, TypedValueShorterThanItsTypeIsRefused)
{
    // These records hold a word of 1 byte and an int of 3 bytes: the getters refuse data shorter
    // than their type.
    for (const char *Hex : {"02010000000100000007", "03010000000300000007080900"}) {
        auto Buf = BufferOf(QByteArray::fromHex(Hex));
        auto P = TCfgPar::CreateFromBuffer(*Buf);
        EXPECT_EQ(MessageOf([&] { P->Type() == TCfgPar::ptWord ? (void)P->AsWord() : (void)P->AsInt(); }), kTypeMismatch)
            << Hex;
    }
}

TEST(CfgPar, WritingNeedsRoom)
{
    auto P = TCfgPar::CreateInt(1, 1);
    // An int record needs 9 + 4 = 13 bytes, one more than the buffer holds. WriteTo refuses before
    // writing anything.
    TMemBuffer B(12);
    EXPECT_EQ(MessageOf([&] { P->WriteTo(B); }), kBadPos);
    EXPECT_EQ(B.Position(), 0);
}
