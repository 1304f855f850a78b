/*
 * Registers the four expansion-unit editors and holds two helpers they share: IsKavora tells the
 * device families apart by dynamic type, and SetRow guards a selection.
 */
#include "configurator/editors/ekvrreg.h"
#include "common/exceptions.h"
#include "configurator/editors/ekvrdev.h"
#include "configurator/editors/ekvrgrp.h"
#include "configurator/editors/ekvrtm.h"
#include "configurator/editors/ekvrzone.h"
#include "model/clsreg.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <QComboBox>
#include <QLabel>

void RegisterEUEditors()
{
    RegisterEditorClass(TfrmEditKvrZone::StaticClass());
    RegisterEditorClass(TfrmEditKVRDevice::StaticClass());
    RegisterEditorClass(TfrmEditKVRGroup::StaticClass());
    RegisterEditorClass(TfrmEditKVRTM::StaticClass());
}

namespace EUEdit {

bool IsKavora(const TCustomEUDevice &Device)
{
    if (dynamic_cast<const TKVRDevice *>(&Device))
        return true;
    if (dynamic_cast<const TLorin612Device *>(&Device))
        return false;
    throw Exception(QString::fromUtf8("Неподдерживаемое устройство"));
}

void SetRow(QComboBox *List, int Row)
{
    // Index -1 clears a QComboBox selection; for example, Row 5 on a four-item list, or any
    // negative Row, selects nothing.
    List->setCurrentIndex(Row >= 0 && Row < List->count() ? Row : -1);
}

} // namespace EUEdit
