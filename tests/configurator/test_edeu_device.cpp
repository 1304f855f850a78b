// The device editor of the expansion-unit panels: display of both families,
// edit and store, the Kavora modes and radio address check, the relay
// enabling rules, and adding groups.
#include "edeu_fixture.h"
#include "configurator/editors/ekvrdev.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

using namespace edeu;

namespace {

// Collects the text of every row of a combo box in row order, so that a whole list can be checked
// with one EXPECT_EQ. A box with no rows gives an empty list.
QStringList Items(const QComboBox *L)
{
    QStringList R;
    for (int i = 0; i < L->count(); ++i)
        R << L->itemText(i);
    return R;
}

// Fixture for the device editor. Dev owns the device under test, and E is the device editor that
// the host chose for it. Each Open replaces both.
class DeviceEditor : public EUEditorTest {
protected:
    // Builds a fresh device of the class, which destroys any earlier one held in Dev. It shows the
    // device so that the host picks an editor, then fetches that editor as TfrmEditKVRDevice. The
    // device must be shown before Ed is called, because the editor is taken from what the host
    // currently shows.
    TCustomEUDevice *Open(const TCellClass &Cls)
    {
        Dev = NewDevice(Cls);
        Host->Show(Dev.get());
        E = Ed<TfrmEditKVRDevice>();
        return D();
    }
    // D casts without a check, so it relies on Dev holding an expansion-unit device. K uses
    // dynamic_cast, so it gives null for anything that is not a TKVRDevice. The tests call K only
    // on Kavora devices.
    TCustomEUDevice *D() const { return static_cast<TCustomEUDevice *>(Dev.get()); }
    TKVRDevice *K() const { return dynamic_cast<TKVRDevice *>(Dev.get()); }

    std::unique_ptr<TDevice> Dev;
    TfrmEditKVRDevice *E = nullptr;
};

} // namespace

// Runs every class ID from 100 to 117 and expects CanEdit to say yes for 113 and 117 only.
TEST_F(DeviceEditor, AnswersForBothDeviceClassesOnly)
{
    for (int32_t ID = 100; ID <= 117; ++ID)
        EXPECT_EQ(TfrmEditKVRDevice::CanEdit(ID), ID == 113 || ID == 117) << ID;
}

TEST_F(DeviceEditor, ShowsEachFamily)
{
    struct TCase {
        const TCellClass *Cls;
        bool Kavora;
        const char *En1, *En2, *Spec1, *Spec2;
    };
    // One row per family. The Kavora flag decides whether the mode and address controls show,
    // whether inputs Z7 and Z8 are usable, and which relay captions are expected.
    const TCase Cases[] = {
        {&TKVRDevice::StaticClass(), true, "Реле 1", "Реле 2", "При тревоге включать Реле 1 до снятия с охраны",
         "Включение Реле 2 на время задержек на вход/выход"},
        {&TLorin612Device::StaticClass(), false, "Реле", "К 1", "При тревоге включать Реле до снятия с охраны",
         "Включение К 1 на время задержек на вход/выход"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Kavora);
        TCustomEUDevice *Dv = Open(*C.Cls);
        ASSERT_NE(E, nullptr);
        Dv->SetName(QStringLiteral("Obj 7"));
        Dv->SetProtocol(1);
        // Bit i of the mask is box Z(i+1). 0xC5 sets bits 0, 2, 6 and 7, and 0x05 sets bits 0 and
        // 2. That is why Mask below ticks Z1, Z3 and, for Kavora only, Z7 and Z8.
        Dv->SetEUPresentMask(C.Kavora ? 0xC5 : 0x05);
        // A delay on the list, one that is not (shown as "(нет)"), and the
        // last switching row.
        Dv->SetRele(0, TEURele{1, 10, 118, 1, 0, 2});
        // The record fields go in this order: enabled, on-delay, work time, watch, special,
        // switching. Relay 2 is off but holds special 1 and switching 4, and 4 is the "(нет)" row
        // of the switching list.
        Dv->SetRele(1, TEURele{0, 7, 0, 0, 1, 4});
        if (C.Kavora) {
            K()->SetMode(2);
            K()->SetRadioAddress(QStringLiteral("25510123456789"));
        }
        // Clearing the flag lets the end of the loop prove that display alone never marks the
        // device.
        Dv->SetModified(false);
        // Shown again after the setters so that the editor reads the new values.
        Host->Show(Dv);
        // Before F4 the panel only displays; its controls cannot be edited.
        EXPECT_FALSE(E->EditPanel()->isEnabled());
        EXPECT_EQ(E->DeviceName->text(), QStringLiteral("Obj 7"));
        // Protocol 1 selects the second DeviceType row.
        EXPECT_EQ(E->DeviceType->currentIndex(), 1);
        EXPECT_EQ(Items(E->DeviceType), (QStringList{U("КИСЦН \"Вереск\""), U("АИУС \"Ольха\"")}));
        EXPECT_EQ(Items(E->DeviceMode), (QStringList{U("Централизованная охрана"), U("Автономная охрана"),
                                                     U("СЦН \"Рута-Центр\""), U("Радио \"Финсигнал\"")}));
        EXPECT_EQ(E->DeviceMode->isVisibleTo(E->EditPanel()), C.Kavora);
        EXPECT_EQ(E->DeviceModeLabel->isVisibleTo(E->EditPanel()), C.Kavora);
        EXPECT_EQ(E->RS232PadAddr->isVisibleTo(E->EditPanel()), C.Kavora);
        EXPECT_EQ(E->RS232PadAddrLabel->isVisibleTo(E->EditPanel()), C.Kavora);
        // Mode 2 selects the third mode row on Kavora. Lorin6-12 has no mode, so its box stays on
        // row 0.
        EXPECT_EQ(E->DeviceMode->currentIndex(), C.Kavora ? 2 : 0);
        EXPECT_EQ(E->RS232PadAddr->text(), C.Kavora ? QStringLiteral("25510123456789") : QString());
        const bool Mask[8] = {true, false, true, false, false, false, C.Kavora, C.Kavora};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(E->CfgEUBox[i]->isChecked(), Mask[i]) << i;
            EXPECT_EQ(E->CfgEUBox[i]->text(), QStringLiteral("Z%1").arg(i + 1));
            // All of Z1 to Z6 are usable for both families, while Z7 and Z8 are enabled only for
            // Kavora.
            EXPECT_EQ(E->CfgEUBox[i]->isEnabledTo(E->EditPanel()), i < 6 || C.Kavora) << i;
        }
        EXPECT_EQ(E->EnRele1->text(), U(C.En1));
        EXPECT_EQ(E->EnRele2->text(), U(C.En2));
        EXPECT_EQ(E->Rele1Spec->text(), U(C.Spec1));
        EXPECT_EQ(E->Rele2Spec->text(), U(C.Spec2));
        EXPECT_TRUE(E->EnRele1->isChecked());
        EXPECT_EQ(E->Rele1On->currentText(), QStringLiteral("10"));
        EXPECT_EQ(E->Rele1Work->currentText(), QStringLiteral("118"));
        EXPECT_TRUE(E->Rele1Watch->isChecked());
        // The switching row is the stored value itself: 2 selects row 2, "2 c".
        EXPECT_EQ(E->Rele1Change->currentText(), QStringLiteral("2 c"));
        EXPECT_FALSE(E->Rele1Spec->isChecked());
        // Relay 2 is not enabled: its special box and watch box are cleared
        // on display, its on-delay of 7 s has no row and shows "(нет)".
        EXPECT_FALSE(E->EnRele2->isChecked());
        EXPECT_FALSE(E->Rele2Spec->isChecked());
        EXPECT_EQ(E->Rele2On->currentIndex(), 0);
        EXPECT_EQ(E->Rele2Change->currentText(), U("(нет)"));
        // Switching rows 0 to 3 are times and row 4 means none. Storing writes back the row index,
        // as the OK test shows with rows 1 and 4.
        EXPECT_EQ(Items(E->Rele1Change), (QStringList{"0.5 c", "1 c", "2 c", "4 c", U("(нет)")}));
        // The relay time list: "(нет)", then 6..118 s in steps of 4.
        const QStringList Times = Items(E->Rele2Work);
        // There are 30 rows: "(нет)" plus 29 times, since (118 - 6) / 4 + 1 = 29. Row r > 0 stands
        // for 6 + 4(r - 1) seconds.
        ASSERT_EQ(Times.size(), 30);
        EXPECT_EQ(Times.front(), U("(нет)"));
        EXPECT_EQ(Times[1], QStringLiteral("6"));
        EXPECT_EQ(Times[29], QStringLiteral("118"));
        // The on-delay and work-time boxes share the same list.
        EXPECT_EQ(Items(E->Rele1On), Times);
        EXPECT_EQ(E->CfgRele->title(), U("Программируемая реакция реле"));
        EXPECT_EQ(E->GroupBox1->title(), U("Информативность шлейфов"));
        EXPECT_EQ(E->CfgEU->title(), U("Устройства расширения подключены ко входам"));
        // Display leaves the device alone.
        EXPECT_FALSE(Dv->GetModified());
        // Relay 2's Special stays 1 in the model although its box shows cleared. Only an OK would
        // write the cleared box back.
        EXPECT_EQ(Dv->GetRele(1).Special, 1);
        DropEditors();
    }
}

TEST_F(DeviceEditor, OKStoresEveryFieldOfAKavoraDevice)
{
    Open(TKVRDevice::StaticClass());
    // F4 enters edit mode and puts the focus on the name field.
    F4();
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(Focus(), E->DeviceName);
    Type(E->DeviceName, U("Склад №2"));
    Choose(E->DeviceMode, 3);
    Type(E->RS232PadAddr, QStringLiteral("25519876543210"));
    // The new device starts with mask 0. Ticking Z2, Z7 and Z8 sets bits 1, 6 and 7, which gives
    // 0x02 | 0x40 | 0x80 = 0xC2, checked below.
    for (int i : {1, 6, 7})
        Click(E->CfgEUBox[i]);
    // Relay 1: on-delay 14 s, work 22 s, watch, switching 1 c.
    Choose(E->Rele1On, 3);
    // Row 3 of the time list is 6 + 4·2 = 14 s, and row 5 is 6 + 4·4 = 22 s.
    Choose(E->Rele1Work, 5);
    Click(E->Rele1Watch);
    Choose(E->Rele1Change, 1);
    // Relay 2: special reaction, switching "(нет)".
    Click(E->Rele2Spec);
    // Switching row 4, "(нет)", is stored as 4.
    Choose(E->Rele2Change, 4);
    ASSERT_TRUE(Host->OK());
    EXPECT_FALSE(Host->InEdit);
    EXPECT_TRUE(TakeBoxes().isEmpty());
    EXPECT_EQ(D()->Name(), U("Склад №2"));
    EXPECT_EQ(K()->Mode(), 3);
    EXPECT_EQ(K()->RadioAddress(), QStringLiteral("25519876543210"));
    EXPECT_EQ(D()->EUPresentMask(), 0xC2);
    // Mode 3 disables DeviceType, yet the protocol is still stored from the row that the disabled
    // box holds.
    EXPECT_EQ(D()->Protocol(), 0);
    EXPECT_EQ(D()->GetRele(0), (TEURele{1, 14, 22, 1, 0, 1}));
    // Relay 2's on-delay and work time were never chosen, so they stay on "(нет)" and are stored
    // as 0.
    EXPECT_EQ(D()->GetRele(1), (TEURele{1, 0, 0, 0, 1, 4}));
    EXPECT_TRUE(D()->GetModified());
}

TEST_F(DeviceEditor, OKOnALorin612DeviceLeavesTheInputs7And8Alone)
{
    Open(TLorin612Device::StaticClass());
    // A new Lorin6-12 device starts with units on Z1 to Z6.
    EXPECT_EQ(D()->EUPresentMask(), 0x3F);
    F4();
    Click(E->CfgEUBox[0]);
    // Unticking Z1 and Z6 clears bits 0 and 5: 0x3F & ~0x21 = 0x1E. Bits 6 and 7 cannot change
    // because their boxes are disabled.
    Click(E->CfgEUBox[5]);
    EXPECT_FALSE(E->CfgEUBox[6]->isEnabled());
    Choose(E->DeviceType, 1);
    // One click stores Enabled 0, so relay 2 starts enabled on a new device.
    Click(E->EnRele2);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(D()->EUPresentMask(), 0x1E);
    EXPECT_EQ(D()->Protocol(), 1);
    EXPECT_EQ(D()->GetRele(1).Enabled, 0);
    EXPECT_TRUE(D()->GetModified());
}

TEST_F(DeviceEditor, CancelStoresNothing)
{
    Open(TKVRDevice::StaticClass());
    F4();
    Type(E->DeviceName, QStringLiteral("Changed"));
    Choose(E->DeviceMode, 1);
    Click(E->CfgEUBox[3]);
    Click(E->EnRele1);
    // Cancel writes nothing to the model and resets every control to the model's value, as the
    // checks after it show.
    Host->Cancel();
    EXPECT_FALSE(Host->InEdit);
    // These are the new device's defaults: empty name, mode 0, no units and relay 1 enabled.
    EXPECT_EQ(D()->Name(), QString());
    EXPECT_EQ(K()->Mode(), 0);
    EXPECT_EQ(D()->EUPresentMask(), 0);
    EXPECT_EQ(D()->GetRele(0).Enabled, 1);
    EXPECT_FALSE(D()->GetModified());
    EXPECT_EQ(E->DeviceMode->currentIndex(), 0);
    EXPECT_TRUE(E->EnRele1->isChecked());
    EXPECT_FALSE(E->CfgEUBox[3]->isChecked());
}

TEST_F(DeviceEditor, TheModeDecidesOnProtocolAndAddress)
{
    Open(TKVRDevice::StaticClass());
    F4();
    struct TCase {
        int Mode;
        bool Protocol, Address;
    };
    // The protocol box opens only in mode 0 and the address only in mode 3. The order 3, 1, 2, 0
    // makes both states change at least once.
    for (const TCase &C : {TCase{3, false, true}, TCase{1, false, false}, TCase{2, false, false},
                           TCase{0, true, false}}) {
        Choose(E->DeviceMode, C.Mode);
        EXPECT_EQ(E->DeviceType->isEnabled(), C.Protocol) << C.Mode;
        EXPECT_EQ(E->DeviceTypeLabel->isEnabled(), C.Protocol) << C.Mode;
        EXPECT_EQ(E->RS232PadAddr->isEnabled(), C.Address) << C.Mode;
        EXPECT_EQ(E->RS232PadAddrLabel->isEnabled(), C.Address) << C.Mode;
    }
    Host->Cancel();

    // The Lorin6-12 panel has no mode: its protocol is always open.
    DropEditors();
    Open(TLorin612Device::StaticClass());
    F4();
    EXPECT_TRUE(E->DeviceType->isEnabled());
    Host->Cancel();
}

TEST_F(DeviceEditor, TheRadioAddressIsCheckedInTheRadioModeOnly)
{
    struct TCase {
        int Mode;
        const char *Address;
        bool Accepted;
    };
    // In mode 3 the address must be exactly 14 digits with no other characters. Other modes accept
    // whatever the field holds.
    const TCase Cases[] = {
        {3, "2551012345678", false},   // 13 digits
        {3, "2551012345678A", false},  // a letter among 14
        {3, "", false},
        {3, "2551 012345678", false},  // a blank
        {3, "25510123456789", true},
        {0, "any text", true},         // judged by the validation only
        {1, "", true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Address);
        Open(TKVRDevice::StaticClass());
        F4();
        // The address is typed in the radio mode, then the mode is chosen.
        Choose(E->DeviceMode, 3);
        Type(E->RS232PadAddr, QString::fromUtf8(C.Address));
        Choose(E->DeviceMode, C.Mode);
        // The name is typed last so that the focus starts on it. The focus check after a refusal
        // then proves that the editor moved the focus to the address.
        Type(E->DeviceName, QStringLiteral("N"));
        ASSERT_EQ(Focus(), E->DeviceName);
        EXPECT_EQ(Host->OK(), C.Accepted);
        if (C.Accepted) {
            EXPECT_TRUE(TakeBoxes().isEmpty());
            EXPECT_EQ(K()->Mode(), C.Mode);
            EXPECT_EQ(K()->RadioAddress(), QString::fromUtf8(C.Address));
            EXPECT_EQ(D()->Name(), QStringLiteral("N"));
        } else {
            // The editor's own box, the focus on the address, nothing
            // stored, still editing; the OK handler adds nothing.
            EXPECT_EQ(TakeBoxes(), QStringList{U("Неправильно введен адрес Радио-СРП")});
            EXPECT_EQ(Focus(), E->RS232PadAddr);
            EXPECT_TRUE(Host->InEdit);
            // Mode 0 and an empty name are the new device's values, so a refused OK stores no
            // field at all, not even the name.
            EXPECT_EQ(K()->Mode(), 0);
            EXPECT_EQ(D()->Name(), QString());
            EXPECT_FALSE(D()->GetModified());
            Host->Cancel();
        }
        DropEditors();
    }
}

// A stored radio address longer than the 14 characters the user may type is
// shown whole: kept as it is where the mode does not use it, refused in the
// radio mode.
TEST_F(DeviceEditor, ALongerStoredRadioAddressIsShownWholeAndNotCut)
{
    // This value has 16 characters, two more than the field lets the user type.
    const QString Long = QStringLiteral("1234567890123456");
    struct TCase {
        uint16_t Mode;
        bool Accepted;
    } Cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Mode);
        Dev = NewDevice(TKVRDevice::StaticClass());
        K()->SetMode(C.Mode);
        K()->SetRadioAddress(Long);
        D()->SetModified(false);
        Host->Show(Dev.get());
        E = Ed<TfrmEditKVRDevice>();
        // The full 16 characters show both before and after F4.
        EXPECT_EQ(E->RS232PadAddr->text(), Long);
        F4();
        EXPECT_EQ(E->RS232PadAddr->text(), Long);
        EXPECT_EQ(Host->OK(), C.Accepted);
        if (C.Accepted) {
            EXPECT_TRUE(TakeBoxes().isEmpty());
            EXPECT_FALSE(Host->InEdit);
        } else {
            EXPECT_EQ(TakeBoxes(), QStringList{U("Неправильно введен адрес Радио-СРП")});
            EXPECT_EQ(Focus(), E->RS232PadAddr);
            EXPECT_TRUE(Host->InEdit);
            EXPECT_EQ(E->RS232PadAddr->text(), Long);
            // Nothing stored. (A store marks the device in any case: the
            // relay records always do.)
            EXPECT_FALSE(D()->GetModified());
            Host->Cancel();
        }
        // Whether OK was accepted or the edit cancelled, the stored address, mode and field text
        // stay the full 16 characters.
        EXPECT_EQ(K()->RadioAddress(), Long);
        EXPECT_EQ(K()->Mode(), C.Mode);
        EXPECT_EQ(E->RS232PadAddr->text(), Long);
        DropEditors();
    }

    // Typing stops at 14 characters; the longer text may be shortened and
    // then takes no more than 14.
    Dev = NewDevice(TKVRDevice::StaticClass());
    K()->SetMode(3);
    K()->SetRadioAddress(Long);
    D()->SetModified(false);
    Host->Show(Dev.get());
    E = Ed<TfrmEditKVRDevice>();
    F4();
    QLineEdit *A = E->RS232PadAddr;
    A->setFocus();
    QTest::keyClick(A, Qt::Key_End);
    // At 16 characters the field takes no more keys, so the 7 is dropped and the text is
    // unchanged.
    QTest::keyClick(A, Qt::Key_7);
    EXPECT_EQ(A->text(), Long);
    QTest::keyClick(A, Qt::Key_Backspace);
    QTest::keyClick(A, Qt::Key_Backspace);
    QTest::keyClick(A, Qt::Key_Backspace);
    // Three backspaces leave 13 characters. The first 9 makes 14 and the second is refused, which
    // gives "...39".
    QTest::keyClick(A, Qt::Key_9);
    QTest::keyClick(A, Qt::Key_9);
    EXPECT_EQ(A->text(), QStringLiteral("12345678901239"));
    // With exactly 14 digits the radio check passes.
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(K()->RadioAddress(), QStringLiteral("12345678901239"));
    F4();
    // Type replaces the text. Of the 20 fives only the first 14 are kept.
    Type(A, QString(20, QLatin1Char('5')));
    EXPECT_EQ(A->text(), QString(14, QLatin1Char('5')));
    Host->Cancel();
}

TEST_F(DeviceEditor, TheRelayControlsFollowTheirBoxes)
{
    Open(TKVRDevice::StaticClass());
    // Both relays start enabled with watch on and listed times, so every control of both rows
    // begins enabled.
    D()->SetRele(0, TEURele{1, 6, 10, 1, 0, 0});
    D()->SetRele(1, TEURele{1, 6, 10, 1, 0, 0});
    // Shown again so that the editor loads the new relay records before F4.
    Host->Show(D());
    F4();
    struct TState {
        bool On, Work, Watch, Change, Special;
    };
    // Picks relay 1's or relay 2's five controls and compares each one's enabled state with S.
    auto Check = [&](int R, const TState &S, const char *Where) {
        SCOPED_TRACE(Where);
        QComboBox *On = R == 1 ? E->Rele1On : E->Rele2On;
        QComboBox *Work = R == 1 ? E->Rele1Work : E->Rele2Work;
        QCheckBox *Watch = R == 1 ? E->Rele1Watch : E->Rele2Watch;
        QComboBox *Change = R == 1 ? E->Rele1Change : E->Rele2Change;
        QCheckBox *Special = R == 1 ? E->Rele1Spec : E->Rele2Spec;
        EXPECT_EQ(On->isEnabled(), S.On);
        EXPECT_EQ(Work->isEnabled(), S.Work);
        EXPECT_EQ(Watch->isEnabled(), S.Watch);
        EXPECT_EQ(Change->isEnabled(), S.Change);
        EXPECT_EQ(Special->isEnabled(), S.Special);
    };
    Check(1, {true, true, true, true, true}, "relay 1 enabled");
    Check(2, {true, true, true, true, true}, "relay 2 enabled");

    // Relay 1's special reaction keeps its on-delay open; relay 2's does not.
    Click(E->Rele1Spec);
    // A special reaction disables work time and watch and clears the watch box. Switching and the
    // special box itself stay usable.
    Check(1, {true, false, false, true, true}, "relay 1 special");
    EXPECT_FALSE(E->Rele1Watch->isChecked());
    Click(E->Rele2Spec);
    Check(2, {false, false, false, true, true}, "relay 2 special");
    EXPECT_FALSE(E->Rele2Watch->isChecked());

    // Unticking the enable box greys out the row and unticks its special
    // reaction and watch box.
    ASSERT_TRUE(E->Rele1Spec->isChecked());
    Click(E->EnRele1);
    Check(1, {false, false, false, false, false}, "relay 1 off");
    EXPECT_FALSE(E->Rele1Spec->isChecked());
    EXPECT_FALSE(E->Rele1Watch->isChecked());
    Click(E->EnRele2);
    Check(2, {false, false, false, false, false}, "relay 2 off");
    EXPECT_FALSE(E->Rele2Spec->isChecked());

    // Disabled controls are stored with what they hold.
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(D()->GetRele(0), (TEURele{0, 6, 10, 0, 0, 0}));
    // On-delay 6 and work 10 survive, while watch, special and enabled are stored as 0.
    EXPECT_EQ(D()->GetRele(1), (TEURele{0, 6, 10, 0, 0, 0}));
}

TEST_F(DeviceEditor, AnUnlistedRelayTimeIsStoredAsNone)
{
    Open(TLorin612Device::StaticClass());
    D()->SetRele(0, TEURele{1, 7, 13, 0, 0, 0});
    D()->SetModified(false);
    Host->Show(D());
    // 7 and 13 fall between the list's times (6, 10, 14, ...), so neither has a row and both show
    // "(нет)".
    EXPECT_EQ(E->Rele1On->currentText(), U("(нет)"));
    EXPECT_EQ(E->Rele1Work->currentText(), U("(нет)"));
    F4();
    ASSERT_TRUE(Host->OK());
    // Storing "(нет)" writes 0, so an unlisted time is lost on the first OK.
    EXPECT_EQ(D()->GetRele(0).OnDelay, 0);
    EXPECT_EQ(D()->GetRele(0).WorkTime, 0);
    // The relays are stored on every OK: the configuration counts as changed.
    EXPECT_TRUE(D()->GetModified());
}

TEST_F(DeviceEditor, InsAddsGroupsWhileTheDeviceOffersThem)
{
    struct TCase {
        const TCellClass *Cls;
        uint8_t Mask;
        // Number and indicator of each group inserted until the item turns
        // off.
        std::vector<std::pair<int, int>> Groups;
    };
    // Lorin with mask 0x24 offers only indicators 2 and 5, and mask 0 offers none. Kavora always
    // has indicator 8 free, so mask 0 still allows one group and 0x12 (bits 1 and 4) gives
    // indicators 1, 4 and then 8. With 0xFF, Kavora stops at eight groups, the length of its
    // number list, although indicator 8 is still free.
    const TCase Cases[] = {
        {&TLorin612Device::StaticClass(), 0x3F, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {&TLorin612Device::StaticClass(), 0x24, {{1, 2}, {2, 5}}},
        {&TLorin612Device::StaticClass(), 0x00, {}},
        {&TKVRDevice::StaticClass(), 0x00, {{1, 8}}},
        {&TKVRDevice::StaticClass(), 0x12, {{1, 1}, {2, 4}, {3, 8}}},
        {&TKVRDevice::StaticClass(), 0xFF, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}}},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Cls->Name << " mask " << int(C.Mask));
        Open(*C.Cls);
        D()->SetEUPresentMask(C.Mask);
        D()->SetModified(false);
        // Refreshes counts tree refreshes. It is reset so that each insertion can be shown to
        // refresh exactly once.
        Host->Refreshes = 0;
        Host->Show(D());
        // The tree's context menu is the editor's own menu, tagged 1.
        QMenu *Menu = PopupMenuOf(Host->Tree);
        ASSERT_EQ(Menu, E->PopupMenu);
        EXPECT_EQ(Menu->property("Tag").toInt(), 1);
        EXPECT_EQ(E->EditPopup->text(), U("Редактировать "));
        EXPECT_EQ(E->PopupInsertGroup->text(), U("Добавить группу "));
        EXPECT_EQ(E->PopupInsertGroup->shortcut(), QKeySequence(Qt::Key_Insert));
        for (size_t i = 0; i < C.Groups.size(); ++i) {
            ASSERT_TRUE(E->PopupInsertGroup->isEnabled()) << i;
            // TreeKey sends the key to the tree, which runs the menu item through its Ins
            // shortcut.
            TreeKey(Qt::Key_Insert);
            ASSERT_EQ(D()->GroupCount(), int(i + 1));
            TCustomEUGroup *G = D()->Group(int(i));
            EXPECT_EQ(G->Number(), C.Groups[i].first) << i;
            EXPECT_EQ(G->Indicator(), C.Groups[i].second) << i;
            EXPECT_EQ(G->Name(), QString());
            EXPECT_EQ(G->ArmType(), 0);
            EXPECT_EQ(G->EntryDelay(), 0);
            EXPECT_EQ(G->ExitDelay(), 0);
            EXPECT_EQ(Host->Refreshes, int(i + 1));
        }
        // The item reflects the new count at once; Ins then adds nothing.
        EXPECT_FALSE(E->PopupInsertGroup->isEnabled());
        TreeKey(Qt::Key_Insert);
        EXPECT_EQ(D()->GroupCount(), int(C.Groups.size()));
        // Only an actual insertion marks the device. Showing it or pressing Ins when the item is
        // disabled does not.
        EXPECT_EQ(D()->GetModified(), !C.Groups.empty());
        EXPECT_TRUE(TakeBoxes().isEmpty());
        DropEditors();
    }
}

TEST_F(DeviceEditor, AnInsertedGroupTakesTheFirstFreeNumberAndIndicator)
{
    Open(TLorin612Device::StaticClass());
    // Groups 2 and 3 use the indicators of Z1 and Z3.
    AddGroup(*D(), 2, 0);
    AddGroup(*D(), 3, 2);
    D()->SetModified(false);
    Host->Show(D());
    ASSERT_TRUE(E->PopupInsertGroup->isEnabled());
    // The free slots are number 1 and indicator 1; the Lorin6-12 default mask has a unit on Z2.
    // The new group is appended at index 2 rather than sorted by number.
    TreeKey(Qt::Key_Insert);
    ASSERT_EQ(D()->GroupCount(), 3);
    EXPECT_EQ(D()->Group(2)->Number(), 1);
    EXPECT_EQ(D()->Group(2)->Indicator(), 1);
    EXPECT_TRUE(D()->GetModified());
    EXPECT_EQ(Host->Refreshes, 1);
}

TEST_F(DeviceEditor, AStoredProtocolOutsideTheListIsARangeErrorWhenStored)
{
    // The list shows no row; storing it is a range error after the name and
    // before the relays.
    Open(TLorin612Device::StaticClass());
    // Protocol 4 has no row in the two-row DeviceType list.
    D()->SetProtocol(4);
    D()->SetModified(false);
    Host->Show(D());
    EXPECT_EQ(E->DeviceType->currentIndex(), -1);
    F4();
    Type(E->DeviceName, QStringLiteral("P"));
    // If the relays were stored, this click would make relay 1's Enabled 0.
    Click(E->EnRele1);
    // The refusal comes from storing the protocol. The name has already been written and the
    // device marked, but the relays have not been stored.
    EXPECT_FALSE(Host->OK());
    EXPECT_EQ(TakeBoxes(), QStringList{"Range check error"});
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(D()->Protocol(), 4);
    EXPECT_EQ(D()->GetRele(0).Enabled, 1);
    EXPECT_EQ(D()->Name(), QStringLiteral("P"));
    EXPECT_TRUE(D()->GetModified());
    // Once a listed row is chosen, the same OK succeeds and the relay click is stored too.
    Choose(E->DeviceType, 0);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(D()->Protocol(), 0);
    EXPECT_EQ(D()->GetRele(0).Enabled, 0);
}
