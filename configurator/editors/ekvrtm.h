#pragma once
// The editor of the Touch Memory key table of the expansion-unit panels
// (Kavora 112, Lorin6-12 116). It shows one key at a time, keeps all keys in
// a working copy while the user moves between them, lists all 24 slots and
// writes the whole table back on OK.
#include "configurator/editors/edtempl.h"
#include "model/deveu.h"
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

class TfrmEditKVRTM : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditKVRTM(QWidget *Owner = nullptr);
    ~TfrmEditKVRTM() override;

    static bool CanEdit(int32_t ClassID);

    // Another key chosen: the shown key goes into the working copy first.
    void TMNumberChange();
    // Rebuilds the list of all 24 slots from the working copy.
    void FillKeyList();
    // The key the controls describe; a 12-character code that is not
    // hexadecimal raises the conversion error.
    TEUTMKey ControlsToKey() const;

    // The working copy, and the row of the key the controls show.
    const TCustomEUTM &WorkTM() const { return *FWorkTM; }
    int CurrentKey() const { return FCurrentKey; }

    // The code as 12 upper-case hexadecimal digits; all zero bytes: empty.
    static QString CodeText(const TEUTMKey &Key);
    // One slot of the key list (26 characters).
    static QString SlotLine(int32_t Number, const TEUTMKey &Key);

    // Components (objectName as the component name).
    QComboBox *TMNumber = nullptr;
    QGroupBox *TMNumCfg = nullptr;
    QLabel *TMCodeLabel = nullptr;
    QLineEdit *TMCode = nullptr;
    QLabel *TMGroupLabel = nullptr;
    QCheckBox *TMGroup[8] = {}; // TMGroup1..TMGroup8
    QCheckBox *Master = nullptr;
    QCheckBox *AckProg = nullptr;
    QLabel *TMRightsLabel = nullptr;
    QComboBox *TMRights = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *TMLock[8] = {}; // TMLock1..TMLock8
    QPlainTextEdit *TMList = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    void FormCreate();

    std::unique_ptr<TCustomEUTM> FWorkTM;
    int FCurrentKey = 0;
};
