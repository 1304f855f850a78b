// The Lorin6 family's elements, value tables and registration.
#include "model/lorin6.h"
#include "common/checked.h"
#include "common/codepage.h"
#include "model/clsreg.h"
#include "model/comm.h"
#include <cstring>

namespace {

QString Text(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

[[noreturn]] void Refuse(const char *Message)
{
    throw Exception(QString::fromLatin1(Message));
}

// A word parameter that must be there.
uint16_t TakeWord(const TCfgParList &List, uint16_t ID)
{
    return TCfgCell::TakePar(List, ID).AsWord();
}

uint8_t TakeByte(const TCfgParList &List, uint16_t ID)
{
    return TCfgCell::TakePar(List, ID).AsByte();
}

// An optional string parameter: missing or of another type gives "".
QString OptionalStr(const TCfgParList &List, uint16_t ID)
{
    const TCfgPar *P = TCfgCell::FindPar(List, ID);
    return P && P->Type() == TCfgPar::ptStr ? P->AsStr() : QString();
}

// The word of the second parameter with that number; 0 when there is none
// (or it is not a word).
uint16_t SecondWord(const TCfgParList &List, uint16_t ID)
{
    int Seen = 0;
    for (const auto &P : List) {
        if (P->ID() != ID)
            continue;
        if (++Seen == 2)
            return P->Type() == TCfgPar::ptWord ? P->AsWord() : 0;
    }
    return 0;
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

const TCheckedTable<uint32_t, 12> VariantFlags{{
    0x00, 0x02, 0x01, 0x07, 0x16, 0x08, 0x0E, 0x01, 0x10, 0x21, 0x40, 0x80,
}};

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

uint32_t MakeRetransPair(uint16_t Receive, uint16_t Transmit)
{
    return uint32_t(Receive) | (uint32_t(Transmit) << 16);
}

// ---------------------------------------------------------------------------
// Class descriptors and registration

LORIN_DEFINE_CELL_CLASS(TLorin6Zone, 100, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6Group, 101, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6Tactic, 102, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TLorin6Device, 103, TDevice, QString::fromUtf8("ППК Лорин6"))
LORIN_DEFINE_CELL_CLASS(TLorin6TM, 104, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TLorin6AlmMem, 105, TCfgCell)

void RegisterLorin6Classes()
{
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

QString TLorin6Zone::GetCaption() const
{
    if (FNumber < 6)
        return QString::fromUtf8("Вход Z") + QString::number(FNumber + 1);
    return QString::fromUtf8("Вход S") + QString::number(FNumber - 5);
}

void TLorin6Zone::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    List.push_back(TCfgPar::CreateWord(FNumber, 100));
    List.push_back(TCfgPar::CreateWord(FType, 101));
    List.push_back(TCfgPar::CreateWord(FOutputs, 102));
}

void TLorin6Zone::LoadParams(const TCfgParList &List)
{
    const uint16_t Number = TakeWord(List, 100);
    const uint16_t Type = TakeWord(List, 101);
    const uint16_t Outputs = TakeWord(List, 102);
    TCfgCell::LoadParams(List);
    FNumber = Number;
    FType = Type;
    FOutputs = Outputs;
}

void TLorin6Zone::AddChild(TCfgCell *)
{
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

TLorin6Zone *TLorin6Group::Zone(int32_t Index) const
{
    auto *Z = dynamic_cast<TLorin6Zone *>(Child(Index));
    if (!Z)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return Z;
}

TLorin6Zone *TLorin6Group::FindTacticZone(uint16_t Number) const
{
    const auto *Tactic = dynamic_cast<const TLorin6Tactic *>(FParent);
    if (!Tactic)
        return nullptr;
    TLorin6Zone *Found = nullptr;
    for (const TCfgCell *G : Tactic->Children()) {
        if (!dynamic_cast<const TLorin6Group *>(G))
            continue;
        for (TCfgCell *C : G->Children()) {
            auto *Z = dynamic_cast<TLorin6Zone *>(C);
            if (Z && Z->Number() == Number)
                Found = Z;
        }
    }
    return Found;
}

QString TLorin6Group::GetCaption() const
{
    return QString::fromUtf8("Группа %1 (%2, %3, %4)")
        .arg(QString::number(FNumber), ArmTypeNames[FArmType], QString::number(FEntryDelay),
             QString::number(FExitDelay));
}

void TLorin6Group::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    List.push_back(TCfgPar::CreateWord(FNumber, 200));
    List.push_back(TCfgPar::CreateWord(FArmType, 201));
    List.push_back(TCfgPar::CreateWord(FEntryDelay, 202));
    List.push_back(TCfgPar::CreateWord(FExitDelay, 203));
}

void TLorin6Group::LoadParams(const TCfgParList &List)
{
    const uint16_t Number = TakeWord(List, 200);
    const uint16_t ArmType = TakeWord(List, 201);
    const uint16_t EntryDelay = TakeWord(List, 202);
    const uint16_t ExitDelay = TakeWord(List, 203);
    TCfgCell::LoadParams(List);
    FNumber = Number;
    FArmType = ArmType;
    FEntryDelay = EntryDelay;
    FExitDelay = ExitDelay;
}

void TLorin6Group::AddChild(TCfgCell *Cell)
{
    auto *Z = dynamic_cast<TLorin6Zone *>(Cell);
    if (!Z)
        Refuse("can add only TLorin6Zone objects");
    if (ZoneCount() >= 8)
        Refuse("totalZoneCount reached");
    if (FindTacticZone(Z->Number()))
        Refuse("the same zone is present");
    TCfgCell::AddChild(Cell);
}

void TLorin6Group::RemoveChild(TCfgCell *Cell)
{
    auto *Z = dynamic_cast<TLorin6Zone *>(Cell);
    if (!Z)
        Refuse("can remove only TLorin6Zone objects");
    if (ZoneCount() == 0)
        Refuse("no zones defined");
    if (!FindTacticZone(Z->Number()))
        Refuse("no zone present");
    TCfgCell::RemoveChild(Cell);
}

// Validate: lorin6_validate.cpp

// ---------------------------------------------------------------------------
// TLorin6TMKey, TLorin6TM

void TLorin6TMKey::WriteTo(uint8_t *P) const
{
    std::memcpy(P, Code.data(), Code.size());
    P[7] = Master;
    P[8] = ReadAtPowerUp;
    PokeWord(P + 9, Group);
}

TLorin6TMKey TLorin6TMKey::ReadFrom(const uint8_t *P)
{
    TLorin6TMKey K;
    std::memcpy(K.Code.data(), P, K.Code.size());
    K.Master = P[7];
    K.ReadAtPowerUp = P[8];
    K.Group = PeekWord(P + 9);
    return K;
}

namespace {
void CheckIndex(int32_t Index, int32_t Lo, int32_t Hi)
{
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
    CheckIndex(Index, 1, KeyCount);
    return FKeys[size_t(Index - 1)];
}

void TLorin6TM::SetTM(int32_t Index, const TLorin6TMKey &Key)
{
    CheckIndex(Index, 1, KeyCount);
    FKeys[size_t(Index - 1)] = Key;
    SetModified(true);
}

uint8_t TLorin6TM::GetTMLock(int32_t Index) const
{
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

void TLorin6TM::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    uint8_t Keys[KeyCount * TLorin6TMKey::StoredSize];
    for (int32_t K = 0; K < KeyCount; ++K)
        FKeys[size_t(K)].WriteTo(Keys + K * TLorin6TMKey::StoredSize);
    List.push_back(TCfgPar::CreateBin(Keys, sizeof Keys, 300));
    List.push_back(TCfgPar::CreateBin(FTMLock.data(), int32_t(FTMLock.size()), 301));
}

void TLorin6TM::LoadParams(const TCfgParList &List)
{
    // A stored block is copied over the field and never past it; a shorter
    // one leaves the rest as it was.
    uint8_t Keys[KeyCount * TLorin6TMKey::StoredSize];
    for (int32_t K = 0; K < KeyCount; ++K)
        FKeys[size_t(K)].WriteTo(Keys + K * TLorin6TMKey::StoredSize);
    TakePar(List, 300).ReadBin(Keys, sizeof Keys);
    std::array<uint8_t, 2> Lock = FTMLock;
    TakePar(List, 301).ReadBin(Lock.data(), int32_t(Lock.size()));
    TCfgCell::LoadParams(List);
    for (int32_t K = 0; K < KeyCount; ++K)
        FKeys[size_t(K)] = TLorin6TMKey::ReadFrom(Keys + K * TLorin6TMKey::StoredSize);
    FTMLock = Lock;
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

void TLorin6AlmMem::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    QByteArray Text;
    for (const QString &L : FEvents) {
        Text += ToCp1251(L);
        Text += "\r\n";
    }
    Text += '\0';
    List.push_back(TCfgPar::CreateBin(Text.constData(), int32_t(Text.size()), 400));
}

void TLorin6AlmMem::LoadParams(const TCfgParList &List)
{
    const TCfgPar &P = TakePar(List, 400);
    if (P.Size() > 65535)
        throw ERangeError();
    const char *Data = reinterpret_cast<const char *>(P.Data());
    const int32_t Size = Data ? P.Size() : 0;
    const void *Nul = Size > 0 ? std::memchr(Data, 0, size_t(Size)) : nullptr;
    const int32_t Len = Nul ? int32_t(static_cast<const char *>(Nul) - Data) : Size;
    // Lines end at CR, LF or CR LF; a last line without an end counts too.
    QStringList Lines;
    int32_t I = 0;
    while (I < Len) {
        const int32_t Start = I;
        while (I < Len && Data[I] != '\r' && Data[I] != '\n')
            ++I;
        Lines.append(FromCp1251(Data + Start, I - Start));
        if (I < Len && Data[I] == '\r')
            ++I;
        if (I < Len && Data[I] == '\n')
            ++I;
    }
    TCfgCell::LoadParams(List);
    FEvents = Lines;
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
    int32_t N = 0;
    for (const TCfgCell *C : FChildren)
        if (dynamic_cast<const TLorin6Group *>(C))
            ++N;
    return N;
}

TLorin6Group *TLorin6Tactic::Group(int32_t Index) const
{
    if (Index < 0)
        return nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = dynamic_cast<TLorin6Group *>(C))
            if (Index-- == 0)
                return G;
    return nullptr;
}

TLorin6TM *TLorin6Tactic::TM() const
{
    TLorin6TM *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *T = dynamic_cast<TLorin6TM *>(C))
            Found = T;
    return Found;
}

TLorin6Group *TLorin6Tactic::GroupByNumber(uint16_t Number) const
{
    TLorin6Group *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *G = dynamic_cast<TLorin6Group *>(C); G && G->Number() == Number)
            Found = G;
    return Found;
}

TLorin6Zone *TLorin6Tactic::FindZone(uint16_t Number) const
{
    const TLorin6Group *First = Group(0);
    return First ? First->FindTacticZone(Number) : nullptr;
}

QString TLorin6Tactic::GetCaption() const
{
    if (FKind == 0)
        return QString::fromUtf8("СЦН-автоматизир. тактика");
    const auto *Device = dynamic_cast<const TLorin6Device *>(FParent);
    if (Device && Device->IsRuta())
        return QString::fromUtf8("СЦН-ручная тактика");
    return QString::fromUtf8("Автономное применение");
}

void TLorin6Tactic::SaveParams(TCfgParList &List) const
{
    TCfgCell::SaveParams(List);
    for (int32_t I = 0; I < 2; ++I) {
        const TLorin6Rele &R = FRele[size_t(I)];
        List.push_back(TCfgPar::CreateWord(R.Mode, 500 + 3 * I));
        List.push_back(TCfgPar::CreateWord(R.OnTime, 501 + 3 * I));
        List.push_back(TCfgPar::CreateByte(R.Watch, 502 + 3 * I));
    }
    List.push_back(TCfgPar::CreateByte(FKind, 506));
    List.push_back(TCfgPar::CreateWord(FTamperOutputs, 507));
}

void TLorin6Tactic::LoadParams(const TCfgParList &List)
{
    std::array<TLorin6Rele, 2> R;
    for (int32_t I = 0; I < 2; ++I) {
        R[size_t(I)].Mode = TakeWord(List, uint16_t(500 + 3 * I));
        R[size_t(I)].OnTime = TakeWord(List, uint16_t(501 + 3 * I));
        R[size_t(I)].Watch = TakeByte(List, uint16_t(502 + 3 * I));
    }
    const uint8_t Kind = TakeByte(List, 506);
    const uint16_t Tamper = TakeWord(List, 507);
    TCfgCell::LoadParams(List);
    FRele = R;
    FKind = Kind;
    FTamperOutputs = Tamper;
}

void TLorin6Tactic::AddChild(TCfgCell *Cell)
{
    if (auto *G = dynamic_cast<TLorin6Group *>(Cell)) {
        if (GroupCount() >= 2)
            Refuse("maxGroupCount reached");
        if (GroupByNumber(G->Number()))
            Refuse("the same group is present");
    } else if (dynamic_cast<TLorin6TM *>(Cell)) {
        if (TM())
            Refuse("Lorin6TM is already present");
    } else {
        Refuse("can add only TLorin6Group or TLorin6TM objects");
    }
    TCfgCell::AddChild(Cell);
}

void TLorin6Tactic::RemoveChild(TCfgCell *Cell)
{
    if (auto *G = dynamic_cast<TLorin6Group *>(Cell)) {
        if (GroupCount() == 0)
            Refuse("no groups defined");
        if (!GroupByNumber(G->Number()))
            Refuse("no group present");
    } else if (dynamic_cast<TLorin6TM *>(Cell)) {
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
    if (Value == FFalcomPIN)
        return;
    if (Value.size() != 4)
        Refuse("SetFalcomPIN: Pin code must be 4 chars long");
    FFalcomPIN = Value;
    SetModified(true);
}

uint32_t TLorin6Device::GetRetrans(int32_t Index) const
{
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
    if (Automated != 0 && Automated != 1)
        return nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *T = dynamic_cast<TLorin6Tactic *>(C))
            if ((T->Kind() == 0) == (Automated == 1))
                return T;
    return nullptr;
}

TLorin6AlmMem *TLorin6Device::AlmMem() const
{
    TLorin6AlmMem *Found = nullptr;
    for (TCfgCell *C : FChildren)
        if (auto *A = dynamic_cast<TLorin6AlmMem *>(C))
            Found = A;
    return Found;
}

bool TLorin6Device::IsRuta() const
{
    return FProtocol == 2 || FProtocol == 3;
}

bool TLorin6Device::IsOlkhaProtocol() const
{
    return FVariant == 2 && (FProtocol == 0 || FProtocol == 2);
}

QString TLorin6Device::GetCaption() const
{
    return DeviceTypeName() + QStringLiteral(":(") + VariantNames[FVariant] + QStringLiteral(") ") + FName;
}

void TLorin6Device::SaveParams(TCfgParList &List) const
{
    TDevice::SaveParams(List);
    List.push_back(TCfgPar::CreateWord(FVariant, 600));
    List.push_back(TCfgPar::CreateWord(FProtocol, 601));
    List.push_back(TCfgPar::CreateStr(FPadAddress, 602));
    List.push_back(TCfgPar::CreateWord(FNetNumber, 604));
    List.push_back(TCfgPar::CreateWord(FZoneReactionTime, 605));
    List.push_back(TCfgPar::CreateWord(FAddress1, 606));
    List.push_back(TCfgPar::CreateWord(FAddress2, 607));
    for (int32_t K = 0; K < RetransEntries; ++K) {
        const uint32_t P = FRetrans[size_t(K)];
        List.push_back(TCfgPar::CreateWord(uint16_t(P), 608 + 2 * K));
        List.push_back(TCfgPar::CreateWord(uint16_t(P >> 16), 609 + 2 * K));
    }
    List.push_back(TCfgPar::CreateInt(FChannelCheckTime, 616));
    List.push_back(TCfgPar::CreateStr(FPCONumber, 617));
    List.push_back(TCfgPar::CreateStr(FSMSCenter, 618));
    List.push_back(TCfgPar::CreateStr(FFalcomPIN, 619));
    // The radio multiplexer's two fields have always been stored under the
    // numbers of NetNumber and Address2; base files hold them so.
    List.push_back(TCfgPar::CreateWord(FSubnetCount, 604));
    List.push_back(TCfgPar::CreateWord(FPCO2Address, 607));
}

void TLorin6Device::LoadParams(const TCfgParList &List)
{
    const uint16_t Variant = TakeWord(List, 600);
    const uint16_t Protocol = TakeWord(List, 601);
    const QString PadAddress = TakePar(List, 602).AsStr();
    const uint16_t NetNumber = TakeWord(List, 604);
    const uint16_t ZoneReactionTime = TakeWord(List, 605);
    const uint16_t Address1 = TakeWord(List, 606);
    const uint16_t Address2 = TakeWord(List, 607);
    std::array<uint32_t, RetransEntries> Retrans;
    for (int32_t K = 0; K < RetransEntries; ++K)
        Retrans[size_t(K)] =
            MakeRetransPair(TakeWord(List, uint16_t(608 + 2 * K)), TakeWord(List, uint16_t(609 + 2 * K)));
    const int32_t ChannelCheckTime = TakePar(List, 616).AsInt();
    // The first parameter of a number is the earlier field; the multiplexer's
    // fields are the second ones.
    const uint16_t SubnetCount = SecondWord(List, 604);
    const uint16_t PCO2Address = SecondWord(List, 607);
    TDevice::LoadParams(List);
    FVariant = Variant;
    FProtocol = Protocol;
    FPadAddress = PadAddress;
    FNetNumber = NetNumber;
    FZoneReactionTime = ZoneReactionTime;
    FAddress1 = Address1;
    FAddress2 = Address2;
    FRetrans = Retrans;
    FChannelCheckTime = ChannelCheckTime;
    FPCONumber = OptionalStr(List, 617);
    FSMSCenter = OptionalStr(List, 618);
    FFalcomPIN = OptionalStr(List, 619);
    FSubnetCount = SubnetCount;
    FPCO2Address = PCO2Address;
}

void TLorin6Device::AddChild(TCfgCell *Cell)
{
    if (dynamic_cast<TLorin6AlmMem *>(Cell)) {
        if (AlmMem())
            Refuse("already defined");
    } else if (auto *T = dynamic_cast<TLorin6Tactic *>(Cell)) {
        if (TacticByKind(T->Kind() != 0 ? 0 : 1))
            Refuse("already defined");
    } else {
        Refuse("can not add this object");
    }
    TDevice::AddChild(Cell);
}

void TLorin6Device::RemoveChild(TCfgCell *)
{
    Refuse("does not support remove");
}

namespace {
// Adds a new element to Parent; Parent owns it from then on.
template <typename T>
T *Attach(TCfgCell &Parent, std::unique_ptr<T> Cell)
{
    Parent.AddChild(Cell.get());
    return Cell.release();
}
} // namespace

void TLorin6Device::InitDefaults()
{
    ClearChildren();
    Attach(*this, std::make_unique<TLorin6Tactic>(0));
    Attach(*this, std::make_unique<TLorin6Tactic>(1));
    Attach(*this, std::make_unique<TLorin6AlmMem>());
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
    EETransferWrite(*this, Port, OnProgress, TEEFamily::Lorin6);
}

void TLorin6Device::EERead(int32_t Port, const TEEProgressEvent &OnProgress)
{
    EETransferRead(*this, Port, OnProgress, TEEFamily::Lorin6);
}
