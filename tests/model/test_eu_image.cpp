// Expansion-unit EEPROM image: the layout field by field for both families,
// the CRC refusal, every decoding failure, the encoder's range errors and
// pack-then-decode round trips.
#include "eu_helpers.h"
#include "common/checked.h"
#include "common/crc.h"
#include <array>
#include <algorithm>
#include <functional>
#include <map>

namespace {

using TImage = std::array<uint8_t, 256>;

class EUImage : public ::testing::Test {
protected:
    void SetUp() override { RegisterEUFamilies(); }
};

// The block is prefilled with EEh so that any byte EEGetData leaves unwritten shows up, because
// ExpectOnly wants every byte it is not told about to be 0.
TImage Pack(TCustomEUDevice &D)
{
    TImage I;
    I.fill(0xEE);
    D.EEGetData(I.data());
    return I;
}

// Byte 0 holds a CRC-8 over bytes 1 to 255. A test that edits an image calls this so that decoding
// passes the CRC check and reaches the field in question.
void FixCrc(TImage &I)
{
    I[0] = Crc8(I.data() + 1, 255);
}

// Everything the image carries, one line per item, for comparisons.
QStringList Snapshot(const TCustomEUDevice &D)
{
    QStringList S;
    // A panel's state as text lines, so that a decoded device can be compared with a whole
    // expected list at once.
    S << QStringLiteral("mask %1 protocol %2").arg(D.EUPresentMask()).arg(D.Protocol());
    for (int i = 0; i < 2; ++i) {
        const TEURele R = D.GetRele(i);
        S << QStringLiteral("rele %1: %2 %3 %4 %5 %6 %7")
                 .arg(i)
                 .arg(R.Enabled)
                 .arg(R.OnDelay)
                 .arg(R.WorkTime)
                 .arg(R.Watch)
                 .arg(R.Special)
                 .arg(R.Switching);
    }
    for (int g = 0; g < D.GroupCount(); ++g) {
        const TCustomEUGroup *G = D.Group(g);
        S << QStringLiteral("group %1: %2 %3 %4 %5")
                 .arg(G->Number())
                 .arg(G->ArmType())
                 .arg(G->EntryDelay())
                 .arg(G->ExitDelay())
                 .arg(G->Indicator());
        for (int z = 0; z < G->ZoneCount(); ++z) {
            const TCustomEUZone *Z = G->Zone(z);
            S << QStringLiteral("zone %1 in %2: %3 %4 %5")
                     .arg(Z->Connection(), 4, 16, QLatin1Char('0'))
                     .arg(G->Number())
                     .arg(Z->Type())
                     .arg(Z->Attribute())
                     .arg(Z->RelayReaction());
        }
    }
    if (const TCustomEUTM *T = D.TM()) {
        for (int k = 1; k <= T->MaxKeys(); ++k) {
            const TEUTMKey K = T->GetTM(k);
            // Empty keys are left out, so the list names only programmed slots.
            if (K == TEUTMKey())
                continue;
            QString G;
            for (int j = 0; j < 8; ++j)
                G += K.InGroup[j] ? QLatin1Char('1') : QLatin1Char('0');
            S << QStringLiteral("key %1: %2 m%3 p%4 a%5 d%6 g%7")
                     .arg(k)
                     .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(K.Code), 6).toHex()))
                     .arg(K.Master)
                     .arg(K.ReadAtPowerUp)
                     .arg(K.ArmRight)
                     .arg(K.DisarmRight)
                     .arg(G);
        }
        QString L;
        for (int g = 1; g <= 8; ++g)
            L += T->GetTMLock(g) ? QLatin1Char('1') : QLatin1Char('0');
        S << QStringLiteral("locks ") + L;
    } else {
        S << QStringLiteral("no key table");
    }
    // Only a Kavora panel adds its informativity, mode and radio address.
    if (auto *K = dynamic_cast<const TKVRDevice *>(&D))
        S << QStringLiteral("kavora %1 %2 %3").arg(K->ZoneInformativity()).arg(K->Mode()).arg(K->RadioAddress());
    return S;
}

QByteArray TreeBytes(const TCfgCell &C)
{
    TMemBuffer B(TreeSize(&C));
    SaveTree(&C, B);
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

// The arguments are in field order: enabled, on-delay, work time, watch, special, switching.
TEURele Rele(uint8_t Enabled, uint16_t On, uint16_t Work, uint8_t Watch, uint8_t Special, uint16_t Switching)
{
    TEURele R;
    R.Enabled = Enabled;
    R.OnDelay = On;
    R.WorkTime = Work;
    R.Watch = Watch;
    R.Special = Special;
    R.Switching = Switching;
    return R;
}

TEUTMKey Key(std::initializer_list<uint8_t> Code, uint8_t Master, uint8_t Rap, uint8_t Arm, uint8_t Disarm,
             uint8_t Groups)
{
    TEUTMKey K;
    std::copy(Code.begin(), Code.end(), K.Code);
    K.Master = Master;
    K.ReadAtPowerUp = Rap;
    K.ArmRight = Arm;
    K.DisarmRight = Disarm;
    for (int j = 0; j < 8; ++j)
        K.InGroup[j] = (Groups >> j) & 1;
    return K;
}

// Bytes that a check below names; all others must be 0.
void ExpectOnly(const TImage &I, const std::map<int, uint8_t> &Bytes)
{
    // Every packed image must carry a correct CRC in byte 0, whatever the test checks besides.
    EXPECT_EQ(I[0], Crc8(I.data() + 1, 255)) << "CRC";
    for (int b = 1; b < 256; ++b) {
        const auto It = Bytes.find(b);
        EXPECT_EQ(int(I[size_t(b)]), It == Bytes.end() ? 0 : int(It->second)) << "byte " << b;
    }
}

TEST_F(EUImage, NewDevices)
{
    auto L = NewLorin612();
    // A new Lorin612 panel has unit mask 3Fh, while a Kavora panel has 0. Byte 4 is 08h for both,
    // with bit 3 marking protocol 0.
    ExpectOnly(Pack(*L), {{1, 0x3F}, {4, 0x08}});
    auto K = NewKVR();
    ExpectOnly(Pack(*K), {{4, 0x08}});
}

TEST_F(EUImage, DevicePartAndRelayWords)
{
    // Flags is the expected byte 4. W1 and W2 are the relay words at bytes 5 to 6 and 7 to 8,
    // least significant byte first.
    struct Case {
        const char *What;
        uint16_t Protocol;
        TEURele R1, R2;
        uint8_t Flags;
        uint16_t W1, W2;
    } Cases[] = {
        {"defaults", 0, Rele(1, 0, 0, 0, 0, 0), Rele(1, 0, 0, 0, 0, 0), 0x08, 0x0000, 0x0000},
        {"Ольха", 1, Rele(1, 0, 0, 0, 0, 0), Rele(1, 0, 0, 0, 0, 0), 0x00, 0x0000, 0x0000},
        {"both off, specials ignored", 0, Rele(0, 10, 10, 1, 1, 2), Rele(0, 0, 0, 0, 1, 0), 0x08, 0x1F00, 0x1F00},
        {"relay 1 special", 0, Rele(1, 0, 0, 0, 1, 0), Rele(1, 0, 0, 0, 0, 0), 0x0A, 0x0000, 0x0000},
        {"relay 2 special", 1, Rele(1, 0, 0, 0, 0, 0), Rele(1, 0, 0, 0, 1, 0), 0x01, 0x0000, 0x0000},
        {"fields", 0, Rele(1, 10, 118, 1, 0, 4), Rele(1, 118, 6, 0, 0, 3), 0x08, 0x839E, 0x7E02},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        auto K = NewKVR();
        K->SetProtocol(C.Protocol);
        K->SetRele(0, C.R1);
        K->SetRele(1, C.R2);
        // The mask is set to A5h only to show that byte 1 is written apart from the relay fields.
        K->SetEUPresentMask(0xA5);
        const TImage I = Pack(*K);
        // For "fields", relay 1 packs as 8000h (switching 4 in bits 13 to 15), plus 0300h
        // (on-delay 10 as code 3 in bits 8 to 12), plus 80h (watch), plus 1Eh (work 118 as code 30
        // in bits 0 to 4), giving 839Eh. The codes fit time = 4·code − 2. A disabled relay packs
        // as 1F00h, and its special flag stays out of byte 4. In byte 4, 02h marks relay 1 special
        // and 01h marks relay 2 special.
        ExpectOnly(I, {{1, 0xA5}, {4, C.Flags}, {5, uint8_t(C.W1)}, {6, uint8_t(C.W1 >> 8)}, {7, uint8_t(C.W2)},
                       {8, uint8_t(C.W2 >> 8)}});
    }
}

TEST_F(EUImage, GroupWordsAndIndicators)
{
    auto K = NewKVR();
    // The arguments are number, arm type, indicator, entry delay and exit delay. Group 2's word
    // BCC2h at bytes 18 to 19 traces as 8000h for a present group, plus entry 240/4 = 3Ch in bits
    // 8 to 13, plus arm type 3 in bits 6 to 7 (C0h), plus exit 8/4 = 2 in bits 0 to 5.
    AddEUGroup(*K, 2, 3, 5, 240, 8);
    AddEUGroup(*K, 1, 1, 8, 0, 0);
    // Group 8 gives 8000h + 0300h (entry 12) + 80h (arm 2) + 3Fh (exit 252) = 83BFh. Its indicator
    // 15 sits in the high nibble of byte 15, next to group 7's 3.
    AddEUGroup(*K, 8, 2, 15, 12, 252);
    AddEUGroup(*K, 7, 0, 3, 4, 0);
    // Words least significant byte first; nibbles low for odd numbers.
    ExpectOnly(Pack(*K), {{4, 0x08},
                          {12, 0x58},
                          {15, 0xF3},
                          {16, 0x40},
                          {17, 0x80},
                          {18, 0xC2},
                          {19, 0xBC},
                          {28, 0x00},
                          {29, 0x81},
                          {30, 0xBF},
                          {31, 0x83}});
}

TEST_F(EUImage, ZoneBytesAndGroupNibbles)
{
    auto K = NewKVR();
    K->SetEUPresentMask(0xFF);
    TCustomEUGroup *G3 = AddEUGroup(*K, 3, 0, 0);
    TCustomEUGroup *G8 = AddEUGroup(*K, 8, 0, 1);
    // A zone's slot is input·4 + sub-input, so Conn(7, 3) is slot 31. Each slot has one byte from
    // 32 on and a nibble in bytes 64 to 79. In the nibble, bit 3 marks a used slot and the low
    // bits hold the group number minus 1, so group 3 gives Ah, twice in byte 64.
    AddEUZone(*G3, Conn(0, 0), 0, 0, 0); // slot 0
    AddEUZone(*G3, Conn(0, 1), 1, 1, 1); // slot 1
    AddEUZone(*G8, Conn(7, 3), 2, 3, 2); // slot 31: the attribute bits are written also for a Set type
    AddEUZone(*G8, Conn(2, 2), 0, 2, 3); // slot 10
    AddEUZone(*G3, 0x8000, 2, 0, 1);      // the Set input: byte 3
    const TImage I = Pack(*K);
    // Slot 1 is byte 33 = 92h: relay 1 (80h), attribute 1 in bits 4 to 5 (10h) and type 1 (02h).
    // Slot 31 is byte 63 = 7Ah: relay 2 (40h), attribute 3 (30h) and type 2 (0Ah). Byte 3 = 8Ah:
    // relay 1, bit 3 for the Set input, and group 3 as 2.
    ExpectOnly(I, {{1, 0xFF},
                   {3, 0x8A},
                   {4, 0x08},
                   {12, 0x00},
                   {13, 0x00},
                   {15, 0x10},
                   {20, 0x00},
                   {21, 0x80},
                   {30, 0x00},
                   {31, 0x80},
                   {32, 0x00},
                   {33, 0x92},
                   {42, 0xE0},
                   {63, 0x7A},
                   {64, 0xAA},
                   {69, 0x0F},
                   {79, 0xF0}});

    // Set input in group 1 with no relay reaction; byte 3 bit 3 and the number.
    auto K2 = NewKVR();
    AddEUZone(*AddEUGroup(*K2, 1, 0, 0), 0x8000, 2, 0, 0);
    // Group 1 is stored as 0 and relay reaction 0 adds nothing, so only the presence bit is left.
    EXPECT_EQ(Pack(*K2)[3], 0x08);
}

// Two groups may each hold a zone of the same address (each group checks
// only its own zones); the image has one place for it, and the zone that
// takes it is the first in list order. The later one is not encoded at all,
// so even a value that does not fit passes unseen.
TEST_F(EUImage, AnAddressUsedTwiceIsPackedFromItsFirstZone)
{
    auto K = NewKVR();
    K->SetEUPresentMask(0x01);
    TCustomEUGroup *G2 = AddEUGroup(*K, 2, 0, 0);
    TCustomEUGroup *G5 = AddEUGroup(*K, 5, 0, 1);
    AddEUZone(*G2, Conn(0, 1), 1, 1, 1);
    AddEUZone(*G2, 0x8000, 2, 0, 2);
    AddEUZone(*G5, Conn(0, 1), 3, 0, 0); // type 3 would not fit
    AddEUZone(*G5, 0x8000, 2, 0, 4);     // nor would relay reaction 4
    AddEUZone(*G5, Conn(0, 0), 0, 2, 3);
    const TImage I = Pack(*K);
    EXPECT_EQ(I[3], 0x49);  // the Set input: group 2, relay 2
    EXPECT_EQ(I[32], 0xE0); // slot 0: group 5's zone
    EXPECT_EQ(I[33], 0x92); // slot 1: group 2's zone, type 1, attribute 1, relay 1
    EXPECT_EQ(I[64], 0x9C); // slot 0 group 5, slot 1 group 2

    // In the other order the zones that do not fit come first.
    auto L = NewKVR();
    L->SetEUPresentMask(0x01);
    AddEUZone(*AddEUGroup(*L, 5, 0, 1), Conn(0, 1), 3, 0, 0);
    AddEUZone(*AddEUGroup(*L, 2, 0, 0), Conn(0, 1), 1, 1, 1);
    TImage Out;
    // Here group 5's type 3 zone is the first in list order to claim slot 1, so it is the one
    // encoded, and the whole encode fails.
    EXPECT_THROW(L->EEGetData(Out.data()), ERangeError);
}

TEST_F(EUImage, Lorin612ExtraInputsUseSlots24And28)
{
    auto L = NewLorin612();
    TCustomEUGroup *G = AddEUGroup(*L, 2, 0, 1);
    // On a Lorin612 panel S1 is packed into slot 24 (byte 56) and S2 into slot 28 (byte 60). CAh
    // is relay 3 (C0h) with type 2 (0Ah), and 82h is relay 1 with type 1. Both nibbles, in bytes
    // 76 and 78, are 9: used, group 2.
    AddEUZone(*G, Lorin612S1Connection, 2, 0, 3);
    AddEUZone(*G, Lorin612S2Connection, 1, 0, 1);
    const TImage I = Pack(*L);
    ExpectOnly(I, {{1, 0x3F},
                   {4, 0x08},
                   {12, 0x10},
                   {18, 0x00},
                   {19, 0x80},
                   {56, 0xCA},
                   {60, 0x82},
                   {76, 0x09},
                   {78, 0x09}});
}

TEST_F(EUImage, KeysMasksAndLocks)
{
    auto L = NewLorin612();
    TCustomEUTM *T = L->TM();
    T->SetTM(1, Key({1, 2, 3, 4, 5, 6}, 1, 0, 0, 1, 0x81));
    T->SetTM(9, Key({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, 0, 0, 1, 0, 0x02));
    T->SetTM(24, Key({9, 9, 9, 9, 9, 9}, 1, 1, 1, 1, 0xFF)); // read at power-up: six FFh
    T->SetTMLock(1, true);
    T->SetTMLock(8, true);
    const TImage I = Pack(*L);
    // The masks go by key number, one bit per key with key k in bit k−1. The master mask is at 9
    // to 11 (key 1 at 9 bit 0), the arm mask at 80 to 82 (key 9 at 81 bit 0, key 24 at 82 bit 7)
    // and the disarm mask at 83 to 85. The locks are in byte 87, where groups 1 and 8 give 81h.
    std::map<int, uint8_t> B{{1, 0x3F}, {4, 0x08}, {9, 0x01}, {11, 0x80}, {81, 0x01}, {82, 0x80},
                             {83, 0x01}, {85, 0x80}, {87, 0x81}};
    // Each key takes a 7-byte slot from byte 88: six code bytes, then its group mask byte.
    const int Slot1 = 88, Slot9 = 88 + 7 * 8, Slot24 = 88 + 7 * 23;
    for (int j = 0; j < 6; ++j) {
        B[Slot1 + j] = uint8_t(j + 1);
        B[Slot9 + j] = uint8_t(0xA0 + j);
        B[Slot24 + j] = 0xFF;
    }
    B[Slot1 + 6] = 0x81;
    B[Slot9 + 6] = 0x02;
    B[Slot24 + 6] = 0xFF;
    ExpectOnly(I, B);
}

TEST_F(EUImage, KavoraRadioModeShiftsTheKeys)
{
    auto K = NewKVR();
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510123456789"));
    TCustomEUTM *T = K->TM();
    ASSERT_EQ(T->MaxKeys(), 23);
    T->SetTM(1, Key({1, 2, 3, 4, 5, 6}, 1, 0, 1, 0, 0x01));
    T->SetTM(23, Key({7, 7, 7, 7, 7, 7}, 0, 0, 0, 1, 0x80));
    T->SetTM(24, Key({8, 8, 8, 8, 8, 8}, 1, 0, 1, 1, 0xFF)); // not packed while MaxKeys is 23
    const TImage I = Pack(*K);
    // Byte 4 = CCh: mode 3 in bits 6 to 7, 08h for protocol 0 and 04h for the shift. Bytes 88 to
    // 93 hold 5Fh and then the digits after 2551, low nibble first ("0123456789" gives 10h 32h 54h
    // 76h 98h). The key slots move one on, while the masks stay by key number (key 23 disarm gives
    // 85 bit 6, 40h).
    std::map<int, uint8_t> B{{4, 0xCC}, {9, 0x01}, {80, 0x01}, {85, 0x40}, {88, 0x5F}, {89, 0x10},
                             {90, 0x32}, {91, 0x54}, {92, 0x76}, {93, 0x98}};
    for (int j = 0; j < 6; ++j) {
        B[95 + j] = uint8_t(j + 1);      // key 1 in slot 1
        B[95 + 7 * 22 + j] = 7;          // key 23 in slot 23
    }
    B[95 + 6] = 0x01;
    B[95 + 7 * 22 + 6] = 0x80;
    ExpectOnly(I, B);

    // Decoding gives the same address and keys back.
    auto Back = NewKVR();
    Back->EESetData(I.data());
    EXPECT_EQ(Back->Mode(), 3);
    EXPECT_EQ(Back->RadioAddress(), QStringLiteral("25510123456789"));
    EXPECT_EQ(Back->TM()->GetTM(1), T->GetTM(1));
    EXPECT_EQ(Back->TM()->GetTM(23), T->GetTM(23));
    EXPECT_EQ(Back->TM()->GetTM(24), TEUTMKey());
}

TEST_F(EUImage, KavoraFlagsInMode0AndInformativity)
{
    auto K = NewKVR();
    K->TM()->SetTM(1, Key({0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 0, 0, 0, 0, 0));
    K->SetRadioAddress(QStringLiteral("25519999999999")); // not stored outside mode 3
    TImage I = Pack(*K);
    // In mode 0 there is no shift and no address, so key 1's code takes bytes 88 to 93.
    EXPECT_EQ(I[4], 0x08);
    EXPECT_EQ(I[88], 0x11);
    const uint8_t Codes[] = {0x22, 0x33, 0x44, 0x55, 0x66};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(I[size_t(89 + j)], Codes[j]);

    for (uint16_t Mode = 0; Mode <= 2; ++Mode)
        for (uint16_t ZI = 0; ZI <= 3; ++ZI) {
            LoadKVRInformativity(*K, ZI);
            K->SetMode(Mode);
            // Protocol 1 clears bit 3, so byte 4 is exactly ZI<<4 | Mode<<6. For example, ZI 2 in
            // mode 1 gives 20h|40h = 60h.
            K->SetProtocol(1);
            I = Pack(*K);
            EXPECT_EQ(I[4], uint8_t(ZI << 4 | Mode << 6)) << ZI << " " << Mode;
            EXPECT_EQ(I[0], Crc8(I.data() + 1, 255));
            auto Back = NewKVR();
            Back->EESetData(I.data());
            EXPECT_EQ(Back->ZoneInformativity(), ZI);
            EXPECT_EQ(Back->Mode(), Mode);
            EXPECT_EQ(Back->Protocol(), 1);
        }
}

TEST_F(EUImage, MissingKeyTable)
{
    auto K = NewKVR();
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25511111111111"));
    TCustomEUTM *T = K->TM();
    T->SetTM(2, Key({1, 1, 1, 1, 1, 1}, 1, 0, 1, 1, 1));
    K->RemoveChild(T);
    // After RemoveChild the table belongs to the test and is freed here.
    std::unique_ptr<TCfgCell> Owned(T);
    // No shift without a key table; the radio address still goes into 89..93.
    ExpectOnly(Pack(*K), {{4, 0xC8}, {87, 0xFF}, {89, 0x11}, {90, 0x11}, {91, 0x11}, {92, 0x11}, {93, 0x11}});
    auto L = NewLorin612();
    // The table is taken into the pointer while TM() can still find it, before RemoveChild
    // detaches it.
    std::unique_ptr<TCfgCell> OwnedL(L->TM());
    L->RemoveChild(L->TM());
    ExpectOnly(Pack(*L), {{1, 0x3F}, {4, 0x08}, {87, 0xFF}});
}

TEST_F(EUImage, EncoderRefusesValuesThatDoNotFit)
{
    // Each case spoils one value of a valid one-zone device. The relay and delay traces above show
    // why values fail. Work time 126 would need code 32, more than 5 bits hold. On-delay 122 gives
    // code 31, the 1Fh that reads as switched off. Entry delay 256 needs 64, more than 6 bits
    // hold.
    struct Case {
        const char *What;
        bool Kavora;
        std::function<void(TCustomEUDevice &, TCustomEUGroup &, TCustomEUZone &)> Spoil;
    } Cases[] = {
        {"protocol 2", true, [](auto &D, auto &, auto &) { D.SetProtocol(2); }},
        {"switching 8", true, [](auto &D, auto &, auto &) { D.SetRele(1, Rele(1, 0, 0, 0, 0, 8)); }},
        {"work time 126", true, [](auto &D, auto &, auto &) { D.SetRele(0, Rele(1, 0, 126, 0, 0, 0)); }},
        {"on-delay 122 would read as switched off", false,
         [](auto &D, auto &, auto &) { D.SetRele(0, Rele(1, 122, 0, 0, 0, 0)); }},
        {"group number 0", true, [](auto &, auto &G, auto &) { G.SetNumber(0); }},
        {"group number 9 (Kavora)", true, [](auto &, auto &G, auto &) { G.SetNumber(9); }},
        {"group number 7 (Lorin612)", false, [](auto &, auto &G, auto &) { G.SetNumber(7); }},
        {"arm type 4", true, [](auto &, auto &G, auto &) { G.SetArmType(4); }},
        {"entry delay 256", true, [](auto &, auto &G, auto &) { G.SetEntryDelay(256); }},
        {"exit delay 300", false, [](auto &, auto &G, auto &) { G.SetExitDelay(300); }},
        {"indicator 16", true, [](auto &, auto &G, auto &) { G.SetIndicator(16); }},
        {"zone type 3", true, [](auto &, auto &, auto &Z) { Z.SetType(3); }},
        {"zone type 128", false, [](auto &, auto &, auto &Z) { Z.SetType(128); }},
        {"attribute 4", true, [](auto &, auto &, auto &Z) { Z.SetAttribute(4); }},
        {"relay reaction 4", true, [](auto &, auto &, auto &Z) { Z.SetRelayReaction(4); }},
        {"sub-input 4", true, [](auto &, auto &, auto &Z) { Z.SetConnection(0x0004); }},
        {"input 8", false, [](auto &, auto &, auto &Z) { Z.SetConnection(0x0800); }},
        {"Set input with more bits", true, [](auto &, auto &, auto &Z) { Z.SetConnection(0x8001); }},
        {"Kavora mode 4", true, [](auto &D, auto &, auto &) { static_cast<TKVRDevice &>(D).SetMode(4); }},
        {"Kavora radio address of 13 characters", true,
         [](auto &D, auto &, auto &) {
             auto &K = static_cast<TKVRDevice &>(D);
             K.SetMode(3);
             K.SetRadioAddress(QStringLiteral("2551012345678"));
         }},
        {"Kavora informativity 4", true,
         [](auto &D, auto &, auto &) { LoadKVRInformativity(static_cast<TKVRDevice &>(D), 4); }},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        std::unique_ptr<TCustomEUDevice> D;
        if (C.Kavora)
            D = NewKVR();
        else
            D = NewLorin612();
        D->SetEUPresentMask(0xFF);
        TCustomEUGroup *G = AddEUGroup(*D, 1);
        TCustomEUZone *Z = AddEUZone(*G, Conn(1, 1));
        // The unspoiled device must pack, so that the throw below comes from the spoiled value
        // alone.
        EXPECT_NO_THROW(Pack(*D));
        C.Spoil(*D, *G, *Z);
        TImage I;
        // The pattern shows that a refused encode writes no byte at all, not even a partial image.
        I.fill(0x5A);
        EXPECT_THROW(D->EEGetData(I.data()), ERangeError);
        // The caller's block is left as it was.
        EXPECT_TRUE(std::all_of(I.begin(), I.end(), [](uint8_t B) { return B == 0x5A; }));
    }
}

TEST_F(EUImage, RadioAddressNeedsAFreeFirstKeySlot)
{
    // A plain key table (24 slots) that a file put below a Kavora device.
    auto K = NewKVR();
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000000000"));
    TMemBuffer B(TreeSize(K.get()));
    SaveTree(K.get(), B);
    // This is the offset of the key table node's class ID in the saved tree. The assert confirms
    // the Kavora table ID 112 before the test patches in 108.
    const int32_t TMNode = 8 + ParamsSize(K.get());
    ASSERT_EQ(PeekInt(B.Memory() + TMNode), 112);
    PokeInt(B.Memory() + TMNode, 108);
    // Position 4 skips the device class ID, as Reload does.
    B.SetPosition(4);
    auto F = NewKVR();
    F->ClearChildren();
    LoadTree(F.get(), B);
    ASSERT_EQ(F->TM()->ClassID(), 108);
    ASSERT_EQ(F->TM()->MaxKeys(), 24);
    // Only Code[1] is set, which is enough to make key 1 non-empty.
    TEUTMKey Key;
    Key.Code[1] = 0x77;
    F->TM()->SetTM(1, Key);
    TImage I;
    // In mode 3 the first slot holds the radio address, and this 24-key table still places key 1
    // there, so encoding is refused.
    EXPECT_THROW(F->EEGetData(I.data()), ERangeError);
    F->SetMode(0);
    EXPECT_NO_THROW(F->EEGetData(I.data()));
    // In mode 0 key 1 is back in slot 0, so its Code[1] lands in byte 89.
    EXPECT_EQ(I[89], 0x77);
}

TEST_F(EUImage, WrongCrcChangesNothing)
{
    for (bool Kavora : {false, true}) {
        SCOPED_TRACE(Kavora ? "Kavora" : "Lorin612");
        std::unique_ptr<TCustomEUDevice> D;
        if (Kavora)
            D = NewKVR(QStringLiteral("X"));
        else
            D = NewLorin612(QStringLiteral("X"));
        TCustomEUGroup *G = AddEUGroup(*D, 1, 0, 0, 8, 8);
        AddEUZone(*G, Conn(0, 0), 2);
        D->TM()->SetTM(3, Key({3, 3, 3, 3, 3, 3}, 1, 0, 0, 0, 0));
        // The flag is cleared so that the check after the failed decode measures only EESetData.
        D->SetModified(false);
        const QByteArray Before = TreeBytes(*D);

        // Another configuration's image, mode 3 and informativity 2, with
        // its CRC off by one.
        auto Other = NewKVR();
        Other->SetMode(3);
        Other->SetRadioAddress(QStringLiteral("25519876543210"));
        AddEUZone(*AddEUGroup(*Other, 2), 0x8000, 2);
        TImage I = Pack(*Other);
        I[4] |= 0x20;
        FixCrc(I);
        // Adding 1 modulo 256 never gives the right CRC back, so the image is always refused.
        I[0] = uint8_t(I[0] + 1);
        EXPECT_EQ(MessageOf([&] { D->EESetData(I.data()); }), QString::fromUtf8("Ошибка декодирования EEPROM"));
        EXPECT_EQ(TreeBytes(*D), Before);
        EXPECT_FALSE(D->GetModified());
    }
}

TEST_F(EUImage, DecodingFailuresResetTheTreeAndRaise)
{
    // A base image: mask, Ольха, relay 2 programmed, groups 1 and 2, one
    // zone and one key.
    auto Base = [] {
        auto K = NewKVR();
        K->SetEUPresentMask(0x01);
        K->SetProtocol(1);
        K->SetRele(0, Rele(0, 0, 0, 0, 0, 0));
        K->SetRele(1, Rele(1, 10, 14, 1, 1, 2));
        AddEUGroup(*K, 1, 0, 0);
        AddEUZone(*AddEUGroup(*K, 2, 0, 1), Conn(0, 1));
        K->TM()->SetTM(1, Key({1, 2, 3, 4, 5, 6}, 1, 0, 0, 0, 0));
        return Pack(*K);
    };
    struct Case {
        const char *What;
        bool Kavora;
        std::function<void(TImage &)> Spoil;
        QString Msg;
    } Cases[] = {
        {"zone nibble names group 5", true, [](TImage &I) { I[64] = 0x0C; },
         QStringLiteral("TCustomEUDevice.EESetData: UnpackZones: zone config error")},
        {"Set input in group 4", false, [](TImage &I) { I[3] = 0x0B; },
         QStringLiteral("TCustomEUDevice.EESetData: UnpackZones: set config error")},
        {"seven groups on a Lorin612 panel", false,
         [](TImage &I) {
             for (int n = 0; n < 8; ++n)
                 I[size_t(17 + 2 * n)] = 0x80;
         },
         QStringLiteral("TCustomEUDevice.AddChild: MaxGroupCount reached")},
        {"more zones than the panel has inputs", true,
         [](TImage &I) {
             // Mask 1: at most 8 + 3 + 1 zones.
             for (int i = 0; i < 16; ++i)
                 I[size_t(64 + i)] = 0x88;
         },
         QStringLiteral("TCustomEUGroup.AddChild: TotalZoneCount reached")},
    };
    // The cases cover four failures. Byte 64 = 0Ch puts slot 0 in group 5, which the image never
    // declares. Byte 3 = 0Bh declares a Set input in group 4. Setting the high bit of all eight
    // group words adds groups until the Lorin612 limit throws. Marking all 32 slots for group 1
    // goes past the twelve zones mask 1 allows.
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        TImage I = Base();
        C.Spoil(I);
        FixCrc(I);
        std::unique_ptr<TCustomEUDevice> D;
        if (C.Kavora)
            D = NewKVR();
        else
            D = NewLorin612();
        // The extra group 3 is there to show that the failed decode drops the tree that was there
        // before.
        AddEUGroup(*D, 3);
        EXPECT_EQ(MessageOf([&] { D->EESetData(I.data()); }), C.Msg);
        // Device fields decoded, no groups, an empty key table of the family.
        EXPECT_EQ(D->EUPresentMask(), 0x01);
        EXPECT_EQ(D->Protocol(), 1);
        EXPECT_EQ(D->GetRele(0), TEURele());
        EXPECT_EQ(D->GetRele(1), Rele(1, 10, 14, 1, 1, 2));
        EXPECT_EQ(D->GroupCount(), 0);
        ASSERT_EQ(D->ChildCount(), 1);
        ASSERT_NE(D->TM(), nullptr);
        EXPECT_EQ(D->TM()->ClassID(), C.Kavora ? 112 : 116);
        EXPECT_EQ(D->TM()->GetTM(1), TEUTMKey());
    }

    // A Kavora image in mode 3 keeps mode and address through the failure.
    auto K = NewKVR();
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000000007"));
    AddEUGroup(*K, 1);
    TImage I = Pack(*K);
    // The low nibble Fh of byte 70 is slot 12, used, in group 8, a group this image does not hold.
    I[70] = 0x0F; // slot 12: group 8
    FixCrc(I);
    auto D = NewKVR();
    EXPECT_EQ(MessageOf([&] { D->EESetData(I.data()); }),
              QStringLiteral("TCustomEUDevice.EESetData: UnpackZones: zone config error"));
    EXPECT_EQ(D->Mode(), 3);
    EXPECT_EQ(D->RadioAddress(), QStringLiteral("25510000000007"));
    // The mode, the address and the 23-key table all survive the failure.
    EXPECT_EQ(D->TM()->MaxKeys(), 23);
}

TEST_F(EUImage, DecodingDetails)
{
    TImage I{};
    I[1] = 0x40; // a unit bit beyond the Lorin612 inputs is kept
    I[4] = 0x04; // shifted keys: a Lorin612 table has 24 keys, so no shift
    PokeWord(I.data() + 5, 0x1F80); // 1Fh in bits 8..12: switched off, whatever else is set
    PokeWord(I.data() + 7, 0xEFFF); // on 0Fh, work 1Fh, watch, switching 7; bits 5..6 not read
    // Byte 25 is the high byte of group 5's word (16 + 2·4), so only the presence bit is set
    // there.
    I[2 * 4 + 16 + 1] = 0x80;        // group 5, no delays, arm type 0
    PokeWord(I.data() + 16, 0xFFFF); // group 1: all fields at their widest
    I[12] = 0x0E;                    // group 1 indicator 14
    I[64 + 2] = 0x8C;                // slot 4 (low nibble) in group 5, slot 5 in group 1
    I[32 + 5] = 0xFF;                // slot 5: Set type, attribute dropped, both relays
    I[32 + 4] = 0x35;                // slot 4: type bit 1 clear, attribute 3, bits 0 and 2 ignored
    for (int j = 0; j < 6; ++j)
        I[size_t(88 + j)] = 0xFF;    // key 1: read at power-up
    I[94] = 0x0F;
    I[87] = 0x5A;
    FixCrc(I);
    auto L = NewLorin612();
    L->EESetData(I.data());
    // Byte 4 lacks bit 3, so the protocol is 1. In the EFFFh relay word, on code 0Fh gives 4·15−2
    // = 58 and work code 1Fh gives 4·31−2 = 122. Group 1's FFFFh gives arm 3 and 3Fh·4 = 252 for
    // both delays. Key 1's mask 0Fh gives groups 1 to 4, and 5Ah gives locks on groups 2, 4, 5 and
    // 7.
    EXPECT_EQ(Snapshot(*L), (QStringList{
                                "mask 64 protocol 1",
                                "rele 0: 0 0 0 0 0 0",
                                "rele 1: 1 58 122 1 0 7",
                                "group 1: 3 252 252 14",
                                "zone 0101 in 1: 2 0 3",
                                "group 5: 0 0 0 0",
                                "zone 0100 in 5: 0 3 0",
                                "key 1: ffffffffffff m0 p1 a0 d0 g11110000",
                                "locks 01011010",
                            }));
    EXPECT_TRUE(L->GetModified()); // decoding stores through the setters
}

TEST_F(EUImage, RadioAddressDecoding)
{
    TImage I{};
    I[4] = 0xC8;
    I[88] = 0x5F;
    I[89] = 0x10;
    I[90] = 0xBA; // nibbles above 9: the characters after "9"
    I[91] = 0x00;
    I[92] = 0xFF;
    I[93] = 0x21;
    FixCrc(I);
    auto K = NewKVR();
    K->SetRadioAddress(QStringLiteral("99990000000000"));
    K->EESetData(I.data());
    EXPECT_EQ(K->RadioAddress(), QStringLiteral("255101:;00??12"));
    // Outside mode 3 the address stays.
    I[4] = 0x48;
    FixCrc(I);
    K->EESetData(I.data());
    EXPECT_EQ(K->Mode(), 1);
    EXPECT_EQ(K->RadioAddress(), QStringLiteral("255101:;00??12"));
    // The first four digits are not stored: 2551 comes back.
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("12345678901234"));
    const TImage J = Pack(*K);
    K->EESetData(J.data());
    EXPECT_EQ(K->RadioAddress(), QStringLiteral("25515678901234"));
}

// A rich configuration of either family for the round trips.
template <typename D>
std::unique_ptr<D> Rich()
{
    auto Dev = NewDeviceOf<D>(QStringLiteral("R"));
    // Mask 05h allows the inputs used here, up to Conn(5, 0) in slot 20. Keys stop at 23, so they
    // also fit the Kavora table that mode 3 shortens.
    Dev->SetEUPresentMask(0x05);
    Dev->SetRele(0, Rele(1, 10, 118, 1, 1, 0));
    Dev->SetRele(1, Rele(1, 0, 6, 0, 0, 4));
    TCustomEUGroup *G3 = AddEUGroup(*Dev, 3, 2, 0, 240, 8);
    TCustomEUGroup *G1 = AddEUGroup(*Dev, 1, 3, 2, 8, 0);
    AddEUZone(*G3, Conn(0, 0), 2, 0, 1);
    AddEUZone(*G3, Conn(0, 3), 1, 2, 2);
    AddEUZone(*G1, Conn(2, 1), 0, 1, 0);
    AddEUZone(*G1, Conn(1, 0), 2, 0, 3);
    AddEUZone(*G1, Conn(5, 0), 0, 3, 3);
    TCustomEUTM *T = Dev->TM();
    T->SetTM(1, Key({1, 2, 3, 4, 5, 6}, 1, 0, 1, 0, 0x05));
    T->SetTM(12, Key({0xDE, 0xAD, 0xBE, 0xEF, 0, 1}, 0, 0, 1, 1, 0x20));
    T->SetTM(23, Key({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 1, 0x01));
    T->SetTMLock(3, true);
    T->SetTMLock(6, true);
    return Dev;
}

TEST_F(EUImage, RoundTripsKeepEverythingTheImageHolds)
{
    {
        auto L = Rich<TLorin612Device>();
        // The S1 and S2 zones decode as connections 0600h and 0700h, the inputs of slots 24 and
        // 28.
        AddEUZone(*L->GroupByNumber(3), Lorin612S1Connection, 0, 1, 1);
        AddEUZone(*L->GroupByNumber(1), Lorin612S2Connection, 1, 0, 2);
        L->TM()->SetTM(24, Key({6, 5, 4, 3, 2, 1}, 1, 0, 0, 0, 0x80));
        const TImage I = Pack(*L);
        auto Back = NewLorin612();
        Back->EESetData(I.data());
        // Groups come back in number order, zones in slot order.
        EXPECT_EQ(Snapshot(*Back), (QStringList{
                                       "mask 5 protocol 0",
                                       "rele 0: 1 10 118 1 1 0",
                                       "rele 1: 1 0 6 0 0 4",
                                       "group 1: 3 8 0 2",
                                       "zone 0100 in 1: 2 0 3",
                                       "zone 0201 in 1: 0 1 0",
                                       "zone 0500 in 1: 0 3 3",
                                       "zone 0700 in 1: 1 0 2",
                                       "group 3: 2 240 8 0",
                                       "zone 0000 in 3: 2 0 1",
                                       "zone 0003 in 3: 1 2 2",
                                       "zone 0600 in 3: 0 1 1",
                                       "key 1: 010203040506 m1 p0 a1 d0 g10100000",
                                       "key 12: deadbeef0001 m0 p0 a1 d1 g00000100",
                                       "key 23: ffffffffffff m0 p1 a0 d1 g10000000",
                                       "key 24: 060504030201 m1 p0 a0 d0 g00000001",
                                       "locks 00100100",
                                   }));
        EXPECT_EQ(Pack(*Back), I);
    }
    {
        auto K = Rich<TKVRDevice>();
        K->SetMode(3);
        K->SetRadioAddress(QStringLiteral("25510123456789"));
        K->SetProtocol(1);
        // This Set input is stored with relay reaction 0 and decodes with relay reaction 3.
        AddEUZone(*K->GroupByNumber(3), 0x8000, 2, 0, 0);
        const TImage I = Pack(*K);
        auto Back = NewKVR();
        Back->EESetData(I.data());
        EXPECT_EQ(Snapshot(*Back), (QStringList{
                                       "mask 5 protocol 1",
                                       "rele 0: 1 10 118 1 1 0",
                                       "rele 1: 1 0 6 0 0 4",
                                       "group 1: 3 8 0 2",
                                       "zone 0100 in 1: 2 0 3",
                                       "zone 0201 in 1: 0 1 0",
                                       "zone 0500 in 1: 0 3 3",
                                       "group 3: 2 240 8 0",
                                       "zone 0000 in 3: 2 0 1",
                                       "zone 0003 in 3: 1 2 2",
                                       "zone 8000 in 3: 2 0 3", // Set input: relay reaction 3
                                       "key 1: 010203040506 m1 p0 a1 d0 g10100000",
                                       "key 12: deadbeef0001 m0 p0 a1 d1 g00000100",
                                       "key 23: ffffffffffff m0 p1 a0 d1 g10000000",
                                       "locks 00100100",
                                       "kavora 0 3 25510123456789",
                                   }));
        TImage J = Pack(*Back);
        // Byte 3 was 0Ah (presence 08h plus group 3 as 2). Repacking the decoded relay reaction 3
        // adds C0h. With that byte restored and the CRC fixed, everything else matches.
        EXPECT_EQ(J[3], 0xCA);
        J[3] = I[3];
        FixCrc(J);
        EXPECT_EQ(J, I);
    }
}

TEST_F(EUImage, RoundTripDifferences)
{
    auto K = NewKVR();
    K->SetEUPresentMask(0x01);
    // A relay that is not enabled is packed as switched off, so every field comes back as 0.
    K->SetRele(1, Rele(0, 10, 10, 1, 1, 3)); // not programmed: back all 0
    TCustomEUGroup *G = AddEUGroup(*K, 2, 0, 1);
    AddEUZone(*G, 0x8000, 2, 0, 0, QStringLiteral("set"));
    // Type 2 zones lose their attribute in the image, so 3 comes back as 0.
    AddEUZone(*G, Conn(0, 2), 2, 3, 1, QStringLiteral("z")); // Set type: attribute back 0
    // A read-at-power-up key is stored with six FFh code bytes, so its code is lost.
    K->TM()->SetTM(5, Key({1, 2, 3, 4, 5, 6}, 0, 1, 0, 0, 0)); // read at power-up: code back FFh
    G->SetName(QStringLiteral("g"));
    auto Back = NewKVR();
    const TImage I = Pack(*K);
    Back->EESetData(I.data());
    EXPECT_EQ(Back->GetRele(1), TEURele());
    const TCustomEUGroup *BG = Back->GroupByNumber(2);
    ASSERT_NE(BG, nullptr);
    EXPECT_TRUE(BG->Name().isEmpty()); // names are not in the image
    ASSERT_NE(BG->ZoneByConnection(0x8000), nullptr);
    ASSERT_NE(BG->ZoneByConnection(Conn(0, 2)), nullptr);
    EXPECT_EQ(BG->ZoneByConnection(0x8000)->RelayReaction(), 3);
    EXPECT_EQ(BG->ZoneByConnection(0x8000)->Type(), 2);
    EXPECT_EQ(BG->ZoneByConnection(Conn(0, 2))->Attribute(), 0);
    EXPECT_EQ(BG->ZoneByConnection(Conn(0, 2))->Type(), 2);
    EXPECT_EQ(BG->ZoneByConnection(Conn(0, 2))->RelayReaction(), 1);
    EXPECT_EQ(Back->TM()->GetTM(5), Key({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 1, 0, 0, 0));
    EXPECT_NE(dynamic_cast<TKVRGroup *>(Back->Group(0)), nullptr);
    EXPECT_NE(dynamic_cast<TKVRZone *>(BG->Zone(0)), nullptr);
}

TEST_F(EUImage, GroupsOneAndThree)
{
    auto L = NewLorin612();
    AddEUGroup(*L, 1, 0, 0);
    // Group 1 has no zones, yet its word still carries the presence bit, so the decode recreates
    // it as an empty group.
    AddEUZone(*AddEUGroup(*L, 3, 1, 2), Conn(4, 2), 1, 0, 3);
    auto Back = NewLorin612();
    const TImage I = Pack(*L);
    Back->EESetData(I.data());
    EXPECT_EQ(Snapshot(*Back), Snapshot(*L));
    EXPECT_EQ(Back->GroupCount(), 2);
    EXPECT_EQ(Back->TotalZoneCount(), 1);
}

} // namespace
