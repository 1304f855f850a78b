// The key table editor of the expansion-unit panels: the key list, moving
// between keys with the working copy, code entry and its conversion error,
// rights, locks, the families and the Kavora radio mode.
#include "edeu_fixture.h"
#include "configurator/editors/ekvrtm.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include "tests/support/advancewidth.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

using namespace edeu;

namespace {

TEUTMKey Key(const char *Hex, std::initializer_list<int> Groups = {}, bool Master = false, bool PowerUp = false,
             bool Arm = false, bool Disarm = false)
{
    TEUTMKey K;
    const QByteArray B = QByteArray::fromHex(Hex);
    for (int j = 0; j < 6 && j < B.size(); ++j)
        K.Code[j] = uint8_t(B[j]);
    for (int g : Groups)
        K.InGroup[g - 1] = 1;
    K.Master = Master;
    K.ReadAtPowerUp = PowerUp;
    K.ArmRight = Arm;
    K.DisarmRight = Disarm;
    return K;
}

class KeyTableEditor : public EUEditorTest {
protected:
    TCustomEUTM *Open(const TCellClass &Cls)
    {
        Dev = NewDevice(Cls);
        Show();
        return TM();
    }
    void Show()
    {
        Host->Show(TM());
        E = Ed<TfrmEditKVRTM>();
    }
    TCustomEUDevice *D() const { return static_cast<TCustomEUDevice *>(Dev.get()); }
    TCustomEUTM *TM() const { return D()->TM(); }
    QStringList Lines() const { return E->TMList->toPlainText().split(QLatin1Char('\n')); }

    std::unique_ptr<TDevice> Dev;
    TfrmEditKVRTM *E = nullptr;
};

} // namespace

TEST_F(KeyTableEditor, AnswersForBothKeyTableClassesOnly)
{
    for (int32_t ID = 100; ID <= 117; ++ID)
        EXPECT_EQ(TfrmEditKVRTM::CanEdit(ID), ID == 112 || ID == 116) << ID;
}

TEST_F(KeyTableEditor, TheSlotLinesOfTheKeyList)
{
    struct TCase {
        int Number;
        TEUTMKey K;
        QString Line;
    };
    const TCase Cases[] = {
        {5, Key("0102030405AB", {1, 3}, true, false, true, true), U("5.  Задан   1 3      М  SU")},
        {13, TEUTMKey{}, U("13. Не задан") + QString(8, ' ') + QStringLiteral("      ")},
        {24, Key("FFFFFFFFFFFF", {2, 8}, false, true, false, true), U("24. Задан    2     8  П  U")},
        {9, Key("000000000001", {}, false, false, true, false), U("9.  Задан") + QString(15, ' ') + QStringLiteral("S ")},
        // A key whose code is all zero is no key, whatever its flags.
        {1, Key("000000000000", {1}, true), U("1.  Не задан1        М    ")},
    };
    for (const TCase &C : Cases) {
        const QString L = TfrmEditKVRTM::SlotLine(C.Number, C.K);
        EXPECT_EQ(L, C.Line) << C.Number;
        EXPECT_EQ(L.size(), 26) << C.Number;
    }
    EXPECT_EQ(TfrmEditKVRTM::CodeText(Key("0a0b0c0d0e0f")), QStringLiteral("0A0B0C0D0E0F"));
    EXPECT_EQ(TfrmEditKVRTM::CodeText(TEUTMKey{}), QString());
}

TEST_F(KeyTableEditor, ShowsTheTableOfEachFamily)
{
    struct TCase {
        const TCellClass *Cls;
        uint16_t Mode;
        int Keys;
        bool Eight;
    };
    const TCase Cases[] = {
        {&TKVRDevice::StaticClass(), 0, 24, true},
        {&TKVRDevice::StaticClass(), 3, 23, true},
        {&TLorin612Device::StaticClass(), 0, 24, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Keys);
        Dev = NewDevice(*C.Cls);
        if (auto *K = dynamic_cast<TKVRDevice *>(Dev.get()))
            K->SetMode(C.Mode);
        TM()->SetTM(1, Key("0102030405AB", {1, 7}, true, false, true, false));
        TM()->SetTM(13, Key("00000000000F"));
        TM()->SetTM(24, Key("0000000000FF", {2}));
        TM()->SetTMLock(2, true);
        TM()->SetTMLock(8, true);
        D()->SetModified(false);
        Show();
        ASSERT_NE(E, nullptr);
        EXPECT_FALSE(E->EditPanel()->isEnabled());
        ASSERT_EQ(E->TMNumber->count(), C.Keys);
        EXPECT_EQ(E->TMNumber->itemText(0), QStringLiteral("1"));
        EXPECT_EQ(E->TMNumber->itemText(C.Keys - 1), QString::number(C.Keys));
        EXPECT_EQ(E->TMNumber->maxVisibleItems(), 24);
        EXPECT_EQ(E->TMNumber->currentIndex(), 0);
        EXPECT_EQ(E->CurrentKey(), 0);
        // Key 1 in the controls.
        EXPECT_EQ(E->TMCode->text(), QStringLiteral("0102030405AB"));
        EXPECT_TRUE(E->Master->isChecked());
        EXPECT_FALSE(E->AckProg->isChecked());
        EXPECT_EQ(E->TMRights->currentIndex(), 1);
        EXPECT_TRUE(E->TMGroup[0]->isChecked());
        EXPECT_EQ(E->TMGroup[6]->isChecked(), C.Eight);
        for (int g = 6; g < 8; ++g) {
            EXPECT_EQ(E->TMGroup[g]->isVisibleTo(E->EditPanel()), C.Eight);
            EXPECT_EQ(E->TMLock[g]->isVisibleTo(E->EditPanel()), C.Eight);
        }
        EXPECT_TRUE(E->TMLock[1]->isChecked());
        EXPECT_EQ(E->TMLock[7]->isChecked(), C.Eight);
        // The list: twelve lines of two slots; key 13 in the second half of
        // line 1, key 24 in that of line 12. In the radio mode key 24 is not
        // copied: this editor's working copy holds an empty slot there.
        const QStringList L = Lines();
        ASSERT_EQ(L.size(), 12);
        EXPECT_EQ(L[0], TfrmEditKVRTM::SlotLine(1, TM()->GetTM(1)) + QStringLiteral("  ") +
                            TfrmEditKVRTM::SlotLine(13, TM()->GetTM(13)));
        EXPECT_EQ(L[11].mid(28), C.Keys == 24 ? TfrmEditKVRTM::SlotLine(24, TM()->GetTM(24))
                                              : TfrmEditKVRTM::SlotLine(24, TEUTMKey{}));
        EXPECT_TRUE(L[0].startsWith(U("1.  Задан   1")));
        EXPECT_TRUE(L[0].mid(28).startsWith(U("13. Задан   ")));
        EXPECT_EQ(E->TMList->isReadOnly(), true);
        EXPECT_EQ(E->TMList->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_FALSE(E->TMList->focusPolicy() & Qt::TabFocus);
        // Its columns line up: every character of the list is as wide as
        // every other in the list's font.
        const auto Widths = AdvanceWidths(E->TMList->font(), E->TMList->viewport(), E->TMList->toPlainText());
        EXPECT_EQ(Widths.size(), 1u) << AdvanceWidthsText(Widths);
        EXPECT_FALSE(D()->GetModified());
        DropEditors();
    }
}

TEST_F(KeyTableEditor, MovingBetweenKeysKeepsTheEntriesUntilOKOrCancel)
{
    Open(TKVRDevice::StaticClass());
    F4();
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(Focus(), E->TMNumber);
    Choose(E->TMNumber, 2);
    Type(E->TMCode, QStringLiteral("a1b2c3d4e5f6"));
    Click(E->TMGroup[3]);
    Choose(E->TMRights, 3);
    Choose(E->TMNumber, 4);
    EXPECT_EQ(E->CurrentKey(), 4);
    EXPECT_EQ(E->TMCode->text(), QString());
    EXPECT_FALSE(E->TMGroup[3]->isChecked());
    // The list shows the working copy.
    EXPECT_TRUE(Lines()[2].startsWith(U("3.  Задан      4        SU")));
    Choose(E->TMNumber, 2);
    EXPECT_EQ(E->TMCode->text(), QStringLiteral("A1B2C3D4E5F6"));
    EXPECT_TRUE(E->TMGroup[3]->isChecked());
    EXPECT_EQ(E->TMRights->currentIndex(), 3);
    EXPECT_EQ(TM()->GetTM(3), TEUTMKey{});

    // Отмена drops everything.
    Host->Cancel();
    EXPECT_EQ(TM()->GetTM(3), TEUTMKey{});
    EXPECT_FALSE(D()->GetModified());
    EXPECT_EQ(E->TMNumber->currentIndex(), 0);
    EXPECT_TRUE(Lines()[2].startsWith(U("3.  Не задан")));

    // Entered again and stored with OK, from another key.
    F4();
    Choose(E->TMNumber, 2);
    Type(E->TMCode, QStringLiteral("a1b2c3d4e5f6"));
    Click(E->Master);
    Choose(E->TMNumber, 5);
    Type(E->TMCode, QStringLiteral("000000000000"));
    Click(E->AckProg);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(TM()->GetTM(3), Key("A1B2C3D4E5F6", {}, true));
    // Twelve zeros: no key, shown empty.
    EXPECT_EQ(TM()->GetTM(6), Key("000000000000", {}, false, true));
    EXPECT_TRUE(D()->GetModified());
}

TEST_F(KeyTableEditor, CodeTextsAndRights)
{
    struct TCase {
        const char *Typed;
        int Rights;
        TEUTMKey Stored;
        const char *Shown;
    };
    const TCase Cases[] = {
        {"0123456789ab", 0, Key("0123456789AB"), "0123456789AB"},
        {"FFFFFFFFFFFF", 1, Key("FFFFFFFFFFFF", {}, false, false, true, false), "FFFFFFFFFFFF"},
        {"000000000000", 2, Key("000000000000", {}, false, false, false, true), ""},
        // Shorter than twelve: an empty code, without a message.
        {"12345", 3, Key("000000000000", {}, false, false, true, true), ""},
        {"", 0, TEUTMKey{}, ""},
    };
    Open(TLorin612Device::StaticClass());
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Typed);
        F4();
        Type(E->TMCode, QString::fromLatin1(C.Typed));
        Choose(E->TMRights, C.Rights);
        ASSERT_TRUE(Host->OK());
        EXPECT_TRUE(TakeBoxes().isEmpty());
        EXPECT_EQ(TM()->GetTM(1), C.Stored);
        EXPECT_EQ(E->TMCode->text(), QString::fromLatin1(C.Shown));
        EXPECT_EQ(E->TMRights->currentIndex(), C.Rights);
    }
    EXPECT_EQ(E->TMCode->maxLength(), 12);
}

TEST_F(KeyTableEditor, ACodeThatIsNotHexadecimalIsRefused)
{
    Open(TKVRDevice::StaticClass());
    TM()->SetTM(2, Key("111111111111"));
    D()->SetModified(false);
    Show();
    F4();
    Choose(E->TMNumber, 1);
    Type(E->TMCode, QStringLiteral("12G45678ABCD"));

    // OK: the OK handler shows the conversion error; nothing is stored.
    EXPECT_FALSE(Host->OK());
    EXPECT_EQ(TakeBoxes(), QStringList{"'$G4' is not a valid integer value"});
    EXPECT_TRUE(Host->InEdit);
    EXPECT_EQ(TM()->GetTM(2), Key("111111111111"));
    EXPECT_FALSE(D()->GetModified());

    // Another key: the default handler shows it; the number list stays on
    // the key whose entries the controls hold, and its stored state in the
    // working copy is unchanged.
    Choose(E->TMNumber, 4, false);
    EXPECT_EQ(TakeBoxes(), QStringList{"'$G4' is not a valid integer value"});
    EXPECT_EQ(E->TMNumber->currentIndex(), 1);
    EXPECT_EQ(E->CurrentKey(), 1);
    EXPECT_EQ(E->TMCode->text(), QStringLiteral("12G45678ABCD"));
    EXPECT_EQ(E->WorkTM().GetTM(2), Key("111111111111"));

    // Corrected, the move and the store go through.
    Type(E->TMCode, QStringLiteral("12C45678ABCD"));
    Choose(E->TMNumber, 4);
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(TM()->GetTM(2), Key("12C45678ABCD"));
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

TEST_F(KeyTableEditor, LocksAndTheGroupsOfTheSixGroupPanel)
{
    struct TCase {
        const TCellClass *Cls;
        bool Eight;
    };
    for (const TCase &C : {TCase{&TKVRDevice::StaticClass(), true}, TCase{&TLorin612Device::StaticClass(), false}}) {
        SCOPED_TRACE(C.Eight);
        Dev = NewDevice(*C.Cls);
        TM()->SetTM(1, Key("0000000000AA", {1, 7, 8}));
        for (int g : {1, 7, 8})
            TM()->SetTMLock(g, true);
        D()->SetModified(false);
        Show();
        F4();
        Click(E->TMLock[0]);
        Click(E->TMLock[2]);
        Click(E->TMGroup[1]);
        ASSERT_TRUE(Host->OK());
        // Locks 1 and 3 toggled; 7 and 8 kept with eight groups, cleared
        // with six. The shown key leaves groups 7 and 8 on the six-group
        // panel.
        const bool Locks[8] = {false, false, true, false, false, false, C.Eight, C.Eight};
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(TM()->GetTMLock(g + 1), Locks[g]) << g + 1;
        EXPECT_EQ(TM()->GetTM(1), C.Eight ? Key("0000000000AA", {1, 2, 7, 8}) : Key("0000000000AA", {1, 2}));
        EXPECT_TRUE(D()->GetModified());
        DropEditors();
    }
}

TEST_F(KeyTableEditor, OKAlwaysMarksTheConfiguration)
{
    Open(TLorin612Device::StaticClass());
    F4();
    ASSERT_TRUE(Host->OK());
    EXPECT_TRUE(D()->GetModified());
    EXPECT_EQ(TM()->GetTM(1), TEUTMKey{});
}

TEST_F(KeyTableEditor, TheRadioModeOffersAndStores23Keys)
{
    Dev = NewDevice(TKVRDevice::StaticClass());
    auto *K = static_cast<TKVRDevice *>(Dev.get());
    TM()->SetTM(23, Key("000000000023"));
    TM()->SetTM(24, Key("000000000024"));
    // First shown in mode 0: the working copy gets all 24 keys.
    Show();
    EXPECT_TRUE(Lines()[11].mid(28).startsWith(U("24. Задан")));
    K->SetMode(3);
    D()->SetModified(false);
    Show();
    EXPECT_EQ(E->TMNumber->count(), 23);
    // Slot 24 still shows what the earlier load copied.
    EXPECT_TRUE(Lines()[11].mid(28).startsWith(U("24. Задан")));
    F4();
    Choose(E->TMNumber, 22);
    Type(E->TMCode, QStringLiteral("00000000AA23"));
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(TM()->GetTM(23), Key("00000000AA23"));
    // Key 24 lies beyond the 23 keys: neither offered nor stored.
    TM()->SetTM(24, Key("000000000BBB"));
    F4();
    ASSERT_TRUE(Host->OK());
    EXPECT_EQ(TM()->GetTM(24), Key("000000000BBB"));
}

TEST_F(KeyTableEditor, ItsMenuHoldsOnlyEdit)
{
    Open(TKVRDevice::StaticClass());
    QMenu *Menu = PopupMenuOf(Host->Tree);
    ASSERT_EQ(Menu, E->PopupMenu);
    EXPECT_EQ(Menu->property("Tag").toInt(), 0);
    ASSERT_EQ(Menu->actions().size(), 1);
    EXPECT_EQ(Menu->actions()[0]->text(), U("Редактировать"));
    EXPECT_EQ(Menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(E->TMNumCfg->title(), U("Номер Touch Memory"));
    EXPECT_EQ(E->GroupBox1->title(), U("Блокировка групп"));
    // Del and Ins do nothing here.
    TreeKey(Qt::Key_Delete);
    TreeKey(Qt::Key_Insert);
    EXPECT_FALSE(Host->InEdit);
    EXPECT_FALSE(D()->GetModified());
    EXPECT_NE(D()->TM(), nullptr);
}
