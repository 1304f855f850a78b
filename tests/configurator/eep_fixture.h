#pragma once
// Set-up of the EEPROM page tests: the main window with the test family of
// conf_fixture, an editor of our own for the expansion-unit elements, a device
// whose transfer runs a script of the test, and helpers that act while a
// transfer is running.
#include "conf_fixture.h"
#include "tests/support/simpanel.h"
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class QLabel;

inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << S.toStdString();
}

// "ППК Сценарий" (950): a device whose EEWrite and EERead run the test's
// script, whose image is a fixed pattern, and whose encoding, decoding and
// validation fail on request.
class TScriptDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    using TScript = std::function<void(TScriptDevice &, const TEEProgressEvent &)>;
    static TScript ReadScript;
    static TScript WriteScript;
    static bool FailEncode;
    static bool FailDecode;
    static QString ValidateError;
    static void ResetScripts();

    TScriptDevice();
    void Validate() override;
    void InitDefaults() override;
    void EESetData(const uint8_t *Image) override;
    void EEGetData(uint8_t *Image) override;
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t Port, const TEEProgressEvent &OnProgress) override;
    void EERead(int32_t Port, const TEEProgressEvent &OnProgress) override;

    // The port the last transfer was given.
    int32_t LastPort = -1;
    TSimPanel::TMemory Decoded{};
};

// A read-only editor of the tests for the expansion-unit elements (106..117)
// and the script device.
class TfrmEEPTestEditor : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEEPTestEditor(QWidget *Owner);
    QLabel *Caption = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
};

void RegisterEEPTestClasses();

// Gives an expansion-unit configuration group 1 with zones on inputs Z1 and
// Z2, so that it is valid; false for another family.
bool AddGroupWithZones(TDevice *Device);

// Gives every group of both tactics of a Lorin6 configuration a zone (on
// inputs numbered from 0 in each tactic), so that it is valid; false for
// another family.
bool AddLorin6Zones(TDevice *Device);

// The packed image of a device.
TSimPanel::TMemory ImageOf(TDevice &Device);
// Every cell of a tree, the root first.
std::vector<const TCfgCell *> TreeCells(const TCfgCell *Root);

// Calls Fn at every pass of the event loop (also inside the
// progress handler's pump) until Fn returns true or the object is destroyed.
class TPoller {
public:
    explicit TPoller(std::function<bool()> Fn);
    ~TPoller();
    bool Done() const { return FDone; }

private:
    std::unique_ptr<QTimer> FTimer;
    std::function<bool()> FFn;
    bool FDone = false;
};

class TEEPTest : public TConfTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new configuration of the family (device type name) from the device
    // base page, as "Создать" makes it.
    void CreateDevice(const QString &TypeName);
    // The EEPROM page prepared for writing (the menu's write command).
    void PrepareWrite();
    // The EEPROM page prepared for reading, the family chosen in DeviceType.
    void PrepareRead(const QString &TypeName);
    // Clicks the start button; returns when the transfer has ended.
    void StartTransfer();
    // Selects the device type by its text; false when there is none.
    bool SelectDeviceType(const QString &TypeName);
    // The window as it looks, saved as Name.png in $LORIN_SHOTS (when set).
    void Shot(const QString &Name);
    QString StateText() const;
    bool StateRed() const;
    // Every node of the configuration tree shows a cell of the open
    // configuration, and the docked editor shows one too.
    void ExpectViewsInsideDevice();
};
