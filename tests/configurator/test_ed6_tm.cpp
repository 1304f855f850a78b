// The Lorin6 key table editor and the alarm memory viewer, driven through
// their widgets.
#include "configurator/editors/edcache.h"
#include "configurator/editors/elorin6alm.h"
#include "configurator/editors/elorin6tm.h"
#include "ed6_fixture.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
// Builds a key record from its seven code bytes, the master and read-at-power-up flags and the
// group word.
TLorin6TMKey Key(std::array<uint8_t, 7> Code, uint8_t Master, uint8_t Read, uint16_t Group)
{
    TLorin6TMKey K;
    K.Code = Code;
    K.Master = Master;
    K.ReadAtPowerUp = Read;
    K.Group = Group;
    return K;
}

// Item texts of a combo box in order.
QStringList Items(const QComboBox *L)
{
    QStringList S;
    for (int I = 0; I < L->count(); ++I)
        S << L->itemText(I);
    return S;
}

// Item texts of a list widget in order, used for the alarm memory lists.
QStringList Items(const QListWidget *L)
{
    QStringList S;
    for (int I = 0; I < L->count(); ++I)
        S << L->item(I)->text();
    return S;
}
} // namespace

class Ed6TM : public Ed6Test {
protected:
    // Each tactic has its own key table; Kind picks the tactic as in the tactic tests.
    TLorin6TM &TM(int Kind) const { return *Tactic(Kind).TM(); }
    TfrmEditLorin6TM *ShowTM(int Kind = 0) { return Show<TfrmEditLorin6TM>(&TM(Kind)); }
};

TEST_F(Ed6TM, TheFormHasItsComponentsAndTexts)
{
    TfrmEditLorin6TM *Ed = ShowTM();
    ASSERT_NE(Ed, nullptr);
    QWidget *Panel = Ed->EditPanel();
    EXPECT_EQ(Panel->objectName(), QStringLiteral("EditPanel"));
    EXPECT_EQ(Panel->parentWidget(), Container);
    // Eight key rows, named with suffixes 1 to 8; row K shows slot K of the table.
    for (int K = 1; K <= 8; ++K) {
        const QString N = QString::number(K);
        auto *Code = Panel->findChild<QLineEdit *>(QStringLiteral("tmCode") + N);
        auto *Group = Panel->findChild<QComboBox *>(QStringLiteral("tmGroup") + N);
        ASSERT_NE(Code, nullptr);
        ASSERT_NE(Group, nullptr);
        EXPECT_NE(Panel->findChild<QCheckBox *>(QStringLiteral("tmMaster") + N), nullptr);
        EXPECT_NE(Panel->findChild<QCheckBox *>(QStringLiteral("tmAckRead") + N), nullptr);
        EXPECT_EQ(Items(Group), QStringList({U("(нет)"), U("Группа 1"), U("Группа 2")}));
        // The group list is not editable, so only its three rows can be chosen.
        EXPECT_FALSE(Group->isEditable());
    }
    QStringList Labels;
    for (QLabel *L : Panel->findChildren<QLabel *>())
        Labels << L->text();
    for (const char *T : {"Код", "Принадлежность", "Мастер", "Чтение", "1.", "8."})
        EXPECT_TRUE(Labels.contains(U(T))) << T;
    EXPECT_EQ(Ed->CfgLock->title(), U("Блокировка"));
    EXPECT_EQ(Ed->LockG1->text(), U("Группа 1"));
    EXPECT_EQ(Ed->LockG2->text(), U("Группа 2"));
    // The menu is lent to the tree: "Редактировать" on F4.
    QMenu *Menu = PopupMenuOf(Tree);
    ASSERT_EQ(Menu, Ed->PopupMenu);
    ASSERT_EQ(Menu->actions().size(), 1);
    EXPECT_EQ(Menu->actions()[0]->text(), U("Редактировать"));
    EXPECT_EQ(Menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(Ed6TM, OneFormServesBothTablesAndShowsTheTacticsCaption)
{
    TfrmEditLorin6TM *A = ShowTM(0);
    EXPECT_EQ(A->CfgTM->title(), U("СЦН-автоматизир. тактика"));
    TfrmEditLorin6TM *B = ShowTM(1);
    // The editor cache hands out the same form for both tables; only its caption and contents
    // change.
    EXPECT_EQ(A, B);
    EXPECT_EQ(B->CfgTM->title(), U("Автономное применение"));
    Dev().SetProtocol(3);
    ShowTM(1);
    // With protocol 3 the second tactic's caption becomes the manual one.
    EXPECT_EQ(B->CfgTM->title(), U("СЦН-ручная тактика"));
    EXPECT_EQ(EditCache().Count(), 1);
}

TEST_F(Ed6TM, KeyCodeText)
{
    // Byte 0 is never shown: bytes 1 to 6 give two upper-case hex digits each. A code whose seven
    // bytes are all zero shows as empty text, but a non-zero byte 0 alone gives twelve zeros.
    struct TCase {
        std::array<uint8_t, 7> Code;
        const char *Text;
    } Cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, ""},
        {{5, 0, 0, 0, 0, 0, 0}, "000000000000"}, // byte 0 alone: twelve zeros
        {{0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}, "0123456789AB"},
        {{0x0F, 0xFF, 0, 0, 0, 0, 0x0C}, "FF000000000C"},
    };
    for (const TCase &C : Cases) {
        TLorin6TMKey K;
        K.Code = C.Code;
        EXPECT_EQ(KeyCodeToText(K), U(C.Text));
    }
}

TEST_F(Ed6TM, LoadShowsEachKeyRowAndTheLocks)
{
    TLorin6TM &T = TM(0);
    // Slot 1 belongs to group word 0 ("Группа 1") and is a master key; slot 2 with an all-zero
    // code belongs to group word 1.
    T.SetTM(1, Key({0, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}, 1, 0, 0));
    T.SetTM(2, Key({0, 0, 0, 0, 0, 0, 0}, 0, 1, 1));
    // EmptyGroup shows as row 0, "(нет)"; the non-zero byte 0 makes the code show as twelve zeros.
    T.SetTM(8, Key({7, 0, 0, 0, 0, 0, 0}, 0, 0, TLorin6TMKey::EmptyGroup));
    // Lock index 1 is group 2, so LockG2 is ticked and LockG1 is not.
    T.SetTMLock(1, 1);
    Dev().SetModified(false);

    TfrmEditLorin6TM *Ed = ShowTM(0);
    EXPECT_EQ(Ed->tmCode[0]->text(), QStringLiteral("DEADBEEF0001"));
    EXPECT_EQ(Ed->tmGroup[0]->currentIndex(), 1);
    EXPECT_TRUE(Ed->tmMaster[0]->isChecked());
    EXPECT_FALSE(Ed->tmAckRead[0]->isChecked());
    EXPECT_EQ(Ed->tmCode[1]->text(), QString());
    EXPECT_EQ(Ed->tmGroup[1]->currentIndex(), 2);
    EXPECT_FALSE(Ed->tmMaster[1]->isChecked());
    EXPECT_TRUE(Ed->tmAckRead[1]->isChecked());
    EXPECT_EQ(Ed->tmCode[7]->text(), QStringLiteral("000000000000"));
    EXPECT_EQ(Ed->tmGroup[7]->currentIndex(), 0);
    // Slot 5 was never set, and a default key shows "(нет)" as its group.
    EXPECT_EQ(Ed->tmGroup[4]->currentIndex(), 0); // a fresh slot
    EXPECT_FALSE(Ed->LockG1->isChecked());
    EXPECT_TRUE(Ed->LockG2->isChecked());
    // Read-only display: the panel is disabled until F4.
    EXPECT_FALSE(Ed->EditPanel()->isEnabled());
    EXPECT_FALSE(Dev().GetModified());
}

TEST_F(Ed6TM, EditAndOKStoresEveryRow)
{
    TLorin6TM &T = TM(1);
    // A key read from the panel with a non-zero byte 0 keeps it until stored.
    T.SetTM(3, Key({9, 1, 2, 3, 4, 5, 6}, 0, 0, 0));
    Dev().SetModified(false);
    EXPECT_EQ(T.GetTM(3).Code[0], 9);

    TfrmEditLorin6TM *Ed = ShowTM(1);
    PressEdit();
    ASSERT_TRUE(Ed->Editing());
    EXPECT_TRUE(Host.InEdit);
    EXPECT_TRUE(Ed->EditPanel()->isEnabled());
    EXPECT_EQ(Focus(), Ed->tmCode[0]); // first control in tab order

    // Mixed case is accepted as typed and only reads back in upper case after the store reloads
    // the row.
    Type(Ed->tmCode[0], QStringLiteral("00a1b2C3d4E5"));
    Leave(Ed->tmCode[0]);
    EXPECT_EQ(Ed->tmCode[0]->text(), QStringLiteral("00a1b2C3d4E5")); // stays as typed
    Choose(Ed->tmGroup[0], 2);
    Click(Ed->tmMaster[0]);
    Click(Ed->tmAckRead[0]);
    // Row 2 is slot 3: "(нет)" there stores EmptyGroup.
    Choose(Ed->tmGroup[2], 0);
    Click(Ed->LockG1);

    ASSERT_TRUE(PressOK());
    EXPECT_FALSE(Ed->Editing());
    EXPECT_FALSE(Host.InEdit);
    EXPECT_TRUE(Dev().GetModified());
    // Group row 2 stores word 1, and both flags, clicked from 0, are stored as 1.
    EXPECT_EQ(T.GetTM(1), Key({0, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, 1, 1, 1));
    // Row 3: byte 0 is cleared by the store, "(нет)" stores FFFFh.
    EXPECT_EQ(T.GetTM(3), Key({0, 1, 2, 3, 4, 5, 6}, 0, 0, TLorin6TMKey::EmptyGroup));
    // Slot 2 was not touched, so it still equals a default key.
    EXPECT_EQ(T.GetTM(2), TLorin6TMKey());
    // LockG1 was clicked on, so lock 0 is 1, while lock 1 stays 0.
    EXPECT_EQ(T.GetTMLock(0), 1);
    EXPECT_EQ(T.GetTMLock(1), 0);
    // The reloaded row shows upper case; the other tactic's table is untouched.
    EXPECT_EQ(Ed->tmCode[0]->text(), QStringLiteral("00A1B2C3D4E5"));
    EXPECT_EQ(TM(0).GetTM(1), TLorin6TMKey());
    EXPECT_FALSE(Ed->EditPanel()->isEnabled());
}

TEST_F(Ed6TM, OKWithoutChangesStillMarksModified)
{
    ShowTM(0);
    PressEdit();
    ASSERT_TRUE(PressOK());
    // The store marks the device modified even when nothing changed; the host sees exactly one
    // begin and one end of editing.
    EXPECT_TRUE(Dev().GetModified());
    EXPECT_EQ(Host.Begins, 1);
    EXPECT_EQ(Host.Ends, 1);
}

TEST_F(Ed6TM, CancelStoresNothing)
{
    TLorin6TM &T = TM(0);
    T.SetTM(1, Key({0, 1, 1, 1, 1, 1, 1}, 1, 0, 0));
    Dev().SetModified(false);
    const TLorin6TMKey Before = T.GetTM(1);
    TfrmEditLorin6TM *Ed = ShowTM(0);
    PressEdit();
    Type(Ed->tmCode[0], QStringLiteral("FFFFFFFFFFFF"));
    Choose(Ed->tmGroup[0], 0);
    Click(Ed->tmMaster[0]);
    Click(Ed->LockG2);
    PressCancel();
    EXPECT_FALSE(Ed->Editing());
    EXPECT_EQ(T.GetTM(1), Before);
    EXPECT_EQ(T.GetTMLock(1), 0);
    EXPECT_FALSE(Dev().GetModified());
    // The controls show the element again.
    EXPECT_EQ(Ed->tmCode[0]->text(), QStringLiteral("010101010101"));
    EXPECT_EQ(Ed->tmGroup[0]->currentIndex(), 1);
    EXPECT_TRUE(Ed->tmMaster[0]->isChecked());
    EXPECT_FALSE(Ed->LockG2->isChecked());
}

TEST_F(Ed6TM, LeavingACodeEditKeepsOnlyTwelveHexDigits)
{
    // On leaving the edit, exactly twelve hex digits of either case are kept as typed; anything
    // else empties the edit.
    struct TCase {
        const char *Typed;
        const char *Shown;
    } Cases[] = {
        {"0123456789ab", "0123456789ab"},
        {"ABCDEFabcdef", "ABCDEFabcdef"},
        {"0123456789A", ""},   // 11 characters
        {"0123456789AG", ""},  // a G among them
        {"01 3456789AB", ""},  // a space
        {"", ""},
    };
    TfrmEditLorin6TM *Ed = ShowTM(0);
    PressEdit();
    for (const TCase &C : Cases) {
        Type(Ed->tmCode[1], U(C.Typed));
        Leave(Ed->tmCode[1]);
        // Leaving moves the focus away, which runs the rule.
        EXPECT_NE(Focus(), Ed->tmCode[1]);
        EXPECT_EQ(Ed->tmCode[1]->text(), U(C.Shown)) << C.Typed;
    }
    // An emptied edit stores a key whose code bytes are all zero.
    Type(Ed->tmCode[1], QStringLiteral("12345678901"));
    Leave(Ed->tmCode[1]);
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(TM(0).GetTM(2).Code, (std::array<uint8_t, 7>{}));
    EXPECT_EQ(Ed->tmCode[1]->text(), QString());
}

TEST_F(Ed6TM, TypingStopsAtTwelveCharacters)
{
    TfrmEditLorin6TM *Ed = ShowTM(0);
    PressEdit();
    // The edit accepts at most twelve characters, so the last four are dropped while typing.
    Type(Ed->tmCode[0], QStringLiteral("0123456789ABCDEF"));
    EXPECT_EQ(Ed->tmCode[0]->text(), QStringLiteral("0123456789AB"));
}

TEST_F(Ed6TM, OKByEnterWithABadCodeStillInItsEditStoresTheEmptyCode)
{
    TLorin6TM &T = TM(0);
    T.SetTM(4, Key({0, 1, 2, 3, 4, 5, 6}, 0, 0, 0));
    TfrmEditLorin6TM *Ed = ShowTM(0);
    PressEdit();
    Type(Ed->tmCode[3], QStringLiteral("0123456789XY"));
    // The focus is still in the edit, so the text was not checked on leaving; the store treats the
    // bad text as an empty code.
    ASSERT_EQ(Focus(), Ed->tmCode[3]); // the exit rule has not run
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(T.GetTM(4).Code, (std::array<uint8_t, 7>{}));
    // The group stays on word 0, since only the code edit held bad input.
    EXPECT_EQ(T.GetTM(4).Group, 0);
}

TEST_F(Ed6TM, AGroupWordWithoutRowIsKept)
{
    TLorin6TM &T = TM(0);
    T.SetTM(5, Key({0, 1, 0, 0, 0, 0, 0}, 0, 0, 7));
    TfrmEditLorin6TM *Ed = ShowTM(0);
    // Group word 7 matches no row, so none is selected.
    EXPECT_EQ(Ed->tmGroup[4]->currentIndex(), -1);
    PressEdit();
    ASSERT_TRUE(PressOK());
    // With no row chosen, the store keeps the loaded group word.
    EXPECT_EQ(T.GetTM(5).Group, 7);
    // Once the user chooses a row, the row counts.
    PressEdit();
    Choose(Ed->tmGroup[4], 1);
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(T.GetTM(5).Group, 0);
}

// ---------------------------------------------------------------------------
// Alarm memory viewer

class Ed6Alm : public Ed6Test {
protected:
    // The device's alarm memory, shown read-only by the viewer.
    TLorin6AlmMem &Mem() const { return *Dev().AlmMem(); }
    TfrmEditAlmMem *ShowMem() { return Show<TfrmEditAlmMem>(&Mem()); }
};

TEST_F(Ed6Alm, TheFormHasItsComponentsAndTexts)
{
    TfrmEditAlmMem *Ed = ShowMem();
    ASSERT_NE(Ed, nullptr);
    EXPECT_EQ(Ed->MemG1Label->text(), U("Группа 1"));
    EXPECT_EQ(Ed->MemG2Label->text(), U("Группа 2"));
    EXPECT_EQ(Ed->MemG1Label->buddy(), Ed->MemG1);
    EXPECT_EQ(Ed->MemG2Label->buddy(), Ed->MemG2);
    EXPECT_EQ(Ed->ClearMem->text(), U("Очистить память тревог"));
    EXPECT_EQ(Ed->ClearMem->objectName(), QStringLiteral("ClearMem"));
    QMenu *Menu = PopupMenuOf(Tree);
    ASSERT_EQ(Menu, Ed->PopupMenu);
    // Besides F4 editing, the menu has "Очистить" on Delete.
    ASSERT_EQ(Menu->actions().size(), 2);
    EXPECT_EQ(Menu->actions()[0]->text(), U("Редактировать"));
    EXPECT_EQ(Menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(Menu->actions()[1]->text(), U("Очистить"));
    EXPECT_EQ(Menu->actions()[1]->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(Ed6Alm, EventsGoToTheListOfTheirHalf)
{
    // 121 characters after the group mark, so the 100-character cut is visible.
    const QString Long = U("Ш") + QString(120, QLatin1Char('x'));
    struct TCase {
        QStringList Events;
        QStringList G1;
        QStringList G2;
    } Cases[] = {
        {{}, {U("Нет событий")}, {U("Нет событий")}},
        {{U("1Шлейф 3"), U("2Взлом прибора"), U("XНет сети 220В")},
         {U("Шлейф 3"), U("Нет сети 220В")},
         {U("Взлом прибора"), U("Нет сети 220В")}},
        // Only the first half: the second list stays empty, no placeholder.
        {{U("1Шлейф 1"), U("1Шлейф 2")}, {U("Шлейф 1"), U("Шлейф 2")}, {}},
        // Other first characters and empty lines are not shown.
        {{QString(), U("3Шлейф 4"), U("xШлейф 5"), U("2Шлейф 6")}, {}, {U("Шлейф 6")}},
        // At most 100 characters from the second one on.
        {{U("1") + Long}, {Long.left(100)}, {}},
    };
    for (const TCase &C : Cases) {
        // Each case replaces the events and shows the viewer again, which reloads both lists.
        Mem().Events() = C.Events;
        TfrmEditAlmMem *Ed = ShowMem();
        EXPECT_EQ(Items(Ed->MemG1), C.G1) << C.Events.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Items(Ed->MemG2), C.G2) << C.Events.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(Ed6Alm, DelOnTheTreeClearsAtOnceWithoutMarking)
{
    Mem().Events() = QStringList{U("1Шлейф 3"), U("2Шлейф 4")};
    TfrmEditAlmMem *Ed = ShowMem();
    ASSERT_FALSE(Ed->Editing());
    Tree->setFocus();
    // Delete on the tree clears the memory without entering edit mode and without marking the
    // device modified.
    QTest::keyClick(Tree, Qt::Key_Delete);
    EXPECT_TRUE(Mem().Events().isEmpty());
    EXPECT_EQ(Items(Ed->MemG1), QStringList{U("Нет событий")});
    EXPECT_EQ(Items(Ed->MemG2), QStringList{U("Нет событий")});
    EXPECT_FALSE(Dev().GetModified());
    EXPECT_FALSE(Ed->Editing());
}

TEST_F(Ed6Alm, TheButtonClearsInEditModeAndCancelDoesNotBringTheEventsBack)
{
    Mem().Events() = QStringList{U("XНет сети 220В")};
    TfrmEditAlmMem *Ed = ShowMem();
    // Read-only: the panel and its button are disabled.
    EXPECT_FALSE(Ed->ClearMem->isEnabled());
    // A click on the disabled button does nothing, so the one event stays.
    QTest::mouseClick(Ed->ClearMem, Qt::LeftButton);
    EXPECT_EQ(Mem().Events().size(), 1);

    PressEdit();
    ASSERT_TRUE(Ed->Editing());
    EXPECT_TRUE(Ed->ClearMem->isEnabled());
    // In edit mode the button clears the memory at once, before any OK.
    QTest::mouseClick(Ed->ClearMem, Qt::LeftButton);
    EXPECT_TRUE(Mem().Events().isEmpty());
    EXPECT_EQ(Items(Ed->MemG1), QStringList{U("Нет событий")});
    // Cancel does not restore the cleared events, and the device stays unmodified.
    PressCancel();
    EXPECT_TRUE(Mem().Events().isEmpty());
    EXPECT_EQ(Items(Ed->MemG2), QStringList{U("Нет событий")});
    EXPECT_FALSE(Dev().GetModified());
}

TEST_F(Ed6Alm, OKStoresNothingAndKeepsTheEvents)
{
    Mem().Events() = QStringList{U("1Шлейф 2")};
    TfrmEditAlmMem *Ed = ShowMem();
    PressEdit();
    // OK has nothing to store: the events stay and the device is not marked modified.
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Mem().Events(), QStringList{U("1Шлейф 2")});
    EXPECT_EQ(Items(Ed->MemG1), QStringList{U("Шлейф 2")});
    EXPECT_FALSE(Dev().GetModified());
}
