#pragma once
// The element editors of the expansion-unit panels (Kavora and Lorin6-12):
// zone, device, group and key table.
#include <QString>

class QComboBox;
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
} // namespace EUEdit
