#pragma once
// The six-zone panel family "ППК Лорин6": a device with two tactics (each
// with up to two groups of zones and one Touch Memory key table) and the alarm
// memory read back from the panel; its value tables, validation rules and the
// 256-byte EEPROM image codec.
#include "common/exceptions.h"
#include "model/devlib.h"
#include "model/paneltables.h"
#include "model/partable.h"
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Registers the family's element classes (zone, group, key table, tactic,
// device, alarm memory, in this order). Idempotent.
void RegisterLorin6Classes();

// ---------------------------------------------------------------------------
// Value tables

struct TLorin6ChannelCheckEntry {
    QString Caption;
    int32_t Seconds;
};

// Feature bits of a hardware variant.
enum : uint32_t {
    vfModem18 = 0x01,     // 18 kHz modem
    vfRS485 = 0x02,       // RS-485, own network number
    vfRS485Master = 0x04, // RS-485 master: bit mask of connected devices
    vfRadio = 0x08,       // radio channel ORA-PM
    vfRS232 = 0x10,       // RS-232 (variant 8: GSM modem)
    vfPacket = 0x20,      // packet mode
    vfRadioMux = 0x40,    // radio multiplexer
    vfGPRS = 0x80         // GPRS
};

extern const TCheckedTable<QString, 9> ZoneTypeNames;
extern const TCheckedTable<QString, 4> ArmTypeNames;
extern const TCheckedTable<QString, 6> ReleModeNames;
extern const TCheckedTable<QString, 4> ZoneReactionNames;
extern const TCheckedTable<TLorin6ChannelCheckEntry, 9> ChannelCheckTable;
extern const TCheckedTable<uint32_t, 12> VariantFlags;
// Captions of the hardware variants.
extern const TCheckedTable<QString, 12> VariantNames;
// Event names of the alarm memory positions 0..13.
extern const TCheckedTable<QString, 14> AlarmEventNames;

// The relay on-time list: entry 0 "(нет)" = 0 s, entry i = 4i+2 s (6..250).
class TLorin6ReleReactTime : public TReleReactTimeList<63, int32_t> {};

extern const TLorin6ReleReactTime ReleReactTimes;

// Receive address in the low word, transmit address in the high word.
uint32_t MakeRetransPair(uint16_t Receive, uint16_t Transmit);

// ---------------------------------------------------------------------------
// Elements

class TLorin6Tactic;
class TLorin6Device;

// One zone input of a tactic (edited inside the tactic; hidden in the tree).
class TLorin6Zone : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TLorin6Zone();

    uint16_t Number() const { return FNumber; }
    uint16_t Type() const { return FType; }
    uint16_t Outputs() const { return FOutputs; }
    void SetNumber(uint16_t Value);
    void SetType(uint16_t Value);
    void SetOutputs(uint16_t Value);

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6Zone> StoredFields();

    uint16_t FNumber = 0;  // panel input 0..5
    uint16_t FType = 0;    // row of ZoneTypeNames
    uint16_t FOutputs = 3; // bit 0 К2, bit 1 relay, bit 2 18 kHz modem
};

// A group of up to 8 zones (edited inside the tactic; hidden in the tree).
class TLorin6Group : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TLorin6Group();

    uint16_t Number() const { return FNumber; }
    uint16_t ArmType() const { return FArmType; }
    uint16_t EntryDelay() const { return FEntryDelay; }
    uint16_t ExitDelay() const { return FExitDelay; }
    void SetNumber(uint16_t Value);
    void SetArmType(uint16_t Value);
    void SetEntryDelay(uint16_t Value);
    void SetExitDelay(uint16_t Value);

    int32_t ZoneCount() const { return ChildCount(); }
    TLorin6Zone *Zone(int32_t Index) const;
    // The zone with that number in any group of the parent tactic (the last
    // match); nullptr without a parent tactic.
    TLorin6Zone *FindTacticZone(uint16_t Number) const;

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6Group> StoredFields();

    uint16_t FNumber = 0;
    uint16_t FArmType = 0;
    uint16_t FEntryDelay = 0; // a value of DelayTable
    uint16_t FExitDelay = 0;
};

// One Touch Memory key; stored as 11 bytes: Code 0-6, Master 7,
// ReadAtPowerUp 8, Group 9-10 (low byte first).
struct TLorin6TMKey {
    static constexpr int32_t StoredSize = 11;
    static constexpr uint16_t EmptyGroup = 0xFFFF;

    std::array<uint8_t, 7> Code{};
    uint8_t Master = 0;
    uint8_t ReadAtPowerUp = 0;
    uint16_t Group = EmptyGroup; // FFFFh empty slot, 0 group 1, 1 group 2

    void WriteTo(uint8_t *P) const;
    static TLorin6TMKey ReadFrom(const uint8_t *P);
    bool operator==(const TLorin6TMKey &) const = default;
};

// The key table of a tactic: 8 key slots and the lock flags of both groups.
class TLorin6TM : public TCfgCell {
    LORIN_CELL_CLASS
public:
    static constexpr int32_t KeyCount = 8;

    TLorin6TM();

    // Index 1..8.
    TLorin6TMKey GetTM(int32_t Index) const;
    // Marks the configuration modified every time.
    void SetTM(int32_t Index, const TLorin6TMKey &Key);
    // Index 0..1 (group 1, group 2).
    uint8_t GetTMLock(int32_t Index) const;
    // Marks the configuration modified every time.
    void SetTMLock(int32_t Index, uint8_t Value);

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6TM> StoredFields();

    std::array<TLorin6TMKey, KeyCount> FKeys{};
    std::array<uint8_t, 2> FTMLock{};
};

// The alarm memory lines read from the panel: the half digit 1 or 2 followed
// by an event name of AlarmEventNames.
class TLorin6AlmMem : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TLorin6AlmMem();
    ~TLorin6AlmMem() override;

    const QStringList &Events() const { return FEvents; }
    QStringList &Events() { return FEvents; }
    // Empties the list; marks nothing.
    void Clear() { FEvents.clear(); }

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6AlmMem> StoredFields();

    QStringList FEvents;
};

struct TLorin6Rele {
    uint16_t Mode = 0;   // row of ReleModeNames
    uint16_t OnTime = 0; // seconds: 0 or 4i+2 (mode 1 only)
    uint8_t Watch = 0;   // 0 or 1 (mode 1 only)
};

// An operating mode of the panel: Kind 0 the automated monitoring tactic,
// any other value the second tactic (manual with "Рута-Центр", else
// autonomous use).
class TLorin6Tactic : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TLorin6Tactic();
    // Kind is given once, when the tactic is made.
    explicit TLorin6Tactic(uint8_t Kind);

    uint8_t Kind() const { return FKind; }
    uint16_t TamperOutputs() const { return FTamperOutputs; }
    void SetTamperOutputs(uint16_t Value);

    // Index 1 the relay, 2 the output К2.
    uint16_t GetReleMode(int32_t Index) const;
    uint16_t GetReleTime(int32_t Index) const;
    uint8_t GetReleWatch(int32_t Index) const;
    void SetReleMode(int32_t Index, uint16_t Value);
    void SetReleTime(int32_t Index, uint16_t Value);
    void SetReleWatch(int32_t Index, uint8_t Value);

    int32_t GroupCount() const;
    // The Index-th group child (0-based); nullptr beyond the last.
    TLorin6Group *Group(int32_t Index) const;
    // The key table child (the last one); nullptr when there is none.
    TLorin6TM *TM() const;
    // The group child with that number (the last match), or nullptr.
    TLorin6Group *GroupByNumber(uint16_t Number) const;
    // The zone with that number in any group, or nullptr.
    TLorin6Zone *FindZone(uint16_t Number) const;

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6Tactic> StoredFields();

    TLorin6Rele &Rele(int32_t Index);
    const TLorin6Rele &Rele(int32_t Index) const;

    std::array<TLorin6Rele, 2> FRele{};
    uint8_t FKind = 0;
    uint16_t FTamperOutputs = 0;
};

// The panel. Children: the automated tactic (Kind 0), the second tactic,
// the alarm memory.
class TLorin6Device : public TDevice {
    LORIN_CELL_CLASS
public:
    static constexpr uint16_t ImageSize = 256;
    static constexpr int32_t RetransEntries = 4;

    TLorin6Device();

    uint16_t Variant() const { return FVariant; }
    uint16_t Protocol() const { return FProtocol; }
    const QString &PadAddress() const { return FPadAddress; }
    uint16_t NetNumber() const { return FNetNumber; }
    uint16_t ZoneReactionTime() const { return FZoneReactionTime; }
    uint16_t Address1() const { return FAddress1; }
    uint16_t Address2() const { return FAddress2; }
    int32_t ChannelCheckTime() const { return FChannelCheckTime; }
    const QString &FalcomPIN() const { return FFalcomPIN; }
    const QString &PCONumber() const { return FPCONumber; }
    const QString &SMSCenter() const { return FSMSCenter; }
    uint16_t SubnetCount() const { return FSubnetCount; }
    uint16_t PCO2Address() const { return FPCO2Address; }

    void SetVariant(uint16_t Value);
    void SetProtocol(uint16_t Value);
    void SetNetNumber(uint16_t Value);
    void SetZoneReactionTime(uint16_t Value);
    void SetSubnetCount(uint16_t Value);
    void SetAddress1(uint16_t Value);
    void SetPCO2Address(uint16_t Value);
    void SetAddress2(uint16_t Value);
    void SetChannelCheckTime(int32_t Value);
    void SetPadAddress(const QString &Value);
    void SetPCONumber(const QString &Value);
    void SetSMSCenter(const QString &Value);
    // A changed PIN must be 4 characters long.
    void SetFalcomPIN(const QString &Value);

    int32_t RetransCount() const { return RetransEntries; }
    // Index 1..4.
    uint32_t GetRetrans(int32_t Index) const;
    void SetRetrans(int32_t Index, uint32_t Pair);

    // Automated 1: the first tactic with Kind 0; 0: the first with another
    // Kind; any other value: nullptr.
    TLorin6Tactic *TacticByKind(int32_t Automated) const;
    // The alarm memory child (the last one), or nullptr.
    TLorin6AlmMem *AlmMem() const;
    // "Рута-Центр" protocol bit, whatever the variant.
    bool IsRuta() const;
    // 18 kHz modem on variant 2 with АИУС "Ольха".
    bool IsOlkhaProtocol() const;

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

    void InitDefaults() override;
    void EESetData(const uint8_t *Image) override;
    void EEGetData(uint8_t *Image) override;
    uint16_t EESize() const override { return ImageSize; }
    void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) override;
    void EERead(int32_t Port, const TEEProgressEvent &OnProgress) override;

private:
    // The stored parameters, in save order.
    static TParFields<TLorin6Device> StoredFields();

    void PackTactic(uint8_t *Image, int32_t Record, const TLorin6Tactic &Tactic) const;
    void PackDevice(uint8_t *Image) const;
    void UnpackTactic(const uint8_t *Image, int32_t Record, TLorin6Tactic &Tactic);
    void UnpackAlarmMemory(const uint8_t *Image);
    void UnpackDevice(const uint8_t *Image);

    uint16_t FVariant = 2;
    uint16_t FProtocol = 1;
    QString FPadAddress;
    uint16_t FNetNumber = 0;
    uint16_t FZoneReactionTime = 0;
    uint16_t FAddress1 = 0;
    uint16_t FAddress2 = 0;
    std::array<uint32_t, RetransEntries> FRetrans{};
    int32_t FChannelCheckTime = 0;
    QString FFalcomPIN;
    QString FPCONumber;
    QString FSMSCenter;
    uint16_t FSubnetCount = 0;
    uint16_t FPCO2Address = 0;
};
