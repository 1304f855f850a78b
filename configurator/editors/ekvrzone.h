#pragma once
// The editor of a zone of the expansion-unit panels (Kavora 110, Lorin6-12
// 114): name, connection (input and expansion-unit sub-input), type,
// attribute and relay reactions; its menu removes the zone.
#include "configurator/editors/edtempl.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class TCustomEUZone;

class TfrmEditKvrZone : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditKvrZone(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID);

    // "Удалить шлейф" (Del): no question asked.
    void PopupRemoveZoneClick();
    // The shared change handler of ZonePin, ZoneType and the attribute boxes.
    void ZoneTypeChange(QObject *Sender);

    // Components (objectName as the component name).
    QLabel *ZoneNameLabel = nullptr;
    QLineEdit *ZoneName = nullptr;
    QLabel *ZonePinLabel = nullptr;
    QComboBox *ZonePin = nullptr;
    QLabel *ZoneEUPinLabel = nullptr;
    QComboBox *ZoneEUPin = nullptr;
    QLabel *ZoneTypeLabel = nullptr;
    QComboBox *ZoneType = nullptr;
    QGroupBox *CfgZoneAttr = nullptr;
    QCheckBox *Attr24H = nullptr;
    QCheckBox *AttrPInWayOut = nullptr;
    QCheckBox *AttrWayInOut = nullptr;
    QCheckBox *AttrRele1 = nullptr;
    QCheckBox *AttrRele2 = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;
    QAction *PopupRemoveZone = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;

private:
    TCustomEUZone *Zone() const;
    // The input row of the panel's Set input(s) chosen.
    bool SetInputChosen(bool Kavora) const;
};
