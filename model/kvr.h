#pragma once
// The 8-input expansion-unit panel "ППК Kavora": inputs Z1..Z8, each able to
// carry an expansion unit, and the panel's own Set input. The device adds an
// operating mode, a zone informativity and a radio address.
#include "model/deveu.h"

const QStringList &KVRModeNames();               // Mode 0..3
const QStringList &KVRZoneInformativityNames();  // ZoneInformativity 0
constexpr uint16_t KVRRadioMode = 3;             // "Радио "Финсигнал""

class TKVRZone : public TCustomEUZone {
    LORIN_CELL_CLASS
};

class TKVRGroup : public TCustomEUGroup {
    LORIN_CELL_CLASS
public:
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    // After the main inputs: the panel Set input.
    uint16_t GetFreeZoneConnection() override;
};

class TKVRTM : public TCustomEUTM {
    LORIN_CELL_CLASS
public:
    // 23 while the device is in the radio mode (slot 0 then holds the radio
    // address); 24 otherwise and without a device.
    int32_t MaxKeys() const override;
};

class TKVRDevice : public TCustomEUDevice {
    LORIN_CELL_CLASS
public:
    TKVRDevice();

    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void AddChild(TCfgCell *Cell) override;
    void RemoveChild(TCfgCell *Cell) override;
    void Validate() override;
    void InitDefaults() override;
    void EESetData(const uint8_t *Image) override;
    void EEGetData(uint8_t *Image) override;

    int32_t MaxZoneCount() const override { return EUCount() + 3 * EUPresentCount() + 1; }
    int32_t AvailableGroupCount() const override
    {
        return EUPresentCount() < EUCount() ? EUPresentCount() + 1 : EUPresentCount();
    }
    int32_t MaxInputCount() const override { return EUCount() * 4 + 1; }
    int32_t MaxGroupCount() const override { return EUCount(); }
    int32_t EUCount() const override { return 8; }
    std::unique_ptr<TCustomEUGroup> CreateGroup() const override;
    std::unique_ptr<TCustomEUZone> CreateZone() const override;

    uint16_t ZoneInformativity() const { return FZoneInformativity; }
    uint16_t Mode() const { return FMode; }
    const QString &RadioAddress() const { return FRadioAddress; }
    void SetMode(uint16_t Value);
    void SetRadioAddress(const QString &Value);

private:
    // The stored parameters, in save order.
    static TParFields<TKVRDevice> StoredFields();

    uint16_t FZoneInformativity = 0;
    uint16_t FMode = 0;
    QString FRadioAddress;
};

// Registers TKVRZone, TKVRGroup, TKVRTM, TKVRDevice, in this order.
// Idempotent.
void RegisterKVRClasses();
