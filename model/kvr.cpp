// The Kavora family of the expansion-unit panels.
#include "model/kvr.h"
#include "common/checked.h"
#include "common/codepage.h"
#include "common/crc.h"

// The numbers name these classes in a saved tree, so they must stay unique and unchanged for
// stored files to load.
LORIN_DEFINE_CELL_CLASS(TKVRZone, 110, TCustomEUZone)
LORIN_DEFINE_CELL_CLASS(TKVRGroup, 111, TCustomEUGroup)
LORIN_DEFINE_CELL_CLASS(TKVRTM, 112, TCustomEUTM)
LORIN_DEFINE_DEVICE_CLASS(TKVRDevice, 113, TCustomEUDevice, QStringLiteral("ППК Kavora"))

namespace {
// Byte 4: bits 4..5 the zone informativity, bits 6..7 the mode; bytes
// 89..93 the radio address digits 5..14 in mode 3.
constexpr int kFlags = 4, kRadioAddress = 89, kRadioBytes = 5, kRadioLength = 14;
// The first four characters of every radio address, which the image never stores.
const char kRadioPrefix[] = "2551";
} // namespace

const QStringList &KVRModeNames()
{
    // Indexed by the two-bit mode; the fourth entry is radio mode, the one that needs an address.
    static const QStringList L{QString::fromUtf8("Централизованная охрана"), QString::fromUtf8("Автономная охрана"),
                               QString::fromUtf8("СЦН \"Рута-Центр\""), QString::fromUtf8("Радио \"Финсигнал\"")};
    return L;
}

const QStringList &KVRZoneInformativityNames()
{
    // A single entry at index 0, the only informativity a protocol-1 device accepts.
    static const QStringList L{QString::fromUtf8("КЗ, Норма, Обрыв")};
    return L;
}

void TKVRGroup::AddChild(TCfgCell *Cell)
{
    if (!CellCast<TKVRZone>(Cell))
        throw Exception(QStringLiteral("TKVRGroup.AddChild: Can add only TKVRZones"));
    TCustomEUGroup::AddChild(Cell);
}

void TKVRGroup::RemoveChild(TCfgCell *Cell)
{
    if (!CellCast<TKVRZone>(Cell))
        throw Exception(QStringLiteral("TKVRGroup.RemoveChild: Can remove only TKVRZones"));
    TCustomEUGroup::RemoveChild(Cell);
}

uint16_t TKVRGroup::GetFreeZoneConnection()
{
    if (!Parent())
        Device(); // raises: the group belongs to no device
    auto *Dev = CellCast<TKVRDevice>(Parent());
    if (!Dev)
        throw Exception(QStringLiteral("Invalid class typecast"));
    uint16_t C = 0;
    // Main connections are tried first. The set input is used only when none is free, and only if
    // no zone already uses it.
    if (FindFreeMainConnection(*Dev, C))
        return C;
    if (!Dev->ZoneByConnection(EUSetInputConnection))
        return EUSetInputConnection;
    throw NoFreeZone();
}

int32_t TKVRTM::MaxKeys() const
{
    const auto *Dev = CellCast<TKVRDevice>(Parent());
    // Radio mode gives key slot 0 to the address. A key table under no Kavora device keeps all 24
    // slots.
    return Dev && Dev->Mode() == KVRRadioMode ? 23 : 24;
}

TKVRDevice::TKVRDevice() = default;

TParFields<TKVRDevice> TKVRDevice::StoredFields()
{
    using R = TParRows<TKVRDevice>;
    using enum TParKind;
    // Static, so the table is built once; IDs 1400 to 1402 are this family's own parameters.
    static constexpr TParField<TKVRDevice> Fields[] = {
        R::Member<Word, &TKVRDevice::FZoneInformativity>(1400),
        R::Member<Word, &TKVRDevice::FMode>(1401),
        R::Member<Str, &TKVRDevice::FRadioAddress>(1402),
    };
    return Fields;
}

void TKVRDevice::SaveParams(TCfgParList &List) const
{
    TCustomEUDevice::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TKVRDevice::LoadParams(const TCfgParList &List)
{
    // The base class's parameters are read through the callback that LoadFieldsAround runs.
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCustomEUDevice::LoadParams(List); });
}

void TKVRDevice::AddChild(TCfgCell *Cell)
{
    if (!CellCast<TKVRGroup>(Cell) && !CellCast<TKVRTM>(Cell))
        throw Exception(QStringLiteral("TKVRDevice.AddChild: Operates only TKVRGroup or TKVRTM"));
    TCustomEUDevice::AddChild(Cell);
}

void TKVRDevice::RemoveChild(TCfgCell *Cell)
{
    if (!CellCast<TKVRGroup>(Cell) && !CellCast<TKVRTM>(Cell))
        throw Exception(QStringLiteral("TKVRDevice.RemoveChild: Operates only TKVRGroup or TKVRTM"));
    TCustomEUDevice::RemoveChild(Cell);
}

void TKVRDevice::Validate()
{
    TCustomEUDevice::Validate();
    if (FMode == KVRRadioMode) {
        // Needs exactly 14 characters, each an ASCII digit, e.g. "25511234567890". The 2551 prefix
        // is not checked here, and EEGetData drops it anyway.
        bool Ok = FRadioAddress.size() == kRadioLength;
        for (QChar Ch : FRadioAddress)
            Ok = Ok && Ch >= u'0' && Ch <= u'9';
        if (!Ok)
            throw Exception(QStringLiteral("Неправильно введен адрес Радио-СРП"));
    }
    // Protocol 1 accepts only informativity 0 and only modes 0 or 1.
    if (Protocol() == 1 && FZoneInformativity != 0)
        throw Exception(
            QStringLiteral("Прибор типа 'Ольха' должен иметь информативность шлейфов КЗ,Норма,Обрыв"));
    if (Protocol() == 1 && FMode != 0 && FMode != 1)
        throw Exception(
            QStringLiteral("Прибор типа 'Ольха' предназначен только для централизованной или автономной охраны"));
}

void TKVRDevice::InitDefaults()
{
    // The unique_ptr frees the key table if AddChild refuses it; after success the device owns it.
    auto T = std::make_unique<TKVRTM>();
    AddChild(T.get());
    T.release();
}

std::unique_ptr<TCustomEUGroup> TKVRDevice::CreateGroup() const
{
    return std::make_unique<TKVRGroup>();
}

std::unique_ptr<TCustomEUZone> TKVRDevice::CreateZone() const
{
    return std::make_unique<TKVRZone>();
}

void TKVRDevice::SetMode(uint16_t Value)
{
    // Marks the device modified only on a real change, and the flag travels up to the owning
    // device.
    if (FMode != Value) {
        FMode = Value;
        SetModified(true);
    }
}

void TKVRDevice::SetRadioAddress(const QString &Value)
{
    if (FRadioAddress != Value) {
        FRadioAddress = Value;
        SetModified(true);
    }
}

void TKVRDevice::EEGetData(uint8_t *Image)
{
    // Built aside like the common part, which leaves the CRC to be taken once
    // everything is in.
    uint8_t B[256] = {};
    PackImage(B);
    // Two bits each; a wider value would spill into the neighbouring field.
    if (FZoneInformativity > 3 || FMode > 3)
        throw ERangeError();
    // Keeps the low nibble from PackImage: with B[4] = 0x05, informativity 2 and mode 3 give 0x05
    // | 0x20 | 0xC0 = 0xE5.
    B[kFlags] = uint8_t((B[kFlags] & 0x0F) | (FZoneInformativity << 4) | (FMode << 6));
    if (FMode == KVRRadioMode) {
        // Characters 5..14 as ten nibbles, low nibble first; the first four
        // are always 2551 and are not stored.
        const QByteArray A = ToCp1251(FRadioAddress);
        if (A.size() < kRadioLength)
            throw ERangeError();
        // The address takes key slot 0: a key table of another class from a
        // file, with all 24 slots in use, leaves it no room.
        if (TM() && TM()->MaxKeys() > 23)
            throw ERangeError();
        // Characters 5 and 6 share byte 89, and so on. The digits "1234567890" after the prefix
        // give 0x21 in byte 89 through 0x09 in byte 93.
        for (int j = 0; j < kRadioBytes; ++j)
            B[kRadioAddress + j] = uint8_t((A[4 + 2 * j] & 0x0F) | ((A[5 + 2 * j] & 0x0F) << 4));
    }
    // The CRC covers bytes 1 to 255 and sits in byte 0; Image must hold 256 bytes.
    B[0] = Crc8(B + 1, 255);
    std::copy(B, B + 256, Image);
}

void TKVRDevice::EESetData(const uint8_t *Image)
{
    // The CRC first: a rejected image changes nothing.
    CheckImageCrc(Image);
    // The key layout follows MaxKeys, which follows the mode.
    FZoneInformativity = (Image[kFlags] >> 4) & 3;
    // Only the top two bits remain, so the mode is always 0 to 3.
    FMode = Image[kFlags] >> 6;
    if (FMode == KVRRadioMode) {
        QByteArray A(kRadioPrefix);
        for (int j = 0; j < kRadioBytes; ++j) {
            const uint8_t B = Image[kRadioAddress + j];
            // OR-ing 0x30 onto a nibble from 0 to 9 gives its ASCII digit, so 0x21 turns back into
            // "12".
            A.append(char((B & 0x0F) | 0x30));
            A.append(char((B >> 4) | 0x30));
        }
        // Outside radio mode the stored address keeps its previous value.
        FRadioAddress = FromCp1251(A);
    }
    UnpackImage(Image);
}

void RegisterKVRClasses()
{
    // All four are registered together, since a saved Kavora tree can hold each of them.
    RegisterCellClass(TKVRZone::StaticClass());
    RegisterCellClass(TKVRGroup::StaticClass());
    RegisterCellClass(TKVRTM::StaticClass());
    RegisterCellClass(TKVRDevice::StaticClass());
}
