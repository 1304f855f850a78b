#pragma once
// Element classes shared by the panels whose zone inputs can carry expansion
// units (УР): zone, group, Touch Memory key table and device, the zone input
// address, the value tables, the validation rules and the 256-byte EEPROM
// image. The concrete families live in model/lorin612.h and model/kvr.h.
#include "model/devlib.h"
#include "model/paneltables.h"
#include "model/partable.h"
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>

class TCustomEUGroup;
class TCustomEUDevice;

// ---------------------------------------------------------------------------
// Zone input address (Connection)
//
// 8000h is the panel's own Set input (Kavora); otherwise bits 8..14 hold the
// 0-based input (Z1 = 0; on a Lorin612 panel S1 = 6, S2 = 7) and bits 0..6
// the sub-input 0..3 of an expansion unit (0 on an input without one).

constexpr uint16_t EUSetInputConnection = 0x8000;

// 8000h when IsSet, else (Input and 127) shl 8 + SubInput; a result outside
// 0..FFFFh raises ERangeError.
uint16_t MakeZoneConnection(int32_t Input, int32_t SubInput, bool IsSet);
inline int32_t ConnectionInput(uint16_t C) { return (C >> 8) & 127; }
inline int32_t ConnectionSubInput(uint16_t C) { return C & 127; }
inline bool ConnectionIsSet(uint16_t C) { return (C & 0x8000) != 0; }

// ---------------------------------------------------------------------------
// Records

// One Touch Memory key; 18 bytes in parameter 1200 in this field order.
struct TEUTMKey {
    uint8_t Code[6] = {};
    uint8_t Master = 0;
    uint8_t ReadAtPowerUp = 0;
    uint8_t ArmRight = 0;
    uint8_t DisarmRight = 0;
    uint8_t InGroup[8] = {}; // InGroup[n - 1]: the key serves group n
    bool operator==(const TEUTMKey &) const = default;
};
constexpr int32_t EUTMKeyRecordSize = 18;
constexpr int32_t EUTMKeySlots = 24;
constexpr int32_t EUTMLockCount = 8;

// One programmable relay; 9 bytes in parameter 1302 (words least significant
// byte first): Enabled, OnDelay, WorkTime, Watch, Special, Switching.
struct TEURele {
    uint8_t Enabled = 0;
    uint16_t OnDelay = 0;  // seconds, a value of the relay time list
    uint16_t WorkTime = 0; // seconds, a value of the relay time list
    uint8_t Watch = 0;
    uint8_t Special = 0;
    uint16_t Switching = 0; // row of EUSwitchingNames
    bool operator==(const TEURele &) const = default;
};
constexpr int32_t EUReleRecordSize = 9;

// ---------------------------------------------------------------------------
// Value tables: the captions under which editors and cards show the values.

const QStringList &EUZoneTypeNames();      // Type 0..2
const QStringList &EUZoneAttributeNames(); // Attribute 0..3 (0: none, empty)
// The suffix that a zone caption appends for Attribute; above 3: ERangeError.
QString EUZoneAttributeSuffix(uint16_t Attribute);
const QStringList &EUArmTypeNames();       // ArmType 0..3
// EntryDelay, ExitDelay: the values of DelayTable (model/paneltables.h), the
// same as the Lorin6 panel's.
const QStringList &EUIndicatorNames();     // Indicator 0..8
const QStringList &EUProtocolNames();      // Protocol 0..1
const QStringList &EUSwitchingNames();     // Switching 0..4

// The relay time list of OnDelay and WorkTime: 0 and 4i + 2 seconds (6..118).
class TCustomEUReleReactTime : public TReleReactTimeList<30, uint16_t> {};
// The one shared list, made by RegisterCustomEUClasses.
const TCustomEUReleReactTime &EUReleReactTimes();

// ---------------------------------------------------------------------------
// Zone (class ID 106)

class TCustomEUZone : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TCustomEUZone();

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override {}

    uint16_t Connection() const { return FConnection; }
    uint16_t Type() const { return FType; }
    uint16_t RelayReaction() const { return FRelayReaction; }
    uint16_t Attribute() const { return FAttribute; }
    void SetConnection(uint16_t Value);
    void SetType(uint16_t Value);
    void SetRelayReaction(uint16_t Value);
    void SetAttribute(uint16_t Value);

    int32_t InputOf() const { return ConnectionInput(FConnection); }
    int32_t SubInputOf() const { return ConnectionSubInput(FConnection); }
    bool IsSetInput() const { return ConnectionIsSet(FConnection); }

    // The group above the zone and the device above that; a zone outside a
    // device raises.
    TCustomEUGroup &Group() const;
    TCustomEUDevice &Device() const;

protected:
    // The text after the input part: " (Set)", or the attribute suffix and
    // the name.
    QString CaptionTail() const;

private:
    // The stored parameters, in save order.
    static TParFields<TCustomEUZone> StoredFields();

    uint16_t FConnection = 0;
    uint16_t FType = 0;
    uint16_t FRelayReaction = 3;
    uint16_t FAttribute = 0;
};

// ---------------------------------------------------------------------------
// Group (class ID 107; created only through the families)

class TCustomEUGroup : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TCustomEUGroup();

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;
    // The lowest free zone input of the whole device; the families add
    // their extra inputs after the main ones.
    virtual uint16_t GetFreeZoneConnection();

    uint16_t Number() const { return FNumber; }
    uint16_t ArmType() const { return FArmType; }
    uint16_t EntryDelay() const { return FEntryDelay; }
    uint16_t ExitDelay() const { return FExitDelay; }
    uint16_t Indicator() const { return FIndicator; }
    void SetNumber(uint16_t Value);
    void SetArmType(uint16_t Value);
    void SetEntryDelay(uint16_t Value);
    void SetExitDelay(uint16_t Value);
    void SetIndicator(uint16_t Value);

    int32_t ZoneCount() const;
    // i: 0-based, in list order; outside 0..ZoneCount-1: EListError.
    TCustomEUZone *Zone(int32_t i) const;
    TCustomEUZone *ZoneByConnection(uint16_t C) const;
    // Calls Fn with each of its zones, in list order, without looking each
    // one up from the start of the list as Zone(i) does.
    template <typename F>
    void ForEachZone(F Fn) const
    {
        for (const TCfgCell *C : FChildren)
            if (const auto *Z = CellCast<TCustomEUZone>(C))
                Fn(Z);
    }

    // The device above the group; a group outside a device raises.
    TCustomEUDevice &Device() const;

protected:
    // The main-input part of GetFreeZoneConnection: false when every main
    // input and sub-input of Dev is in use.
    static bool FindFreeMainConnection(const TCustomEUDevice &Dev, uint16_t &C);
    // The error when no input is free; the caller throws it (a helper that
    // never returns costs extra in the sanitizer build).
    static Exception NoFreeZone();

private:
    // The stored parameters, in save order.
    static TParFields<TCustomEUGroup> StoredFields();

    uint16_t FNumber = 0;
    uint16_t FArmType = 0;
    uint16_t FEntryDelay = 0;
    uint16_t FExitDelay = 0;
    uint16_t FIndicator = 0;
};

// ---------------------------------------------------------------------------
// Touch Memory key table (class ID 108)

class TCustomEUTM : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TCustomEUTM();

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override {}
    // Key slots in use, 1..24.
    virtual int32_t MaxKeys() const { return 24; }

    // k: 1..24 (also beyond MaxKeys).
    TEUTMKey GetTM(int32_t k) const;
    // Stores and marks modified, also when equal.
    void SetTM(int32_t k, const TEUTMKey &Key);
    // g: 1..8.
    bool GetTMLock(int32_t g) const;
    void SetTMLock(int32_t g, bool V);

private:
    // The stored parameters, in save order.
    static TParFields<TCustomEUTM> StoredFields();

    std::array<TEUTMKey, EUTMKeySlots> FKeys{};
    std::array<uint8_t, EUTMLockCount> FTMLock{};
};

// ---------------------------------------------------------------------------
// Device (class ID 109; abstract base of the families)

class TCustomEUDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    TCustomEUDevice();

    QString GetCaption() const override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;

    void EESetData(const uint8_t *Image) override;
    void EEGetData(uint8_t *Image) override;
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) override;
    void EERead(int32_t Port, const TEEProgressEvent &OnProgress) override;

    // Family limits.
    virtual int32_t MaxZoneCount() const = 0;
    virtual int32_t AvailableGroupCount() const = 0;
    virtual int32_t MaxInputCount() const = 0;
    virtual int32_t MaxGroupCount() const = 0;
    virtual int32_t EUCount() const = 0;
    // New, unattached elements of the family.
    virtual std::unique_ptr<TCustomEUGroup> CreateGroup() const = 0;
    virtual std::unique_ptr<TCustomEUZone> CreateZone() const = 0;

    uint16_t Protocol() const { return FProtocol; }
    uint8_t EUPresentMask() const { return FEUPresentMask; }
    void SetProtocol(uint16_t Value);
    void SetEUPresentMask(uint8_t Value);
    // Never marks modified.
    void SetEUPresent(int32_t i, bool V);
    bool GetEUPresent(int32_t i) const;
    int32_t EUPresentCount() const;
    TEURele GetRele(int32_t i) const;
    // Stores and marks modified, also when equal.
    void SetRele(int32_t i, const TEURele &R);

    int32_t GroupCount() const;
    // The i-th group child (the key table skipped); none beyond the last.
    TCustomEUGroup *Group(int32_t i) const;
    TCustomEUTM *TM() const;
    int32_t TotalZoneCount() const;
    // Calls Fn with every zone of every group, in list order.
    template <typename F>
    void ForEachZone(F Fn) const
    {
        for (const TCfgCell *C : FChildren)
            if (const auto *G = CellCast<TCustomEUGroup>(C))
                G->ForEachZone(Fn);
    }
    // With several matches, the last in list order.
    TCustomEUGroup *GroupByNumber(int32_t N) const;
    TCustomEUGroup *GroupByIndicator(int32_t I) const;
    TCustomEUZone *ZoneByConnection(uint16_t C) const;

protected:
    // The image parts, in packing and unpacking order.
    void PackDevice(uint8_t *Image) const;
    void PackGroups(uint8_t *Image) const;
    void PackZones(uint8_t *Image) const;
    void PackKeys(uint8_t *Image) const;
    void UnpackDevice(const uint8_t *Image);
    void UnpackGroups(const uint8_t *Image);
    void UnpackZones(const uint8_t *Image);
    void UnpackKeys(const uint8_t *Image);
    // Raises "Ошибка декодирования EEPROM" unless byte 0 is the CRC-8 of
    // bytes 1..255.
    static void CheckImageCrc(const uint8_t *Image);
    // EEGetData and EESetData without the CRC byte, for a family that adds
    // its own fields: PackImage fills a zeroed image but for byte 0;
    // UnpackImage takes an image whose CRC was checked.
    void PackImage(uint8_t *Image) const;
    void UnpackImage(const uint8_t *Image);

    uint8_t FEUPresentMask = 0;

private:
    // The stored parameters, in save order.
    static TParFields<TCustomEUDevice> StoredFields();

    uint16_t FProtocol = 0;
    std::array<TEURele, 2> FRele;
};

// Registers TCustomEUZone, TCustomEUGroup, TCustomEUTM, TCustomEUDevice, in
// this order, and makes the relay time list. Idempotent.
void RegisterCustomEUClasses();
