// The zone editor of the expansion-unit panels: display, edit and store,
// the Set input and Set type rules, the sub-input list, the one-attribute
// rule, the duplicate-connection check, the rollback and removing a zone.
#include "edeu_fixture.h"
#include "configurator/editors/ekvrzone.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include "tests/support/eutree.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

using namespace edeu;

namespace {

// Returns the text of each combo-box row in order, so one expectation can compare a whole list.
QStringList Items(const QComboBox *L)
{
    QStringList R;
    for (int i = 0; i < L->count(); ++i)
        R << L->itemText(i);
    return R;
}

// Open builds a new device on each call. Assigning to Dev destroys the previous device and its
// zone, so a looped case starts from nothing.
class ZoneEditor : public EUEditorTest {
protected:
    // A device of the family with group 1 (indicator УР 1) and one zone.
    TCustomEUZone *Open(const TCellClass &Cls, uint16_t Connection, uint8_t EUMask = 0x01)
    {
        Dev = NewDevice(Cls);
        auto *D = static_cast<TCustomEUDevice *>(Dev.get());
        // The mask picks the inputs that carry an expansion unit. The sub-input list is enabled
        // only on those rows: bit i matches input row i, so 0x0A enables rows 1 and 3 in a later
        // test.
        D->SetEUPresentMask(EUMask);
        Group = AddGroup(*D, 1, 0);
        TCustomEUZone *Z = AddZone(*Group, Connection, U("Окно"));
        // Clearing the flag after building means any later true reading of GetModified comes from
        // the editor alone.
        D->SetModified(false);
        Host->Show(Z);
        // Fetched after Show, because showing the zone is what brings up its editor in the host.
        E = Ed<TfrmEditKvrZone>();
        return Z;
    }
    // Dev is held as the base device type. This cast relies on Open having made one of the
    // expansion-unit classes.
    TCustomEUDevice &D() const { return *static_cast<TCustomEUDevice *>(Dev.get()); }

    std::unique_ptr<TDevice> Dev;
    TCustomEUGroup *Group = nullptr;
    // Set by Open and by the removal test. The looping tests call DropEditors after each case.
    TfrmEditKvrZone *E = nullptr;
};

} // namespace

TEST_F(ZoneEditor, AnswersForBothZoneClassesOnly)
{
    // Scans class IDs 100 to 117 and expects true only for 110 and 114, the two zone classes. ID 0
    // is checked on its own.
    for (int32_t ID = 100; ID <= 117; ++ID)
        EXPECT_EQ(TfrmEditKvrZone::CanEdit(ID), ID == 110 || ID == 114) << ID;
    EXPECT_FALSE(TfrmEditKvrZone::CanEdit(0));
}

TEST_F(ZoneEditor, ShowsTheZoneOfEachFamilyReadOnly)
{
    struct TCase {
        const TCellClass *Cls;
        uint16_t Connection;
        QStringList Pins;
        int PinRow, EUPinRow;
        const char *Rele1, *Rele2;
        bool SetInput;
    };
    // Kavora offers eight zone inputs plus a Set row at 8. Lorin6-12 offers six zone inputs plus
    // S1 and S2 at rows 6 and 7.
    const QStringList Kavora{"Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Z7", "Z8", "Set"};
    const QStringList L612{"Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "S1", "S2"};
    // The high byte of the connection picks the input row and the low byte picks the sub-input
    // row, so 0x0503 shows row 5 and sub-input 3. The Kavora Set input is stored as 0x8000 and
    // shows row 8 with sub-input 0.
    const TCase Cases[] = {
        {&TKVRDevice::StaticClass(), 0x0002, Kavora, 0, 2, "Реакция реле 1", "Реакция реле 2", false},
        {&TKVRDevice::StaticClass(), 0x8000, Kavora, 8, 0, "Реакция реле 1", "Реакция реле 2", true},
        {&TLorin612Device::StaticClass(), 0x0503, L612, 5, 3, "Реакция реле", "Реакция С/Р 1", false},
        {&TLorin612Device::StaticClass(), 0x0700, L612, 7, 0, "Реакция реле", "Реакция С/Р 1", true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Connection);
        TCustomEUZone *Z = Open(*C.Cls, C.Connection);
        // Type, attribute and relay reaction are set after Open, so the zone is shown again below
        // to load them.
        Z->SetType(1);
        Z->SetAttribute(2);
        // Reaction 2 shows the first relay box unticked and the second ticked, as the checks below
        // confirm.
        Z->SetRelayReaction(2);
        D().SetModified(false);
        Host->Show(Z);
        ASSERT_NE(E, nullptr);
        // Before F4 the panel stays disabled, so showing a zone is read-only.
        EXPECT_FALSE(E->EditPanel()->isEnabled());
        EXPECT_EQ(Items(E->ZonePin), C.Pins);
        EXPECT_EQ(E->ZonePin->maxVisibleItems(), 9);
        EXPECT_EQ(Items(E->ZoneEUPin), (QStringList{"Zone1", "Zone2", "Zone3", "Zone4 (CL/Op)"}));
        EXPECT_EQ(Items(E->ZoneType), (QStringList{U("Обычный"), U("Обрыв-Норма"), "Set"}));
        EXPECT_EQ(E->ZoneName->text(), U("Окно"));
        EXPECT_EQ(E->ZonePin->currentIndex(), C.PinRow);
        EXPECT_EQ(E->ZoneEUPin->currentIndex(), C.EUPinRow);
        EXPECT_EQ(E->AttrRele1->text(), U(C.Rele1));
        EXPECT_EQ(E->AttrRele2->text(), U(C.Rele2));
        EXPECT_FALSE(E->AttrRele1->isChecked());
        EXPECT_TRUE(E->AttrRele2->isChecked());
        if (C.SetInput) {
            // The Set input forces the Set type; the attribute goes.
            EXPECT_EQ(E->ZoneType->currentIndex(), 2);
            EXPECT_FALSE(E->AttrPInWayOut->isChecked());
        } else {
            EXPECT_EQ(E->ZoneType->currentIndex(), 1);
            EXPECT_TRUE(E->AttrPInWayOut->isChecked());
        }
        // Showing stores nothing.
        EXPECT_FALSE(D().GetModified());
        // The Set input displays type row 2, but the zone keeps its stored type 1.
        EXPECT_EQ(Z->Type(), 1);
        EXPECT_EQ(E->CfgZoneAttr->title(), U("Атрибуты шлейфа"));
        DropEditors();
    }
}

TEST_F(ZoneEditor, OKStoresEveryFieldAndMarksTheConfiguration)
{
    // Mask 0x06 puts units on rows 1 and 2, so the input row 2 chosen below keeps the sub-input
    // list usable.
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0000, 0x06);
    ASSERT_NE(E, nullptr);
    // F4 enters edit mode through the host, and the first control, the name field, gets the focus.
    F4();
    EXPECT_TRUE(Host->InEdit);
    EXPECT_TRUE(E->EditPanel()->isEnabled());
    EXPECT_EQ(Focus(), E->ZoneName);
    Type(E->ZoneName, U("Дверь склада"));
    Choose(E->ZonePin, 2);
    // Input row 2 and sub-input row 3 combine into connection 0x0203 on OK.
    Choose(E->ZoneEUPin, 3);
    Choose(E->ZoneType, 1);
    Click(E->AttrWayInOut);
    // The zone starts with both relays ticked (reaction 3, as the Cancel test shows). Unticking
    // the first relay leaves 2.
    Click(E->AttrRele1);
    ASSERT_TRUE(Host->OK());
    EXPECT_FALSE(Host->InEdit);
    EXPECT_FALSE(E->EditPanel()->isEnabled());
    EXPECT_EQ(Z->Name(), U("Дверь склада"));
    EXPECT_EQ(Z->Connection(), 0x0203);
    EXPECT_EQ(Z->Type(), 1);
    // AttrWayInOut is stored as attribute 3.
    EXPECT_EQ(Z->Attribute(), 3);
    EXPECT_EQ(Z->RelayReaction(), 2);
    EXPECT_TRUE(D().GetModified());
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ZoneEditor, CancelStoresNothingAndShowsTheZoneAgain)
{
    // Mask 0x3F gives every Lorin6-12 input a unit. Connection 0x0101 shows input row 1 and
    // sub-input row 1.
    TCustomEUZone *Z = Open(TLorin612Device::StaticClass(), 0x0101, 0x3F);
    F4();
    Type(E->ZoneName, QStringLiteral("X"));
    Choose(E->ZonePin, 4);
    Click(E->Attr24H);
    Click(E->AttrRele2);
    // Cancel reloads every control from the zone, so the typed name and the changed ticks give way
    // to the stored values.
    Host->Cancel();
    EXPECT_FALSE(Host->InEdit);
    EXPECT_EQ(Z->Name(), U("Окно"));
    EXPECT_EQ(Z->Connection(), 0x0101);
    EXPECT_EQ(Z->Attribute(), 0);
    // Reaction 3 means both relays. The second box is ticked again after its click was cancelled.
    EXPECT_EQ(Z->RelayReaction(), 3);
    EXPECT_FALSE(D().GetModified());
    EXPECT_EQ(E->ZoneName->text(), U("Окно"));
    EXPECT_EQ(E->ZonePin->currentIndex(), 1);
    EXPECT_FALSE(E->Attr24H->isChecked());
    EXPECT_TRUE(E->AttrRele2->isChecked());
}

TEST_F(ZoneEditor, TheSetInputForcesTheSetTypeAndIsStored)
{
    struct TCase {
        const TCellClass *Cls;
        int Row;
        uint16_t Stored;
    };
    // Each Set row and the connection it stores: Kavora row 8 gives 0x8000, and Lorin6-12 rows 6
    // and 7 give 0x0600 and 0x0700. All of them use sub-input 0, although the zone had sub-input
    // 2.
    const TCase Cases[] = {
        {&TKVRDevice::StaticClass(), 8, 0x8000},
        {&TLorin612Device::StaticClass(), 6, 0x0600},
        {&TLorin612Device::StaticClass(), 7, 0x0700},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Row);
        // On Z1.3 with an attribute and both relays.
        TCustomEUZone *Z = Open(*C.Cls, 0x0002);
        // Attribute 1 is set so that the Set input can be seen to clear it.
        Z->SetAttribute(1);
        Host->Show(Z);
        F4();
        EXPECT_TRUE(E->ZoneEUPin->isEnabled());
        // Picking a Set row disables the type and sub-input lists and forces type row 2.
        Choose(E->ZonePin, C.Row);
        EXPECT_FALSE(E->ZoneType->isEnabled());
        EXPECT_EQ(E->ZoneType->currentIndex(), 2);
        EXPECT_FALSE(E->ZoneEUPin->isEnabled());
        for (QCheckBox *B : {E->Attr24H, E->AttrPInWayOut, E->AttrWayInOut}) {
            EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
            EXPECT_FALSE(B->isChecked()) << B->objectName().toStdString();
        }
        // The relay boxes are greyed out but keep their ticks.
        EXPECT_FALSE(E->AttrRele1->isEnabled());
        EXPECT_TRUE(E->AttrRele1->isChecked());
        EXPECT_TRUE(E->AttrRele2->isChecked());
        // The labels of the sub-input and type lists follow the input list.
        EXPECT_TRUE(E->ZoneEUPinLabel->isEnabled());
        EXPECT_TRUE(E->ZoneTypeLabel->isEnabled());
        // OK stores type 2 and attribute 0, and keeps reaction 3 because the greyed relay boxes
        // still carry their ticks.
        ASSERT_TRUE(Host->OK());
        EXPECT_EQ(Z->Connection(), C.Stored);
        EXPECT_EQ(Z->Type(), 2);
        EXPECT_EQ(Z->Attribute(), 0);
        EXPECT_EQ(Z->RelayReaction(), 3);
        DropEditors();
    }
}

TEST_F(ZoneEditor, TheSubInputListFollowsTheExpansionUnitsAndKeepsItsRow)
{
    // Units on Z2 and Z4 only.
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0102, 0x0A);
    F4();
    // Connection 0x0102 is input row 1, which bit 1 of 0x0A gives a unit. Sub-input row 2 shows.
    EXPECT_TRUE(E->ZoneEUPin->isEnabled());
    EXPECT_EQ(E->ZoneEUPin->currentIndex(), 2);
    struct TCase {
        int Row;
        bool Enabled;
    };
    // The rows alternate between inputs with and without a unit. Rows 1 and 3 match bits 1 and 3
    // of 0x0A, and row 8 is the Set input. Through all of them the sub-input row stays 2.
    for (const TCase &C : {TCase{0, false}, TCase{3, true}, TCase{2, false}, TCase{8, false}, TCase{1, true}}) {
        Choose(E->ZonePin, C.Row);
        EXPECT_EQ(E->ZoneEUPin->isEnabled(), C.Enabled) << C.Row;
        EXPECT_EQ(E->ZoneEUPin->currentIndex(), 2) << C.Row;
        // Its label names the input list as its focus control.
        EXPECT_TRUE(E->ZoneEUPinLabel->isEnabled());
    }
    // An input without a unit: the sub-input row is stored all the same
    // (the validation judges it).
    Choose(E->ZoneType, 0);
    Choose(E->ZonePin, 2);
    ASSERT_TRUE(Host->OK());
    // Row 2 has no unit under mask 0x0A, yet the stored connection keeps sub-input 2: 0x0202.
    EXPECT_EQ(Z->Connection(), 0x0202);
    EXPECT_EQ(Z->Type(), 0);
}

TEST_F(ZoneEditor, AtMostOneAttributeAndTheSetTypeClearsThem)
{
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0000);
    F4();
    Click(E->Attr24H);
    // Ticking a second attribute unticks the others, so at most one of the three boxes is ticked
    // at any time.
    Click(E->AttrWayInOut);
    EXPECT_FALSE(E->Attr24H->isChecked());
    EXPECT_FALSE(E->AttrPInWayOut->isChecked());
    EXPECT_TRUE(E->AttrWayInOut->isChecked());
    Click(E->AttrPInWayOut);
    EXPECT_FALSE(E->AttrWayInOut->isChecked());
    EXPECT_TRUE(E->AttrPInWayOut->isChecked());
    ASSERT_TRUE(Host->OK());
    // AttrPInWayOut is stored as attribute 2.
    EXPECT_EQ(Z->Attribute(), 2);

    // Unticking the ticked box leaves none.
    F4();
    Click(E->AttrPInWayOut);
    EXPECT_FALSE(E->AttrPInWayOut->isChecked());
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(Z->Attribute(), 0);

    // The Set type chosen in the type list greys out the attributes and the
    // relays; the type list itself stays open on an ordinary input.
    F4();
    Click(E->Attr24H);
    Choose(E->ZoneType, 2);
    EXPECT_TRUE(E->ZoneType->isEnabled());
    EXPECT_FALSE(E->Attr24H->isChecked());
    for (QCheckBox *B : {E->Attr24H, E->AttrPInWayOut, E->AttrWayInOut, E->AttrRele1, E->AttrRele2})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
    // Going back to type 0 re-enables all five boxes.
    Choose(E->ZoneType, 0);
    for (QCheckBox *B : {E->Attr24H, E->AttrPInWayOut, E->AttrWayInOut, E->AttrRele1, E->AttrRele2})
        EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
    // Cancel leaves the zone with the attribute 0 stored by the previous OK.
    Host->Cancel();
}

TEST_F(ZoneEditor, ADuplicateConnectionIsRefusedWithTheFocusOnTheInput)
{
    // Mask 0 gives no input a unit.
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0000, 0x00);
    // Another group holds the zone on Z3.
    TCustomEUGroup *G2 = AddGroup(D(), 2, 8);
    // Connection 0x0200 is input row 2 with sub-input 0, the value this zone would take from row 2
    // below.
    AddZone(*G2, 0x0200);
    D().SetModified(false);
    Host->Show(Z);
    F4();
    Choose(E->ZonePin, 2);
    Type(E->ZoneName, QStringLiteral("Moved"));
    // The focus starts on the name field, so its move to the input list after OK shows where the
    // duplicate check sends it.
    ASSERT_EQ(Focus(), E->ZoneName);
    EXPECT_FALSE(Host->OK());
    // One box only: the editor's own; the OK handler adds none.
    EXPECT_EQ(TakeBoxes(), QStringList{U("Уже есть шлейф с таким подключением")});
    EXPECT_EQ(Focus(), E->ZonePin);
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(E->ZoneName->text(), QStringLiteral("Moved"));
    // The refused store leaves the connection, the name and the modified flag untouched, while the
    // typed name stays in the field.
    EXPECT_EQ(Z->Connection(), 0x0000);
    EXPECT_EQ(Z->Name(), U("Окно"));
    EXPECT_FALSE(D().GetModified());

    // Its own connection passes.
    Choose(E->ZonePin, 0);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(Z->Name(), QStringLiteral("Moved"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(ZoneEditor, AFailedStoreRollsTheZoneBackAndPassesItsMessageOn)
{
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0100, 0x00);
    // A stored type outside the list leaves the type list without a row.
    Z->SetType(5);
    Z->SetAttribute(1);
    D().SetModified(false);
    Host->Show(Z);
    // A stored type outside the list leaves the type list with no current row, so currentIndex is
    // -1.
    EXPECT_EQ(E->ZoneType->currentIndex(), -1);
    F4();
    Type(E->ZoneName, QStringLiteral("New"));
    // Row 3 with the stored sub-input 0 would make 0x0300.
    Choose(E->ZonePin, 3);
    // OK fails with a range check error because the type list has no row.
    EXPECT_FALSE(Host->OK());
    // The editor shows the failure and passes it on: the OK handler shows
    // it again.
    EXPECT_EQ(TakeBoxes(), (QStringList{"Range check error", "Range check error"}));
    EXPECT_TRUE(Host->InEdit);
    // Name, connection, type, attribute and reaction all read back their old values, so the
    // rollback covers fields that were already stored.
    EXPECT_EQ(Z->Name(), U("Окно"));
    EXPECT_EQ(Z->Connection(), 0x0100);
    EXPECT_EQ(Z->Type(), 5);
    EXPECT_EQ(Z->Attribute(), 1);
    EXPECT_EQ(Z->RelayReaction(), 3);
    // The setters ran before the failure: the configuration stays marked.
    EXPECT_TRUE(D().GetModified());
    // The input is still there to be corrected.
    EXPECT_EQ(E->ZoneName->text(), QStringLiteral("New"));
    // Choosing a type row removes the cause, and the same edit then stores, with connection 0x0300
    // from row 3.
    Choose(E->ZoneType, 0);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(Z->Name(), QStringLiteral("New"));
    EXPECT_EQ(Z->Connection(), 0x0300);
    EXPECT_EQ(Z->Type(), 0);
}

TEST_F(ZoneEditor, AnInputOutsideTheListIsNotStoredAsAnotherInput)
{
    // A stored input without a row (a damaged base file).
    TCustomEUZone *Z = Open(TKVRDevice::StaticClass(), 0x0C00, 0x00);
    // High byte 0x0C is row 12, past Kavora's last row 8, so no input row is selected and the
    // sub-input list is disabled.
    EXPECT_EQ(E->ZonePin->currentIndex(), -1);
    EXPECT_FALSE(E->ZoneEUPin->isEnabled());
    F4();
    Type(E->ZoneName, QStringLiteral("New"));
    // OK without an input chosen fails rather than storing a connection taken from some other row.
    EXPECT_FALSE(Host->OK());
    EXPECT_EQ(TakeBoxes(), QStringList{"Range check error"});
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(Z->Connection(), 0x0C00);
    EXPECT_EQ(Z->Name(), U("Окно"));
    // Unlike the failed type store above, nothing was marked modified here.
    EXPECT_FALSE(D().GetModified());
}

TEST_F(ZoneEditor, DelRemovesAndFreesTheZoneWithoutAQuestion)
{
    // Resets the free counter so that the single removal can be counted.
    Freed() = 0;
    Dev = NewDevice(TLorin612Device::StaticClass());
    Group = AddGroup(D(), 1, 0);
    AddZone(*Group, 0x0000, QStringLiteral("A"));
    TCustomEUZone *B = AddZone(*Group, 0x0001, QStringLiteral("B"), true);
    D().SetModified(false);
    // B is shown, so Delete removes B and leaves A as the group's only zone.
    Host->Show(B);
    E = Ed<TfrmEditKvrZone>();
    ASSERT_NE(E, nullptr);
    // The tree carries the editor's menu while the editor is docked: Tag 0, and two actions, edit
    // and remove.
    QMenu *Menu = PopupMenuOf(Host->Tree);
    ASSERT_EQ(Menu, E->PopupMenu);
    EXPECT_EQ(Menu->property("Tag").toInt(), 0);
    ASSERT_EQ(Menu->actions().size(), 2);
    EXPECT_EQ(E->PopupEdit->text(), U("Редактировать"));
    EXPECT_EQ(E->PopupEdit->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(E->PopupRemoveZone->text(), U("Удалить шлейф"));
    EXPECT_EQ(E->PopupRemoveZone->shortcut(), QKeySequence(Qt::Key_Delete));

    // Delete in the tree triggers the remove action directly. No box asks for confirmation, as the
    // empty box list shows.
    TreeKey(Qt::Key_Delete);
    EXPECT_EQ(Freed(), 1);
    EXPECT_EQ(Group->ZoneCount(), 1);
    EXPECT_EQ(Group->Zone(0)->Name(), QStringLiteral("A"));
    EXPECT_TRUE(D().GetModified());
    // The host's tree is refreshed once after the removal.
    EXPECT_EQ(Host->Refreshes, 1);
    EXPECT_TRUE(TakeBoxes().isEmpty());
    // The editor holds no pointer to the freed zone.
    EXPECT_EQ(E->Cell(), nullptr);
    // The tree shows another element next.
    Host->Show(Group->Zone(0));
    // Loading zone A shows that the editor works again after losing its cell.
    EXPECT_EQ(E->ZoneName->text(), QStringLiteral("A"));
}

namespace {
// An expansion-unit device of neither family.
class TOtherEUDevice : public TCustomEUDevice {
public:
    // These overrides give fixed counts and build Kavora groups and zones, so this device differs
    // from Kavora only in its class.
    void InitDefaults() override {}
    int32_t MaxZoneCount() const override { return 9; }
    int32_t AvailableGroupCount() const override { return 1; }
    int32_t MaxInputCount() const override { return 9; }
    int32_t MaxGroupCount() const override { return 8; }
    int32_t EUCount() const override { return 8; }
    std::unique_ptr<TCustomEUGroup> CreateGroup() const override { return std::make_unique<TKVRGroup>(); }
    std::unique_ptr<TCustomEUZone> CreateZone() const override { return std::make_unique<TKVRZone>(); }
};
} // namespace

TEST_F(ZoneEditor, AnotherDeviceClassIsNotSupported)
{
    TOtherEUDevice Other;
    // A plain base group and a Kavora zone with connection 0 are attached to the foreign device.
    TCustomEUGroup *G = AddEUGroup(Other, std::make_unique<TCustomEUGroup>(), 1);
    TCustomEUZone *Z = AddEUZone(*G, std::make_unique<TKVRZone>(), 0);
    // Showing the zone must throw the unsupported-device message. If Show returns, the test fails.
    try {
        Host->Show(Z);
        ADD_FAILURE() << "shown";
    } catch (const Exception &Ex) {
        EXPECT_EQ(Ex.Message(), U("Неподдерживаемое устройство"));
    }
    // The editor still exists after the failed show, so OK can be tried on it.
    E = Ed<TfrmEditKvrZone>();
    ASSERT_NE(E, nullptr);
    // OK refuses with the same message and leaves connection 0 untouched.
    EXPECT_FALSE(Host->OK());
    EXPECT_EQ(TakeBoxes(), QStringList{U("Неподдерживаемое устройство")});
    EXPECT_EQ(Z->Connection(), 0);
    DropEditors();
}
