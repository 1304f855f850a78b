#pragma once
// The editor of a Lorin6 tactic (class ID 102): its two groups of zones,
// the table of the six zone inputs and the tamper row with their types,
// groups and outputs, and the settings of the relay and of the К2 output.
// Groups and zones are hidden in the configuration tree; they are edited
// here. One form serves both tactics of a device.
#include "configurator/editors/edtempl.h"
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class TLorin6Tactic;
class TLorin6Zone;

class TfrmEditLorin6Tactic : public TfrmClassEditTemplate {
    Q_OBJECT
    LORIN_EDITOR_CLASS
public:
    // Rows of the zone table: ШЛ1..ШЛ6 are 0..5, НСД is 6.
    static constexpr int RowCount = 7;
    static constexpr int TamperRow = 6;
    // Tags of the zone table's columns.
    enum : int { tagType = 1, tagGroup = 2, tagRele = 3, tagM18 = 4, tagLR2 = 5 };

    explicit TfrmEditLorin6Tactic(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID) { return ClassID == 102; }

    void EnableGroup2Click();
    void ReleTypeClick();
    void LR2TypeClick();
    // The relay and the 18 kHz box of a row (0..6) are coupled.
    void Z1ReleClick(int Row);
    void Z1M18Click(int Row);

    // Components (objectName as the component name).
    QGroupBox *CfgGroup1 = nullptr;
    QComboBox *G1SetType = nullptr;
    QComboBox *G1DelayIn = nullptr;
    QComboBox *G1DelayOut = nullptr;
    QCheckBox *EnableGroup2 = nullptr;
    QGroupBox *CfgGroup2 = nullptr;
    QComboBox *G2SetType = nullptr;
    QComboBox *G2DelayIn = nullptr;
    QComboBox *G2DelayOut = nullptr;
    QGroupBox *CfgZones = nullptr;
    // Z1..Z6 and Tam, by row.
    std::array<QLabel *, RowCount> ZInput{};
    std::array<QComboBox *, RowCount> ZType{};
    std::array<QComboBox *, RowCount> ZGroup{};
    std::array<QCheckBox *, RowCount> ZRele{};
    std::array<QCheckBox *, RowCount> ZM18{};
    std::array<QCheckBox *, RowCount> ZLR2{};
    QGroupBox *CfgRele = nullptr;
    QComboBox *ReleType = nullptr;
    QComboBox *ReleTime = nullptr;
    QCheckBox *ReleWatch = nullptr;
    QGroupBox *CfgLR2 = nullptr;
    QComboBox *LR2Type = nullptr;
    QComboBox *LR2Time = nullptr;
    QCheckBox *LR2Watch = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    void FormCreate();
    void BuildGroups(QWidget *Panel);
    void BuildZones(QWidget *Panel);
    void BuildReles(QWidget *Panel);
    void LoadZoneRow(int Row, const TLorin6Tactic &Tactic, bool TwoGroups);
    TLorin6Tactic *Tactic() const;

    // Set while a coupling handler changes the other box of its row.
    bool FToggling = false;
};

// The first zone, over the tactic's groups and their zones in list order,
// whose Number is Input; nullptr when there is none.
TLorin6Zone *FindZoneByInput(const TLorin6Tactic &Tactic, uint16_t Input);
// Refills a zone row's group list with "(нет)", "Группа 1" and, with
// TwoGroups, "Группа 2", keeping the selected row while it still exists
// (row 0 otherwise).
void FillGroupList(QComboBox *List, bool TwoGroups);
