#pragma once
// The editor of the Lorin6 device (class ID 103): name, hardware variant,
// zone reaction time and the settings of every communication interface. The
// sections that can be edited follow the feature flags of the variant.
#include "configurator/editors/edtempl.h"
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class TLorin6Device;

class TfrmEditLorin6Device : public TfrmClassEditTemplate {
    Q_OBJECT
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditLorin6Device(QWidget *Owner = nullptr);
    ~TfrmEditLorin6Device() override;

    static bool CanEdit(int32_t ClassID) { return ClassID == 103; }

    // OnChange of DeviceType and of RS232Prot.
    void DeviceTypeChange();
    void RS232ProtChange();
    // OnClick of the eight RS-485 boxes (Index 0..7 for CfgRs1..CfgRs8).
    void CfgRs1Click(int Index);
    // Every text change of NumRadioNet, also by code.
    void NumRadioNetChange();

    // Components (objectName as the component name); index k-1 is row or
    // box k.
    QLabel *DeviceNameLabel = nullptr;
    QLineEdit *DeviceName = nullptr;
    QComboBox *DeviceType = nullptr;
    QComboBox *ZoneTime = nullptr;
    QGroupBox *CfgModem18 = nullptr;
    QComboBox *Modem18Prot = nullptr;
    QCheckBox *Modem18Ruta = nullptr;
    QGroupBox *CfgRS485 = nullptr;
    QLabel *RS485NetTypeLabel = nullptr;
    std::array<QLabel *, 8> CfgRsLabel{};
    std::array<QCheckBox *, 8> CfgRs{};
    QGroupBox *CfgRs232 = nullptr;
    QComboBox *RS232Prot = nullptr;
    QLineEdit *RS232PadAddr = nullptr;
    QLineEdit *FalcomPCONumber = nullptr;
    QLineEdit *FalcomSMSProvider = nullptr;
    QLineEdit *FalcomPin = nullptr;
    QGroupBox *CfgRadio = nullptr;
    QLineEdit *NumRadioNet = nullptr;
    QLabel *RadioPCOAddrLabel = nullptr;
    QLineEdit *RadioPCOAddr = nullptr;
    QLineEdit *RadioPCOAddr2 = nullptr;
    QLineEdit *RadioPPKAddr = nullptr;
    QComboBox *RadioChanCheck = nullptr;
    std::array<QLineEdit *, 4> RadioATURec{};
    std::array<QLineEdit *, 4> RadioATUTrm{};
    std::array<QLabel *, 4> RadioATUArrow{};
    QGroupBox *CfgPacket = nullptr;
    QLineEdit *PacketClientAddr = nullptr;
    QLineEdit *PacketPPKAddr = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    void FormCreate();
    void BuildMain(QWidget *Panel);
    void BuildInterfaces(QWidget *Panel);
    void BuildRadio(QWidget *Panel);
    void TestFields() const;
    void WriteFields(TLorin6Device &D) const;
};

// Unit functions of the device editor.
// The decimal text of a 16-bit value; empty for 0.
QString WordToText(uint16_t Value);
// 0 for the empty text; the number for a whole number 0..Max; Default for
// anything else.
int32_t ParseWord(const QString &Text, int32_t Max, int32_t Default);
// 1 to 14 characters, each "+" or a decimal digit.
bool PhoneNumberValid(const QString &Text);
// Exactly four decimal digits.
bool PinCodeValid(const QString &Text);
// The row of ChannelCheckTable nearest to Seconds (ties to the lower row).
int NearestChannelCheckRow(int32_t Seconds);
