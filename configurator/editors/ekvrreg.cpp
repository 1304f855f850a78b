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
    List->setCurrentIndex(Row >= 0 && Row < List->count() ? Row : -1);
}

QComboBox *NewList(QWidget *Parent, const char *Name, int VisibleRows)
{
    auto *L = new QComboBox(Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setEditable(false);
    L->setMaxVisibleItems(VisibleRows);
    return L;
}

QLabel *NewLabel(QWidget *Parent, const QString &Text, QWidget *Buddy, const char *Name)
{
    auto *L = new QLabel(Text, Parent);
    if (Name)
        L->setObjectName(QString::fromLatin1(Name));
    if (Buddy)
        L->setBuddy(Buddy);
    return L;
}

} // namespace EUEdit
