#pragma once
// The editor of a group of the expansion-unit panels (Kavora 111, Lorin6-12
// 115): name, number, arm type, entry and exit delays and confirmation
// indicator; its menu adds a zone to the group or removes the group.
#include "configurator/editors/edtempl.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class TCustomEUGroup;

class TfrmEditKVRGroup : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditKVRGroup(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID);

    // Enables "Добавить шлейф" while the device has room for a zone.
    void PopupMenuPopup();
    // "Добавить шлейф" (Ins).
    void PopupInsertZoneClick();
    // "Удалить группу" (Del): no question asked; the zones go with it.
    void PopupRemoveGroupClick();

    // Components (objectName as the component name).
    QLabel *GroupNameLabel = nullptr;
    QLineEdit *GroupName = nullptr;
    QLabel *GroupNumberLabel = nullptr;
    QComboBox *GroupNumber = nullptr;
    QLabel *SetTypeLabel = nullptr;
    QComboBox *SetType = nullptr;
    QLabel *DelayInLabel = nullptr;
    QComboBox *DelayIn = nullptr;
    QLabel *DelayOutLabel = nullptr;
    QComboBox *DelayOut = nullptr;
    QLabel *SetLEDLabel = nullptr;
    QComboBox *SetLED = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;
    QAction *PopupInsertZone = nullptr;
    QAction *PopupRemoveGroup = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    void FormCreate();
    TCustomEUGroup *Group() const;
};
