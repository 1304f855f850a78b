// Expansion-unit panels: element classes, lookups, parameters and tables.
#include "model/deveu.h"
#include "common/checked.h"
#include "model/comm.h"
#include <bit>

// Defines class IDs 106 to 109 with their bases. The group and device classes are declared
// abstract, and the device has pure virtual family limits and factories, so concrete instances
// come from the families.
LORIN_DEFINE_CELL_CLASS(TCustomEUZone, 106, TCfgCell)
LORIN_DEFINE_ABSTRACT_CELL_CLASS(TCustomEUGroup, 107, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TCustomEUTM, 108, TCfgCell)
LORIN_DEFINE_ABSTRACT_DEVICE_CLASS(TCustomEUDevice, 109, TDevice)

uint16_t MakeZoneConnection(int32_t Input, int32_t SubInput, bool IsSet)
{
    // The panel's own Set input ignores Input and SubInput and always yields 8000h.
    if (IsSet)
        return EUSetInputConnection;
    // Input is masked to 0..127 before the shift, and SubInput is added unmasked. For example,
    // Input 2 and SubInput 1 give 2*256+1 = 0201h, and Input 130 also lands on input 2. A negative
    // SubInput, or a sum above FFFFh, fails RangeCheck and raises rather than wrapping.
    return RangeCheck<uint16_t>((int64_t(Input) & 127) * 256 + int64_t(SubInput));
}

// ---------------------------------------------------------------------------
// Value tables

const QStringList &EUZoneTypeNames()
{
    // The row index is the stored zone Type. Row 2, "Set", is the value that CaptionTail tests to
    // print " (Set)" instead of the attribute and name.
    static const QStringList L{QString::fromUtf8("Обычный"), QString::fromUtf8("Обрыв-Норма"),
                               QStringLiteral("Set")};
    return L;
}

const QStringList &EUZoneAttributeNames()
{
    // Row 0 is empty, for a zone without an attribute. The rows run parallel to the suffixes in
    // EUZoneAttributeSuffix, so the two lists must keep the same order and length.
    static const QStringList L{QString(), QString::fromUtf8("Круглосуточный"),
                               QString::fromUtf8("Точка входа/Путь выхода"), QString::fromUtf8("Путь входа/выхода")};
    return L;
}

QString EUZoneAttributeSuffix(uint16_t Attribute)
{
    // Row 0 is empty, so a zone without an attribute gets no suffix. The others carry spaces on
    // both sides and sit directly before the zone name in CaptionTail.
    static const QStringList L{QString(), QString::fromUtf8(" (24ч.) "), QString::fromUtf8(" (Точка) "),
                               QString::fromUtf8(" (Путь) ")};
    // Only Attribute 0..3 have a suffix; 4 or more raises ERangeError instead of indexing past the
    // list.
    if (Attribute >= L.size())
        throw ERangeError();
    return L[Attribute];
}

const QStringList &EUArmTypeNames()
{
    static const QStringList L{QStringLiteral("Set"), QStringLiteral("TM"), QString::fromUtf8("Set и TM"),
                               QString::fromUtf8("Set или TM")};
    return L;
}

const QStringList &EUIndicatorNames()
{
    // Built once on first call. Rows 0..7 read "УР 1".."УР 8" (the loop counts from 1 so the text
    // is 1-based), and row 8 is the panel LED, giving the nine rows of Indicator 0..8.
    static const QStringList L = [] {
        QStringList R;
        for (int i = 1; i <= 8; ++i)
            R << QString::fromUtf8("УР %1").arg(i);
        R << QString::fromUtf8("LED ППК");
        return R;
    }();
    return L;
}

const QStringList &EUProtocolNames()
{
    static const QStringList L{QString::fromUtf8("КИСЦН \"Вереск\""), QString::fromUtf8("АИУС \"Ольха\"")};
    return L;
}

const QStringList &EUSwitchingNames()
{
    // The row index is the Switching word of a relay record; row 4, "(нет)", follows the four
    // timed rows.
    static const QStringList L{QStringLiteral("0.5 c"), QStringLiteral("1 c"), QStringLiteral("2 c"),
                               QStringLiteral("4 c"), QString::fromUtf8("(нет)")};
    return L;
}

const TCustomEUReleReactTime &EUReleReactTimes()
{
    // A function-local static, so the list is built on first use. RegisterCustomEUClasses calls
    // this to build it at registration time.
    static const TCustomEUReleReactTime List;
    return List;
}

// ---------------------------------------------------------------------------
// Zone

TCustomEUZone::TCustomEUZone()
{
    FHidden = false;
}

TCustomEUGroup &TCustomEUZone::Group() const
{
    // A zone is only meaningful under a group. If the parent is missing or of another class, it
    // raises instead of returning a dangling reference.
    auto *G = CellCast<TCustomEUGroup>(FParent);
    if (!G)
        throw Exception(QStringLiteral("TCustomEUZone.Group: the zone does not belong to a group"));
    return *G;
}

TCustomEUDevice &TCustomEUZone::Device() const
{
    // Goes through Group(), so a zone that is not under a group, or a group not under a device,
    // raises from there.
    return Group().Device();
}

QString TCustomEUZone::CaptionTail() const
{
    // Type 2 is the Set row of EUZoneTypeNames. Such a zone shows only " (Set)", without attribute
    // or name.
    if (FType == 2)
        return QStringLiteral(" (Set)");
    return EUZoneAttributeSuffix(FAttribute) + FName;
}

QString TCustomEUZone::GetCaption() const
{
    // The Set input is checked first. For it, InputOf would report the bits of 8000h below bit 15,
    // which are not a real input.
    if (IsSetInput())
        return QStringLiteral("Вход Set ППК");
    const int32_t In = InputOf();
    QString S;
    // The input is shown 1-based. With a unit on the input, the sub-input follows: Connection
    // 0102h gives "Вход Z2.3 ". Without a unit, only "Вход Z2." is shown before the tail.
    if (Device().GetEUPresent(In))
        S = QStringLiteral("Вход Z%1.%2 ").arg(In + 1).arg(SubInputOf() + 1);
    else
        S = QStringLiteral("Вход Z%1.").arg(In + 1);
    return S + CaptionTail();
}

TParFields<TCustomEUZone> TCustomEUZone::StoredFields()
{
    using R = TParRows<TCustomEUZone>;
    using enum TParKind;
    // Parameter IDs 1000..1003 identify the fields in the saved list. Changing an ID or its member
    // breaks loading of existing files.
    static constexpr TParField<TCustomEUZone> Fields[] = {
        R::Member<Word, &TCustomEUZone::FConnection>(1000),
        R::Member<Word, &TCustomEUZone::FType>(1001),
        R::Member<Word, &TCustomEUZone::FRelayReaction>(1002),
        R::Member<Word, &TCustomEUZone::FAttribute>(1003),
    };
    return Fields;
}

void TCustomEUZone::SaveParams(TCfgParList &List) const
{
    // Base parameters are written before the zone fields. LoadParams reads the fields first and
    // calls the base afterwards.
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TCustomEUZone::LoadParams(const TCfgParList &List)
{
    // The fields are loaded before the base class parameters, the reverse of the save order.
    LoadFieldsInTurn(StoredFields(), List, *this);
    TCfgCell::LoadParams(List);
}

void TCustomEUZone::AddChild(TCfgCell *)
{
    // Zones are leaves of the tree, so any attempt to attach an element below one raises.
    throw Exception(QStringLiteral("TCustomEUZone.AddChild: Does not support childs"));
}

void TCustomEUZone::RemoveChild(TCfgCell *)
{
    throw Exception(QStringLiteral("TCustomEUZone.RemoveChild: Does not support childs"));
}

void TCustomEUZone::SetConnection(uint16_t Value) { SetMarked(FConnection, Value); }
void TCustomEUZone::SetType(uint16_t Value) { SetMarked(FType, Value); }
void TCustomEUZone::SetRelayReaction(uint16_t Value) { SetMarked(FRelayReaction, Value); }
void TCustomEUZone::SetAttribute(uint16_t Value) { SetMarked(FAttribute, Value); }

// ---------------------------------------------------------------------------
// Group

namespace {
// Whether Dev holds Limit zones or more (TotalZoneCount() >= Limit), asked
// for every zone added. The elements below its groups are counted first:
// mostly all of them are zones, and far fewer than the limit. Only when they
// reach it are the zones among them told apart and counted.
bool ZonesReach(const TCustomEUDevice &Dev, int32_t Limit)
{
    // This sum bounds TotalZoneCount from above, because the zones are a subset of the group
    // children. When it stays below Limit, the exact and slower zone count is skipped by the
    // short-circuit.
    int64_t BelowGroups = 0;
    for (const TCfgCell *C : Dev.Children())
        if (CellCast<TCustomEUGroup>(C))
            BelowGroups += C->ChildCount();
    return BelowGroups >= Limit && Dev.TotalZoneCount() >= Limit;
}
} // namespace

TCustomEUGroup::TCustomEUGroup()
{
    FHidden = false;
}

TCustomEUDevice &TCustomEUGroup::Device() const
{
    // A group is only meaningful under an EU device. Otherwise it raises, so Device() never
    // returns a null reference.
    auto *D = CellCast<TCustomEUDevice>(FParent);
    if (!D)
        throw Exception(QStringLiteral("TCustomEUGroup.Device: the group does not belong to a device"));
    return *D;
}

QString TCustomEUGroup::GetCaption() const
{
    // An ArmType outside 0..3 raises ERangeError before the caption is built, rather than indexing
    // past EUArmTypeNames.
    if (FArmType >= EUArmTypeNames().size())
        throw ERangeError();
    // Rows 1..13 only: a delay of 0 reads "0", not "(нет)".
    const QString Zero = QStringLiteral("0");
    return QStringLiteral("Группа %1. (%2, %3,%4)")
        .arg(FNumber)
        .arg(EUArmTypeNames()[FArmType], DelayCaption(FEntryDelay, Zero, 1), DelayCaption(FExitDelay, Zero, 1));
}

TParFields<TCustomEUGroup> TCustomEUGroup::StoredFields()
{
    using R = TParRows<TCustomEUGroup>;
    using enum TParKind;
    static constexpr TParField<TCustomEUGroup> Fields[] = {
        R::Member<Word, &TCustomEUGroup::FNumber>(1100),
        R::Member<Word, &TCustomEUGroup::FArmType>(1101),
        R::Member<Word, &TCustomEUGroup::FEntryDelay>(1102),
        R::Member<Word, &TCustomEUGroup::FExitDelay>(1103),
        R::Member<Word, &TCustomEUGroup::FIndicator>(1104),
    };
    return Fields;
}

void TCustomEUGroup::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TCustomEUGroup::LoadParams(const TCfgParList &List)
{
    LoadFieldsInTurn(StoredFields(), List, *this);
    TCfgCell::LoadParams(List);
}

void TCustomEUGroup::AddChild(TCfgCell *Cell)
{
    auto *Z = CellCast<TCustomEUZone>(Cell);
    // Only zones may hang below a group; anything else raises before the zone limit or duplicate
    // checks run.
    if (!Z)
        throw Exception(QStringLiteral("TCustomEUGroup.AddChild: Can add only TCustomEUZone objects"));
    const TCustomEUDevice &Dev = Device();
    // A tree loaded from a file may already hold more zones than the limit.
    if (ZonesReach(Dev, Dev.MaxZoneCount()))
        throw Exception(QStringLiteral("TCustomEUGroup.AddChild: TotalZoneCount reached"));
    // Duplicates are checked only within this group. Another group of the same device may still
    // hold a zone with the same Connection.
    if (ZoneByConnection(Z->Connection()))
        throw Exception(QStringLiteral("TCustomEUGroup.AddChild: The same zone is present"));
    TCfgCell::AddChild(Cell);
}

void TCustomEUGroup::RemoveChild(TCfgCell *Cell)
{
    auto *Z = CellCast<TCustomEUZone>(Cell);
    if (!Z)
        throw Exception(QStringLiteral("TCustomEUGroup.RemoveChild: Can remove only TCustomEUZone objects"));
    // The zero-zone check comes before the lookup, so an empty group reports "No zones defined"
    // rather than "No zone present".
    if (ZoneCount() == 0)
        throw Exception(QStringLiteral("TCustomEUGroup.RemoveChild: No zones defined for this group"));
    // The lookup is by Connection, not identity. Any zone of this group with the same address
    // passes this check.
    if (!ZoneByConnection(Z->Connection()))
        throw Exception(QStringLiteral("TCustomEUGroup.RemoveChild: No zone present"));
    TCfgCell::RemoveChild(Cell);
}

Exception TCustomEUGroup::NoFreeZone()
{
    return Exception(QStringLiteral("TCustomEUGroup.GetFreeZoneConnection : no free zone found"));
}

bool TCustomEUGroup::FindFreeMainConnection(const TCustomEUDevice &Dev, uint16_t &C)
{
    // The addresses in use among the candidates (input 0..127, sub-input
    // 0..3), from one walk over the zones: bit s of Used[i] for input i,
    // sub-input s. Asking ZoneByConnection for each candidate would walk
    // them all every time.
    std::array<uint8_t, 128> Used{};
    // Connections at or above 8000h, such as the Set input, and sub-inputs 4 and up are ignored.
    // They can never be a candidate address and would fall outside Used.
    Dev.ForEachZone([&Used](const TCustomEUZone *Z) {
        const uint16_t X = Z->Connection();
        if (X < 0x8000 && (X & 0xFF) < 4)
            Used[size_t(X >> 8)] = uint8_t(Used[size_t(X >> 8)] | (1u << (X & 0xFF)));
    });
    // The candidates are tried in input order, then sub-input order. Example: with EUCount 4 and a
    // unit only on input 1, they are 0.0, 1.0, 1.1, 1.2, 1.3, 2.0, 3.0. If 0000h and 0100h are
    // taken, the result is 0101h.
    for (int32_t i = 0; i < Dev.EUCount(); ++i) {
        // An input without an expansion unit offers only sub-input 0. An input with a unit offers
        // sub-inputs 0..3.
        const int32_t Subs = Dev.GetEUPresent(i) ? 4 : 1;
        for (int32_t s = 0; s < Subs; ++s) {
            const uint16_t X = MakeZoneConnection(i, s, false);
            // ConnectionInput(X) gives back i, because i is below 128 and is not altered by the
            // mask in MakeZoneConnection.
            if (!((Used[size_t(ConnectionInput(X))] >> s) & 1)) {
                C = X;
                return true;
            }
        }
    }
    return false;
}

uint16_t TCustomEUGroup::GetFreeZoneConnection()
{
    uint16_t C = 0;
    // Searches only the main inputs. The search covers every zone of the device, not just this
    // group, since one address can serve only one zone.
    if (!FindFreeMainConnection(Device(), C))
        throw NoFreeZone();
    return C;
}

void TCustomEUGroup::SetNumber(uint16_t Value) { SetMarked(FNumber, Value); }
void TCustomEUGroup::SetArmType(uint16_t Value) { SetMarked(FArmType, Value); }
void TCustomEUGroup::SetEntryDelay(uint16_t Value) { SetMarked(FEntryDelay, Value); }
void TCustomEUGroup::SetExitDelay(uint16_t Value) { SetMarked(FExitDelay, Value); }
void TCustomEUGroup::SetIndicator(uint16_t Value) { SetMarked(FIndicator, Value); }

// Zones only: a tree from a damaged file may hang other elements below a
// group, and those are no zones of it.
int32_t TCustomEUGroup::ZoneCount() const
{
    int32_t N = 0;
    // Children that are not zones are skipped, so the count can be lower than ChildCount.
    for (TCfgCell *C : FChildren)
        if (CellCast<TCustomEUZone>(C))
            ++N;
    return N;
}

TCustomEUZone *TCustomEUGroup::Zone(int32_t i) const
{
    // n counts down only on zones, so other children do not shift the index. A negative i skips
    // the loop, and every miss raises with the caller's original i.
    int32_t n = i;
    if (n >= 0)
        for (TCfgCell *C : FChildren)
            if (auto *Z = CellCast<TCustomEUZone>(C); Z && n-- == 0)
                return Z;
    throw EListError::IndexOutOfBounds(i);
}

TCustomEUZone *TCustomEUGroup::ZoneByConnection(uint16_t C) const
{
    // Returns the first zone with that exact Connection in list order, or null if none matches.
    for (TCfgCell *Cell : FChildren)
        if (auto *Z = CellCast<TCustomEUZone>(Cell); Z && Z->Connection() == C)
            return Z;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Key table

TCustomEUTM::TCustomEUTM()
{
    FHidden = false;
}

QString TCustomEUTM::GetCaption() const
{
    return QStringLiteral("Touch Memory");
}

TParFields<TCustomEUTM> TCustomEUTM::StoredFields()
{
    using R = TParRows<TCustomEUTM>;
    using enum TParKind;
    // A block of another size is cut to the fields or leaves the rest 0.
    static constexpr TParField<TCustomEUTM> Fields[] = {
        R::Computed<ZeroedBlock>(
            1200,
            [](const TCustomEUTM &T) {
                // The key table is 24 slots × 18 bytes = 432 bytes, zero-filled before packing.
                QByteArray B(EUTMKeySlots * EUTMKeyRecordSize, '\0');
                for (int32_t k = 0; k < EUTMKeySlots; ++k) {
                    // The record layout is: bytes 0..5 the code, 6 Master, 7 ReadAtPowerUp, 8
                    // ArmRight, 9 DisarmRight, 10..17 InGroup. The unpack lambda below must keep
                    // the same offsets.
                    auto *P = reinterpret_cast<uint8_t *>(B.data()) + k * EUTMKeyRecordSize;
                    const TEUTMKey &K = T.FKeys[size_t(k)];
                    std::copy(std::begin(K.Code), std::end(K.Code), P);
                    P[6] = K.Master;
                    P[7] = K.ReadAtPowerUp;
                    P[8] = K.ArmRight;
                    P[9] = K.DisarmRight;
                    std::copy(std::begin(K.InGroup), std::end(K.InGroup), P + 10);
                }
                return B;
            },
            [](TCustomEUTM &T, const QByteArray &B) {
                for (int32_t k = 0; k < EUTMKeySlots; ++k) {
                    // Reads all 432 bytes without a size check; this relies on the ZeroedBlock
                    // kind delivering a block of exactly that length.
                    const auto *P = reinterpret_cast<const uint8_t *>(B.constData()) + k * EUTMKeyRecordSize;
                    TEUTMKey &K = T.FKeys[size_t(k)];
                    std::copy(P, P + 6, K.Code);
                    K.Master = P[6];
                    K.ReadAtPowerUp = P[7];
                    K.ArmRight = P[8];
                    K.DisarmRight = P[9];
                    std::copy(P + 10, P + 18, K.InGroup);
                }
            }),
        R::Member<ZeroedBlock, &TCustomEUTM::FTMLock>(1201),
    };
    return Fields;
}

void TCustomEUTM::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TCustomEUTM::LoadParams(const TCfgParList &List)
{
    // Unlike the zone and group, this uses LoadFields, not LoadFieldsInTurn. The fields are still
    // loaded before the base parameters.
    LoadFields(StoredFields(), List, *this);
    TCfgCell::LoadParams(List);
}

void TCustomEUTM::AddChild(TCfgCell *)
{
    throw Exception(QStringLiteral("TCustomEUTM.AddChild: Does not support childs"));
}

void TCustomEUTM::RemoveChild(TCfgCell *)
{
    throw Exception(QStringLiteral("TCustomEUTM.RemoveChild: Does not support childs"));
}

TEUTMKey TCustomEUTM::GetTM(int32_t k) const
{
    // The slot number is 1-based, so slot 1 is FKeys[0]. Any value in 1..24 is accepted whatever
    // MaxKeys reports.
    if (k < 1 || k > EUTMKeySlots)
        throw Exception(QStringLiteral("TCustomEUTM.GetTM: Index out of range"));
    return FKeys[size_t(k - 1)];
}

void TCustomEUTM::SetTM(int32_t k, const TEUTMKey &Key)
{
    if (k < 1 || k > EUTMKeySlots)
        throw Exception(QStringLiteral("TCustomEUTM.SetTM: Index out of range"));
    // Marks the table modified even when Key equals the stored key.
    FKeys[size_t(k - 1)] = Key;
    SetModified(true);
}

bool TCustomEUTM::GetTMLock(int32_t g) const
{
    if (g < 1 || g > EUTMLockCount)
        throw Exception(QStringLiteral("TCustomEUTM.GetTMLock: Index out of range"));
    // Any nonzero stored byte reads as locked; SetTMLock itself writes only 0 or 1.
    return FTMLock[size_t(g - 1)] != 0;
}

void TCustomEUTM::SetTMLock(int32_t g, bool V)
{
    if (g < 1 || g > EUTMLockCount)
        throw Exception(QStringLiteral("TCustomEUTM.SetTMLock: Index out of range"));
    FTMLock[size_t(g - 1)] = V ? 1 : 0;
    SetModified(true);
}

// ---------------------------------------------------------------------------
// Device

TCustomEUDevice::TCustomEUDevice()
{
    FHidden = false;
    // A new device starts with both relays enabled. All other relay fields keep their zero
    // defaults.
    for (TEURele &R : FRele)
        R.Enabled = 1;
}

QString TCustomEUDevice::GetCaption() const
{
    // The caption is the family's type name, a colon and the device name.
    return DeviceTypeName() + QStringLiteral(": ") + FName;
}

TParFields<TCustomEUDevice> TCustomEUDevice::StoredFields()
{
    using R = TParRows<TCustomEUDevice>;
    using enum TParKind;
    static constexpr TParField<TCustomEUDevice> Fields[] = {
        R::Member<Word, &TCustomEUDevice::FProtocol>(1300),
        // Stored as a word; loading keeps the low byte.
        R::Member<Word, &TCustomEUDevice::FEUPresentMask>(1301),
        // Both relay records; a short block keeps the rest as it was.
        R::Computed<Block>(
            1302,
            [](const TCustomEUDevice &D) {
                // Two relay records of 9 bytes each, 18 bytes in all. The offsets are: 0 Enabled,
                // 1..2 OnDelay, 3..4 WorkTime, 5 Watch, 6 Special, 7..8 Switching. The words are
                // written by PokeWord and read back by PeekWord.
                QByteArray B(2 * EUReleRecordSize, '\0');
                for (int32_t i = 0; i < 2; ++i) {
                    auto *P = reinterpret_cast<uint8_t *>(B.data()) + i * EUReleRecordSize;
                    const TEURele &R = D.FRele[size_t(i)];
                    P[0] = R.Enabled;
                    PokeWord(P + 1, R.OnDelay);
                    PokeWord(P + 3, R.WorkTime);
                    P[5] = R.Watch;
                    P[6] = R.Special;
                    PokeWord(P + 7, R.Switching);
                }
                return B;
            },
            [](TCustomEUDevice &D, const QByteArray &B) {
                for (int32_t i = 0; i < 2; ++i) {
                    const auto *P = reinterpret_cast<const uint8_t *>(B.constData()) + i * EUReleRecordSize;
                    TEURele &R = D.FRele[size_t(i)];
                    R.Enabled = P[0];
                    R.OnDelay = PeekWord(P + 1);
                    R.WorkTime = PeekWord(P + 3);
                    R.Watch = P[5];
                    R.Special = P[6];
                    R.Switching = PeekWord(P + 7);
                }
            }),
    };
    return Fields;
}

void TCustomEUDevice::SaveParams(TCfgParList &List) const
{
    TDevice::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TCustomEUDevice::LoadParams(const TCfgParList &List)
{
    LoadFields(StoredFields(), List, *this);
    TDevice::LoadParams(List);
}

void TCustomEUDevice::AddChild(TCfgCell *Cell)
{
    if (auto *G = CellCast<TCustomEUGroup>(Cell)) {
        // A group is refused when the family's group limit is reached, or when a group with the
        // same Number already exists.
        if (GroupCount() >= MaxGroupCount())
            throw Exception(QStringLiteral("TCustomEUDevice.AddChild: MaxGroupCount reached"));
        if (GroupByNumber(G->Number()))
            throw Exception(QStringLiteral("TCustomEUDevice.AddChild: The same group is present"));
    } else if (CellCast<TCustomEUTM>(Cell)) {
        // A device holds at most one key table.
        if (TM())
            throw Exception(QStringLiteral("TCustomEUDevice.AddChild: TM is already present"));
    } else {
        throw Exception(QStringLiteral("TCustomEUDevice.AddChild: Can add only TCustomEUGroup or TCustomEUTM objects"));
    }
    TDevice::AddChild(Cell);
}

void TCustomEUDevice::RemoveChild(TCfgCell *Cell)
{
    if (auto *G = CellCast<TCustomEUGroup>(Cell)) {
        if (GroupCount() == 0)
            throw Exception(QStringLiteral("TCustomEUDevice.RemoveChild: No groups defined"));
        if (!GroupByNumber(G->Number()))
            throw Exception(QStringLiteral("TCustomEUDevice.RemoveChild: No group present"));
    } else if (CellCast<TCustomEUTM>(Cell)) {
        // The key table is matched by identity against the one that TM() finds, not by class
        // alone.
        if (Cell != TM())
            throw Exception(QStringLiteral("TCustomEUDevice.RemoveChild: Invalid object reference"));
    } else {
        throw Exception(
            QStringLiteral("TCustomEUDevice.RemoveChild: Can remove only TCustomEUGroup or TCustomEUTM objects"));
    }
    TDevice::RemoveChild(Cell);
}

void TCustomEUDevice::EEWrite(int32_t Port, const TEEProgressEvent &OnProgress)
{
    EETransferWrite(*this, Port, OnProgress, TEEFamily::ExpansionUnit);
}

void TCustomEUDevice::EERead(int32_t Port, const TEEProgressEvent &OnProgress)
{
    EETransferRead(*this, Port, OnProgress, TEEFamily::ExpansionUnit);
}

void TCustomEUDevice::SetProtocol(uint16_t Value) { SetMarked(FProtocol, Value); }
void TCustomEUDevice::SetEUPresentMask(uint8_t Value) { SetMarked(FEUPresentMask, Value); }

void TCustomEUDevice::SetEUPresent(int32_t i, bool V)
{
    // A unit outside 0..EUCount-1 raises. Example: i = 2 with V true turns a mask of 01h into 05h.
    // The change is not marked as a modification.
    if (i < 0 || i >= EUCount())
        throw Exception(QStringLiteral("TCustomEUDevice.SetEUPresent: invalid EU number"));
    if (V)
        FEUPresentMask = uint8_t(FEUPresentMask | (1u << i));
    else
        FEUPresentMask = uint8_t(FEUPresentMask & ~(1u << i));
}

bool TCustomEUDevice::GetEUPresent(int32_t i) const
{
    if (i < 0 || i >= 8)
        throw Exception(QStringLiteral("TCustomEUDevice.GetEUPresent: invalid EU number"));
    // A unit number in 0..7 but at or above EUCount reads as absent, whatever bit the mask holds
    // there.
    if (i >= EUCount())
        return false;
    return (FEUPresentMask >> i) & 1;
}

int32_t TCustomEUDevice::EUPresentCount() const
{
    // Asked for every zone added (through MaxZoneCount): the bits of the
    // mask below EUCount, counted at once. A family of more than eight units
    // goes through GetEUPresent, which refuses a unit number beyond 7.
    const int32_t Units = EUCount();
    if (Units <= 8)
        return Units <= 0 ? 0 : std::popcount(uint32_t(FEUPresentMask) & ((1u << Units) - 1));
    int32_t N = 0;
    for (int32_t i = 0; i < EUCount(); ++i)
        if (GetEUPresent(i))
            ++N;
    return N;
}

TEURele TCustomEUDevice::GetRele(int32_t i) const
{
    // Only relays 0 and 1 exist, so any other index raises.
    if (i < 0 || i > 1)
        throw Exception(QStringLiteral("TCustomEUDevice.GetRele: Index out of range"));
    return FRele[size_t(i)];
}

void TCustomEUDevice::SetRele(int32_t i, const TEURele &R)
{
    if (i < 0 || i > 1)
        throw Exception(QStringLiteral("TCustomEUDevice.SetRele: Index out of range"));
    FRele[size_t(i)] = R;
    // Marks the device modified even when R equals the stored record.
    SetModified(true);
}

int32_t TCustomEUDevice::GroupCount() const
{
    int32_t N = 0;
    for (TCfgCell *C : FChildren)
        if (CellCast<TCustomEUGroup>(C))
            ++N;
    return N;
}

TCustomEUGroup *TCustomEUDevice::Group(int32_t i) const
{
    // A negative index returns null, not an error. This differs from TCustomEUGroup::Zone, which
    // raises.
    if (i < 0)
        return nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(C); G && i-- == 0)
            return G;
    return nullptr;
}

TCustomEUTM *TCustomEUDevice::TM() const
{
    for (TCfgCell *C : FChildren)
        if (auto *T = CellCast<TCustomEUTM>(C))
            return T;
    return nullptr;
}

int32_t TCustomEUDevice::TotalZoneCount() const
{
    int32_t N = 0;
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(C))
            N += G->ZoneCount();
    return N;
}

TCustomEUGroup *TCustomEUDevice::GroupByNumber(int32_t N) const
{
    TCustomEUGroup *R = nullptr;
    // The loop does not stop at the first match, so with duplicate Numbers the last one in list
    // order wins.
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(C); G && G->Number() == N)
            R = G;
    return R;
}

TCustomEUGroup *TCustomEUDevice::GroupByIndicator(int32_t I) const
{
    TCustomEUGroup *R = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(C); G && G->Indicator() == I)
            R = G;
    return R;
}

TCustomEUZone *TCustomEUDevice::ZoneByConnection(uint16_t C) const
{
    // Searches the groups in order and returns the first zone found. The same address in two
    // groups yields the one in the earlier group.
    for (TCfgCell *Cell : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(Cell))
            if (TCustomEUZone *Z = G->ZoneByConnection(C))
                return Z;
    return nullptr;
}

void RegisterCustomEUClasses()
{
    // Classes are registered in this fixed order: zone, group, key table, device.
    RegisterCellClass(TCustomEUZone::StaticClass());
    RegisterCellClass(TCustomEUGroup::StaticClass());
    RegisterCellClass(TCustomEUTM::StaticClass());
    RegisterCellClass(TCustomEUDevice::StaticClass());
    (void)EUReleReactTimes();
}
