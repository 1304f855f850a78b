/*
 * Edits one group element of an expansion-unit device. The constructor builds the controls and
 * popup menu, and FormCreate fills the lists that never change. LoadFromCell fills the lists whose
 * length depends on the device and selects the stored values. SaveToCell checks the number and
 * indicator against the device's other groups before it writes anything. The menu actions change
 * the tree directly: they add a zone through the device, or detach and delete the group, and then
 * ask the editor host to refresh the configuration tree.
 */
#include "configurator/editors/ekvrgrp.h"
#include "common/utext.h"
#include "common/checked.h"
#include "configurator/editors/ekvrreg.h"
#include "widgets/msgbox.h"
#include "model/deveu.h"
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>

using namespace EUEdit;

namespace {
// The SetLED row that is exempt from the unit-presence check. For class 111, LoadFromCell appends
// the panel LED after the EUCount unit rows, so with eight units it lands on row 8.
constexpr int kPanelLEDRow = 8;

// Focuses the control so the user is taken to the bad field, shows the error, then raises EAbort
// to leave SaveToCell. Every check runs before the first setter, so nothing has been written when
// this fires.
[[noreturn]] void Refuse(QWidget *Control, const char *Message)
{
    Control->setFocus();
    MessageDlg(U(Message), TMsgDlgType::mtError, mbOK);
    throw EAbort();
}
} // namespace

LORIN_DEFINE_EDITOR_CLASS(TfrmEditKVRGroup, TfrmClassEditTemplate, &TfrmEditKVRGroup::CanEdit)

bool TfrmEditKVRGroup::CanEdit(int32_t ClassID) { return ClassID == 111 || ClassID == 115; }

TfrmEditKVRGroup::TfrmEditKVRGroup(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    setObjectName(QStringLiteral("frmEditKVRGroup"));
    auto *Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Outer = new QVBoxLayout(Panel);
    auto *Grid = new QGridLayout;
    Outer->addLayout(Grid);
    Outer->addStretch(1);

    GroupName = new QLineEdit(Panel);
    GroupName->setObjectName(QStringLiteral("GroupName"));
    GroupNameLabel = NewLabel(Panel, U("Название группы"), GroupName, "GroupNameLabel");
    Grid->addWidget(GroupNameLabel, 0, 0);
    Grid->addWidget(GroupName, 1, 0, 1, 2);
    GroupNumber = NewList(Panel, "GroupNumber");
    GroupNumberLabel = NewLabel(Panel, U("Номер группы"), GroupNumber, "GroupNumberLabel");
    SetType = NewList(Panel, "SetType");
    SetTypeLabel = NewLabel(Panel, U("Тип взятия/снятия"), SetType, "SetTypeLabel");
    Grid->addWidget(GroupNumberLabel, 2, 0);
    Grid->addWidget(SetTypeLabel, 2, 1);
    Grid->addWidget(GroupNumber, 3, 0);
    Grid->addWidget(SetType, 3, 1);
    DelayIn = NewList(Panel, "DelayIn", 14);
    DelayInLabel = NewLabel(Panel, U("Задержка на вход,с"), DelayIn, "DelayInLabel");
    DelayOut = NewList(Panel, "DelayOut", 14);
    DelayOutLabel = NewLabel(Panel, U("Задержка на выход,с"), DelayOut, "DelayOutLabel");
    Grid->addWidget(DelayInLabel, 4, 0);
    Grid->addWidget(DelayOutLabel, 4, 1);
    Grid->addWidget(DelayIn, 5, 0);
    Grid->addWidget(DelayOut, 5, 1);
    SetLED = NewList(Panel, "SetLED");
    SetLEDLabel = NewLabel(Panel, U("Индикатор подтверждения"), SetLED, "SetLEDLabel");
    Grid->addWidget(SetLEDLabel, 6, 0);
    Grid->addWidget(SetLED, 7, 0);
    Grid->setColumnStretch(2, 1);
    for (QComboBox *L : {GroupNumber, SetType, DelayIn, DelayOut, SetLED})
        L->setMinimumWidth(160);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);
    PopupMenu->setProperty("Tag", 1);
    PopupInsertZone = PopupMenu->addAction(U("Добавить шлейф"));
    PopupInsertZone->setObjectName(QStringLiteral("PopupInsertZone"));
    // A disabled QAction does not fire its shortcut, so the enabling set in PopupMenuPopup also
    // governs Ins and Del.
    PopupInsertZone->setShortcut(QKeySequence(Qt::Key_Insert));
    PopupRemoveGroup = PopupMenu->addAction(U("Удалить группу"));
    PopupRemoveGroup->setObjectName(QStringLiteral("PopupRemoveGroup"));
    PopupRemoveGroup->setShortcut(QKeySequence(Qt::Key_Delete));

    GuardedConnect(PopupMenu, &QMenu::aboutToShow, this, &TfrmEditKVRGroup::PopupMenuPopup);
    GuardedConnect(PopupInsertZone, &QAction::triggered, this, &TfrmEditKVRGroup::PopupInsertZoneClick);
    GuardedConnect(PopupRemoveGroup, &QAction::triggered, this, &TfrmEditKVRGroup::PopupRemoveGroupClick);

    SetEditPanel(Panel);
    FormCreate();
}

// Fills only what does not depend on the edited group. DelayOut copies DelayIn's rows, so both
// lists line up with DelayTable row for row, which SaveToCell relies on.
void TfrmEditKVRGroup::FormCreate()
{
    SetType->clear();
    SetType->addItems(EUArmTypeNames());
    DelayIn->clear();
    for (const TDelayEntry &D : DelayTable)
        DelayIn->addItem(D.Caption);
    DelayOut->clear();
    for (int i = 0; i < DelayIn->count(); ++i)
        DelayOut->addItem(DelayIn->itemText(i));
}

TCustomEUGroup *TfrmEditKVRGroup::Group() const { return dynamic_cast<TCustomEUGroup *>(Cell()); }

void TfrmEditKVRGroup::PopupMenuPopup()
{
    TCustomEUGroup *G = Group();
    if (!G)
        return;
    const TCustomEUDevice &D = G->Device();
    // The count is over the whole device, not this group: with MaxZoneCount 32 and 32 zones spread
    // over any groups, the action is disabled.
    PopupInsertZone->setEnabled(D.MaxZoneCount() > D.TotalZoneCount());
    PopupRemoveGroup->setEnabled(true);
}

void TfrmEditKVRGroup::PopupInsertZoneClick()
{
    TCustomEUGroup *G = Group();
    if (!G)
        return;
    const TCustomEUDevice &D = G->Device();
    // Raises when every input is taken; then nothing is made.
    const uint16_t C = G->GetFreeZoneConnection();
    // The unique_ptr owns the new zone until AddChild has taken it, so a throw before that frees
    // the zone instead of leaving it unowned.
    std::unique_ptr<TCustomEUZone> Z = D.CreateZone();
    Z->SetConnection(C);
    // The second sub-input of an expansion unit is a break-normal loop.
    if (!Z->IsSetInput() && Z->SubInputOf() == 1)
        Z->SetType(1);
    G->AddChild(Z.get());
    Z.release();
    G->SetModified(true);
    if (TEditorHost *H = EditorHost())
        H->RefreshConfigTree();
    // Re-checking after the add disables Ins as soon as the device is full, without waiting for
    // the menu to open again.
    PopupMenuPopup();
}

void TfrmEditKVRGroup::PopupRemoveGroupClick()
{
    TCustomEUGroup *G = Group();
    if (!G)
        return;
    TCustomEUDevice &D = G->Device();
    // The device is marked, since the group is about to be freed. The group is detached before
    // delete so the device keeps no pointer to freed memory.
    D.SetModified(true);
    D.RemoveChild(G);
    delete G;
    // Let go of the freed group before the tree picks the next element.
    SetCell(nullptr);
    if (TEditorHost *H = EditorHost())
        H->RefreshConfigTree();
}

void TfrmEditKVRGroup::LoadFromCell(TCfgCell *Cell)
{
    auto *G = dynamic_cast<TCustomEUGroup *>(Cell);
    if (!G)
        return;
    const TCustomEUDevice &D = G->Device();
    GroupNumber->clear();
    // Rows are rebuilt for each group because their counts come from the device. MaxGroupCount 8
    // gives rows "1".."8", and group number 3 selects row 2. EUCount 8 gives "УР 1".."УР 8" at
    // rows 0-7, and the Indicator value is the row.
    for (int32_t n = 1; n <= D.MaxGroupCount(); ++n)
        GroupNumber->addItem(QString::number(n));
    SetLED->clear();
    for (int32_t i = 1; i <= D.EUCount(); ++i)
        SetLED->addItem(QString::fromUtf8("УР %1").arg(i));
    if (G->ClassID() == 111)
        SetLED->addItem(U("LED ППК"));

    // A stored value that is no row of its list (a delay read from a panel
    // can be any multiple of 4) shows no selection, and storing keeps it.
    GroupName->setText(G->Name());
    SetRow(GroupNumber, int(G->Number()) - 1);
    SetRow(SetType, G->ArmType());
    SetRow(DelayIn, DelayRow(G->EntryDelay()));
    SetRow(DelayOut, DelayRow(G->ExitDelay()));
    SetRow(SetLED, G->Indicator());
}

void TfrmEditKVRGroup::UpdateControls() {}

void TfrmEditKVRGroup::SaveToCell(TCfgCell *Cell)
{
    auto *G = dynamic_cast<TCustomEUGroup *>(Cell);
    if (!G)
        return;
    const TCustomEUDevice &D = G->Device();
    const int NumberRow = GroupNumber->currentIndex();
    const int LED = SetLED->currentIndex();

    if (NumberRow >= 0) {
        // Row n is group number n+1. Row 2 is refused when another group of this device already
        // has number 3, while the group's own number passes.
        const TCustomEUGroup *Other = D.GroupByNumber(NumberRow + 1);
        if (Other && Other != G)
            Refuse(GroupNumber, "Уже есть группа с таким номером");
    }
    if (LED >= 0) {
        const TCustomEUGroup *Other = D.GroupByIndicator(LED);
        if (Other && Other != G)
            Refuse(SetLED, "Уже есть группа с таким индикатором подтверждения");
        // A unit row names the unit by its index: row 3 is "УР 4" and needs GetEUPresent(3).
        if (LED != kPanelLEDRow && !D.GetEUPresent(LED))
            Refuse(SetLED, "Ошибка ввода индикатора подтверждения: отсутствует УР");
    }

    G->SetName(GroupName->text());
    if (NumberRow >= 0)
        G->SetNumber(RangeCheck<uint16_t>(NumberRow + 1));
    if (SetType->currentIndex() >= 0)
        G->SetArmType(RangeCheck<uint16_t>(SetType->currentIndex()));
    if (DelayIn->currentIndex() >= 0)
        G->SetEntryDelay(DelayTable[DelayIn->currentIndex()].Value);
    if (DelayOut->currentIndex() >= 0)
        G->SetExitDelay(DelayTable[DelayOut->currentIndex()].Value);
    if (LED >= 0)
        G->SetIndicator(RangeCheck<uint16_t>(LED));
}
