// The Lorin6 EEPROM image: layout of every field, the CRC-8, the encode
// failures, the decode failures with the state they leave, and round trips.
#include "common/utext.h"
#include "tests/support/testutil.h"
#include "common/crc.h"
#include "lorin6_testutil.h"
#include "model/lorin6.h"
#include <gtest/gtest.h>
#include <functional>

using namespace lorin6test;

namespace {


// The text expected from MessageOf when Encode or decoding meets a value out of range. DecodeError
// is expected for a bad checksum or for content that does not fit the tree.
const QString RangeError = QStringLiteral("Range check error");
const QString DecodeError = QString::fromUtf8("Ошибка декодирования EEPROM");

// The CRC-8 of bytes 0 to 238 goes into byte 239. Tests that patch bytes call this so that
// decoding gets past the checksum to the content under test.
void FixCrc(TImage &I)
{
    I[239] = Crc8(I.data(), 239);
}

// A fresh default device decoded from I; any exception from EESetData reaches the caller.
std::unique_ptr<TLorin6Device> Decode(const TImage &I)
{
    auto D = NewDevice();
    D->EESetData(I.data());
    return D;
}

// The children of the default tree, as text.
QString ChildrenDump(const TCfgCell &C)
{
    // Each child is dumped separately, so trees can be compared without the device's own fields.
    QStringList L;
    for (const TCfgCell *Ch : C.Children())
        L << Dump(Ch);
    return L.join(QLatin1Char('\n'));
}

TLorin6Tactic &Tac(const TLorin6Device &D, int Automated)
{
    // Kind 1 is the tactic the comments call automated and 0 the second one. The pointer is
    // dereferenced unchecked, so the device must have that tactic.
    return *D.TacticByKind(Automated);
}

TLorin6Group &Grp(const TLorin6Device &D, int Automated, uint16_t Number)
{
    TLorin6Tactic &T = Tac(D, Automated);
    // An existing group with that number is reused, so repeated calls add to the same group.
    if (TLorin6Group *G = T.GroupByNumber(Number))
        return *G;
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(Number);
    T.AddChild(G.get());
    // The unique_ptr holds the group until AddChild has run, then release leaves it to the tactic.
    return *G.release();
}

TLorin6Zone &AddZone(TLorin6Group &G, uint16_t Input, uint16_t Type, uint16_t Outputs)
{
    auto Z = std::make_unique<TLorin6Zone>();
    // Number holds the input index; ZoneBytes shows that a zone on input n lands at byte n of its
    // tactic's record.
    Z->SetNumber(Input);
    Z->SetType(Type);
    Z->SetOutputs(Outputs);
    G.AddChild(Z.get());
    return *Z.release();
}

QByteArray Bytes(const TImage &I, int From, int Count)
{
    // Copies Count bytes starting at From; From + Count must stay within the image.
    return QByteArray(reinterpret_cast<const char *>(I.data()) + From, Count);
}

} // namespace

// ---------------------------------------------------------------------------
// The default image and the CRC

TEST(Lorin6Image, NewDeviceEncodesToTheKnownImage)
{
    // The expected image is built by hand: the same 16-byte record at 0 and at 16, except byte 30,
    // then bytes 237 to 239, and zeros everywhere else.
    auto D = NewDevice();
    const TImage I = Encode(*D);
    TImage E{};
    const uint8_t Rec0[16] = {0, 0, 0, 0, 0, 0, 0x1E, 0, 0x80, 0, 0, 0, 0, 0, 0x02, 0x80};
    std::copy(std::begin(Rec0), std::end(Rec0), E.begin());
    std::copy(std::begin(Rec0), std::end(Rec0), E.begin() + 16);
    // Record 0 byte 14 carries variant code 2 in its low nibble; record 1's byte 14, at 30, has
    // none.
    E[30] = 0x00;
    // 0xF8 is the code for zone reaction time 0, as ZoneReactionAndNetNumber shows, and byte 238
    // holds net number 0.
    E[237] = 0xF8;
    E[238] = 0x00;
    E[239] = 0x1D;
    // Comparing hex text puts the first differing byte in the failure output.
    EXPECT_EQ(Bytes(I, 0, 256).toHex(), Bytes(E, 0, 256).toHex());
    // The CRC over all 240 guarded bytes, stored CRC included, is 0 for a correctly checked image.
    EXPECT_EQ(Crc8(I.data(), 240), 0);
    EXPECT_FALSE(D->GetModified()); // encoding changes nothing

    auto Back = NewDevice();
    Back->EESetData(I.data());
    EXPECT_EQ(Dump(Back.get()), Dump(D.get()));
    // Decoding marks the device modified, while encoding leaves the flag alone.
    EXPECT_TRUE(Back->GetModified());
}

TEST(Lorin6Image, EveryBitOfTheGuardedBytesIsChecked)
{
    // Each of the 1920 bits of bytes 0 to 239 is flipped one at a time, and every flip must give
    // the decode error, flips in the stored CRC byte included.
    auto Src = NewDevice();
    const TImage Good = Encode(*Src);
    // A target that differs from what the image holds, to see it untouched.
    auto D = NewDevice();
    // Variant 8, a PIN and an extra zone make D differ from the image, so a partly applied decode
    // would show in the dump.
    D->SetVariant(8);
    D->SetFalcomPIN(QStringLiteral("1234"));
    AddZone(Grp(*D, 1, 1), 4, 3, 1);
    // The flag is cleared so the final check shows that no failed decode set it.
    D->SetModified(false);
    const QString Before = Dump(D.get());
    for (int B = 0; B < 240; ++B)
        for (int Bit = 0; Bit < 8; ++Bit) {
            TImage I = Good;
            I[size_t(B)] ^= uint8_t(1 << Bit);
            ASSERT_EQ(MessageOf([&] { D->EESetData(I.data()); }), DecodeError) << B << ":" << Bit;
        }
    // A checksum failure leaves the target exactly as it was, unlike the content failures in
    // DecodeFailuresLeaveTheDefaultTree, which leave the default tree.
    EXPECT_EQ(Dump(D.get()), Before);
    EXPECT_FALSE(D->GetModified());

    // The alarm area lies outside the CRC.
    TImage I = Good;
    // No FixCrc is needed; the decode succeeds and MessageOf reports an empty text.
    I[241] = 0x21;
    I[255] = 0x00;
    EXPECT_EQ(MessageOf([&] { D->EESetData(I.data()); }), QString());
}

// ---------------------------------------------------------------------------
// Tactic records

TEST(Lorin6Image, ZoneBytes)
{
    // Each row gives the tactic kind, group, input, type and outputs, then the image offset and
    // the byte expected there.
    struct TCase {
        int Automated;
        uint16_t Group, Input, Type, Outputs;
        int Offset;
        uint8_t Byte;
    };
    // Zones of the automated tactic land at byte 0 + input and those of the second tactic at 16 +
    // input; for example, input 4 of tactic 0 is at 20.
    const TCase Cases[] = {
        {1, 1, 0, 0, 3, 0, 0x62},  {1, 2, 5, 8, 7, 5, 0xF3},  {1, 1, 2, 14, 0, 2, 0x1E},
        {0, 2, 1, 0, 0, 17, 0x03}, {0, 1, 4, 5, 5, 20, 0xAC}, {0, 1, 3, 2, 2, 19, 0x46},
    };
    auto D = NewDevice();
    for (const TCase &C : Cases)
        AddZone(Grp(*D, C.Automated, C.Group), C.Input, C.Type, C.Outputs);
    // A zone on an input above 5 is not in the image.
    AddZone(Grp(*D, 1, 1), 6, 1, 1);
    const TImage I = Encode(*D);
    for (const TCase &C : Cases)
        EXPECT_EQ(I[size_t(C.Offset)], C.Byte) << C.Offset;
    // Inputs without zones (1, 3 and 4 in record 0, and 0 and 2 in record 1) keep byte 0.
    for (int Off : {1, 3, 4, 16, 18})
        EXPECT_EQ(I[size_t(Off)], 0) << Off;

    auto Back = Decode(I);
    for (const TCase &C : Cases) {
        // FindZone looks zones up by input, and the parent cast gives back the group number that
        // was encoded with the zone.
        const TLorin6Zone *Z = Tac(*Back, C.Automated).FindZone(C.Input);
        ASSERT_NE(Z, nullptr);
        EXPECT_EQ(Z->Type(), C.Type);
        EXPECT_EQ(Z->Outputs(), C.Outputs);
        EXPECT_EQ(static_cast<const TLorin6Group *>(Z->Parent())->Number(), C.Group);
    }
    EXPECT_EQ(Tac(*Back, 1).FindZone(6), nullptr);
}

TEST(Lorin6Image, GroupWords)
{
    struct TCase {
        uint16_t Arm, Entry, Exit, Word;
    };
    const TCase Cases[] = {
        {0, 0, 0, 0x0080}, {3, 240, 8, 0xFC82}, {1, 8, 20, 0x4285}, {2, 252, 252, 0xBFBF}, {0, 92, 180, 0x17AD},
    };
    for (const TCase &C : Cases) {
        // Each row is tried on groups 1 and 2 of the second tactic. Their words sit at 16 + 8 + 2
        // * (Number - 1), that is 24 and 26, and both must hold the same value.
        for (uint16_t Number : {1, 2}) {
            auto D = NewDevice();
            TLorin6Group &G = Grp(*D, 0, Number);
            G.SetArmType(C.Arm);
            G.SetEntryDelay(C.Entry);
            G.SetExitDelay(C.Exit);
            const TImage I = Encode(*D);
            EXPECT_EQ(PeekWord(&I[size_t(16 + 8 + 2 * (Number - 1))]), C.Word) << C.Word;
            auto Back = Decode(I);
            // The dump match shows that every delay in the table decodes to exactly the value that
            // was set.
            EXPECT_EQ(Dump(Back.get()), Dump(D.get()));
        }
    }
}

TEST(Lorin6Image, TacticWithOnlyGroup2)
{
    auto D = NewDevice();
    TLorin6Tactic &T = Tac(*D, 1);
    // Group 1 is removed from the tactic before deletion, leaving group 2 alone in the automated
    // tactic.
    TLorin6Group *G1 = T.GroupByNumber(1);
    T.RemoveChild(G1);
    delete G1;
    AddZone(Grp(*D, 1, 2), 2, 0, 3);
    const TImage I = Encode(*D);
    EXPECT_EQ(I[6], 0x00);
    EXPECT_EQ(I[7], 0x1F);
    // The missing group 1 leaves its word at 8 as 0. Group 2 at 10 has 0x0080, the word that
    // GroupWords gives for arm type 0 and no delays.
    EXPECT_EQ(PeekWord(&I[8]), 0x0000);
    EXPECT_EQ(PeekWord(&I[10]), 0x0080);
    // The zone on input 2 lands at byte 2.
    EXPECT_EQ(I[2], 0x63);
    auto Back = Decode(I);
    EXPECT_EQ(Tac(*Back, 1).GroupCount(), 1);
    ASSERT_NE(Tac(*Back, 1).GroupByNumber(2), nullptr);
    EXPECT_EQ(Tac(*Back, 1).GroupByNumber(2)->ZoneCount(), 1);
    EXPECT_EQ(Dump(Back.get()), Dump(D.get()));
}

TEST(Lorin6Image, RelayBytes)
{
    // Each row gives mode, time and watch as set, the byte expected, and the three values decoding
    // gives back.
    struct TCase {
        uint16_t Mode, Time;
        uint8_t Watch, Byte;
        uint16_t BackMode, BackTime;
        uint8_t BackWatch;
    };
    // Mode 0 and modes 2 to 5 drop time and watch, which come back as 0. Mode 1 keeps them, though
    // a time of 7 comes back as 6.
    const TCase Cases[] = {
        {0, 0, 0, 0x00, 0, 0, 0},     {0, 18, 1, 0x00, 0, 0, 0},    {1, 0, 0, 0x80, 1, 0, 0},
        {1, 0, 1, 0xC0, 1, 0, 1},     {1, 250, 0, 0xBF, 1, 250, 0}, {1, 6, 1, 0xC2, 1, 6, 1},
        {1, 18, 1, 0xC5, 1, 18, 1},   {1, 7, 0, 0x82, 1, 6, 0},     {1, 2, 0, 0x81, 1, 2, 0},
        {2, 250, 1, 0x04, 2, 0, 0},   {3, 0, 0, 0x01, 3, 0, 0},     {4, 0, 0, 0x02, 4, 0, 0},
        {5, 250, 1, 0x03, 5, 0, 0},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Byte);
        // Relay 1 and 2 of the automated tactic, relay 2 of the second one.
        auto D = NewDevice();
        // Pairs of tactic kind and relay number.
        for (auto [A, R] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
            Tac(*D, A).SetReleMode(R, C.Mode);
            Tac(*D, A).SetReleTime(R, C.Time);
            Tac(*D, A).SetReleWatch(R, C.Watch);
        }
        const TImage I = Encode(*D);
        // Relays 1 and 2 of the automated tactic sit at 12 and 13, and relay 2 of the second
        // tactic at 29. Relay 1 of the second tactic, at 28, keeps the 0x00 of its default mode 0.
        EXPECT_EQ(I[12], C.Byte);
        EXPECT_EQ(I[13], C.Byte);
        EXPECT_EQ(I[29], C.Byte);
        EXPECT_EQ(I[28], 0x00);
        auto Back = Decode(I);
        for (auto [A, R] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
            EXPECT_EQ(Tac(*Back, A).GetReleMode(R), C.BackMode);
            EXPECT_EQ(Tac(*Back, A).GetReleTime(R), C.BackTime);
            EXPECT_EQ(Tac(*Back, A).GetReleWatch(R), C.BackWatch);
        }
    }
}

TEST(Lorin6Image, RutaFixesTheRelayOfTheSecondTactic)
{
    // Protocols 2 and 3 are the ones that VariantCodes marks with the Ruta bit.
    for (uint16_t Protocol : {2, 3}) {
        auto D = NewDevice();
        D->SetProtocol(Protocol);
        Tac(*D, 0).SetReleMode(1, 0);
        Tac(*D, 1).SetReleMode(1, 2);
        const TImage I = Encode(*D);
        // 0xC5 is the byte RelayBytes gives for mode 1, 18 s, watch on. It is written in place of
        // the mode 0 set here, and decoding yields those values.
        EXPECT_EQ(I[28], 0xC5);
        // Relay 1 of the automated tactic keeps its own mode 2, so only the second tactic's relay
        // is fixed.
        EXPECT_EQ(I[12], 0x04);
        auto Back = Decode(I);
        EXPECT_EQ(Tac(*Back, 0).GetReleMode(1), 1);
        EXPECT_EQ(Tac(*Back, 0).GetReleTime(1), 18);
        EXPECT_EQ(Tac(*Back, 0).GetReleWatch(1), 1);
        EXPECT_EQ(Back->Protocol(), Protocol);
    }
    // Whatever the relay holds, even a mode that could not be encoded.
    auto D = NewDevice();
    D->SetProtocol(3);
    // Mode 9 is above mode 6, which EncodeFailures rejects, yet Encode returns normally here
    // because byte 28 is fixed.
    Tac(*D, 0).SetReleMode(1, 9);
    EXPECT_EQ(Encode(*D)[28], 0xC5);
}

TEST(Lorin6Image, TamperOutputsAndLocks)
{
    // Each row gives the tamper outputs, the two locks set on both tactics, and bytes 14 and 15 of
    // record 0.
    struct TCase {
        uint16_t Tamper;
        uint8_t Lock0, Lock1, Byte14, Byte15;
    };
    // Byte 14 of record 0 also carries the variant code 2.
    const TCase Cases[] = {
        {0, 0, 0, 0x02, 0x80}, {7, 1, 0, 0xE2, 0x81}, {5, 0, 1, 0xA2, 0x82}, {1, 1, 1, 0x22, 0x83},
    };
    for (const TCase &C : Cases) {
        auto D = NewDevice();
        Tac(*D, 1).SetTamperOutputs(C.Tamper);
        Tac(*D, 0).SetTamperOutputs(C.Tamper);
        for (int A : {1, 0}) {
            Tac(*D, A).TM()->SetTMLock(0, C.Lock0);
            Tac(*D, A).TM()->SetTMLock(1, C.Lock1);
        }
        const TImage I = Encode(*D);
        EXPECT_EQ(I[14], C.Byte14);
        // Record 1's byte 30 keeps only the top three bits of byte 14, the tamper part, without
        // the variant code.
        EXPECT_EQ(I[30], C.Byte14 & 0xE0);
        EXPECT_EQ(I[15], C.Byte15);
        EXPECT_EQ(I[31], C.Byte15);
        auto Back = Decode(I);
        // The dump match shows that tamper outputs and locks survive decoding.
        EXPECT_EQ(Dump(Back.get()), Dump(D.get()));
    }
    // Lock 1 up to 127 still fits byte 15.
    auto D = NewDevice();
    Tac(*D, 1).TM()->SetTMLock(1, 127);
    // A lock 1 of 128 fails in EncodeFailures, so 127 is the largest value that encodes.
    EXPECT_EQ(Encode(*D)[15], 0xFE);
}

TEST(Lorin6Image, KeySlots)
{
    // Builds a key from its code, master flag, read-at-power-up flag and group.
    auto Key = [](std::array<uint8_t, 7> Code, uint8_t Master, uint8_t RAPU, uint16_t Group) {
        TLorin6TMKey K;
        K.Code = Code;
        K.Master = Master;
        K.ReadAtPowerUp = RAPU;
        K.Group = Group;
        return K;
    };
    const std::array<uint8_t, 7> Code{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    // The code that every read-at-power-up key is stored as. A plain key with this code decodes as
    // read-at-power-up.
    const std::array<uint8_t, 7> FF{0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct TCase {
        const char *Name;
        TLorin6TMKey In;
        const char *Slot;
        TLorin6TMKey Back;
    };
    // Group 0xFFFF stores an empty code and keeps only the master flag. Read at power-up replaces
    // the code with FF. Group 5 decodes as 0, and an all-zero code decodes as a fresh key.
    const TCase Cases[] = {
        {"fresh", TLorin6TMKey(), "00000000000000", TLorin6TMKey()},
        {"empty with master", Key({}, 1, 0, 0xFFFF), "80000000000000", Key({}, 1, 0, 0)},
        {"empty with code and power-up", Key(Code, 0, 1, 0xFFFF), "00000000000000", TLorin6TMKey()},
        {"group 1", Key(Code, 0, 0, 0), "00123456789abc", Key(Code, 0, 0, 0)},
        {"group 2 master, high bits of byte 0 dropped", Key({0xA5, 1, 2, 3, 4, 5, 6}, 1, 0, 1), "c5010203040506",
         Key({0x05, 1, 2, 3, 4, 5, 6}, 1, 0, 1)},
        {"read at power-up", Key(Code, 0, 1, 0), "0fffffffffffff", Key(FF, 0, 1, 0)},
        {"read at power-up, group 2, master", Key(Code, 1, 1, 1), "cfffffffffffff", Key(FF, 1, 1, 1)},
        {"odd group value", Key({1, 2, 3, 4, 5, 6, 7}, 0, 0, 5), "01020304050607", Key({1, 2, 3, 4, 5, 6, 7}, 0, 0, 0)},
        {"code that reads as power-up", Key(FF, 0, 0, 0), "0fffffffffffff", Key(FF, 0, 1, 0)},
        {"all-zero code", Key({}, 0, 0, 0), "00000000000000", TLorin6TMKey()},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        auto D = NewDevice();
        // Key 1 and 8 of the automated tactic, key 1 and 8 of the second one.
        for (int A : {1, 0})
            for (int K : {1, 8})
                Tac(*D, A).TM()->SetTM(K, C.In);
        const TImage I = Encode(*D);
        // Each key takes 7 bytes. Key k of the automated tactic is at 32 + 7 * (k - 1) and of the
        // second tactic at 88 + 7 * (k - 1), so key 8 lands at 81 and 137.
        for (int Off : {32, 81, 88, 137})
            EXPECT_EQ(Bytes(I, Off, 7).toHex(), QByteArray(C.Slot)) << Off;
        // Keys 2 and 7 of each tactic stay zero, so the keys that were set do not spill into their
        // neighbours.
        for (int Off : {39, 74, 95, 130})
            EXPECT_EQ(Bytes(I, Off, 7).toHex(), QByteArray("00000000000000")) << Off;
        auto Back = Decode(I);
        for (int A : {1, 0})
            for (int K : {1, 8})
                EXPECT_EQ(KeyText(Tac(*Back, A).TM()->GetTM(K)), KeyText(C.Back));
    }
}

// ---------------------------------------------------------------------------
// Device part

TEST(Lorin6Image, VariantCodes)
{
    // Each row gives variant and protocol, the code expected in the low nibble of byte 14, and
    // whether bit 0x10 of byte 30 is set.
    struct TCase {
        uint16_t Variant, Protocol;
        uint8_t Code;
        bool RutaBit;
    };
    // Protocol 0 turns variants 2, 4 and 7 into codes 10, 12 and 15, and variant 10 always uses
    // 13. Protocols 2 and 3 set the Ruta bit: protocol 2 takes the protocol-0 code and protocol 3
    // the plain one.
    const TCase Cases[] = {
        {0, 1, 0, false},  {1, 1, 1, false},   {2, 1, 2, false},  {2, 0, 10, false}, {2, 2, 10, true},
        {2, 3, 2, true},   {3, 1, 3, false},   {4, 0, 4, false},  {4, 1, 12, false}, {5, 1, 5, false},
        {6, 1, 6, false},  {7, 1, 7, false},   {7, 0, 15, false}, {7, 3, 7, true},   {8, 1, 8, false},
        {9, 1, 9, false},  {10, 1, 13, false}, {11, 1, 11, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(C.Variant).arg(C.Protocol).toStdString());
        auto D = NewDevice();
        D->SetVariant(C.Variant);
        D->SetProtocol(C.Protocol);
        // Addresses, subnet count and pad address are filled so that no variant's encode hits a
        // range check; for example, Address1 0 fails for radio and packet variants.
        D->SetAddress1(1);
        D->SetAddress2(1);
        D->SetSubnetCount(1);
        D->SetPadAddress(QStringLiteral("12345678901234"));
        // Tamper outputs 7 fill the high three bits, which the next checks read as 0xE0.
        Tac(*D, 1).SetTamperOutputs(7);
        const TImage I = Encode(*D);
        EXPECT_EQ(I[14] & 0x0F, C.Code);
        EXPECT_EQ(I[14] & 0xF0, 0xE0);
        EXPECT_EQ(bool(I[30] & 0x10), C.RutaBit);
        auto Back = Decode(I);
        EXPECT_EQ(Back->Variant(), C.Variant);
        EXPECT_EQ(Back->Protocol(), C.Protocol);
        EXPECT_EQ(Tac(*Back, 1).TamperOutputs(), 7);
    }
    // Codes that the encoder does not write still decode.
    for (auto [Code, Variant] : {std::pair{11, 11}, std::pair{14, 6}, std::pair{12, 4}}) {
        auto D = NewDevice();
        TImage I = Encode(*D);
        // Only the low nibble is replaced, and FixCrc keeps the checksum valid.
        I[14] = uint8_t((I[14] & 0xF0) | Code);
        FixCrc(I);
        EXPECT_EQ(Decode(I)->Variant(), Variant) << Code;
    }
}

TEST(Lorin6Image, RadioChannel)
{
    for (uint16_t Variant : {5, 6}) {
        auto D = NewDevice();
        D->SetVariant(Variant);
        D->SetAddress1(256);
        D->SetAddress2(513);
        D->SetRetrans(1, MakeRetransPair(10, 20));
        D->SetRetrans(2, MakeRetransPair(5, 5));
        D->SetRetrans(3, MakeRetransPair(0, 7));
        D->SetRetrans(4, MakeRetransPair(256, 1));
        // 10800 s is stored as n = 169, m = 2 and reads back as 169 * 2 * 32 = 10816.
        D->SetChannelCheckTime(10800);
        const TImage I = Encode(*D);
        EXPECT_EQ(Bytes(I, 144, 13).toHex(), QByteArray("ff0002091300000000ff00a902")) << Variant;
        EXPECT_EQ(I[156], 0x02);
        // Bytes 157 to 236, after the radio fields, stay zero.
        EXPECT_EQ(Bytes(I, 157, 80), QByteArray(80, '\0'));
        auto Back = Decode(I);
        EXPECT_EQ(Back->Address1(), 256);
        EXPECT_EQ(Back->Address2(), 513);
        EXPECT_EQ(Back->GetRetrans(1), MakeRetransPair(10, 20));
        // Pair 2 (equal addresses) and pair 3 (a zero address) come back as 0, while pairs 1 and 4
        // survive, 256 included. Pairs of these two kinds below are not range-checked either.
        EXPECT_EQ(Back->GetRetrans(2), 0u);
        EXPECT_EQ(Back->GetRetrans(3), 0u);
        EXPECT_EQ(Back->GetRetrans(4), MakeRetransPair(256, 1));
        EXPECT_EQ(Back->ChannelCheckTime(), 10816);
    }
    // A panel address of 0 is stored as FFFFh.
    auto D = NewDevice();
    D->SetVariant(5);
    D->SetAddress1(1);
    const TImage I = Encode(*D);
    EXPECT_EQ(I[145], 0xFF);
    EXPECT_EQ(I[146], 0xFF);
    // Addresses above 256 in a pair that is not written raise nothing.
    D->SetRetrans(1, MakeRetransPair(300, 300));
    D->SetRetrans(2, MakeRetransPair(0, 999));
    EXPECT_EQ(MessageOf([&] { Encode(*D); }), QString());
}

TEST(Lorin6Image, ChannelCheckPeriod)
{
    // Each row gives the time in seconds, the n and m bytes at 155 and 156, and the time that
    // decoding gives as n*m*32.
    struct TCase {
        int32_t T;
        uint8_t N, M;
        int32_t Back;
    };
    // Worked rows: 1800 gives 56 * 1 * 32 = 1792, and 43200 gives 168 * 8 * 32 = 43008. Only exact
    // products such as 7200 = 225 * 1 * 32 come back unchanged; 15 s stores n = 0 and comes back
    // as 0.
    const TCase Cases[] = {
        {0, 0, 0, 0},           {1800, 56, 1, 1792},      {3600, 113, 1, 3616},       {7200, 225, 1, 7200},
        {10800, 169, 2, 10816}, {14400, 225, 2, 14400},   {28800, 225, 4, 28800},     {43200, 168, 8, 43008},
        {86400, 168, 16, 86016}, {15, 0, 1, 0},           {8160, 255 / 2, 2, 8128},   {1044463, 254, 128, 1040384},
    };
    for (const TCase &C : Cases) {
        auto D = NewDevice();
        D->SetVariant(5);
        D->SetAddress1(1);
        D->SetAddress2(1);
        D->SetChannelCheckTime(C.T);
        const TImage I = Encode(*D);
        EXPECT_EQ(I[155], C.N) << C.T;
        EXPECT_EQ(I[156], C.M) << C.T;
        EXPECT_EQ(Decode(I)->ChannelCheckTime(), C.Back) << C.T;
    }
    // -1 and every value from 1044464 up fail. -2147483647 - 1 spells the int32 minimum without an
    // out-of-range literal.
    for (int32_t T : {-1, 1044464, 2147483647, -2147483647 - 1}) {
        auto D = NewDevice();
        D->SetVariant(6);
        D->SetAddress1(1);
        D->SetChannelCheckTime(T);
        EXPECT_EQ(MessageOf([&] { Encode(*D); }), RangeError) << T;
    }
    // Any n and m decode as n*m*32.
    auto D = NewDevice();
    D->SetVariant(5);
    D->SetAddress1(1);
    D->SetAddress2(1);
    TImage I = Encode(*D);
    I[155] = 255;
    I[156] = 255;
    FixCrc(I);
    // That is 2080800 s, more than 1044463, the largest time the encoder accepts.
    EXPECT_EQ(Decode(I)->ChannelCheckTime(), 255 * 255 * 32);
}

TEST(Lorin6Image, PacketMultiplexerAndGPRS)
{
    {
        // For the packet variant only Address1 and Address2 fill the first four bytes.
        auto D = NewDevice();
        D->SetVariant(9);
        D->SetAddress1(31);
        D->SetAddress2(1000);
        const TImage I = Encode(*D);
        EXPECT_EQ(Bytes(I, 144, 4).toHex(), QByteArray("1ee70300"));
        auto Back = Decode(I);
        EXPECT_EQ(Back->Address1(), 31);
        EXPECT_EQ(Back->Address2(), 1000);
    }
    {
        auto D = NewDevice();
        D->SetVariant(10);
        D->SetAddress1(1);
        D->SetSubnetCount(2);
        D->SetNetNumber(300); // not written for the multiplexer
        const TImage I = Encode(*D);
        EXPECT_EQ(Bytes(I, 144, 4).toHex(), QByteArray("00000100"));
        EXPECT_EQ(I[238], 0xFF);
        // Variant 10 uses code 13 in the low nibble of byte 14.
        EXPECT_EQ(I[14] & 0x0F, 13);
        auto Back = NewDevice();
        // Set before decoding, so the 7 afterwards shows that a multiplexer image leaves NetNumber
        // alone.
        Back->SetNetNumber(7);
        Back->EESetData(I.data());
        EXPECT_EQ(Back->NetNumber(), 7);
        EXPECT_EQ(Back->PCO2Address(), 1); // 0 comes back as 1
        EXPECT_EQ(Back->SubnetCount(), 2);
        EXPECT_EQ(Back->Address1(), 1);

        D->SetPCO2Address(256);
        D->SetSubnetCount(256);
        D->SetAddress1(256);
        const TImage J = Encode(*D);
        // A value of 256 in each field is stored as FFh and decodes back to 256.
        EXPECT_EQ(Bytes(J, 144, 4).toHex(), QByteArray("ffffff00"));
        auto Back2 = Decode(J);
        EXPECT_EQ(Back2->PCO2Address(), 256);
        EXPECT_EQ(Back2->SubnetCount(), 256);
    }
    {
        auto D = NewDevice();
        D->SetVariant(11);
        D->SetAddress1(99); // not carried by GPRS
        D->SetAddress2(1);
        D->SetNetNumber(255);
        const TImage I = Encode(*D);
        EXPECT_EQ(Bytes(I, 144, 4).toHex(), QByteArray("00000000"));
        EXPECT_EQ(I[238], 0xFF);
        auto Back = Decode(I);
        EXPECT_EQ(Back->Address2(), 1);
        // Address1 reads 0 after decoding, not the 99 of the source.
        EXPECT_EQ(Back->Address1(), 0);
        EXPECT_EQ(Back->NetNumber(), 255);
    }
}

TEST(Lorin6Image, GSMStrings)
{
    auto D = NewDevice();
    D->SetVariant(8);
    D->SetFalcomPIN(QStringLiteral("1234"));
    D->SetPCONumber(QStringLiteral("12345678901234567890"));
    D->SetSMSCenter(U("+7 Тест"));
    D->SetAddress1(55);
    const TImage I = Encode(*D);
    // The PIN takes the first four of the 16 bytes at 144, and the rest are zero.
    EXPECT_EQ(Bytes(I, 144, 16).toHex(), QByteArray("31323334000000000000000000000000"));
    // The 20 digits are cut to 15 and followed by 00h in the 16 bytes at 160.
    EXPECT_EQ(Bytes(I, 160, 16), QByteArray("123456789012345") + '\0');
    // Each character of the SMS center, Cyrillic included, takes one byte: 7 characters become 7
    // bytes.
    EXPECT_EQ(Bytes(I, 176, 16).toHex(), QByteArray("2b3720d2e5f1f2000000000000000000"));
    EXPECT_EQ(Bytes(I, 192, 45), QByteArray(45, '\0'));

    auto Back = NewDevice();
    Back->SetAddress1(5);
    Back->EESetData(I.data());
    EXPECT_EQ(Back->FalcomPIN(), QStringLiteral("1234"));
    EXPECT_EQ(Back->PCONumber(), QStringLiteral("123456789012345"));
    EXPECT_EQ(Back->SMSCenter(), U("+7 Тест"));
    EXPECT_EQ(Back->Address1(), 5); // fields of other variants stay

    // A full field ends at its end, not in the next field.
    TImage J = I;
    // Both fields hold 16 non-zero bytes and no 00h.
    std::fill(J.begin() + 160, J.begin() + 176, uint8_t('9'));
    std::fill(J.begin() + 176, J.begin() + 192, uint8_t('8'));
    FixCrc(J);
    auto Full = Decode(J);
    EXPECT_EQ(Full->PCONumber(), QString(16, QLatin1Char('9')));
    EXPECT_EQ(Full->SMSCenter(), QString(16, QLatin1Char('8')));

    // An empty PIN text is accepted when the device's PIN is empty too.
    TImage K = I;
    K[144] = 0;
    FixCrc(K);
    EXPECT_EQ(Decode(K)->FalcomPIN(), QString());
    // Short texts end at their 00h.
    auto E = NewDevice();
    E->SetVariant(8);
    E->SetFalcomPIN(QStringLiteral("1234"));
    E->SetPCONumber(QStringLiteral("1"));
    const TImage L = Encode(*E);
    // PCONumber "1" is stored as 31h followed by zeros.
    EXPECT_EQ(Bytes(L, 160, 3).toHex(), QByteArray("310000"));
    EXPECT_EQ(Decode(L)->PCONumber(), QStringLiteral("1"));
    // The SMS center was never set and decodes empty.
    EXPECT_EQ(Decode(L)->SMSCenter(), QString());
}

TEST(Lorin6Image, RS232PadAddress)
{
    auto D = NewDevice();
    D->SetVariant(4);
    D->SetProtocol(1);
    // The 17 characters are cut to 14, and byte 158 after them is 00h.
    D->SetPadAddress(QStringLiteral("12345678901234567"));
    const TImage I = Encode(*D);
    EXPECT_EQ(Bytes(I, 144, 15), QByteArray("12345678901234") + '\0');
    EXPECT_EQ(Decode(I)->PadAddress(), QStringLiteral("12345678901234"));

    // 00h bytes are part of the 14 characters.
    TImage J = I;
    // Byte 150 is the seventh character of the field.
    J[150] = 0;
    FixCrc(J);
    EXPECT_EQ(Decode(J)->PadAddress(), QStringLiteral("123456") + QChar(0) + QStringLiteral("8901234"));

    // Protocol 0: nothing written, and digits in the field are not read.
    D->SetProtocol(0);
    const TImage K = Encode(*D);
    EXPECT_EQ(Bytes(K, 144, 14), QByteArray(14, '\0'));
    TImage L = K;
    std::fill(L.begin() + 144, L.begin() + 158, uint8_t('5'));
    FixCrc(L);
    auto Back = NewDevice();
    // The target's "x" is cleared, so a protocol-0 image resets the pad address, unlike the
    // Address1 kept by the GSM decode.
    Back->SetPadAddress(QStringLiteral("x"));
    Back->EESetData(L.data());
    EXPECT_EQ(Back->Protocol(), 0);
    EXPECT_EQ(Back->PadAddress(), QString());
}

TEST(Lorin6Image, VariantsWithoutInterfaceWriteNothing)
{
    // Variants 0, 1 and 3 leave bytes 144 to 236 zero whatever address, PIN or check time is set.
    for (uint16_t Variant : {0, 1, 3}) {
        auto D = NewDevice();
        D->SetVariant(Variant);
        D->SetAddress1(5);
        D->SetAddress2(6);
        D->SetPadAddress(QStringLiteral("12345678901234"));
        D->SetFalcomPIN(QStringLiteral("1111"));
        D->SetChannelCheckTime(3600);
        const TImage I = Encode(*D);
        EXPECT_EQ(Bytes(I, 144, 93), QByteArray(93, '\0')) << Variant;
    }
}

TEST(Lorin6Image, ZoneReactionAndNetNumber)
{
    // Reaction codes for rows 0 to 3 at byte 237; NetNumber R*80 (0, 80, 160, 240) fits byte 238.
    const uint8_t Codes[] = {0xF8, 0xF0, 0xE0, 0xC0};
    for (uint16_t R = 0; R < 4; ++R) {
        auto D = NewDevice();
        D->SetZoneReactionTime(R);
        D->SetNetNumber(uint16_t(R * 80));
        const TImage I = Encode(*D);
        EXPECT_EQ(I[237], Codes[R]);
        EXPECT_EQ(I[238], R * 80);
        auto Back = Decode(I);
        EXPECT_EQ(Back->ZoneReactionTime(), R);
        EXPECT_EQ(Back->NetNumber(), R * 80);
    }
    // An unknown code reads as row 0.
    auto D = NewDevice();
    TImage I = Encode(*D);
    I[237] = 0x12;
    FixCrc(I);
    auto Back = NewDevice();
    // Back starts at row 2, so the 0 comes from decoding 0x12.
    Back->SetZoneReactionTime(2);
    Back->EESetData(I.data());
    EXPECT_EQ(Back->ZoneReactionTime(), 0);
}

// ---------------------------------------------------------------------------
// Encode failures

TEST(Lorin6Image, EncodeFailures)
{
    struct TCase {
        const char *Name;
        std::function<void(TLorin6Device &)> Set;
        bool Fails;
    };
    // Gives group 1 of the automated tactic a zone on input 0, so the group and zone checks have
    // something to reject.
    auto WithZone = [](TLorin6Device &D) -> TLorin6Group & {
        TLorin6Group &G = Grp(D, 1, 1);
        AddZone(G, 0, 0, 3);
        return G;
    };
    // Limits are tested from both sides: exit delay 255 passes and 256 fails, relay time 253
    // passes and 254 fails. Group number 0 fails only when the group holds zones. Variant-bound
    // rules apply only to their variant: NetNumber 256 passes for the multiplexer, which does not
    // write it, and Address1 0 passes for GPRS.
    const std::vector<TCase> Cases = {
        {"short PadAddress",
         [](auto &D) {
             D.SetVariant(4);
             D.SetProtocol(1);
             D.SetPadAddress(QStringLiteral("1234567890123"));
         },
         true},
        {"short PadAddress unused with protocol 0",
         [](auto &D) {
             D.SetVariant(4);
             D.SetProtocol(0);
         },
         false},
        {"Address1 0 radio",
         [](auto &D) {
             D.SetVariant(5);
             D.SetAddress1(0);
         },
         true},
        {"Address1 257 radio",
         [](auto &D) {
             D.SetVariant(6);
             D.SetAddress1(257);
         },
         true},
        {"Address1 0 packet", [](auto &D) { D.SetVariant(9); }, true},
        {"Address1 0 multiplexer",
         [](auto &D) {
             D.SetVariant(10);
             D.SetSubnetCount(1);
         },
         true},
        {"Address1 0 GPRS", [](auto &D) { D.SetVariant(11); }, false},
        {"SubnetCount 0",
         [](auto &D) {
             D.SetVariant(10);
             D.SetAddress1(1);
         },
         true},
        {"SubnetCount 257",
         [](auto &D) {
             D.SetVariant(10);
             D.SetAddress1(1);
             D.SetSubnetCount(257);
         },
         true},
        {"PCO2Address 257",
         [](auto &D) {
             D.SetVariant(10);
             D.SetAddress1(1);
             D.SetSubnetCount(1);
             D.SetPCO2Address(257);
         },
         true},
        {"retranslation address 257",
         [](auto &D) {
             D.SetVariant(5);
             D.SetAddress1(1);
             D.SetRetrans(2, MakeRetransPair(1, 257));
         },
         true},
        {"ZoneReactionTime 4", [](auto &D) { D.SetZoneReactionTime(4); }, true},
        {"NetNumber 256", [](auto &D) { D.SetNetNumber(256); }, true},
        {"NetNumber 256 multiplexer",
         [](auto &D) {
             D.SetVariant(10);
             D.SetAddress1(1);
             D.SetSubnetCount(1);
             D.SetNetNumber(256);
         },
         false},
        {"group Number 0 holding zones", [&](auto &D) { WithZone(D).SetNumber(0); }, true},
        {"group Number 3 holding zones", [&](auto &D) { WithZone(D).SetNumber(3); }, true},
        {"group Number 0 without zones", [](auto &D) { Grp(D, 1, 1).SetNumber(0); }, false},
        {"ArmType 4", [](auto &D) { Grp(D, 1, 1).SetArmType(4); }, true},
        {"EntryDelay 256", [](auto &D) { Grp(D, 0, 1).SetEntryDelay(256); }, true},
        {"ExitDelay 256", [](auto &D) { Grp(D, 0, 1).SetExitDelay(256); }, true},
        {"ExitDelay 255", [](auto &D) { Grp(D, 0, 1).SetExitDelay(255); }, false},
        {"relay Mode 6", [](auto &D) { Tac(D, 0).SetReleMode(2, 6); }, true},
        {"relay OnTime 254", [](auto &D) {
             Tac(D, 1).SetReleMode(1, 1);
             Tac(D, 1).SetReleTime(1, 254);
         },
         true},
        {"relay OnTime 253", [](auto &D) {
             Tac(D, 1).SetReleMode(1, 1);
             Tac(D, 1).SetReleTime(1, 253);
         },
         false},
        {"relay Watch 2", [](auto &D) {
             Tac(D, 1).SetReleMode(2, 1);
             Tac(D, 1).SetReleWatch(2, 2);
         },
         true},
        {"TamperOutputs 8", [](auto &D) { Tac(D, 0).SetTamperOutputs(8); }, true},
        {"lock 1 128", [](auto &D) { Tac(D, 0).TM()->SetTMLock(1, 128); }, true},
        {"zone Type 15", [&](auto &D) { WithZone(D).Zone(0)->SetType(15); }, true},
        {"zone Outputs 8", [&](auto &D) { WithZone(D).Zone(0)->SetOutputs(8); }, true},
        {"Variant 12", [](auto &D) { D.SetVariant(12); }, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        auto D = NewDevice();
        C.Set(*D);
        // A failing case must produce RangeError; any other must give an empty text, meaning
        // Encode threw nothing.
        EXPECT_EQ(MessageOf([&] { Encode(*D); }), C.Fails ? RangeError : QString());
    }
}

TEST(Lorin6Image, EncodingADamagedTreeRaisesAClearError)
{
    // Filled with 0x5A so that a partial write would show against Before.
    TImage I;
    I.fill(0x5A);
    const TImage Before = I;
    // A default-constructed device starts with no children, and they are added one at a time to
    // show which check fails at each stage.
    TLorin6Device Bare;
    EXPECT_EQ(MessageOf([&] { Bare.EEGetData(I.data()); }),
              QStringLiteral("TLorin6Device.EEGetData: the device lacks a tactic"));
    // Tactic 0 alone does not satisfy the check; the message stays the same until tactic 1 exists
    // too.
    Bare.AddChild(new TLorin6Tactic(0));
    EXPECT_EQ(MessageOf([&] { Bare.EEGetData(I.data()); }),
              QStringLiteral("TLorin6Device.EEGetData: the device lacks a tactic"));
    Bare.AddChild(new TLorin6Tactic(1));
    EXPECT_EQ(MessageOf([&] { Bare.EEGetData(I.data()); }),
              QStringLiteral("TLorin6Device.EEGetData: a tactic lacks its key table"));
    // Only tactic 1 has a key table so far, so the message stays until tactic 0 gets one.
    Bare.TacticByKind(1)->AddChild(new TLorin6TM);
    EXPECT_EQ(MessageOf([&] { Bare.EEGetData(I.data()); }),
              QStringLiteral("TLorin6Device.EEGetData: a tactic lacks its key table"));
    // None of the failures wrote into I, so all these checks run before any byte is written.
    EXPECT_EQ(I, Before);
    // No alarm memory and no groups: the image does not need them.
    Bare.TacticByKind(0)->AddChild(new TLorin6TM);
    EXPECT_EQ(MessageOf([&] { Bare.EEGetData(I.data()); }), QString());
    // Byte 6 is 0x00, as in the image without group 1; a fresh device has 1Eh there.
    EXPECT_EQ(I[6], 0x00);
}

// ---------------------------------------------------------------------------
// Decode failures

TEST(Lorin6Image, DecodeFailuresLeaveTheDefaultTree)
{
    const QString DefaultChildren = ChildrenDump(*NewDevice());
    struct TCase {
        const char *Name;
        // Source configures the device to encode, Patch damages its image, Message is the expected
        // text, and State checks the device fields after the failure.
        std::function<void(TLorin6Device &)> Source; // the device to encode
        std::function<void(TImage &)> Patch;
        QString Message;
        std::function<void(const TLorin6Device &)> State; // device fields after the failure
    };
    const std::vector<TCase> Cases = {
        {"zone of a missing group", [](auto &) {}, [](TImage &I) { I[16 + 3] = 0x03; }, DecodeError,
         [](const auto &D) { EXPECT_EQ(D.Variant(), 5); }},
        {"zone of a missing group in record 0", [](auto &) {}, [](TImage &I) { I[0] = 0x05; }, DecodeError,
         [](const auto &D) { EXPECT_EQ(D.Variant(), 5); }},
        {"relay code 5", [](auto &) {}, [](TImage &I) { I[13] = 0x05; }, RangeError, [](const auto &) {}},
        {"relay code 7Fh", [](auto &) {}, [](TImage &I) { I[28] = 0x7F; }, RangeError, [](const auto &) {}},
        {"alarm position 14", [](auto &) {}, [](TImage &I) { I[254] = 0x01; }, RangeError,
         [](const auto &D) { EXPECT_EQ(D.Variant(), 5); }},
        {"alarm position 15, second half", [](auto &) {}, [](TImage &I) { I[255] = 0x30; }, RangeError,
         [](const auto &) {}},
        {"radio panel address FFFFh",
         [](auto &D) {
             // Address2 stays 0 and is stored as FFFFh, which decoding rejects for this variant.
             // Address1 9 on the target shows that decoding got that far.
             D.SetVariant(5);
             D.SetAddress1(9);
         },
         [](TImage &) {}, RangeError,
         [](const auto &D) {
             EXPECT_EQ(D.Variant(), 5);
             EXPECT_EQ(D.Address1(), 9);
         }},
        {"radio 6 panel address FFFFh",
         [](auto &D) {
             D.SetVariant(6);
             D.SetAddress1(4);
         },
         [](TImage &) {}, RangeError,
         [](const auto &D) {
             EXPECT_EQ(D.Variant(), 6);
             EXPECT_EQ(D.Address1(), 4);
         }},
        {"packet panel address FFFFh",
         [](auto &D) {
             D.SetVariant(9);
             D.SetAddress1(2);
         },
         [](TImage &) {}, RangeError,
         [](const auto &D) {
             EXPECT_EQ(D.Variant(), 9);
             EXPECT_EQ(D.Address1(), 2);
         }},
        {"GPRS panel address FFFFh", [](auto &D) { D.SetVariant(11); }, [](TImage &) {}, RangeError,
         [](const auto &D) { EXPECT_EQ(D.Variant(), 11); }},
        {"PIN of 3 characters",
         [](auto &D) {
             // PCO number and SMS center are decoded before the PIN, whose length check comes from
             // SetFalcomPIN, fails; the PIN is left empty.
             D.SetVariant(8);
             D.SetPCONumber(QStringLiteral("555"));
             D.SetSMSCenter(QStringLiteral("777"));
             D.SetFalcomPIN(QStringLiteral("1234"));
         },
         [](TImage &I) { I[147] = 0; }, QStringLiteral("SetFalcomPIN: Pin code must be 4 chars long"),
         [](const auto &D) {
             EXPECT_EQ(D.Variant(), 8);
             EXPECT_EQ(D.PCONumber(), QStringLiteral("555"));
             EXPECT_EQ(D.SMSCenter(), QStringLiteral("777"));
             EXPECT_EQ(D.FalcomPIN(), QString());
         }},
        {"PIN of 5 characters",
         [](auto &D) {
             // The patch puts '5' in the fifth byte of the PIN field.
             D.SetVariant(8);
             D.SetFalcomPIN(QStringLiteral("1234"));
         },
         [](TImage &I) { I[148] = '5'; }, QStringLiteral("SetFalcomPIN: Pin code must be 4 chars long"),
         [](const auto &) {}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Src = NewDevice();
        // Zones, keys and relays in both records, so that a half-decoded
        // tree would show.
        AddZone(Grp(*Src, 1, 1), 1, 2, 3);
        AddZone(Grp(*Src, 0, 1), 2, 1, 5);
        Tac(*Src, 1).SetReleMode(1, 3);
        Tac(*Src, 0).TM()->SetTM(4, TLorin6TMKey{{1, 2, 3, 4, 5, 6, 7}, 1, 0, 0});
        C.Source(*Src);
        TImage I = Encode(*Src);
        C.Patch(I);
        // FixCrc runs after the patch so that the failure comes from the content, not the
        // checksum.
        FixCrc(I);

        // The target starts as something else: variant 5 with its own tree.
        auto D = NewDevice();
        // The target has variant 5, a zone in group 2 and an alarm line. DefaultChildren matching
        // afterwards shows that all of it is replaced by the default tree, whatever the error.
        D->SetVariant(5);
        AddZone(Grp(*D, 1, 2), 5, 4, 1);
        D->AlmMem()->Events() << QStringLiteral("1");
        D->SetModified(false);
        EXPECT_EQ(MessageOf([&] { D->EESetData(I.data()); }), C.Message);
        // Only the children are compared here, because device fields depend on how far decoding
        // got, which State checks.
        EXPECT_EQ(ChildrenDump(*D), DefaultChildren);
        C.State(*D);
    }
}

// ---------------------------------------------------------------------------
// Alarm memory

TEST(Lorin6Image, AlarmMemoryLines)
{
    struct TCase {
        std::vector<std::pair<int, uint8_t>> Bytes; // offset in the area, value
        QStringList Lines;
    };
    // An empty area gives no lines.
    const std::vector<TCase> Cases = {
        {{}, {}},
        {{{3, 0x01}, {10, 0x02}}, {U("1Шлейф 4"), U("1")}},
        {{{12, 0x01}, {3, 0x02}}, {U("1Разряд Акк."), U("1Шлейф 4")}},
        {{{0, 0x10}, {13, 0x20}}, {U("2Шлейф 1"), U("2Взлом прибора")}},
        {{{1, 0x12}, {8, 0x01}, {9, 0x20}}, {U("1Группа 1"), U("1Шлейф 2"), U("2Шлейф 2"), U("2Группа 2")}},
        {{{4, 0x01}, {5, 0x01}}, {U("1Шлейф 5")}},
        {{{6, 0x03}, {7, 0x01}}, {U("1Шлейф 8"), U("1Шлейф 7")}},
        {{{11, 0x0F}}, {U("1Нет сети 220В")}},
        // A number found first before position 14 is fine there too.
        {{{2, 0x11}, {14, 0x01}, {15, 0x11}}, {U("1Шлейф 3"), U("2Шлейф 3")}},
        {{{0, 0x11}, {15, 0x10}}, {U("1Шлейф 1"), U("2Шлейф 1")}},
    };
    auto Src = NewDevice();
    const TImage Base = Encode(*Src);
    for (const TCase &C : Cases) {
        TImage I = Base;
        // No FixCrc is needed, since the area lies outside the checksum.
        for (auto [Off, V] : C.Bytes)
            I[size_t(240 + Off)] = V;
        auto D = NewDevice();
        // "old" must not survive, because decoding replaces the events with the lines taken from
        // the area.
        D->AlmMem()->Events() << QStringLiteral("old");
        D->EESetData(I.data());
        EXPECT_EQ(D->AlmMem()->Events(), C.Lines) << C.Lines.join(QLatin1Char('|')).toStdString();
        // The encoder writes an empty alarm area.
        const TImage Again = Encode(*D);
        EXPECT_EQ(Bytes(Again, 240, 16), QByteArray(16, '\0'));
    }
}

// ---------------------------------------------------------------------------
// Round trips

namespace {
// A device whose every value survives the image unchanged: the variant's own
// fields set, all others at the values a fresh device has.
std::unique_ptr<TLorin6Device> Rich(uint16_t Variant, uint16_t Protocol)
{
    auto D = NewDevice();
    D->SetVariant(Variant);
    D->SetProtocol(Protocol);
    // Variant % 4 keeps the zone reaction time within rows 0 to 3.
    D->SetZoneReactionTime(uint16_t(Variant % 4));
    // The multiplexer does not write NetNumber, so a value other than the default would not come
    // back.
    if (Variant != 10)
        D->SetNetNumber(uint16_t(Variant * 20 + 3));
    switch (Variant) {
    case 4:
        // Protocol 0 reads the pad address back empty, so it is set only with protocol 1.
        if (Protocol == 1)
            D->SetPadAddress(QStringLiteral("01234567890123"));
        break;
    case 5:
    case 6:
        // Pairs 1 (1, 256) and 3 (200, 100) each have two distinct non-zero addresses and are
        // written. 28800 = 225 * 4 * 32 decodes exactly.
        D->SetAddress1(256);
        D->SetAddress2(65535);
        D->SetRetrans(1, MakeRetransPair(1, 256));
        D->SetRetrans(3, MakeRetransPair(200, 100));
        D->SetChannelCheckTime(28800);
        break;
    case 8:
        D->SetFalcomPIN(QStringLiteral("0987"));
        D->SetPCONumber(QStringLiteral("+79001234567"));
        D->SetSMSCenter(U("Центр"));
        break;
    case 9:
        D->SetAddress1(31);
        D->SetAddress2(1000);
        break;
    case 10:
        D->SetAddress1(7);
        D->SetPCO2Address(8);
        D->SetSubnetCount(2);
        break;
    case 11:
        // GPRS carries Address2 but not Address1, which keeps its default.
        D->SetAddress2(512);
        break;
    }
    for (int A : {1, 0}) {
        TLorin6Tactic &T = Tac(*D, A);
        T.SetTamperOutputs(uint16_t(3 + A));
        // Over "Рута-Центр" the second tactic's relay is fixed at 18 s.
        const bool Fixed = A == 0 && D->IsRuta();
        T.SetReleMode(1, 1);
        T.SetReleTime(1, uint16_t(Fixed ? 18 : 34 + 4 * A));
        // 18 s with watch on is what decoding yields from the fixed byte, so the dumps still match
        // for Ruta protocols.
        T.SetReleWatch(1, uint8_t(Fixed ? 1 : A));
        T.SetReleMode(2, uint16_t(2 + A));
        TLorin6Group &G1 = Grp(*D, A, 1);
        G1.SetArmType(uint16_t(2 + A));
        // The delays come from DelayTable entries 5 or 6 and 13 or 12, and the round trip requires
        // them to decode unchanged.
        G1.SetEntryDelay(DelayTable[5 + A].Value);
        G1.SetExitDelay(DelayTable[13 - A].Value);
        AddZone(G1, 0, 8, 7);
        AddZone(G1, 5, uint16_t(A), 2);
        TLorin6Group &G2 = Grp(*D, A, 2);
        G2.SetArmType(1);
        AddZone(G2, 3, 4, 0);
        TLorin6TM &K = *T.TM();
        // Key 1 is a master key with group value 1, key 5 takes the read-at-power-up form and key
        // 8 has a non-zero code. All three are forms that KeySlots shows surviving unchanged.
        K.SetTM(1, TLorin6TMKey{{0x0A, 0x12, 0x34, 0x56, 0x78, 0x9A, uint8_t(0xBC + A)}, 1, 0, 1});
        K.SetTM(5, TLorin6TMKey{{0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 1, 0});
        K.SetTM(8, TLorin6TMKey{{0x00, 0, 0, 0, 0, 0, 1}, 0, 0, 0});
        // Lock 0 is 0 or 1 and lock 1 is 1, both well below the 128 that fails.
        K.SetTMLock(0, uint8_t(A));
        K.SetTMLock(1, 1);
    }
    return D;
}
} // namespace

TEST(Lorin6Image, EveryVariantRoundTrips)
{
    // Every variant from 0 to 11 is covered, with protocols 0 to 3 for variants 2 and 7.
    const std::pair<uint16_t, uint16_t> Cases[] = {
        {0, 1}, {1, 1}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {4, 0}, {4, 1}, {5, 1},
        {6, 1}, {7, 0}, {7, 1}, {7, 2}, {7, 3}, {8, 1}, {9, 1}, {10, 1}, {11, 1},
    };
    for (auto [Variant, Protocol] : Cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(Variant).arg(Protocol).toStdString());
        auto D = Rich(Variant, Protocol);
        const TImage I = Encode(*D);
        EXPECT_EQ(Crc8(I.data(), 240), 0);
        auto Back = NewDevice();
        // The flag is cleared first, so the check after decoding shows that EESetData sets it.
        Back->SetModified(false);
        Back->EESetData(I.data());
        EXPECT_TRUE(Back->GetModified());
        EXPECT_EQ(Dump(Back.get()), Dump(D.get()));
        // Re-encoding the decoded device must give the same bytes, so encode, decode and encode
        // again are stable.
        EXPECT_EQ(Encode(*Back), I);
    }
}

TEST(Lorin6Image, DecodingReplacesTheWholeTree)
{
    // Rich(5, 1) with an alarm line is overwritten by the default image.
    auto D = Rich(5, 1);
    D->AlmMem()->Events() << QStringLiteral("1");
    const TImage Default = Encode(*NewDevice());
    D->EESetData(Default.data());
    EXPECT_EQ(ChildrenDump(*D), ChildrenDump(*NewDevice()));
    // The device fields that the default image carries are decoded; those of
    // the radio channel stay.
    EXPECT_EQ(D->Variant(), 2);
    EXPECT_EQ(D->Address1(), 256);
    EXPECT_EQ(D->ChannelCheckTime(), 28800);
}
