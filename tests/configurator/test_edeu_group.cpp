// The group editor of the expansion-unit panels: display of both families,
// edit and store, its three checks, values outside the lists, adding zones
// and removing the group.
#include "edeu_fixture.h"
#include "configurator/editors/ekvrgrp.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

using namespace edeu;

namespace {

// Collects the text of every row of a combo box in row order, for whole-list comparisons. A box
// with no rows gives an empty list.
QStringList Items(const QComboBox *L)
{
    QStringList R;
    for (int i = 0; i < L->count(); ++i)
        R << L->itemText(i);
    return R;
}

// Fixture for the group editor. Dev owns the device, and E is the group editor that the host chose
// when the first group was shown.
class GroupEditor : public EUEditorTest {
protected:
    // A device of the family with the given units and groups numbered 1..N
    // (indicators 0..N-1); the first group is shown.
    TCustomEUGroup *Open(const TCellClass &Cls, uint8_t Mask, int N = 1)
    {
        Dev = NewDevice(Cls);
        D()->SetEUPresentMask(Mask);
        for (int n = 1; n <= N; ++n)
            AddGroup(*D(), uint16_t(n), uint16_t(n - 1));
        // The flag is cleared so that only the editor's own stores can set it.
        D()->SetModified(false);
        Host->Show(D()->Group(0));
        E = Ed<TfrmEditKVRGroup>();
        return D()->Group(0);
    }
    // An unchecked cast that relies on Dev holding an expansion-unit device.
    TCustomEUDevice *D() const { return static_cast<TCustomEUDevice *>(Dev.get()); }

    std::unique_ptr<TDevice> Dev;
    TfrmEditKVRGroup *E = nullptr;
};

} // namespace

// Among IDs 100 to 117, only 111 and 115 are accepted.
TEST_F(GroupEditor, AnswersForBothGroupClassesOnly)
{
    for (int32_t ID = 100; ID <= 117; ++ID)
        EXPECT_EQ(TfrmEditKVRGroup::CanEdit(ID), ID == 111 || ID == 115) << ID;
}

TEST_F(GroupEditor, ShowsTheGroupOfEachFamily)
{
    struct TCase {
        const TCellClass *Cls;
        QStringList Numbers, LEDs;
        uint16_t Indicator;
    };
    // Kavora lists 8 numbers and 9 indicators, the last being "LED ППК". Lorin6-12 lists 6 of
    // each. Each case's indicator picks the last row of its list.
    const TCase Cases[] = {
        {&TKVRDevice::StaticClass(),
         {"1", "2", "3", "4", "5", "6", "7", "8"},
         {U("УР 1"), U("УР 2"), U("УР 3"), U("УР 4"), U("УР 5"), U("УР 6"), U("УР 7"), U("УР 8"), U("LED ППК")},
         8},
        {&TLorin612Device::StaticClass(),
         {"1", "2", "3", "4", "5", "6"},
         {U("УР 1"), U("УР 2"), U("УР 3"), U("УР 4"), U("УР 5"), U("УР 6")},
         5},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Cls->Name);
        TCustomEUGroup *G = Open(*C.Cls, 0xFF, 3);
        // The third group is edited, so its number 3 selects row 2.
        G = D()->Group(2);
        G->SetName(U("Склад"));
        G->SetArmType(3);
        // Stored delays are not the seconds in the labels. 8 shows as "6 сек.", 240 as "4 мин.",
        // and the OK test below stores row 5 as 32.
        G->SetEntryDelay(8);
        G->SetExitDelay(240);
        G->SetIndicator(C.Indicator);
        D()->SetModified(false);
        Host->Show(G);
        EXPECT_FALSE(E->EditPanel()->isEnabled());
        EXPECT_EQ(Items(E->GroupNumber), C.Numbers);
        EXPECT_EQ(Items(E->SetLED), C.LEDs);
        EXPECT_EQ(Items(E->SetType), (QStringList{"Set", "TM", U("Set и TM"), U("Set или TM")}));
        const QStringList Delays{U("(нет)"), U("6 сек."), U("10 сек."), U("14 сек."), U("18 сек."),
                                 U("30 сек."), U("46 сек."), U("1 мин."), U("1.5 мин."), U("2 мин."),
                                 U("2.5 мин"), U("3 мин."), U("3.5 мин"), U("4 мин.")};
        EXPECT_EQ(Items(E->DelayIn), Delays);
        EXPECT_EQ(Items(E->DelayOut), Delays);
        EXPECT_EQ(E->GroupName->text(), U("Склад"));
        EXPECT_EQ(E->GroupNumber->currentText(), QStringLiteral("3"));
        EXPECT_EQ(E->SetType->currentText(), U("Set или TM"));
        EXPECT_EQ(E->DelayIn->currentText(), U("6 сек."));
        EXPECT_EQ(E->DelayOut->currentText(), U("4 мин."));
        EXPECT_EQ(E->SetLED->currentIndex(), int(C.Indicator));
        EXPECT_FALSE(D()->GetModified());
        DropEditors();
    }
}

TEST_F(GroupEditor, OKStoresEveryFieldAndCancelNothing)
{
    // Mask 0x0F puts units on Z1 to Z4, so indicator row 3 is allowed. The same edits are made
    // twice, first cancelled and then confirmed.
    TCustomEUGroup *G = Open(TKVRDevice::StaticClass(), 0x0F);
    F4();
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(Focus(), E->GroupName);
    Type(E->GroupName, U("Офис"));
    Choose(E->GroupNumber, 4);
    Choose(E->SetType, 2);
    Choose(E->DelayIn, 5);
    Choose(E->DelayOut, 13);
    Choose(E->SetLED, 3);
    Host->Cancel();
    EXPECT_EQ(G->Name(), QString());
    EXPECT_EQ(G->Number(), 1);
    EXPECT_EQ(G->EntryDelay(), 0);
    EXPECT_FALSE(D()->GetModified());
    // Cancel also resets the controls to the group's values.
    EXPECT_EQ(E->GroupNumber->currentIndex(), 0);
    EXPECT_EQ(E->DelayIn->currentIndex(), 0);

    F4();
    Type(E->GroupName, U("Офис"));
    Choose(E->GroupNumber, 4);
    Choose(E->SetType, 2);
    Choose(E->DelayIn, 5);
    Choose(E->DelayOut, 13);
    Choose(E->SetLED, 3);
    ASSERT_TRUE(Host->OK());
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_FALSE(Host->InEdit);
    EXPECT_EQ(G->Name(), U("Офис"));
    // Number row 4 stores 5. The ArmType and indicator rows are stored as their index.
    EXPECT_EQ(G->Number(), 5);
    EXPECT_EQ(G->ArmType(), 2);
    // DelayIn row 5 ("30 сек.") stores 32, and DelayOut row 13 ("4 мин.") stores 240.
    EXPECT_EQ(G->EntryDelay(), 32);
    EXPECT_EQ(G->ExitDelay(), 240);
    EXPECT_EQ(G->Indicator(), 3);
    EXPECT_TRUE(D()->GetModified());
}

TEST_F(GroupEditor, TheThreeChecksRefuseWithTheirMessageAndFocus)
{
    struct TCase {
        const char *What;
        const TCellClass *Cls;
        int NumberRow, LEDRow;
        const char *Message; // none: accepted
        bool FocusOnLED;
    };
    // A number row stores row + 1 and an LED row stores its index. Group 1 holds number 1 and
    // indicator 0. Rows 2 and 4 are Z3 and Z5, which have no unit. Row 8 on Kavora is "LED ППК",
    // which needs no unit. The number check runs before the indicator checks, and each error puts
    // the focus on the box it concerns.
    const TCase Cases[] = {
        {"number of group 1", &TKVRDevice::StaticClass(), 0, 1, "Уже есть группа с таким номером", false},
        {"own number", &TKVRDevice::StaticClass(), 1, 1, nullptr, false},
        {"free number", &TKVRDevice::StaticClass(), 5, 1, nullptr, false},
        {"indicator of group 1", &TKVRDevice::StaticClass(), 1, 0, "Уже есть группа с таким индикатором подтверждения",
         true},
        {"no unit on Z3", &TKVRDevice::StaticClass(), 1, 2, "Ошибка ввода индикатора подтверждения: отсутствует УР",
         true},
        {"unit on Z4", &TKVRDevice::StaticClass(), 1, 3, nullptr, false},
        {"LED ППК needs no unit", &TKVRDevice::StaticClass(), 1, 8, nullptr, false},
        {"number checked first", &TKVRDevice::StaticClass(), 0, 2, "Уже есть группа с таким номером", false},
        {"Lorin612 no unit", &TLorin612Device::StaticClass(), 1, 4,
         "Ошибка ввода индикатора подтверждения: отсутствует УР", true},
        {"Lorin612 number", &TLorin612Device::StaticClass(), 0, 1, "Уже есть группа с таким номером", false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        // Units on Z1, Z2 and Z4; groups 1 (УР 1) and 2 (УР 2); group 2 edited.
        Open(*C.Cls, 0x0B, 2);
        TCustomEUGroup *G = D()->Group(1);
        Host->Show(G);
        F4();
        Choose(E->GroupNumber, C.NumberRow);
        Choose(E->SetLED, C.LEDRow);
        Type(E->GroupName, QStringLiteral("Two"));
        // The name is typed last so that the focus starts on it. The focus after a refusal then
        // shows which box the editor chose.
        ASSERT_EQ(Focus(), E->GroupName);
        const bool OK = Host->OK();
        EXPECT_EQ(OK, C.Message == nullptr);
        if (C.Message) {
            EXPECT_EQ(TakeBoxes(), QStringList{U(C.Message)});
            EXPECT_EQ(Focus(), C.FocusOnLED ? static_cast<QWidget *>(E->SetLED) : E->GroupNumber);
            EXPECT_TRUE(Host->InEdit);
            // A refused OK stores nothing, not even the name, and leaves the device unmarked.
            EXPECT_EQ(G->Name(), QString());
            EXPECT_EQ(G->Number(), 2);
            EXPECT_EQ(G->Indicator(), 1);
            EXPECT_FALSE(D()->GetModified());
            Host->Cancel();
        } else {
            EXPECT_TRUE(TakeBoxes().isEmpty());
            EXPECT_EQ(G->Name(), QStringLiteral("Two"));
            EXPECT_EQ(G->Number(), C.NumberRow + 1);
            EXPECT_EQ(G->Indicator(), C.LEDRow);
        }
        DropEditors();
    }
}

TEST_F(GroupEditor, ValuesOutsideTheListsShowNoRowAndAreKept)
{
    // A group read from a panel: delays of 4 and 100 s have no row; a number
    // and indicator from a damaged base file neither.
    TCustomEUGroup *G = Open(TLorin612Device::StaticClass(), 0x3F, 2);
    // The other group is shown first, so showing G after its values change is a switch of cell,
    // and row 0 seen here must become -1.
    Host->Show(D()->Group(1));
    EXPECT_EQ(E->DelayIn->currentIndex(), 0);
    G->SetEntryDelay(4);
    G->SetExitDelay(100);
    G->SetArmType(7);
    G->SetNumber(9);
    G->SetIndicator(12);
    D()->SetModified(false);
    Host->Show(G);
    for (QComboBox *L : {E->GroupNumber, E->SetType, E->DelayIn, E->DelayOut, E->SetLED})
        EXPECT_EQ(L->currentIndex(), -1) << L->objectName().toStdString();
    F4();
    Type(E->GroupName, QStringLiteral("Kept"));
    // A combo box with no row selected writes nothing back, so every out-of-list value survives
    // OK. Number 9 and indicator 12 also pass the three checks.
    ASSERT_TRUE(Host->OK());
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_EQ(G->Name(), QStringLiteral("Kept"));
    EXPECT_EQ(G->EntryDelay(), 4);
    EXPECT_EQ(G->ExitDelay(), 100);
    EXPECT_EQ(G->ArmType(), 7);
    EXPECT_EQ(G->Number(), 9);
    EXPECT_EQ(G->Indicator(), 12);

    // A row chosen replaces the value.
    F4();
    Choose(E->DelayOut, 1);
    Choose(E->GroupNumber, 2);
    ASSERT_TRUE(Host->OK());
    // DelayOut row 1 stores 8 and number row 2 stores 3. Entry delay 4 was not touched and is
    // kept.
    EXPECT_EQ(G->ExitDelay(), 8);
    EXPECT_EQ(G->Number(), 3);
    EXPECT_EQ(G->EntryDelay(), 4);
}

TEST_F(GroupEditor, InsAddsZonesOnTheFreeInputs)
{
    struct TCase {
        const TCellClass *Cls;
        uint8_t Mask;
        std::vector<std::pair<uint16_t, uint16_t>> Zones; // connection, type
    };
    // In the expected connections the high byte steps through Z1 to Z8, and with a unit on Z1 the
    // low byte steps through its sub-inputs 0 to 3 first. The Lorin6-12 case therefore makes 4 + 7
    // = 11 zones and the Kavora case 8 + 1 = 9.
    const TCase Cases[] = {
        // A unit on Z1: its sub-inputs first; the second is a break-normal
        // loop.
        {&TLorin612Device::StaticClass(),
         0x01,
         {{0x0000, 0}, {0x0001, 1}, {0x0002, 0}, {0x0003, 0}, {0x0100, 0}, {0x0200, 0}, {0x0300, 0}, {0x0400, 0},
          {0x0500, 0}, {0x0600, 0}, {0x0700, 0}}},
        // No unit: Z1..Z8, then the panel's Set input.
        {&TKVRDevice::StaticClass(),
         0x00,
         {{0x0000, 0}, {0x0100, 0}, {0x0200, 0}, {0x0300, 0}, {0x0400, 0}, {0x0500, 0}, {0x0600, 0}, {0x0700, 0},
          {0x8000, 0}}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Cls->Name);
        TCustomEUGroup *G = Open(*C.Cls, C.Mask);
        Host->Refreshes = 0;
        QMenu *Menu = PopupMenuOf(Host->Tree);
        ASSERT_EQ(Menu, E->PopupMenu);
        EXPECT_EQ(Menu->property("Tag").toInt(), 1);
        // The menu holds exactly three items: edit, insert zone and remove group.
        ASSERT_EQ(Menu->actions().size(), 3);
        EXPECT_EQ(E->PopupEdit->text(), U("Редактировать"));
        EXPECT_EQ(E->PopupInsertZone->text(), U("Добавить шлейф"));
        EXPECT_EQ(E->PopupInsertZone->shortcut(), QKeySequence(Qt::Key_Insert));
        EXPECT_EQ(E->PopupRemoveGroup->text(), U("Удалить группу"));
        EXPECT_EQ(E->PopupRemoveGroup->shortcut(), QKeySequence(Qt::Key_Delete));
        for (size_t i = 0; i < C.Zones.size(); ++i) {
            ASSERT_TRUE(E->PopupInsertZone->isEnabled()) << i;
            TreeKey(Qt::Key_Insert);
            ASSERT_EQ(G->ZoneCount(), int(i + 1));
            const TCustomEUZone *Z = G->Zone(int(i));
            EXPECT_EQ(Z->Connection(), C.Zones[i].first) << i;
            EXPECT_EQ(Z->Type(), C.Zones[i].second) << i;
            // Every new zone gets relay reaction 3, attribute 0 and an empty name. The zone type
            // is 0 apart from the second sub-input, which gets 1.
            EXPECT_EQ(Z->RelayReaction(), 3);
            EXPECT_EQ(Z->Attribute(), 0);
            EXPECT_EQ(Z->Name(), QString());
            EXPECT_EQ(Host->Refreshes, int(i + 1));
        }
        // After the last insertion the device total reaches MaxZoneCount, and insertion turns off
        // while removal stays available.
        EXPECT_EQ(D()->TotalZoneCount(), D()->MaxZoneCount());
        EXPECT_FALSE(E->PopupInsertZone->isEnabled());
        EXPECT_TRUE(E->PopupRemoveGroup->isEnabled());
        EXPECT_TRUE(D()->GetModified());
        EXPECT_TRUE(TakeBoxes().isEmpty());
        DropEditors();
    }
}

TEST_F(GroupEditor, InsertingWhenNoInputIsFreeMakesNothing)
{
    // Every input of the device taken, spread over two groups.
    Open(TKVRDevice::StaticClass(), 0x00, 2);
    // Even i go to group 0 and odd i to group 1, so group 0 gets 4 zones and the Set input 0x8000
    // brings the total to 9.
    for (uint16_t i = 0; i < 8; ++i)
        AddZone(*D()->Group(i % 2), uint16_t(i << 8));
    AddZone(*D()->Group(1), 0x8000);
    D()->SetModified(false);
    Host->Show(D()->Group(0));
    EXPECT_FALSE(E->PopupInsertZone->isEnabled());
    // Should the command run all the same, the model's refusal is shown and
    // nothing is made.
    E->PopupInsertZone->setEnabled(true);
    E->PopupInsertZone->trigger();
    EXPECT_EQ(TakeBoxes(), QStringList{"TCustomEUGroup.GetFreeZoneConnection : no free zone found"});
    EXPECT_EQ(D()->TotalZoneCount(), 9);
    EXPECT_EQ(D()->Group(0)->ZoneCount(), 4);
    EXPECT_FALSE(D()->GetModified());
    // The failed insertion neither marks the device nor refreshes the tree.
    EXPECT_EQ(Host->Refreshes, 0);
}

TEST_F(GroupEditor, DelRemovesTheGroupWithItsZones)
{
    // Freed is reset so the count below covers only this delete.
    Freed() = 0;
    Dev = NewDevice(TKVRDevice::StaticClass());
    D()->SetEUPresentMask(0x03);
    AddGroup(*D(), 1, 0);
    TCustomEUGroup *G = AddGroup(*D(), 2, 1, true);
    AddZone(*G, 0x0100, QStringLiteral("a"), true);
    AddZone(*G, 0x0101, QStringLiteral("b"), true);
    AddZone(*D()->Group(0), 0x0000);
    D()->SetModified(false);
    Host->Show(G);
    E = Ed<TfrmEditKVRGroup>();
    ASSERT_NE(E, nullptr);
    EXPECT_TRUE(E->PopupRemoveGroup->isEnabled());
    TreeKey(Qt::Key_Delete);
    // Three objects are freed, the group and its two zones. Group 1 and its zone stay.
    EXPECT_EQ(Freed(), 3);
    EXPECT_EQ(D()->GroupCount(), 1);
    EXPECT_EQ(D()->Group(0)->Number(), 1);
    EXPECT_EQ(D()->TotalZoneCount(), 1);
    EXPECT_NE(D()->TM(), nullptr);
    EXPECT_TRUE(D()->GetModified());
    EXPECT_EQ(Host->Refreshes, 1);
    EXPECT_TRUE(TakeBoxes().isEmpty());
    // The editor no longer points to the freed group.
    EXPECT_EQ(E->Cell(), nullptr);
    // The menu may still be opened: it asks nothing of the freed group.
    emit E->PopupMenu->aboutToShow();
    EXPECT_TRUE(TakeBoxes().isEmpty());
}
