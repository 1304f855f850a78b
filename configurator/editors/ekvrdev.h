#pragma once
// The editor of the device element of the expansion-unit panels (Kavora 113,
// Lorin6-12 117): name, exchange protocol, expansion units, the two
// programmable relays and, for Kavora, the operating mode and radio address;
// its menu adds a group.
#include "configurator/editors/edtempl.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class TCustomEUDevice;

class TfrmEditKVRDevice : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditKVRDevice(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID);

    // The click handler of DeviceMode and of the relay enable and special
    // boxes.
    void EnRele1Click();
    // Enables "Добавить группу " while the device offers another group.
    void PopupMenuPopup();
    // "Добавить группу " (Ins).
    void PopupInsertGroupClick();

    // Components (objectName as the component name).
    QLabel *DeviceNameLabel = nullptr;
    QLineEdit *DeviceName = nullptr;
    QLabel *DeviceModeLabel = nullptr;
    QComboBox *DeviceMode = nullptr;
    QLabel *DeviceTypeLabel = nullptr;
    QComboBox *DeviceType = nullptr;
    QLabel *RS232PadAddrLabel = nullptr;
    QLineEdit *RS232PadAddr = nullptr;
    QGroupBox *CfgEU = nullptr;
    QCheckBox *CfgEUBox[8] = {}; // CfgEU1..CfgEU8
    QGroupBox *CfgRele = nullptr;
    QCheckBox *EnRele1 = nullptr;
    QCheckBox *EnRele2 = nullptr;
    QComboBox *Rele1On = nullptr;
    QComboBox *Rele2On = nullptr;
    QComboBox *Rele1Work = nullptr;
    QComboBox *Rele2Work = nullptr;
    QCheckBox *Rele1Watch = nullptr;
    QCheckBox *Rele2Watch = nullptr;
    QComboBox *Rele1Change = nullptr;
    QComboBox *Rele2Change = nullptr;
    QCheckBox *Rele1Spec = nullptr;
    QCheckBox *Rele2Spec = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *EditPopup = nullptr;
    QAction *PopupInsertGroup = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    void FormCreate();
    TCustomEUDevice *Dev() const;

};
