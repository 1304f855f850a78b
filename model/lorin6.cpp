// The Lorin6 family's elements, value tables and registration.
#include "model/lorin6.h"
#include "common/checked.h"
#include "common/codepage.h"
#include "model/clsreg.h"
#include "model/comm.h"
#include <cstring>

namespace {

// Builds the tables' captions from UTF-8 literals, so the Cyrillic text in this source must stay
// UTF-8 encoded for the captions to come out right.
QString Text(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

// Every refused AddChild, RemoveChild or index check below throws through here before the base
// class is called, so a refusal leaves the child list and the stored values unchanged.
[[noreturn]] void Refuse(const char *Message)
{
    throw Exception(QString::fromLatin1(Message));
}

} // namespace

// ---------------------------------------------------------------------------
// Value tables

const TCheckedTable<QString, 9> ZoneTypeNames{{
    Text("Нормальный"),
    Text("Круглосуточный"),
    Text("Точка входа"),
    Text("Точка выхода"),
    Text("Путь входа"),
    Text("Путь выхода"),
    Text("Точка вх/вых"),
    Text("Путь вх/вых"),
    Text("Т. вх/п. вых"),
}};

// Indexed by a group's ArmType; TLorin6Group::GetCaption prints the row, e.g. ArmType 2 gives "Set
// и TM".
const TCheckedTable<QString, 4> ArmTypeNames{{
    Text("Set"),
    Text("TM"),
    Text("Set и TM"),
    Text("Set или TM"),
}};

const TCheckedTable<QString, 6> ReleModeNames{{
    Text("Отсутствует"),
    Text("Включение на время"),
    Text("Включение до снятия"),
    Text("Включено во взятом сост."),
    Text("Включено в снятом сост."),
    Text("Инд. задержек вх/вых"),
}};

const TCheckedTable<QString, 4> ZoneReactionNames{{
    Text("70 мс"),
    Text("128 мс"),
    Text("256 мс"),
    Text("512 мс"),
}};

// Each row pairs a caption with its length in seconds; e.g. "2 часа" is 2 × 3600 = 7200 and "1
// сутки" is 24 × 3600 = 86400. Row 0 has 0 seconds.
const TCheckedTable<TLorin6ChannelCheckEntry, 9> ChannelCheckTable{{
    TLorin6ChannelCheckEntry{Text("(нет)"), 0},
    TLorin6ChannelCheckEntry{Text("30 минут"), 1800},
    TLorin6ChannelCheckEntry{Text("1 час"), 3600},
    TLorin6ChannelCheckEntry{Text("2 часа"), 7200},
    TLorin6ChannelCheckEntry{Text("3 часа"), 10800},
    TLorin6ChannelCheckEntry{Text("4 часа"), 14400},
    TLorin6ChannelCheckEntry{Text("8 часов"), 28800},
    TLorin6ChannelCheckEntry{Text("12 часов"), 43200},
    TLorin6ChannelCheckEntry{Text("1 сутки"), 86400},
}};

// Row i holds the vf feature bits of the hardware variant captioned by row i of VariantNames, so
// the two tables must keep the same order and length.
const TCheckedTable<uint32_t, 12> VariantFlags{{
    0x00, 0x02, 0x01, 0x07, 0x16, 0x08, 0x0E, 0x01, 0x10, 0x21, 0x40, 0x80,
}};

// Indexed by the device's Variant; the default Variant 2 puts "Модем 18 кГц" into
// TLorin6Device::GetCaption.
const TCheckedTable<QString, 12> VariantNames{{
    Text("Автономный"),
    Text("RS-485"),
    Text("Модем 18 кГц"),
    Text("Модем 18 кГц, RS-485 ведущий"),
    Text("RS-232, RS-485 ведущий"),
    Text("Радиоканал ORA-PM"),
    Text("Радиоканал ORA-PM, RS-485 ведущий"),
    Text("Модем 18 кГц, исп. 2"),
    Text("GSM-модем"),
    Text("Модем 18 кГц, пакетный режим"),
    Text("Радиомультиплексор"),
    Text("GPRS"),
}};

// Position 10 has an empty name.
const TCheckedTable<QString, 14> AlarmEventNames{{
    Text("Шлейф 1"),
    Text("Шлейф 2"),
    Text("Шлейф 3"),
    Text("Шлейф 4"),
    Text("Шлейф 5"),
    Text("Шлейф 6"),
    Text("Шлейф 7"),
    Text("Шлейф 8"),
    Text("Группа 1"),
    Text("Группа 2"),
    QString(),
    Text("Нет сети 220В"),
    Text("Разряд Акк."),
    Text("Взлом прибора"),
}};

const TLorin6ReleReactTime ReleReactTimes;

// Example: Receive 5 and Transmit 7 give 5 | (7 << 16) = 0x00070005 = 458757. SetRetrans stores
// such a value, and StoredFields saves it as a WordPair.
uint32_t MakeRetransPair(uint16_t Receive, uint16_t Transmit)
{
    return uint32_t(Receive) | (uint32_t(Transmit) << 16);
}

// ---------------------------------------------------------------------------
// Class descriptors and registration

LORIN_DEFINE_CELL_CLASS(TLorin6Zone, 100, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6Group, 101, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6Tactic, 102, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TLorin6Device, 103, TDevice, QStringLiteral("ППК Лорин6"))
LORIN_DEFINE_CELL_CLASS(TLorin6TM, 104, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6AlmMem, 105, TCfgCell)

void RegisterLorin6Classes()
{
    // Each descriptor comes from the LORIN_DEFINE_* lines above. Note that the key table is
    // registered before the tactic, which differs from the order of the descriptor definitions.
    RegisterCellClass(TLorin6Zone::StaticClass());
    RegisterCellClass(TLorin6Group::StaticClass());
    RegisterCellClass(TLorin6TM::StaticClass());
    RegisterCellClass(TLorin6Tactic::StaticClass());
    RegisterCellClass(TLorin6Device::StaticClass());
    RegisterCellClass(TLorin6AlmMem::StaticClass());
}

// ---------------------------------------------------------------------------
// TLorin6Zone

TLorin6Zone::TLorin6Zone() = default;

// No uniqueness check happens here. TLorin6Group::AddChild refuses duplicate zone numbers only
// when a zone is added, so renumbering a zone already in a group is not rechecked.
void TLorin6Zone::SetNumber(uint16_t Value)
{
    SetMarked(FNumber, Value);
}

void TLorin6Zone::SetType(uint16_t Value)
{
    SetMarked(FType, Value);
}

void TLorin6Zone::SetOutputs(uint16_t Value)
{
    SetMarked(FOutputs, Value);
}

// Numbers 0..5 give "Вход Z1".."Вход Z6". Any higher number gives an S input counted from 6, e.g.
// 6 → "Вход S1" and 7 → "Вход S2".
QString TLorin6Zone::GetCaption() const
{
    if (FNumber < 6)
        return QString::fromUtf8("Вход Z") + QString::number(FNumber + 1);
    return QString::fromUtf8("Вход S") + QString::number(FNumber - 5);
}

TParFields<TLorin6Zone> TLorin6Zone::StoredFields()
{
    using R = TParRows<TLorin6Zone>;
    using enum TParKind;
    // The array is static, so the field list returned to SaveFields and LoadFieldsAround refers to
    // storage that outlives the call. Parameter ids 100..102 are what stored files hold.
    static constexpr TParField<TLorin6Zone> Fields[] = {
        R::Member<Word, &TLorin6Zone::FNumber>(100),
        R::Member<Word, &TLorin6Zone::FType>(101),
        R::Member<Word, &TLorin6Zone::FOutputs>(102),
    };
    return Fields;
}

void TLorin6Zone::SaveParams(TCfgParList &List) const
{
    // The base cell's parameters are written before this class's fields; the fields follow in
    // StoredFields order.
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6Zone::LoadParams(const TCfgParList &List)
{
    // The base-class load is passed in as a callback rather than called directly, so
    // LoadFieldsAround decides when it runs relative to this class's fields.
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCfgCell::LoadParams(List); });
}

void TLorin6Zone::AddChild(TCfgCell *)
{
    // Zones are leaves of the tree: any attempt to give them children throws.
    Refuse("does not support childs");
}

void TLorin6Zone::RemoveChild(TCfgCell *)
{
    Refuse("does not support childs");
}

void TLorin6Zone::Validate() {}

// ---------------------------------------------------------------------------
// TLorin6Group

TLorin6Group::TLorin6Group() = default;

void TLorin6Group::SetNumber(uint16_t Value)
{
    SetMarked(FNumber, Value);
}

void TLorin6Group::SetArmType(uint16_t Value)
{
    SetMarked(FArmType, Value);
}

void TLorin6Group::SetEntryDelay(uint16_t Value)
{
    SetMarked(FEntryDelay, Value);
}

void TLorin6Group::SetExitDelay(uint16_t Value)
{
    SetMarked(FExitDelay, Value);
}

// Throws when the child at Index is not a TLorin6Zone, instead of returning nullptr.
TLorin6Zone *TLorin6Group::Zone(int32_t Index) const
{
    auto *Z = CellCast<TLorin6Zone>(Child(Index));
    if (!Z)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return Z;
}

TLorin6Zone *TLorin6Group::FindTacticZone(uint16_t Number) const
{
    // Only a group whose parent is a tactic can find anything. For a detached group this returns
    // nullptr, so AddChild's duplicate check passes and RemoveChild refuses every zone.
    const auto *Tactic = CellCast<TLorin6Tactic>(FParent);
    if (!Tactic)
        return nullptr;
    TLorin6Zone *Found = nullptr;
    // Non-group children such as the key table are skipped. The scan goes on after a hit, so the
    // last match in child order wins.
    for (const TCfgCell *G : Tactic->Children()) {
        if (!CellCast<TLorin6Group>(G))
            continue;
        for (TCfgCell *C : G->Children()) {
            auto *Z = CellCast<TLorin6Zone>(C);
            if (Z && Z->Number() == Number)
                Found = Z;
        }
    }
    return Found;
}

QString TLorin6Group::GetCaption() const
{
    // Example: Number 1, ArmType 2, EntryDelay 10 and ExitDelay 20 give "Группа 1 (Set и TM, 10,
    // 20)".
    return QString::fromUtf8("Группа %1 (%2, %3, %4)")
        .arg(QString::number(FNumber), ArmTypeNames[FArmType], QString::number(FEntryDelay),
             QString::number(FExitDelay));
}

TParFields<TLorin6Group> TLorin6Group::StoredFields()
{
    using R = TParRows<TLorin6Group>;
    using enum TParKind;
    static constexpr TParField<TLorin6Group> Fields[] = {
        R::Member<Word, &TLorin6Group::FNumber>(200),
        R::Member<Word, &TLorin6Group::FArmType>(201),
        R::Member<Word, &TLorin6Group::FEntryDelay>(202),
        R::Member<Word, &TLorin6Group::FExitDelay>(203),
    };
    return Fields;
}

void TLorin6Group::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6Group::LoadParams(const TCfgParList &List)
{
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCfgCell::LoadParams(List); });
}

void TLorin6Group::AddChild(TCfgCell *Cell)
{
    // Checks run in this order: class, capacity, then uniqueness. A refused cell is not attached,
    // and the caller keeps ownership of it.
    auto *Z = CellCast<TLorin6Zone>(Cell);
    if (!Z)
        Refuse("can add only TLorin6Zone objects");
    // The limit of 8 applies to this group alone; ZoneCount is the group's child count.
    if (ZoneCount() >= 8)
        Refuse("totalZoneCount reached");
    // Uniqueness spans the whole tactic, not only this group. If zone 3 is already in group 1,
    // adding another zone 3 to group 2 is refused.
    if (FindTacticZone(Z->Number()))
        Refuse("the same zone is present");
    TCfgCell::AddChild(Cell);
}

void TLorin6Group::RemoveChild(TCfgCell *Cell)
{
    auto *Z = CellCast<TLorin6Zone>(Cell);
    if (!Z)
        Refuse("can remove only TLorin6Zone objects");
    if (ZoneCount() == 0)
        Refuse("no zones defined");
    // The presence check goes by zone number across the tactic, not by the Cell pointer.
    if (!FindTacticZone(Z->Number()))
        Refuse("no zone present");
    TCfgCell::RemoveChild(Cell);
}

// Validate: lorin6_validate.cpp

// ---------------------------------------------------------------------------
// TLorin6TMKey, TLorin6TM

void TLorin6TMKey::WriteTo(uint8_t *P) const
{
    // P must have room for StoredSize (11) bytes. Code fills bytes 0..6, and Group is written low
    // byte first at 9..10, e.g. Group 1 → 01 00 and the empty slot 0xFFFF → FF FF.
    std::memcpy(P, Code.data(), Code.size());
    P[7] = Master;
    P[8] = ReadAtPowerUp;
    PokeWord(P + 9, Group);
}

TLorin6TMKey TLorin6TMKey::ReadFrom(const uint8_t *P)
{
    TLorin6TMKey K;
    // Exact inverse of WriteTo, reading the same offsets, so a key survives a write/read round
    // trip unchanged.
    std::memcpy(K.Code.data(), P, K.Code.size());
    K.Master = P[7];
    K.ReadAtPowerUp = P[8];
    K.Group = PeekWord(P + 9);
    return K;
}

namespace {
void CheckIndex(int32_t Index, int32_t Lo, int32_t Hi)
{
    // Both bounds are inclusive.
    if (Index < Lo || Index > Hi)
        Refuse("index out of bounds");
}
} // namespace

TLorin6TM::TLorin6TM()
{
    FHidden = false;
}

TLorin6TMKey TLorin6TM::GetTM(int32_t Index) const
{
    // Index is 1-based: 1 reads FKeys[0] and 8 reads FKeys[7]; 0 or 9 throws.
    CheckIndex(Index, 1, KeyCount);
    return FKeys[size_t(Index - 1)];
}

void TLorin6TM::SetTM(int32_t Index, const TLorin6TMKey &Key)
{
    CheckIndex(Index, 1, KeyCount);
    FKeys[size_t(Index - 1)] = Key;
    // Marked even when Key equals the stored key.
    SetModified(true);
}

uint8_t TLorin6TM::GetTMLock(int32_t Index) const
{
    // Unlike GetTM, this index is 0-based.
    CheckIndex(Index, 0, 1);
    return FTMLock[size_t(Index)];
}

void TLorin6TM::SetTMLock(int32_t Index, uint8_t Value)
{
    CheckIndex(Index, 0, 1);
    FTMLock[size_t(Index)] = Value;
    SetModified(true);
}

QString TLorin6TM::GetCaption() const
{
    return QStringLiteral("Touch Memory");
}

TParFields<TLorin6TM> TLorin6TM::StoredFields()
{
    using R = TParRows<TLorin6TM>;
    using enum TParKind;
    // A stored block is copied over the field and never past it; a shorter
    // one leaves the rest as it was.
    static constexpr TParField<TLorin6TM> Fields[] = {
        R::Computed<Block>(
            300,
            [](const TLorin6TM &T) {
                // The block is zero-filled at KeyCount × StoredSize = 8 × 11 = 88 bytes. Slot K
                // starts at K × 11, e.g. the third key (K = 2) at byte 22.
                QByteArray B(KeyCount * TLorin6TMKey::StoredSize, '\0');
                for (int32_t K = 0; K < KeyCount; ++K)
                    T.FKeys[size_t(K)].WriteTo(reinterpret_cast<uint8_t *>(B.data()) + K * TLorin6TMKey::StoredSize);
                return B;
            },
            [](TLorin6TM &T, const QByteArray &B) {
                const auto *P = reinterpret_cast<const uint8_t *>(B.constData());
                for (int32_t K = 0; K < KeyCount; ++K)
                    T.FKeys[size_t(K)] = TLorin6TMKey::ReadFrom(P + K * TLorin6TMKey::StoredSize);
            }),
        R::Member<Block, &TLorin6TM::FTMLock>(301),
    };
    return Fields;
}

void TLorin6TM::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6TM::LoadParams(const TCfgParList &List)
{
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCfgCell::LoadParams(List); });
}

void TLorin6TM::AddChild(TCfgCell *)
{
    Refuse("does not support childs");
}

void TLorin6TM::RemoveChild(TCfgCell *)
{
    Refuse("does not support childs");
}

void TLorin6TM::Validate() {}

// ---------------------------------------------------------------------------
// TLorin6AlmMem

TLorin6AlmMem::TLorin6AlmMem()
{
    FHidden = false;
}

TLorin6AlmMem::~TLorin6AlmMem() = default;

QString TLorin6AlmMem::GetCaption() const
{
    return QString::fromUtf8("Память тревог");
}

TParFields<TLorin6AlmMem> TLorin6AlmMem::StoredFields()
{
    using R = TParRows<TLorin6AlmMem>;
    using enum TParKind;
    static constexpr TParField<TLorin6AlmMem> Fields[] = {
        // The lines in code page 1251, each ended by CR LF, and a NUL.
        R::Computed<Text>(
            400,
            [](const TLorin6AlmMem &A) {
                // Example: the events {"1 Шлейф 1", "2 Группа 1"} save as the two lines in code
                // page 1251, each followed by 0D 0A, then one 00. An empty list saves as the
                // single 00.
                QByteArray Bytes;
                for (const QString &L : A.FEvents) {
                    Bytes += ToCp1251(L);
                    Bytes += "\r\n";
                }
                Bytes += '\0';
                return Bytes;
            },
            [](TLorin6AlmMem &A, const QByteArray &Block) {
                const char *Data = Block.constData();
                const int32_t Size = int32_t(Block.size());
                // Everything from the first NUL on is ignored. A block without a NUL is read in
                // full, and an empty block gives Len 0 and an empty list.
                const void *Nul = Size > 0 ? std::memchr(Data, 0, size_t(Size)) : nullptr;
                const int32_t Len = Nul ? int32_t(static_cast<const char *>(Nul) - Data) : Size;
                // Lines end at CR, LF or CR LF; a last line without an end
                // counts too.
                QStringList Lines;
                int32_t I = 0;
                // A final CR LF adds no empty line, because the loop ends at Len. Blank lines
                // between ends are kept as empty strings, so a saved list reloads with the same
                // entries.
                while (I < Len) {
                    const int32_t Start = I;
                    while (I < Len && Data[I] != '\r' && Data[I] != '\n')
                        ++I;
                    Lines.append(FromCp1251(Data + Start, I - Start));
                    // Only CR followed by LF counts as one end. "A\n\rB" has two ends and gives
                    // "A", "" and "B".
                    if (I < Len && Data[I] == '\r')
                        ++I;
                    if (I < Len && Data[I] == '\n')
                        ++I;
                }
                // The whole list is replaced, so earlier events not in the block are dropped.
                A.FEvents = Lines;
            }),
    };
    return Fields;
}

void TLorin6AlmMem::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6AlmMem::LoadParams(const TCfgParList &List)
{
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCfgCell::LoadParams(List); });
}

void TLorin6AlmMem::AddChild(TCfgCell *)
{
    Refuse("does not support childs");
}

void TLorin6AlmMem::RemoveChild(TCfgCell *)
{
    Refuse("does not support childs");
}

void TLorin6AlmMem::Validate() {}

// ---------------------------------------------------------------------------
// TLorin6Tactic

TLorin6Tactic::TLorin6Tactic() : TLorin6Tactic(0) {}

// FKind has no setter. Apart from this constructor, it changes only when LoadParams reads
// parameter 506.
TLorin6Tactic::TLorin6Tactic(uint8_t Kind) : FKind(Kind)
{
    FHidden = false;
}

void TLorin6Tactic::SetTamperOutputs(uint16_t Value)
{
    SetMarked(FTamperOutputs, Value);
}

TLorin6Rele &TLorin6Tactic::Rele(int32_t Index)
{
    // Index 1 maps to FRele[0] and 2 to FRele[1]. Every relay getter and setter below goes through
    // this check.
    RangeCheck<int32_t>(Index, 1, 2);
    return FRele[size_t(Index - 1)];
}

const TLorin6Rele &TLorin6Tactic::Rele(int32_t Index) const
{
    RangeCheck<int32_t>(Index, 1, 2);
    return FRele[size_t(Index - 1)];
}

uint16_t TLorin6Tactic::GetReleMode(int32_t Index) const
{
    return Rele(Index).Mode;
}

uint16_t TLorin6Tactic::GetReleTime(int32_t Index) const
{
    return Rele(Index).OnTime;
}

uint8_t TLorin6Tactic::GetReleWatch(int32_t Index) const
{
    return Rele(Index).Watch;
}

void TLorin6Tactic::SetReleMode(int32_t Index, uint16_t Value)
{
    SetMarked(Rele(Index).Mode, Value);
}

void TLorin6Tactic::SetReleTime(int32_t Index, uint16_t Value)
{
    SetMarked(Rele(Index).OnTime, Value);
}

void TLorin6Tactic::SetReleWatch(int32_t Index, uint8_t Value)
{
    SetMarked(Rele(Index).Watch, Value);
}

int32_t TLorin6Tactic::GroupCount() const
{
    // Only group children are counted; the key table is not.
    int32_t N = 0;
    for (const TCfgCell *C : FChildren)
        if (CellCast<TLorin6Group>(C))
            ++N;
    return N;
}

TLorin6Group *TLorin6Tactic::Group(int32_t Index) const
{
    // Counts among group children only. With children [key table, G1, G2], Group(0) is G1,
    // Group(1) is G2, and Group(2) is nullptr.
    if (Index < 0)
        return nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TLorin6Group>(C))
            if (Index-- == 0)
                return G;
    return nullptr;
}

TLorin6TM *TLorin6Tactic::TM() const
{
    // The scan does not stop at a hit, so the last key-table child wins.
    TLorin6TM *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *T = CellCast<TLorin6TM>(C))
            Found = T;
    return Found;
}

TLorin6Group *TLorin6Tactic::GroupByNumber(uint16_t Number) const
{
    // The last group with that number wins. AddChild keeps numbers unique, so normally there is
    // only one.
    TLorin6Group *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TLorin6Group>(C); G && G->Number() == Number)
            Found = G;
    return Found;
}

TLorin6Zone *TLorin6Tactic::FindZone(uint16_t Number) const
{
    // The first group's FindTacticZone scans every group of this tactic through its parent, so any
    // group would do. Without groups there are no zones, and this returns nullptr.
    const TLorin6Group *First = Group(0);
    return First ? First->FindTacticZone(Number) : nullptr;
}

QString TLorin6Tactic::GetCaption() const
{
    // Any Kind other than 0 takes the caption from the parent device's protocol. Protocols 2 and 3
    // give the manual tactic; the default protocol 1, or no device parent, gives "Автономное
    // применение".
    if (FKind == 0)
        return QString::fromUtf8("СЦН-автоматизир. тактика");
    const auto *Device = CellCast<TLorin6Device>(FParent);
    if (Device && Device->IsRuta())
        return QString::fromUtf8("СЦН-ручная тактика");
    return QString::fromUtf8("Автономное применение");
}

TParFields<TLorin6Tactic> TLorin6Tactic::StoredFields()
{
    using R = TParRows<TLorin6Tactic>;
    using enum TParKind;
    // Relay 1 is stored under 500..502, relay 2 under 503..505, Kind under 506 and TamperOutputs
    // under 507.
    static constexpr TParField<TLorin6Tactic> Fields[] = {
        R::Ref<Word>(500, [](auto &T) -> auto & { return T.FRele[0].Mode; }),
        R::Ref<Word>(501, [](auto &T) -> auto & { return T.FRele[0].OnTime; }),
        R::Ref<Byte>(502, [](auto &T) -> auto & { return T.FRele[0].Watch; }),
        R::Ref<Word>(503, [](auto &T) -> auto & { return T.FRele[1].Mode; }),
        R::Ref<Word>(504, [](auto &T) -> auto & { return T.FRele[1].OnTime; }),
        R::Ref<Byte>(505, [](auto &T) -> auto & { return T.FRele[1].Watch; }),
        R::Member<Byte, &TLorin6Tactic::FKind>(506),
        R::Member<Word, &TLorin6Tactic::FTamperOutputs>(507),
    };
    return Fields;
}

void TLorin6Tactic::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6Tactic::LoadParams(const TCfgParList &List)
{
    LoadFieldsAround(StoredFields(), List, *this, [&] { TCfgCell::LoadParams(List); });
}

void TLorin6Tactic::AddChild(TCfgCell *Cell)
{
    // At most two groups, each with a distinct number. With groups 1 and 2 present, adding a group
    // fails on the count; with only group 1 present, adding another group 1 fails as a duplicate.
    if (auto *G = CellCast<TLorin6Group>(Cell)) {
        if (GroupCount() >= 2)
            Refuse("maxGroupCount reached");
        if (GroupByNumber(G->Number()))
            Refuse("the same group is present");
    } else if (CellCast<TLorin6TM>(Cell)) {
        // Only one key table is allowed per tactic.
        if (TM())
            Refuse("Lorin6TM is already present");
    } else {
        Refuse("can add only TLorin6Group or TLorin6TM objects");
    }
    TCfgCell::AddChild(Cell);
}

void TLorin6Tactic::RemoveChild(TCfgCell *Cell)
{
    if (auto *G = CellCast<TLorin6Group>(Cell)) {
        if (GroupCount() == 0)
            Refuse("no groups defined");
        if (!GroupByNumber(G->Number()))
            Refuse("no group present");
    } else if (CellCast<TLorin6TM>(Cell)) {
        // The key table must be the very object this tactic holds, not just an object of the same
        // class.
        if (Cell != TM())
            Refuse("Invalid object reference");
    } else {
        Refuse("can remove only TLorin6Group objects");
    }
    TCfgCell::RemoveChild(Cell);
}

// ---------------------------------------------------------------------------
// TLorin6Device

TLorin6Device::TLorin6Device()
{
    FHidden = false;
}

void TLorin6Device::SetVariant(uint16_t Value)
{
    SetMarked(FVariant, Value);
}

void TLorin6Device::SetProtocol(uint16_t Value)
{
    SetMarked(FProtocol, Value);
}

void TLorin6Device::SetNetNumber(uint16_t Value)
{
    SetMarked(FNetNumber, Value);
}

void TLorin6Device::SetZoneReactionTime(uint16_t Value)
{
    SetMarked(FZoneReactionTime, Value);
}

void TLorin6Device::SetSubnetCount(uint16_t Value)
{
    SetMarked(FSubnetCount, Value);
}

void TLorin6Device::SetAddress1(uint16_t Value)
{
    SetMarked(FAddress1, Value);
}

void TLorin6Device::SetPCO2Address(uint16_t Value)
{
    SetMarked(FPCO2Address, Value);
}

void TLorin6Device::SetAddress2(uint16_t Value)
{
    SetMarked(FAddress2, Value);
}

void TLorin6Device::SetChannelCheckTime(int32_t Value)
{
    SetMarked(FChannelCheckTime, Value);
}

void TLorin6Device::SetPadAddress(const QString &Value)
{
    SetMarked(FPadAddress, Value);
}

void TLorin6Device::SetPCONumber(const QString &Value)
{
    SetMarked(FPCONumber, Value);
}

void TLorin6Device::SetSMSCenter(const QString &Value)
{
    SetMarked(FSMSCenter, Value);
}

void TLorin6Device::SetFalcomPIN(const QString &Value)
{
    // The equality test comes before the length check. Re-setting the current value never throws,
    // even when it is empty, while "12345" or "" in place of "1234" throws. A change marks the
    // configuration modified.
    if (Value == FFalcomPIN)
        return;
    if (Value.size() != 4)
        Refuse("SetFalcomPIN: Pin code must be 4 chars long");
    FFalcomPIN = Value;
    SetModified(true);
}

uint32_t TLorin6Device::GetRetrans(int32_t Index) const
{
    // Index 1..4 maps to FRetrans[0..3]. Each entry packs a receive/transmit pair as built by
    // MakeRetransPair.
    RangeCheck<int32_t>(Index, 1, RetransEntries);
    return FRetrans[size_t(Index - 1)];
}

void TLorin6Device::SetRetrans(int32_t Index, uint32_t Pair)
{
    RangeCheck<int32_t>(Index, 1, RetransEntries);
    SetMarked(FRetrans[size_t(Index - 1)], Pair);
}

TLorin6Tactic *TLorin6Device::TacticByKind(int32_t Automated) const
{
    // The first match is returned at once, unlike AlmMem, which keeps the last. Automated 1
    // selects Kind 0; Automated 0 selects any other Kind, e.g. 1 or 5.
    if (Automated != 0 && Automated != 1)
        return nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *T = CellCast<TLorin6Tactic>(C))
            if ((T->Kind() == 0) == (Automated == 1))
                return T;
    return nullptr;
}

TLorin6AlmMem *TLorin6Device::AlmMem() const
{
    TLorin6AlmMem *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *A = CellCast<TLorin6AlmMem>(C))
            Found = A;
    return Found;
}

bool TLorin6Device::IsRuta() const
{
    // The variant is ignored here; only the protocol value counts.
    return FProtocol == 2 || FProtocol == 3;
}

bool TLorin6Device::IsOlkhaProtocol() const
{
    // The defaults (Variant 2, Protocol 1) give false; Variant 2 with Protocol 0 or 2 gives true.
    return FVariant == 2 && (FProtocol == 0 || FProtocol == 2);
}

QString TLorin6Device::GetCaption() const
{
    // Example: with the default Variant 2 and FName "Склад" the caption ends with ":(Модем 18 кГц)
    // Склад", after the type name.
    return DeviceTypeName() + QStringLiteral(":(") + VariantNames[FVariant] + QStringLiteral(") ") + FName;
}

TParFields<TLorin6Device> TLorin6Device::StoredFields()
{
    using R = TParRows<TLorin6Device>;
    using enum TParKind;
    // Numbers 604 and 607 each appear twice. The two LaterWord rows must stay after the Word rows
    // of the same number, or the multiplexer's fields and NetNumber/Address2 would load each
    // other's values. A WordPair under 608 also uses 609, and so on up to 615.
    static constexpr TParField<TLorin6Device> Fields[] = {
        R::Member<Word, &TLorin6Device::FVariant>(600),
        R::Member<Word, &TLorin6Device::FProtocol>(601),
        R::Member<Str, &TLorin6Device::FPadAddress>(602),
        R::Member<Word, &TLorin6Device::FNetNumber>(604),
        R::Member<Word, &TLorin6Device::FZoneReactionTime>(605),
        R::Member<Word, &TLorin6Device::FAddress1>(606),
        R::Member<Word, &TLorin6Device::FAddress2>(607),
        // Receive address under 608, 610, 612, 614; transmit address under
        // the number after it.
        R::Ref<WordPair>(608, [](auto &D) -> auto & { return D.FRetrans[0]; }),
        R::Ref<WordPair>(610, [](auto &D) -> auto & { return D.FRetrans[1]; }),
        R::Ref<WordPair>(612, [](auto &D) -> auto & { return D.FRetrans[2]; }),
        R::Ref<WordPair>(614, [](auto &D) -> auto & { return D.FRetrans[3]; }),
        R::Member<Int, &TLorin6Device::FChannelCheckTime>(616),
        R::Member<OptionalStr, &TLorin6Device::FPCONumber>(617),
        R::Member<OptionalStr, &TLorin6Device::FSMSCenter>(618),
        R::Member<OptionalStr, &TLorin6Device::FFalcomPIN>(619),
        // The radio multiplexer's two fields have always been stored under
        // the numbers of NetNumber and Address2; base files hold them so. The
        // first parameter of a number is the earlier field, the multiplexer's
        // fields are the second ones.
        R::Member<LaterWord, &TLorin6Device::FSubnetCount>(604),
        R::Member<LaterWord, &TLorin6Device::FPCO2Address>(607),
    };
    return Fields;
}

void TLorin6Device::SaveParams(TCfgParList &List) const
{
    // The device base parameters are written first, then this class's fields in StoredFields
    // order.
    TDevice::SaveParams(List);
    SaveFields(StoredFields(), *this, List);
}

void TLorin6Device::LoadParams(const TCfgParList &List)
{
    LoadFieldsAround(StoredFields(), List, *this, [&] { TDevice::LoadParams(List); });
}

void TLorin6Device::AddChild(TCfgCell *Cell)
{
    if (CellCast<TLorin6AlmMem>(Cell)) {
        if (AlmMem())
            Refuse("already defined");
    } else if (auto *T = CellCast<TLorin6Tactic>(Cell)) {
        // Kind 0 looks up the automated tactic and any other Kind looks up the second tactic. A
        // second tactic of either class is refused: adding a Kind 5 tactic beside an existing Kind
        // 1 tactic fails.
        if (TacticByKind(T->Kind() != 0 ? 0 : 1))
            Refuse("already defined");
    } else {
        Refuse("can not add this object");
    }
    TDevice::AddChild(Cell);
}

void TLorin6Device::RemoveChild(TCfgCell *)
{
    // Children can never be removed one by one; InitDefaults replaces them all through
    // ClearChildren.
    Refuse("does not support remove");
}

namespace {
// Adds a new element to Parent; Parent owns it from then on.
template <typename T>
T *Attach(TCfgCell &Parent, std::unique_ptr<T> Cell)
{
    // AddChild runs while the unique_ptr still owns the cell. If AddChild throws, the cell is
    // deleted, and release happens only after it has been accepted.
    Parent.AddChild(Cell.get());
    return Cell.release();
}
} // namespace

void TLorin6Device::InitDefaults()
{
    // The tree is rebuilt from empty: the two tactics, then the alarm memory, then a key table and
    // group 1 in each tactic. Both tactics can hold a group numbered 1, because numbers only need
    // to be unique within a tactic.
    ClearChildren();
    Attach(*this, std::make_unique<TLorin6Tactic>(0));
    Attach(*this, std::make_unique<TLorin6Tactic>(1));
    Attach(*this, std::make_unique<TLorin6AlmMem>());
    // The tactics must be attached first, because the result here is dereferenced unchecked.
    // TacticByKind(0) is the Kind 1 tactic, and TacticByKind(1) is the Kind 0 one.
    Attach(*TacticByKind(0), std::make_unique<TLorin6TM>());
    {
        auto G = std::make_unique<TLorin6Group>();
        G->SetNumber(1);
        Attach(*TacticByKind(0), std::move(G));
    }
    Attach(*TacticByKind(1), std::make_unique<TLorin6TM>());
    {
        auto G = std::make_unique<TLorin6Group>();
        G->SetNumber(1);
        Attach(*TacticByKind(1), std::move(G));
    }
}

void TLorin6Device::EEWrite(int32_t Port, const TEEProgressEvent &OnProgress)
{
    // Reading and writing both go through the shared transfer routines with the same
    // TEEFamily::Lorin6 tag, passing this device, the port and the progress callback.
    EETransferWrite(*this, Port, OnProgress, TEEFamily::Lorin6);
}

void TLorin6Device::EERead(int32_t Port, const TEEProgressEvent &OnProgress)
{
    EETransferRead(*this, Port, OnProgress, TEEFamily::Lorin6);
}
