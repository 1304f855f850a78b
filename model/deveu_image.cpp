// Expansion-unit panels: the 256-byte EEPROM image. Byte 0 is the CRC-8 of
// bytes 1..255; multi-byte values least significant byte first.
#include "common/checked.h"
#include "common/crc.h"
#include "model/deveu.h"
#include <array>
#include <cstring>

namespace {
constexpr int kImageSize = 256;
// Byte offsets of the layout.
constexpr int kMask = 1, kSetZone = 3, kFlags = 4, kRele = 5, kMaster = 9, kIndicators = 12, kGroupWords = 16,
              kZoneBytes = 32, kGroupNibbles = 64, kArm = 80, kDisarm = 83, kLocks = 87, kKeySlots = 88,
              kKeySlotSize = 7;
// Byte 4.
constexpr uint8_t kFlagRele2Special = 0x01, kFlagRele1Special = 0x02, kFlagShifted = 0x04, kFlagVeresk = 0x08;
// Relay word of a relay that is not programmed.
constexpr uint16_t kReleOff = 0x1F00;

// Raises ERangeError unless V fits Bits bits.
uint32_t Field(uint32_t V, int Bits)
{
    if (V >= (1u << Bits))
        throw ERangeError();
    return V;
}

uint16_t PackRele(const TEURele &R)
{
    if (!R.Enabled)
        return kReleOff;
    const uint32_t On = Field((uint32_t(R.OnDelay) + 2) >> 2, 5);
    // 1Fh in the on-delay field is the mark of a relay that is not
    // programmed: a programmed one stored so would read back switched off.
    if (On == 0x1F)
        throw ERangeError();
    const uint32_t Work = Field((uint32_t(R.WorkTime) + 2) >> 2, 5);
    return uint16_t(Work | (R.Watch ? 0x80u : 0u) | (On << 8) | (Field(R.Switching, 3) << 13));
}

TEURele UnpackRele(uint16_t W, bool Special)
{
    TEURele R;
    if (((W >> 8) & 0x1F) == 0x1F)
        return R; // all fields 0
    auto Seconds = [](uint32_t Code) { return uint16_t(Code == 0 ? 0 : Code * 4 - 2); };
    R.Enabled = 1;
    R.OnDelay = Seconds((W >> 8) & 0x1F);
    R.WorkTime = Seconds(W & 0x1F);
    R.Switching = uint16_t(W >> 13);
    R.Watch = (W >> 7) & 1;
    R.Special = Special ? 1 : 0;
    return R;
}

void PutBit(uint8_t *Bytes, int Bit)
{
    Bytes[Bit / 8] = uint8_t(Bytes[Bit / 8] | (1u << (Bit % 8)));
}

bool GetBit(const uint8_t *Bytes, int Bit)
{
    return (Bytes[Bit / 8] >> (Bit % 8)) & 1;
}

// The four-bit field of n (0-based) in a row of nibbles: low nibble first.
void PutNibble(uint8_t *Bytes, int n, uint8_t V)
{
    uint8_t &B = Bytes[n / 2];
    B = (n % 2 == 0) ? uint8_t((B & 0xF0) | (V & 0x0F)) : uint8_t((B & 0x0F) | (V << 4));
}

uint8_t GetNibble(const uint8_t *Bytes, int n)
{
    return (n % 2 == 0) ? (Bytes[n / 2] & 0x0F) : (Bytes[n / 2] >> 4);
}

// Whether the image can hold a zone at this address: one of the 32 slots
// (input 0..7, sub-input 0..3) or the panel Set input.
bool StorableConnection(uint16_t C)
{
    return C == EUSetInputConnection || (C < 0x0800 && (C & 0xFF) <= 3);
}
} // namespace

void TCustomEUDevice::CheckImageCrc(const uint8_t *Image)
{
    if (Image[0] != Crc8(Image + 1, kImageSize - 1))
        throw Exception(QStringLiteral("Ошибка декодирования EEPROM"));
}

// ---------------------------------------------------------------------------
// Packing

void TCustomEUDevice::PackDevice(uint8_t *Image) const
{
    Image[kMask] = FEUPresentMask;
    Image[2] = 0;
    if (FProtocol > 1)
        throw ERangeError();
    Image[kFlags] = FProtocol == 0 ? kFlagVeresk : 0;
    if (FRele[0].Enabled && FRele[0].Special)
        Image[kFlags] |= kFlagRele1Special;
    if (FRele[1].Enabled && FRele[1].Special)
        Image[kFlags] |= kFlagRele2Special;
    PokeWord(Image + kRele, PackRele(FRele[0]));
    PokeWord(Image + kRele + 2, PackRele(FRele[1]));
}

void TCustomEUDevice::PackGroups(uint8_t *Image) const
{
    const int32_t MaxN = MaxGroupCount();
    // A group the image has no word for would be lost without a word.
    for (int32_t g = 0; g < GroupCount(); ++g)
        RangeCheck<int32_t>(Group(g)->Number(), 1, MaxN);
    for (int32_t n = 1; n <= MaxN; ++n) {
        uint8_t *W = Image + kGroupWords + 2 * (n - 1);
        const TCustomEUGroup *G = GroupByNumber(n);
        if (!G) {
            PokeWord(W, 0);
            PutNibble(Image + kIndicators, n - 1, 0);
            continue;
        }
        const uint32_t Word = 0x8000u | (Field(G->EntryDelay() >> 2, 6) << 8) | (Field(G->ArmType(), 2) << 6) |
                              Field(G->ExitDelay() >> 2, 6);
        PokeWord(W, uint16_t(Word));
        PutNibble(Image + kIndicators, n - 1, uint8_t(Field(G->Indicator(), 4)));
    }
}

void TCustomEUDevice::PackZones(uint8_t *Image) const
{
    // Every zone must have a place of its own in the image. The zone of a
    // place is the first one in list order (ZoneByConnection), noted on the
    // same walk: slot 4 × input + sub-input, and kSetSlot for the Set input.
    constexpr int kSetSlot = 32;
    std::array<const TCustomEUZone *, kSetSlot + 1> BySlot{};
    ForEachZone([&](const TCustomEUZone *Z) {
        const uint16_t C = Z->Connection();
        if (!StorableConnection(C))
            throw ERangeError();
        const TCustomEUZone *&Slot =
            BySlot[size_t(C == EUSetInputConnection ? kSetSlot : ConnectionInput(C) * 4 + (C & 0xFF))];
        if (!Slot)
            Slot = Z;
    });
    auto GroupNibble = [](const TCustomEUZone *Z) {
        // The group numbers were checked against 1..MaxGroupCount already.
        return uint8_t(8 + Field(uint32_t(Z->Group().Number() - 1), 3));
    };
    auto RelayBits = [](const TCustomEUZone *Z) {
        const uint32_t R = Field(Z->RelayReaction(), 2);
        return uint8_t(((R & 1) ? 0x80 : 0) | ((R & 2) ? 0x40 : 0));
    };
    for (int32_t In = 0; In < 8; ++In)
        for (int32_t Sub = 0; Sub < 4; ++Sub) {
            const TCustomEUZone *Z = BySlot[size_t(In * 4 + Sub)];
            if (!Z)
                continue;
            uint8_t TypeBits;
            switch (Z->Type()) {
            case 0: TypeBits = 0x00; break;
            case 1: TypeBits = 0x02; break;
            case 2: TypeBits = 0x0A; break;
            default: throw ERangeError();
            }
            const int Slot = In * 4 + Sub;
            Image[kZoneBytes + Slot] = uint8_t(TypeBits | (Field(Z->Attribute(), 2) << 4) | RelayBits(Z));
            PutNibble(Image + kGroupNibbles, Slot, GroupNibble(Z));
        }
    if (const TCustomEUZone *Z = BySlot[kSetSlot])
        Image[kSetZone] = uint8_t(GroupNibble(Z) | RelayBits(Z));
}

void TCustomEUDevice::PackKeys(uint8_t *Image) const
{
    const TCustomEUTM *T = TM();
    if (!T) {
        Image[kLocks] = 0xFF;
        return;
    }
    const int32_t Max = RangeCheck<int32_t>(T->MaxKeys(), 1, EUTMKeySlots);
    const int32_t Shift = EUTMKeySlots - Max;
    if (Shift != 0) {
        Image[kFlags] |= kFlagShifted;
        Image[kKeySlots] = uint8_t(kKeySlots + kKeySlotSize * Shift);
    }
    for (int32_t k = 1; k <= Max; ++k) {
        const TEUTMKey Key = T->GetTM(k);
        uint8_t *S = Image + kKeySlots + kKeySlotSize * (Shift + k - 1);
        if (Key.ReadAtPowerUp)
            std::memset(S, 0xFF, 6);
        else
            std::memcpy(S, Key.Code, 6);
        uint8_t Groups = 0;
        for (int j = 0; j < 8; ++j)
            if (Key.InGroup[j])
                Groups = uint8_t(Groups | (1u << j));
        S[6] = Groups;
        if (Key.Master)
            PutBit(Image + kMaster, k - 1);
        if (Key.ArmRight)
            PutBit(Image + kArm, k - 1);
        if (Key.DisarmRight)
            PutBit(Image + kDisarm, k - 1);
    }
    uint8_t Locks = 0;
    for (int32_t g = 1; g <= EUTMLockCount; ++g)
        if (T->GetTMLock(g))
            Locks = uint8_t(Locks | (1u << (g - 1)));
    Image[kLocks] = Locks;
}

void TCustomEUDevice::PackImage(uint8_t *Image) const
{
    PackDevice(Image);
    PackGroups(Image);
    PackZones(Image);
    PackKeys(Image);
}

void TCustomEUDevice::EEGetData(uint8_t *Image)
{
    // Built aside, so that a range error leaves the caller's block as it was.
    uint8_t B[kImageSize] = {};
    PackImage(B);
    B[0] = Crc8(B + 1, kImageSize - 1);
    std::memcpy(Image, B, kImageSize);
}

// ---------------------------------------------------------------------------
// Unpacking

void TCustomEUDevice::UnpackDevice(const uint8_t *Image)
{
    SetEUPresentMask(Image[kMask]);
    SetProtocol((Image[kFlags] & kFlagVeresk) ? 0 : 1);
    SetRele(0, UnpackRele(PeekWord(Image + kRele), Image[kFlags] & kFlagRele1Special));
    SetRele(1, UnpackRele(PeekWord(Image + kRele + 2), Image[kFlags] & kFlagRele2Special));
}

void TCustomEUDevice::UnpackGroups(const uint8_t *Image)
{
    for (int n = 1; n <= 8; ++n) {
        const uint16_t W = PeekWord(Image + kGroupWords + 2 * (n - 1));
        if (!(W & 0x8000))
            continue;
        std::unique_ptr<TCustomEUGroup> G = CreateGroup();
        G->SetNumber(uint16_t(n));
        G->SetArmType((W >> 6) & 3);
        G->SetEntryDelay(uint16_t(((W >> 8) & 0x3F) * 4));
        G->SetExitDelay(uint16_t((W & 0x3F) * 4));
        G->SetIndicator(GetNibble(Image + kIndicators, n - 1));
        AddChild(G.get());
        G.release();
    }
}

void TCustomEUDevice::UnpackZones(const uint8_t *Image)
{
    for (int i = 0; i < 32; ++i) {
        const uint8_t Nibble = GetNibble(Image + kGroupNibbles, i);
        if (!(Nibble & 8))
            continue;
        const uint8_t ZB = Image[kZoneBytes + i];
        std::unique_ptr<TCustomEUZone> Z = CreateZone();
        Z->SetConnection(MakeZoneConnection(i / 4, i % 4, false));
        Z->SetRelayReaction(uint16_t(((ZB >> 7) & 1) | (((ZB >> 6) & 1) << 1)));
        if (ZB & 0x08) {
            Z->SetType(2);
            Z->SetAttribute(0);
        } else {
            Z->SetType((ZB >> 1) & 1);
            Z->SetAttribute((ZB >> 4) & 3);
        }
        TCustomEUGroup *G = GroupByNumber((Nibble & 7) + 1);
        if (!G)
            throw Exception(QStringLiteral("TCustomEUDevice.EESetData: UnpackZones: zone config error"));
        G->AddChild(Z.get());
        Z.release();
    }
    const uint8_t S = Image[kSetZone];
    if (S & 0x08) {
        std::unique_ptr<TCustomEUZone> Z = CreateZone();
        Z->SetConnection(EUSetInputConnection);
        Z->SetType(2);
        Z->SetAttribute(0);
        TCustomEUGroup *G = GroupByNumber((S & 7) + 1);
        if (!G)
            throw Exception(QStringLiteral("TCustomEUDevice.EESetData: UnpackZones: set config error"));
        G->AddChild(Z.get());
        Z.release();
    }
}

void TCustomEUDevice::UnpackKeys(const uint8_t *Image)
{
    TCustomEUTM *T = TM();
    if (!T)
        return;
    const int32_t Max = RangeCheck<int32_t>(T->MaxKeys(), 1, EUTMKeySlots);
    const int32_t Shift = (Image[kFlags] & kFlagShifted) ? EUTMKeySlots - Max : 0;
    for (int32_t k = 1; k <= Max; ++k) {
        const uint8_t *S = Image + kKeySlots + kKeySlotSize * (Shift + k - 1);
        TEUTMKey Key;
        std::memcpy(Key.Code, S, 6);
        Key.ReadAtPowerUp = 1;
        for (int j = 0; j < 6; ++j)
            if (S[j] != 0xFF)
                Key.ReadAtPowerUp = 0;
        Key.Master = GetBit(Image + kMaster, k - 1);
        Key.ArmRight = GetBit(Image + kArm, k - 1);
        Key.DisarmRight = GetBit(Image + kDisarm, k - 1);
        for (int j = 0; j < 8; ++j)
            Key.InGroup[j] = (S[6] >> j) & 1;
        T->SetTM(k, Key);
    }
    for (int32_t g = 1; g <= EUTMLockCount; ++g)
        T->SetTMLock(g, (Image[kLocks] >> (g - 1)) & 1);
}

void TCustomEUDevice::EESetData(const uint8_t *Image)
{
    CheckImageCrc(Image);
    UnpackImage(Image);
}

void TCustomEUDevice::UnpackImage(const uint8_t *Image)
{
    try {
        ClearChildren();
        InitDefaults();
        UnpackDevice(Image);
        UnpackGroups(Image);
        UnpackZones(Image);
        UnpackKeys(Image);
    } catch (const Exception &) {
        // The device keeps the device fields decoded so far and gets a fresh
        // key table; the failure goes on to the caller, so that a read from
        // a panel reports it.
        ClearChildren();
        InitDefaults();
        throw;
    }
}
