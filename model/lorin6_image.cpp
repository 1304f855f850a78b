// The 256-byte EEPROM image of a Lorin6 panel: two tactic records, 16 key
// slots, the interface settings of the variant, the zone reaction code, the
// network number, the CRC-8 and the alarm memory that the panel writes.
#include "common/checked.h"
#include "common/codepage.h"
#include "common/crc.h"
#include "model/lorin6.h"
#include <cstring>

namespace {

// The interface settings run from 144 to 236 inclusive, so EEGetData zeroes 236 - 144 + 1 = 93
// bytes there.
constexpr int32_t DevicePart = 144;    // 144..236: interface settings
constexpr int32_t DevicePartEnd = 236;
constexpr int32_t ZoneTimeByte = 237;
constexpr int32_t NetNumberByte = 238;
// Byte 239 holds the CRC-8 of bytes 0..238; the alarm area after it lies outside the CRC.
constexpr int32_t CrcByte = 239;
constexpr int32_t AlarmArea = 240;     // 240..255, written by the panel
// Slot index is 8 * Record + K - 1, eight slots per record: record 0 uses bytes 32..87, record 1
// bytes 88..143, and 32 + 16 * 7 = 144 ends exactly where the interface settings begin.
constexpr int32_t KeySlots = 32;       // 16 slots of 7 bytes
constexpr int32_t KeySlotSize = 7;

// Relay code by mode 0..5 (mode 1 is built from the on-time instead).
constexpr std::array<uint8_t, 6> ReleModeCode{0x00, 0x80, 0x04, 0x01, 0x02, 0x03};
// Relay mode by code 0..4 (bit 7 clear).
constexpr std::array<uint16_t, 5> ReleCodeMode{0, 3, 4, 5, 2};
// Byte 237 by ZoneReactionTime 0..3.
constexpr std::array<uint8_t, 4> ZoneTimeCode{0xF8, 0xF0, 0xE0, 0xC0};
// Variant by stored variant code 10..15.
constexpr std::array<uint16_t, 6> VariantByCode{2, 11, 4, 10, 6, 7};

// Adds a new element to Parent, which owns it from then on.
template <typename T>
T *Attach(TCfgCell &Parent, std::unique_ptr<T> Cell)
{
    // AddChild runs while the unique_ptr still owns the cell, so if it throws the cell is freed;
    // ownership passes to Parent only after it returns.
    Parent.AddChild(Cell.get());
    return Cell.release();
}

[[noreturn]] void DecodeError()
{
    throw Exception(QStringLiteral("Ошибка декодирования EEPROM"));
}

uint8_t ToByte(int64_t V)
{
    // Narrows V to a byte through RangeCheck, so a value such as an address of 0 minus one is
    // never silently truncated.
    return RangeCheck<uint8_t>(V);
}

void Check(bool InRange)
{
    if (!InRange)
        throw ERangeError();
}

// A 16-bit address; 0 is stored as FFFFh.
void PutAddress16(uint8_t *P, uint16_t Address)
{
    // Every address is stored minus one with unsigned wrap: address 1 becomes 0000h and address 0
    // becomes FFFFh.
    PokeWord(P, uint16_t(Address - 1));
}

// Up to MaxChars characters of S and a terminating 00h.
void PutText(uint8_t *P, const QString &S, int32_t MaxChars)
{
    // The text is cut to MaxChars before conversion; Windows-1251 is a single-byte code page, so
    // the field needs MaxChars + 1 bytes, e.g. 4 + 1 for the PIN.
    const QByteArray B = ToCp1251(S.left(MaxChars));
    std::memcpy(P, B.constData(), size_t(B.size()));
    P[B.size()] = 0;
}

// A text that ends at its first 00h and never runs past its field.
QString GetText(const uint8_t *P, int32_t FieldSize)
{
    // memchr searches only the field, so a field without 00h yields all FieldSize bytes.
    const void *Nul = std::memchr(P, 0, size_t(FieldSize));
    const int32_t Len = Nul ? int32_t(static_cast<const uint8_t *>(Nul) - P) : FieldSize;
    return FromCp1251(reinterpret_cast<const char *>(P), Len);
}

uint8_t ZoneByte(const TLorin6Zone &Z)
{
    // A zone whose parent is not a group cannot be encoded and raises.
    const auto *G = CellCast<TLorin6Group>(Z.Parent());
    if (!G)
        throw Exception(QStringLiteral("TLorin6Device.EEGetData: zone without a group"));
    // Group numbers other than 1 and 2 raise ERangeError.
    const int32_t Group = int32_t(G->Number()) - 1; // bit 0: group 1 or 2
    Check(Group >= 0 && Group <= 1);
    Check(Z.Type() <= 14);    // Type + 1 in bits 1-4
    Check(Z.Outputs() <= 7);  // bits 5-7
    // Type is stored plus one so that 0 in bits 1-4 means no zone on decode. Example: group 2,
    // type 3, outputs 5 gives 1 | 4 << 1 | 5 << 5 = A9h.
    return uint8_t(Group | ((Z.Type() + 1) << 1) | (Z.Outputs() << 5));
}

uint16_t GroupWord(const TLorin6Group *G)
{
    // The word 0 has bit 7 clear, which UnpackTactic reads as an absent group.
    if (!G)
        return 0;
    Check(G->ArmType() <= 3);
    // Delays are stored in steps of 4 and the remainder is dropped: an exit delay of 30 is stored
    // as 7 and decodes as 28.
    Check(G->ExitDelay() / 4 <= 0x3F && G->EntryDelay() / 4 <= 0x3F);
    // Bit 7 marks the group present. Example: exit 20, entry 8, arm type 1 gives 5 | 80h | 2 << 8
    // | 1 << 14 = 4285h.
    return uint16_t((G->ExitDelay() / 4) | 0x80 | ((G->EntryDelay() / 4) << 8) | (G->ArmType() << 14));
}

uint8_t ReleByte(const TLorin6Tactic &T, int32_t Index)
{
    // Modes 0 and 2..5 map straight to a code; mode 1 is built from the on-time, with bit 7 set
    // and the watch flag in bit 6.
    const uint16_t Mode = T.GetReleMode(Index);
    Check(Mode < ReleModeCode.size());
    if (Mode != 1)
        return ReleModeCode[Mode];
    const uint16_t OnTime = T.GetReleTime(Index);
    // The code rounds to the nearest step of the decoder's C * 4 - 2: an on-time of 18 gives 5,
    // which decodes to 18 again; with watch on, that is C5h. On-times above 253 exceed 3Fh and
    // raise.
    const int32_t Code = OnTime == 0 ? 0 : (int32_t(OnTime) + 2) / 4;
    Check(Code <= 0x3F);
    Check(T.GetReleWatch(Index) <= 1);
    return uint8_t(0x80 | (T.GetReleWatch(Index) << 6) | Code);
}

void PutKeySlot(uint8_t *P, const TLorin6TMKey &K)
{
    // An empty slot is all 00h and a key read at power-up is all FFh; otherwise the 7 code bytes
    // are copied.
    if (K.Group == TLorin6TMKey::EmptyGroup)
        std::memset(P, 0x00, KeySlotSize);
    else if (K.ReadAtPowerUp)
        std::memset(P, 0xFF, KeySlotSize);
    else
        std::memcpy(P, K.Code.data(), KeySlotSize);
    // Only the low nibble of byte 0 survives; bit 7 carries Master and bit 6 marks group 1. A
    // power-up slot thus keeps 0Fh in its low nibble, which GetKeySlot looks for.
    P[0] = uint8_t((P[0] & 0x0F) | (K.Master ? 0x80 : 0) | (K.Group == 1 ? 0x40 : 0));
}

TLorin6TMKey GetKeySlot(const uint8_t *P)
{
    // An all-zero slot decodes as a default-constructed key.
    TLorin6TMKey K;
    bool Empty = true;
    for (int32_t I = 0; I < KeySlotSize; ++I)
        Empty = Empty && P[I] == 0;
    if (Empty)
        return K;
    K.Code[0] = P[0] & 0x0F;
    bool AllFF = true;
    for (int32_t I = 1; I < KeySlotSize; ++I) {
        K.Code[size_t(I)] = P[I];
        AllFF = AllFF && P[I] == 0xFF;
    }
    K.Master = (P[0] & 0x80) ? 1 : 0;
    K.Group = (P[0] & 0x40) ? 1 : 0;
    // A power-up key is recognised by a low nibble of 0Fh and bytes 1..6 all FFh; its Code keeps
    // those bytes.
    K.ReadAtPowerUp = (K.Code[0] == 0x0F && AllFF) ? 1 : 0;
    return K;
}

// The channel check period T as n, m with T ~ n*m*32.
void PutChannelCheck(uint8_t *P, int32_t Seconds)
{
    // Negative periods raise; 0 is stored as 00h 00h.
    Check(Seconds >= 0);
    if (Seconds == 0) {
        P[0] = 0;
        P[1] = 0;
        return;
    }
    // N rounds Seconds / 32 to the nearest value, then N is halved and M doubled until N fits 254.
    // Example: 20000 s gives N = 625, then 312 with M = 2, then 156 with M = 4, which decodes to
    // 156 * 4 * 32 = 19968 s. Periods of 1..15 s give N = 0.
    int64_t N = (int64_t(Seconds) + 16) / 32;
    int64_t M = 1;
    while (N > 254) {
        N /= 2;
        M *= 2;
    }
    // Periods that need M above 128 raise.
    Check(M <= 128);
    P[0] = uint8_t(N);
    P[1] = uint8_t(M);
}

} // namespace

// ---------------------------------------------------------------------------
// Encoding

void TLorin6Device::EEGetData(uint8_t *Image)
{
    // The record layout needs both tactics, each with its key table; a device
    // from a damaged base file may lack them.
    const TLorin6Tactic *Automated = TacticByKind(1);
    const TLorin6Tactic *Second = TacticByKind(0);
    if (!Automated || !Second)
        throw Exception(QStringLiteral("TLorin6Device.EEGetData: the device lacks a tactic"));
    if (!Automated->TM() || !Second->TM())
        throw Exception(QStringLiteral("TLorin6Device.EEGetData: a tactic lacks its key table"));

    // Bytes that nothing writes stay FFh, except the interface settings, which start zeroed.
    std::memset(Image, 0xFF, ImageSize);
    std::memset(Image + DevicePart, 0x00, DevicePartEnd - DevicePart + 1);
    PackTactic(Image, 0, *Automated);
    PackTactic(Image, 1, *Second);
    // PackDevice runs last: it ORs the variant into byte 14 next to the tamper outputs that record
    // 0 has written there, changes byte 30 of record 1, and then computes the CRC over the
    // finished image.
    PackDevice(Image);
}

void TLorin6Device::PackTactic(uint8_t *Image, int32_t Record, const TLorin6Tactic &Tactic) const
{
    // Records are 16 bytes: record 0 is bytes 0..15 and record 1 is bytes 16..31.
    uint8_t *R = Image + 16 * Record;
    // The zone of each input 0..5 as FindZone finds it (the last in list
    // order), noted in one walk over the groups.
    std::array<const TLorin6Zone *, 6> ByNumber{};
    for (const TCfgCell *G : Tactic.Children())
        if (CellCast<TLorin6Group>(G))
            for (const TCfgCell *C : G->Children())
                if (const auto *Z = CellCast<TLorin6Zone>(C); Z && Z->Number() < ByNumber.size())
                    ByNumber[Z->Number()] = Z;
    // Zone numbers of 6 and above are ignored. An input without a zone gets 00h, whose type field
    // 0 decodes as no zone.
    for (uint16_t N = 0; N < 6; ++N) {
        const TLorin6Zone *Z = ByNumber[N];
        R[N] = Z ? ZoneByte(*Z) : 0x00;
    }
    const TLorin6Group *G1 = Tactic.GroupByNumber(1);
    const TLorin6Group *G2 = Tactic.GroupByNumber(2);
    // UnpackTactic does not read bytes 6 and 7.
    R[6] = G1 ? 0x1E : 0x00;
    R[7] = G2 ? 0x1F : 0x00;
    PokeWord(R + 8, GroupWord(G1));
    PokeWord(R + 10, GroupWord(G2));
    // Over "Рута-Центр" the relay of the second tactic is fixed: on for 18 s,
    // watching the zones.
    R[12] = (Record == 1 && IsRuta()) ? 0xC5 : ReleByte(Tactic, 1);
    R[13] = ReleByte(Tactic, 2);
    Check(Tactic.TamperOutputs() <= 7);
    // Tamper outputs take bits 5-7; bits 0-4 stay clear for PackDevice, which puts the variant and
    // protocol bits into byte 14 of record 0 and the "Рута-Центр" bit into byte 14 of record 1.
    R[14] = uint8_t(Tactic.TamperOutputs() << 5);
    const TLorin6TM *Keys = Tactic.TM();
    for (int32_t K = 1; K <= TLorin6TM::KeyCount; ++K)
        PutKeySlot(Image + KeySlots + KeySlotSize * (8 * Record + K - 1), Keys->GetTM(K));
    // Lock flags go in bits 0 and 1 with bit 7 set; a lock value that pushes the result past a
    // byte raises.
    R[15] = ToByte(0x80 | Keys->GetTMLock(0) | (int32_t(Keys->GetTMLock(1)) << 1));
}

void TLorin6Device::PackDevice(uint8_t *Image) const
{
    // The variant must index VariantFlags.
    Check(FVariant < VariantFlags.Count());
    // The variant takes the low nibble of byte 14; for some variants the case below adds bit 3,
    // which the decoder undoes through VariantByCode.
    Image[14] |= uint8_t(FVariant);
    uint8_t *D = Image + DevicePart;
    switch (FVariant) {
    case 2:
    case 7:
        // Bit 3 set: АИУС "Ольха"; byte 30 bit 4: "Рута-Центр".
        if ((FProtocol & 1) == 0)
            Image[14] |= 0x08;
        else
            Image[14] &= uint8_t(~0x08);
        Image[30] = uint8_t((Image[30] & ~0x10) | ((FProtocol & 2) ? 0x10 : 0));
        break;
    case 4:
        Image[14] = uint8_t((Image[14] & ~0x08) | ((FProtocol & 1) ? 0x08 : 0));
        if (FProtocol == 1) {
            const QByteArray Pad = ToCp1251(FPadAddress);
            // The pad address must give at least 14 bytes in Windows-1251; only the first 14 are
            // stored, with no terminator.
            Check(Pad.size() >= 14);
            std::memcpy(D, Pad.constData(), 14);
        }
        break;
    case 5:
    case 6:
        D[0] = ToByte(int32_t(FAddress1) - 1);
        PutAddress16(D + 1, FAddress2);
        // Each entry packs receive in the low and transmit in the high 16 bits. Only pairs with
        // two distinct nonzero halves are written; any other entry keeps 00h 00h, which decodes as
        // an empty entry.
        for (int32_t K = 0; K < RetransEntries; ++K) {
            const uint16_t Receive = uint16_t(FRetrans[size_t(K)]);
            const uint16_t Transmit = uint16_t(FRetrans[size_t(K)] >> 16);
            if (Receive != Transmit && Receive != 0 && Transmit != 0) {
                D[3 + 2 * K] = ToByte(int32_t(Receive) - 1);
                D[4 + 2 * K] = ToByte(int32_t(Transmit) - 1);
            }
        }
        PutChannelCheck(D + 11, FChannelCheckTime);
        break;
    case 8:
        // The PIN goes at 144, the PCO number at 160 and the SMS centre at 176, each with its 00h.
        PutText(D, FFalcomPIN, 4);
        PutText(Image + 160, FPCONumber, 15);
        PutText(Image + 176, FSMSCenter, 15);
        break;
    case 9:
        D[0] = ToByte(int32_t(FAddress1) - 1);
        PutAddress16(D + 1, FAddress2);
        break;
    case 10:
        D[0] = ToByte(int32_t(FAddress1) - 1);
        if (FPCO2Address != 0)
            D[1] = ToByte(int32_t(FPCO2Address) - 1);
        D[2] = ToByte(int32_t(FSubnetCount) - 1);
        // Variant 10 is stored as code 13, which VariantByCode maps back to 10; code 10 itself
        // would decode as variant 2.
        Image[14] = uint8_t((Image[14] & 0xF0) | 13);
        break;
    case 11:
        PutAddress16(D + 1, FAddress2);
        break;
    default: // 0, 1, 3: no interface settings
        break;
    }
    Check(FZoneReactionTime < ZoneTimeCode.size());
    Image[ZoneTimeByte] = ZoneTimeCode[FZoneReactionTime];
    // For variant 10, byte 238 keeps the FFh of the initial fill.
    if (FVariant != 10)
        Image[NetNumberByte] = ToByte(FNetNumber);
    Image[CrcByte] = Crc8(Image, CrcByte);
    // The alarm area is zeroed after the CRC, matching its exclusion from the CRC.
    std::memset(Image + AlarmArea, 0x00, ImageSize - AlarmArea);
}

// ---------------------------------------------------------------------------
// Decoding

void TLorin6Device::EESetData(const uint8_t *Image)
{
    // The check requires Crc8 over bytes 0..239, the stored CRC included, to be 0; any other
    // result rejects the image before the tree is touched.
    if (Crc8(Image, CrcByte + 1) != 0)
        DecodeError();
    ClearChildren();
    try {
        // The tactics, the alarm memory and both key tables are attached before any unpacking,
        // since UnpackTactic needs Tactic.TM() and UnpackAlarmMemory needs AlmMem().
        TLorin6Tactic *Automated = Attach(*this, std::make_unique<TLorin6Tactic>(0));
        TLorin6Tactic *Second = Attach(*this, std::make_unique<TLorin6Tactic>(1));
        Attach(*this, std::make_unique<TLorin6AlmMem>());
        Attach(*Second, std::make_unique<TLorin6TM>());
        Attach(*Automated, std::make_unique<TLorin6TM>());
        UnpackTactic(Image, 0, *Automated);
        UnpackTactic(Image, 1, *Second);
        UnpackAlarmMemory(Image);
        UnpackDevice(Image);
    } catch (...) {
        // A device never stays half-built: back to the default tree, keeping
        // the device fields decoded so far.
        ClearChildren();
        InitDefaults();
        // Rethrowing passes the original error on to the caller.
        throw;
    }
}

void TLorin6Device::UnpackTactic(const uint8_t *Image, int32_t Record, TLorin6Tactic &Tactic)
{
    const uint8_t *R = Image + 16 * Record;
    // Groups are built before zones, so each zone can find the group its bit 0 names.
    for (int32_t G = 0; G < 2; ++G) {
        const uint16_t W = PeekWord(R + 8 + 2 * G);
        if (!(W & 0x80))
            continue;
        auto Group = std::make_unique<TLorin6Group>();
        Group->SetArmType(uint16_t(W >> 14));
        Group->SetExitDelay(uint16_t((W & 0x3F) * 4));
        Group->SetEntryDelay(uint16_t(((W >> 8) & 0x3F) * 4));
        Group->SetNumber(uint16_t(G + 1));
        Attach(Tactic, std::move(Group));
    }
    for (uint16_t N = 0; N < 6; ++N) {
        const uint8_t B = R[N];
        // Bits 1-4 hold type plus one; 0 means the input has no zone.
        const uint16_t V = (B & 0x1E) >> 1;
        if (V == 0)
            continue;
        auto Zone = std::make_unique<TLorin6Zone>();
        Zone->SetType(uint16_t(V - 1));
        Zone->SetNumber(N);
        Zone->SetOutputs(uint16_t(B >> 5));
        TLorin6Group *Group = Tactic.GroupByNumber(uint16_t((B & 1) + 1));
        if (!Group) // the zone names a group that the record lacks
            DecodeError();
        Attach(*Group, std::move(Zone));
    }
    for (int32_t I = 1; I <= 2; ++I) {
        // Bytes 12 and 13 hold relays 1 and 2. With bit 7 set the relay is timed: C5h gives watch
        // 1 and C = 5, so an on-time of 5 * 4 - 2 = 18. Otherwise bits 0-6 index ReleCodeMode, and
        // codes above 4 raise.
        const uint8_t B = R[11 + I];
        if (B & 0x80) {
            const int32_t C = B & 0x3F;
            Tactic.SetReleMode(I, 1);
            Tactic.SetReleWatch(I, (B & 0x40) ? 1 : 0);
            Tactic.SetReleTime(I, uint16_t(C == 0 ? 0 : C * 4 - 2));
        } else {
            const int32_t C = B & 0x7F;
            Check(C < int32_t(ReleCodeMode.size()));
            Tactic.SetReleMode(I, ReleCodeMode[size_t(C)]);
            Tactic.SetReleWatch(I, 0);
            Tactic.SetReleTime(I, 0);
        }
    }
    // Only bits 5-7 are read; in record 0 the lower bits belong to the variant.
    Tactic.SetTamperOutputs(uint16_t(R[14] >> 5));
    TLorin6TM *Keys = Tactic.TM();
    if (!Keys)
        throw Exception(QStringLiteral("TLorin6Device.EESetData: a tactic lacks its key table"));
    for (int32_t K = 1; K <= TLorin6TM::KeyCount; ++K)
        Keys->SetTM(K, GetKeySlot(Image + KeySlots + KeySlotSize * (8 * Record + K - 1)));
    Keys->SetTMLock(0, R[15] & 1);
    Keys->SetTMLock(1, (R[15] >> 1) & 1);
}

void TLorin6Device::UnpackAlarmMemory(const uint8_t *Image)
{
    TLorin6AlmMem *Alm = AlmMem();
    if (!Alm)
        throw Exception(QStringLiteral("TLorin6Device.EESetData: no alarm memory"));
    // Each of the 16 alarm bytes holds two 4-bit event numbers: the low nibble belongs to half 0
    // (digit "1") and the high nibble to half 1 (digit "2"); 0 means no event. Example: 21h at
    // position 3 gives number 1 in half 0 and number 2 in half 1, both at position 3.
    Alm->Clear();
    for (int32_t Half = 0; Half < 2; ++Half) {
        const QString Digit = QString::number(Half + 1);
        // The events in the order of their numbers 1..15; of two positions
        // with the same number, the lower one. One pass notes the first
        // position of each number.
        std::array<int32_t, 16> First;
        First.fill(-1);
        for (int32_t I = 0; I < 16; ++I) {
            const int32_t V = (Image[AlarmArea + I] >> (4 * Half)) & 0x0F;
            if (V != 0 && First[size_t(V)] < 0)
                First[size_t(V)] = I;
        }
        for (int32_t N = 1; N <= 15; ++N)
            if (First[size_t(N)] >= 0) {
                // Positions 14 and 15 name no event: range error.
                Alm->Events().append(Digit + AlarmEventNames[First[size_t(N)]]);
            }
    }
}

void TLorin6Device::UnpackDevice(const uint8_t *Image)
{
    // Codes 10..15 come from a variant whose bit 3 was set by the protocol flag: 12 decodes as 4,
    // 15 as 7, and 13 as 10. Codes below 10 are the variant itself.
    const uint16_t Code = Image[14] & 0x0F;
    SetVariant(Code);
    if (Code >= 10)
        SetVariant(VariantByCode[size_t(Code - 10)]);
    const uint8_t *D = Image + DevicePart;
    switch (FVariant) {
    case 2:
    case 7:
        // Bit 3 set means protocol 0, the reverse of PackDevice; byte 30 bit 4 then adds protocol
        // bit 1.
        SetProtocol((Image[14] & 0x08) ? 0 : 1);
        if (Image[30] & 0x10)
            SetProtocol(uint16_t(FProtocol | 2));
        break;
    case 4:
        SetProtocol((Image[14] >> 3) & 1);
        if (FProtocol == 1)
            SetPadAddress(FromCp1251(reinterpret_cast<const char *>(D), 14));
        else
            SetPadAddress(QString());
        break;
    case 5:
    case 6:
        SetAddress1(uint16_t(D[0] + 1));
        // Addresses are read back plus one, undoing the minus one of encoding.
        SetAddress2(RangeCheck<uint16_t>(int32_t(PeekWord(D + 1)) + 1));
        for (int32_t K = 0; K < RetransEntries; ++K) {
            const uint8_t A = D[3 + 2 * K];
            const uint8_t C = D[4 + 2 * K];
            // Equal bytes, as in the 00h 00h of an unused entry, clear the entry.
            SetRetrans(K + 1, A == C ? 0 : MakeRetransPair(uint16_t(A + 1), uint16_t(C + 1)));
        }
        // The period is n * m * 32: 156 and 4 give 19968 s.
        SetChannelCheckTime(int32_t(D[11]) * int32_t(D[12]) * 32);
        break;
    case 8:
        // Each text field is 16 bytes and ends at its first 00h.
        SetPCONumber(GetText(Image + 160, 16));
        SetSMSCenter(GetText(Image + 176, 16));
        SetFalcomPIN(GetText(D, 16));
        break;
    case 9:
        SetAddress1(uint16_t(D[0] + 1));
        SetAddress2(RangeCheck<uint16_t>(int32_t(PeekWord(D + 1)) + 1));
        break;
    case 10:
        SetAddress1(uint16_t(D[0] + 1));
        SetPCO2Address(uint16_t(D[1] + 1));
        SetSubnetCount(uint16_t(D[2] + 1));
        break;
    case 11:
        SetAddress2(RangeCheck<uint16_t>(int32_t(PeekWord(D + 1)) + 1));
        break;
    default: // 0, 1, 3
        break;
    }
    // A byte that matches no code leaves the reaction time at 0; E0h gives 2.
    SetZoneReactionTime(0);
    for (uint16_t I = 0; I < ZoneTimeCode.size(); ++I)
        if (ZoneTimeCode[I] == Image[ZoneTimeByte])
            SetZoneReactionTime(I);
    // For variant 10 the net number is left as it was.
    if (FVariant != 10)
        SetNetNumber(Image[NetNumberByte]);
}
