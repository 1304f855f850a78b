#pragma once
// The element editors of the expansion-unit panels (Kavora and Lorin6-12):
// zone, device, group and key table.
#include <QString>

class QComboBox;
class QLabel;
class QWidget;
class TCustomEUDevice;

// Registers TfrmEditKvrZone, TfrmEditKVRDevice, TfrmEditKVRGroup and
// TfrmEditKVRTM, in this order, in the editor registry. Idempotent.
void RegisterEUEditors();

// Small helpers the four editors share.
namespace EUEdit {
// True for a Kavora device, false for a Lorin6-12 one; any other device
// raises "Неподдерживаемое устройство".
bool IsKavora(const TCustomEUDevice &Device);
// Selects Row, or nothing when Row is not a row of the list.
void SetRow(QComboBox *List, int Row);
// A drop-down list (no typing) named Name.
QComboBox *NewList(QWidget *Parent, const char *Name, int VisibleRows = 10);
// A label; Buddy is its focus control (it follows that control's enabled
// state), or none.
QLabel *NewLabel(QWidget *Parent, const QString &Text, QWidget *Buddy, const char *Name = nullptr);
} // namespace EUEdit
