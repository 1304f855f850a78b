// The Lorin6 tactic editor, driven through its widgets: the lists, loading
// of groups, zones and outputs, the enabling rules of the manual Рута-Центр
// tactic, the coupling of the relay and 18 kHz boxes, the store with its
// validation and exact rollback.
#include "configurator/editors/elorin6tac.h"
#include "ed6_fixture.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace {
// Collects the item texts of a combo box in order, so a whole list can be compared in one
// expectation; a combo with no items gives an empty list.
QStringList Items(const QComboBox *L)
{
    QStringList S;
    for (int I = 0; I < L->count(); ++I)
        S << L->itemText(I);
    return S;
}

// Builds a zone with its input number, type and output bits and appends it to the group through
// AddChild. In these tests bit 1 is the К2 output, bit 2 the relay and bit 4 the 18 kHz line, as
// the box checks further down show.
TLorin6Zone *AddZone(TLorin6Group &G, uint16_t Number, uint16_t Type, uint16_t Outputs)
{
    auto *Z = new TLorin6Zone;
    Z->SetNumber(Number);
    Z->SetType(Type);
    Z->SetOutputs(Outputs);
    G.AddChild(Z);
    return Z;
}

// Creates a group with the given number and appends it to the tactic, returning the pointer so the
// test can set its fields afterwards.
TLorin6Group *AddGroup(TLorin6Tactic &T, uint16_t Number)
{
    auto *G = new TLorin6Group;
    G->SetNumber(Number);
    T.AddChild(G);
    return G;
}

// A picture of a tactic's groups and zones, to compare before and after.
struct TShape {
    std::vector<const TCfgCell *> Groups;
    std::vector<std::vector<const TCfgCell *>> Zones;
    std::vector<uint16_t> Values;
    bool operator==(const TShape &) const = default;
};

// Walks the groups in order, recording each group's pointer and its number, arm type and delays,
// then each zone's pointer, number, type and outputs, so any change of order, count or value makes
// the shapes differ.
TShape ShapeOf(const TLorin6Tactic &T)
{
    TShape S;
    for (int32_t I = 0; I < T.GroupCount(); ++I) {
        const TLorin6Group *G = T.Group(I);
        S.Groups.push_back(G);
        S.Values.insert(S.Values.end(), {G->Number(), G->ArmType(), G->EntryDelay(), G->ExitDelay()});
        S.Zones.emplace_back();
        for (int32_t K = 0; K < G->ZoneCount(); ++K) {
            const TLorin6Zone *Z = G->Zone(K);
            S.Zones.back().push_back(Z);
            S.Values.insert(S.Values.end(), {Z->Number(), Z->Type(), Z->Outputs()});
        }
    }
    // Index 1 is the relay and index 2 the К2 output, as the ReleType and LR2Type lists load from
    // them; mode, time and watch flag of both go into the picture.
    for (int32_t I = 1; I <= 2; ++I)
        S.Values.insert(S.Values.end(), {T.GetReleMode(I), T.GetReleTime(I), uint16_t(T.GetReleWatch(I))});
    // The tamper (НСД) outputs live on the tactic itself and not in a zone, so they are added
    // separately.
    S.Values.push_back(T.TamperOutputs());
    return S;
}
} // namespace

// Editor fixture. ShowTac shows tactic Kind (0 or 1 here) in the tactic form; EditTac also presses
// F4 and checks that the form really entered edit mode.
class Ed6Tac : public Ed6Test {
protected:
    TfrmEditLorin6Tactic *ShowTac(int Kind) { return Show<TfrmEditLorin6Tactic>(&Tactic(Kind)); }
    TfrmEditLorin6Tactic *EditTac(int Kind)
    {
        TfrmEditLorin6Tactic *Ed = ShowTac(Kind);
        PressEdit();
        EXPECT_TRUE(Ed->Editing());
        return Ed;
    }
    // Makes the second tactic the manual Рута-Центр one.
    void MakeRuta() { Dev().SetProtocol(3); }
    // Reads a column of seven boxes, the six zone rows and then the НСД row, as ticked or not.
    static std::vector<bool> Ticks(const std::array<QCheckBox *, 7> &Col)
    {
        std::vector<bool> V;
        for (QCheckBox *B : Col)
            V.push_back(B->isChecked());
        return V;
    }
};

TEST_F(Ed6Tac, TheFormHasItsComponentsAndTexts)
{
    TfrmEditLorin6Tactic *Ed = ShowTac(0);
    ASSERT_NE(Ed, nullptr);
    QWidget *P = Ed->EditPanel();
    EXPECT_EQ(Ed->CfgGroup1->title(), U("Первая группа шлейфов"));
    EXPECT_EQ(Ed->CfgGroup2->title(), QString());
    EXPECT_EQ(Ed->EnableGroup2->text(), U("Вторая группа шлейфов"));
    EXPECT_EQ(Ed->CfgZones->title(), U("Конфигурация шлейфов"));
    EXPECT_EQ(Ed->CfgRele->title(), U("Настройка реле"));
    EXPECT_EQ(Ed->CfgLR2->title(), U("Настройка выхода К2 (C/Р 2)"));
    EXPECT_EQ(Ed->ReleWatch->text(), U("Следить за восст. шл."));
    EXPECT_EQ(Ed->LR2Watch->text(), U("Следить за восст. шл."));

    const QStringList Arm{U("Set"), U("TM"), U("Set и TM"), U("Set или TM")};
    const QStringList Delays{U("(нет)"),   U("6 сек."),  U("10 сек."), U("14 сек."), U("18 сек."),
                             U("30 сек."), U("46 сек."), U("1 мин."),  U("1.5 мин."), U("2 мин."),
                             U("2.5 мин"), U("3 мин."),  U("3.5 мин"), U("4 мин.")};
    // Both groups offer the same four arm types; the stored arm type is the row index, as the load
    // and store tests show.
    EXPECT_EQ(Items(Ed->G1SetType), Arm);
    EXPECT_EQ(Items(Ed->G2SetType), Arm);
    for (QComboBox *L : {Ed->G1DelayIn, Ed->G1DelayOut, Ed->G2DelayIn, Ed->G2DelayOut}) {
        EXPECT_EQ(Items(L), Delays) << L->objectName().toStdString();
        // Fourteen visible items equals the item count, so the delay lists open without scrolling.
        EXPECT_EQ(L->maxVisibleItems(), 14);
    }
    const QStringList Types{U("Нормальный"),  U("Круглосуточный"), U("Точка входа"),
                            U("Точка выхода"), U("Путь входа"),     U("Путь выхода"),
                            U("Точка вх/вых"), U("Путь вх/вых"),    U("Т. вх/п. вых")};
    // Row R stands for input R; the seventh row, named Tam, is the НСД tamper input.
    const char *Names[] = {"Z1", "Z2", "Z3", "Z4", "Z5", "Z6", "Tam"};
    const char *Inputs[] = {"ШЛ1", "ШЛ2", "ШЛ3", "ШЛ4", "ШЛ5", "ШЛ6", "НСД"};
    for (int R = 0; R < 7; ++R) {
        const QString N = QString::fromLatin1(Names[R]);
        auto *Type = P->findChild<QComboBox *>(N + QStringLiteral("Type"));
        ASSERT_EQ(Type, Ed->ZType[size_t(R)]);
        EXPECT_EQ(Items(Type), Types);
        EXPECT_EQ(Type->maxVisibleItems(), 9);
        // Each column's widgets carry their own Tag: 1 type, 2 group, 3 relay, 4 18 kHz, 5 К2.
        EXPECT_EQ(Type->property("Tag").toInt(), 1);
        EXPECT_EQ(P->findChild<QComboBox *>(N + QStringLiteral("Group")), Ed->ZGroup[size_t(R)]);
        EXPECT_EQ(Ed->ZGroup[size_t(R)]->property("Tag").toInt(), 2);
        EXPECT_EQ(P->findChild<QCheckBox *>(N + QStringLiteral("Rele"))->property("Tag").toInt(), 3);
        EXPECT_EQ(P->findChild<QCheckBox *>(N + QStringLiteral("M18"))->property("Tag").toInt(), 4);
        EXPECT_EQ(P->findChild<QCheckBox *>(N + QStringLiteral("LR2"))->property("Tag").toInt(), 5);
        EXPECT_EQ(P->findChild<QLabel *>(N + QStringLiteral("Input"))->text(), U(Inputs[R]));
    }
    // Only the tamper row is checked for three group entries here; the zone rows' lists depend on
    // whether group 2 is enabled, which the later tests cover.
    EXPECT_EQ(Items(Ed->ZGroup[6]), QStringList({U("(нет)"), U("Группа 1"), U("Группа 2")}));
    const QStringList Modes{U("Отсутствует"), U("Включение на время"), U("Включение до снятия"),
                            U("Включено во взятом сост."), U("Включено в снятом сост."), U("Инд. задержек вх/вых")};
    EXPECT_EQ(Items(Ed->ReleType), Modes);
    EXPECT_EQ(Items(Ed->LR2Type), Modes);
    QStringList Times{U("(нет)")};
    for (int I = 1; I <= 62; ++I)
        Times << QString::number(4 * I + 2);
    EXPECT_EQ(Items(Ed->ReleTime), Times);
    EXPECT_EQ(Items(Ed->LR2Time), Times);

    QStringList Labels;
    for (QLabel *L : P->findChildren<QLabel *>())
        Labels << L->text();
    for (const char *T : {"Вход", "Тип", "Принадлежность", "Реле", "18 кГц", "К2", "Тип взятия/снятия",
                          "Задержка на вход", "Задержка на выход", "Реакция", "Время работы, сек"})
        EXPECT_TRUE(Labels.contains(U(T))) << T;
    // The labels of the group, relay and К2 lists have their list as focus
    // control.
    for (QComboBox *L : {Ed->G1SetType, Ed->G1DelayIn, Ed->G1DelayOut, Ed->G2SetType, Ed->G2DelayIn,
                         Ed->G2DelayOut, Ed->ReleType, Ed->ReleTime, Ed->LR2Type, Ed->LR2Time}) {
        // Exactly one label may name each list as its buddy; two would make the shortcut
        // ambiguous.
        int Buddies = 0;
        for (QLabel *Lb : P->findChildren<QLabel *>())
            Buddies += Lb->buddy() == L ? 1 : 0;
        EXPECT_EQ(Buddies, 1) << L->objectName().toStdString();
    }
    // The editor lends its popup menu to the tree, with the single edit action on F4.
    QMenu *Menu = PopupMenuOf(Tree);
    ASSERT_EQ(Menu, Ed->PopupMenu);
    ASSERT_EQ(Menu->actions().size(), 1);
    EXPECT_EQ(Menu->actions()[0]->text(), U("Редактировать"));
    EXPECT_EQ(Menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(Ed6Tac, UnitFunctions)
{
    TLorin6Tactic &T = Tactic(0);
    // On a fresh tactic no zone exists, so input 0 finds nothing.
    EXPECT_EQ(FindZoneByInput(T, 0), nullptr);
    TLorin6Group *G2 = AddGroup(T, 2);
    TLorin6Zone *A = AddZone(*T.Group(0), 3, 0, 0);
    TLorin6Zone *B = AddZone(*G2, 5, 0, 0);
    // The search crosses groups: input 5 is found in group 2.
    EXPECT_EQ(FindZoneByInput(T, 3), A);
    EXPECT_EQ(FindZoneByInput(T, 5), B);
    EXPECT_EQ(FindZoneByInput(T, 4), nullptr);

    TfrmEditLorin6Tactic *Ed = ShowTac(0);
    QComboBox *L = Ed->ZGroup[5];
    // Each case fills the list with or without "Группа 2", selects Row, refills it and expects the
    // index After and Count entries. In the first case "Группа 2" (row 2) is selected and the
    // refill to two entries drops it, so the selection falls back to 0, "(нет)"; in the second the
    // entry survives and stays at 2.
    struct TCase {
        bool TwoBefore;
        int Row;
        bool Two;
        int After;
        int Count;
    } Cases[] = {{true, 2, false, 0, 2}, {true, 2, true, 2, 3}, {true, 1, false, 1, 2}, {false, 0, true, 0, 3}};
    for (const TCase &C : Cases) {
        FillGroupList(L, C.TwoBefore);
        L->setCurrentIndex(C.Row);
        FillGroupList(L, C.Two);
        EXPECT_EQ(L->currentIndex(), C.After);
        EXPECT_EQ(L->count(), C.Count);
    }
}

TEST_F(Ed6Tac, ATacticWithOneGroup)
{
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    EXPECT_FALSE(Ed->EnableGroup2->isChecked());
    EXPECT_TRUE(Ed->EnableGroup2->isEnabled());
    // Without a second group its lists are disabled and reset to row 0.
    for (QComboBox *L : {Ed->G2SetType, Ed->G2DelayIn, Ed->G2DelayOut}) {
        EXPECT_FALSE(L->isEnabled());
        EXPECT_EQ(L->currentIndex(), 0);
    }
    EXPECT_FALSE(Ed->CfgGroup2->isEnabled());
    for (int R = 0; R < 6; ++R)
        EXPECT_EQ(Items(Ed->ZGroup[size_t(R)]), QStringList({U("(нет)"), U("Группа 1")}));
    // The К2 output is free only while the tactic has one group.
    EXPECT_TRUE(Ed->LR2Type->isEnabled());
    EXPECT_TRUE(Ed->CfgLR2->isEnabled());
    // The tamper row keeps "Круглосуточный" and "Группа 1", disabled.
    EXPECT_EQ(Ed->ZType[6]->currentIndex(), 1);
    EXPECT_EQ(Ed->ZGroup[6]->currentIndex(), 1);
    EXPECT_FALSE(Ed->ZType[6]->isEnabled());
    EXPECT_FALSE(Ed->ZGroup[6]->isEnabled());
    // The first control in tab order gets the focus.
    EXPECT_EQ(Focus(), Ed->G1SetType);
}

TEST_F(Ed6Tac, LoadingShowsGroupsZonesAndOutputs)
{
    TLorin6Tactic &T = Tactic(0);
    TLorin6Group *G1 = T.Group(0);
    G1->SetArmType(2);
    G1->SetEntryDelay(20);
    G1->SetExitDelay(240);
    TLorin6Group *G2 = AddGroup(T, 2);
    G2->SetArmType(3);
    G2->SetExitDelay(8);
    AddZone(*G1, 0, 2, 2 | 1);
    AddZone(*G2, 3, 5, 1);
    AddZone(*G1, 5, 8, 2 | 4);
    T.SetReleMode(1, 1);
    T.SetReleTime(1, 250);
    T.SetReleWatch(1, 1);
    T.SetReleMode(2, 3);
    T.SetReleTime(2, 7); // not in the list: row 0
    T.SetTamperOutputs(2);
    Dev().SetModified(false);

    TfrmEditLorin6Tactic *Ed = ShowTac(0);
    EXPECT_EQ(Ed->G1SetType->currentIndex(), 2);
    // A stored entry delay of 20 shows as "18 сек." and an exit delay of 240 as "4 мин.".
    EXPECT_EQ(Ed->G1DelayIn->currentText(), U("18 сек."));
    EXPECT_EQ(Ed->G1DelayOut->currentText(), U("4 мин."));
    EXPECT_TRUE(Ed->EnableGroup2->isChecked());
    EXPECT_EQ(Ed->G2SetType->currentIndex(), 3);
    EXPECT_EQ(Ed->G2DelayIn->currentIndex(), 0);
    // A stored exit delay of 8 shows as row 1, "6 сек.".
    EXPECT_EQ(Ed->G2DelayOut->currentText(), U("6 сек."));
    EXPECT_EQ(Ed->ReleType->currentIndex(), 1);
    // The stored relay time 250 is the last row of the time list.
    EXPECT_EQ(Ed->ReleTime->currentText(), QStringLiteral("250"));
    EXPECT_TRUE(Ed->ReleWatch->isChecked());
    EXPECT_EQ(Ed->LR2Type->currentIndex(), 3);
    EXPECT_EQ(Ed->LR2Time->currentIndex(), 0);
    EXPECT_FALSE(Ed->LR2Watch->isChecked());

    // Inputs 1, 2 and 4 have no zone, so their rows show type 0 and "(нет)".
    const int Types[] = {2, 0, 0, 5, 0, 8};
    const int Groups[] = {1, 0, 0, 2, 0, 1};
    for (int R = 0; R < 6; ++R) {
        EXPECT_EQ(Ed->ZType[size_t(R)]->currentIndex(), Types[R]) << R;
        EXPECT_EQ(Ed->ZGroup[size_t(R)]->currentIndex(), Groups[R]) << R;
        // Group 2 exists, so every zone row offers three entries.
        EXPECT_EQ(Ed->ZGroup[size_t(R)]->count(), 3);
    }
    // Relay column enabled (mode 1): its bits; К2 column disabled (group 2
    // present) and the 18 kHz column (no Рута-Центр): unticked.
    EXPECT_EQ(Ticks(Ed->ZRele), std::vector<bool>({true, false, false, false, false, true, true}));
    EXPECT_EQ(Ticks(Ed->ZLR2), std::vector<bool>(7, false));
    EXPECT_EQ(Ticks(Ed->ZM18), std::vector<bool>(7, false));
    // Loading alone must not mark the device modified; the flag was cleared just before showing.
    EXPECT_FALSE(Dev().GetModified());
}

TEST_F(Ed6Tac, EnableGroup2AddsTheSecondGroupToTheRowsAndTakesTheK2Section)
{
    TLorin6Tactic &T = Tactic(0);
    // К2 mode 1 ("Включение на время") enables its time and its column, and zone 0 carries bit 1,
    // so its К2 box starts ticked.
    T.SetReleMode(2, 1);
    AddZone(*T.Group(0), 0, 0, 1);
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    EXPECT_TRUE(Ed->ZLR2[0]->isChecked());
    EXPECT_TRUE(Ed->LR2Time->isEnabled());
    EXPECT_TRUE(Ed->ZLR2[0]->isEnabled());

    // Turning group 2 on takes the К2 output away: its section and column are disabled, and the
    // boxes are cleared as well.
    Click(Ed->EnableGroup2);
    ASSERT_TRUE(Ed->EnableGroup2->isChecked());
    for (int R = 0; R < 6; ++R)
        EXPECT_EQ(Ed->ZGroup[size_t(R)]->count(), 3);
    for (QWidget *W : {static_cast<QWidget *>(Ed->G2SetType), static_cast<QWidget *>(Ed->G2DelayIn),
                       static_cast<QWidget *>(Ed->CfgGroup2)})
        EXPECT_TRUE(W->isEnabled());
    for (QWidget *W : {static_cast<QWidget *>(Ed->LR2Type), static_cast<QWidget *>(Ed->LR2Time),
                       static_cast<QWidget *>(Ed->LR2Watch), static_cast<QWidget *>(Ed->CfgLR2)})
        EXPECT_FALSE(W->isEnabled());
    for (QCheckBox *B : Ed->ZLR2) {
        EXPECT_FALSE(B->isEnabled());
        EXPECT_FALSE(B->isChecked());
    }

    // Row 1 goes to group 2 and row 2 to group 1; turning group 2 off then shrinks the lists, so
    // row 1 falls back to "(нет)" while row 2 keeps its group.
    Choose(Ed->ZGroup[1], 2);
    Choose(Ed->ZGroup[2], 1);
    Click(Ed->EnableGroup2);
    EXPECT_EQ(Ed->ZGroup[1]->currentIndex(), 0); // was "Группа 2"
    EXPECT_EQ(Ed->ZGroup[2]->currentIndex(), 1);
    EXPECT_EQ(Ed->ZGroup[1]->count(), 2);
    EXPECT_TRUE(Ed->LR2Type->isEnabled());
}

TEST_F(Ed6Tac, TheRelayModeEnablesTimeWatchAndTheRelayColumn)
{
    // Mode 1 enables time, watch and the column; mode 2 enables only the column; modes 0 and 3 to
    // 5 disable all three.
    struct TCase {
        int Mode;
        bool TimeWatch;
        bool Column;
    } Cases[] = {{1, true, true}, {2, false, true}, {0, false, false}, {3, false, false},
                 {4, false, false}, {5, false, false}};
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    for (const TCase &C : Cases) {
        // Each pass starts from mode 1 with row 2 ticked, so a mode that disables the column must
        // also clear that tick.
        Choose(Ed->ReleType, 1);
        Click(Ed->ZRele[2]);
        ASSERT_TRUE(Ed->ZRele[2]->isChecked());
        Choose(Ed->ReleType, C.Mode);
        EXPECT_EQ(Ed->ReleTime->isEnabled(), C.TimeWatch) << C.Mode;
        EXPECT_EQ(Ed->ReleWatch->isEnabled(), C.TimeWatch) << C.Mode;
        for (QCheckBox *B : Ed->ZRele)
            EXPECT_EQ(B->isEnabled(), C.Column) << C.Mode;
        EXPECT_EQ(Ed->ZRele[2]->isChecked(), C.Column) << C.Mode;
        // Outside the manual Рута-Центр tactic the 18 kHz column is off.
        for (QCheckBox *B : Ed->ZM18)
            EXPECT_FALSE(B->isEnabled());
        // Clicking the still-enabled box unticks it again, so the next pass's click ticks it
        // rather than unticking it.
        if (C.Column)
            Click(Ed->ZRele[2]);
    }
    // The same for the К2 output and its column.
    for (const TCase &C : Cases) {
        Choose(Ed->LR2Type, C.Mode);
        EXPECT_EQ(Ed->LR2Time->isEnabled(), C.TimeWatch) << C.Mode;
        EXPECT_EQ(Ed->LR2Watch->isEnabled(), C.TimeWatch) << C.Mode;
        for (QCheckBox *B : Ed->ZLR2)
            EXPECT_EQ(B->isEnabled(), C.Column) << C.Mode;
    }
}

TEST_F(Ed6Tac, TheManualRutaTacticAllowsOneGroupAndCouplesTheBoxes)
{
    MakeRuta();
    TLorin6Tactic &T = Tactic(1);
    // The stored relay mode is 2, but in the manual tactic the form shows and later stores mode 0
    // with the list disabled.
    T.SetReleMode(1, 2);
    // Input 1 is of type 5 ("Путь выхода") and carries only the 18 kHz bit.
    AddZone(*T.Group(0), 1, 5, 4);
    T.SetTamperOutputs(2 | 4); // both bits, shown as stored
    TfrmEditLorin6Tactic *Ed = ShowTac(1);
    // Every box shows its stored bit.
    EXPECT_EQ(Ticks(Ed->ZM18), std::vector<bool>({false, true, false, false, false, false, true}));
    EXPECT_EQ(Ticks(Ed->ZRele), std::vector<bool>({false, false, false, false, false, false, true}));
    PressEdit();
    EXPECT_FALSE(Ed->EnableGroup2->isChecked());
    EXPECT_FALSE(Ed->EnableGroup2->isEnabled());
    EXPECT_EQ(Ed->ReleType->currentIndex(), 0);
    EXPECT_FALSE(Ed->ReleType->isEnabled());
    // In the manual tactic both columns are enabled on every row, even with relay mode 0.
    for (int R = 0; R < 7; ++R) {
        EXPECT_TRUE(Ed->ZRele[size_t(R)]->isEnabled());
        EXPECT_TRUE(Ed->ZM18[size_t(R)]->isEnabled());
    }
    // A click on either box of a row sets the other to the opposite.
    struct TClick {
        int Row;
        bool OnRele;
        bool Rele;
        bool M18;
    } Clicks[] = {{0, true, true, false},  {0, true, false, true},  {0, false, true, false},
                  {1, true, true, false},  {3, false, false, true}, {6, false, true, false},
                  {6, true, false, true}};
    for (const TClick &C : Clicks) {
        Click(C.OnRele ? Ed->ZRele[size_t(C.Row)] : Ed->ZM18[size_t(C.Row)]);
        EXPECT_EQ(Ed->ZRele[size_t(C.Row)]->isChecked(), C.Rele) << C.Row;
        EXPECT_EQ(Ed->ZM18[size_t(C.Row)]->isChecked(), C.M18) << C.Row;
    }
    // Row 2 (ШЛ2) as "Путь выхода" on the relay line; the group needs an exit
    // delay of at least 18 s and no entry delay.
    Choose(Ed->G1DelayOut, 4);
    // Row 1 ends with relay on and 18 kHz off, so its zone stores outputs 2; row 6 ends with only
    // 18 kHz, giving tamper outputs 4.
    Choose(Ed->ZGroup[1], 1);
    Choose(Ed->ZType[1], 5);
    ASSERT_TRUE(PressOK()) << TakeBoxes().join(QLatin1Char('|')).toStdString();
    // Group 2 is disabled in this tactic, so the store builds a single group.
    ASSERT_EQ(T.GroupCount(), 1);
    const TLorin6Zone *Z = FindZoneByInput(T, 1);
    ASSERT_NE(Z, nullptr);
    EXPECT_EQ(Z->Outputs(), 2);
    EXPECT_EQ(T.GetReleMode(1), 0);
    EXPECT_EQ(T.TamperOutputs(), 4);
}

TEST_F(Ed6Tac, OutsideTheManualTacticA18kHzBitIsLostOnTheNextStore)
{
    TLorin6Tactic &T = Tactic(0);
    T.SetReleMode(1, 1);
    // The zone has the relay and 18 kHz bits; with relay mode 1 the relay box shows ticked, while
    // the 18 kHz column is disabled and unticked.
    AddZone(*T.Group(0), 0, 0, 2 | 4);
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    EXPECT_FALSE(Ed->ZM18[0]->isChecked());
    // Clicking the disabled column does nothing, and the relay box does not
    // couple to a disabled 18 kHz box.
    Click(Ed->ZM18[0]);
    EXPECT_FALSE(Ed->ZM18[0]->isChecked());
    // The relay box started ticked, so this first click unticks it.
    Click(Ed->ZRele[0]);
    EXPECT_FALSE(Ed->ZRele[0]->isChecked());
    EXPECT_FALSE(Ed->ZM18[0]->isChecked());
    Click(Ed->ZRele[0]);
    EXPECT_TRUE(Ed->ZRele[0]->isChecked());
    ASSERT_TRUE(PressOK());
    // The store rebuilds the outputs from the boxes only, so bit 4 is gone and only the relay bit
    // 2 remains.
    EXPECT_EQ(FindZoneByInput(T, 0)->Outputs(), 2);
}

TEST_F(Ed6Tac, OKBuildsGroupsAndZonesFromTheRows)
{
    TLorin6Tactic &T = Tactic(0);
    // A key in the TM table lets the test show that storing the tactic neither replaces the table
    // nor changes its entries.
    TLorin6TM *TM = T.TM();
    TLorin6TMKey Key;
    Key.Group = 0;
    Key.Code[1] = 0x42;
    TM->SetTM(1, Key);
    Dev().SetModified(false);

    TfrmEditLorin6Tactic *Ed = EditTac(0);
    // "Set или TM" (3), entry delay row 5 ("30 сек.", stored as 32) and exit delay row 13 ("4
    // мин.", stored as 240).
    Choose(Ed->G1SetType, 3);
    Choose(Ed->G1DelayIn, 5);
    Choose(Ed->G1DelayOut, 13);
    // Row 2 becomes an entry point ("Точка входа") in group 1 and row 4 a normal zone; the rows
    // left at "(нет)" make no zone.
    Choose(Ed->ZGroup[2], 1);
    Choose(Ed->ZType[2], 2);
    Choose(Ed->ZGroup[4], 1);
    Choose(Ed->ZType[4], 0);
    // Relay "Включение на время" with time row 62, which stores 250 seconds, and the watch flag
    // set.
    Choose(Ed->ReleType, 1);
    Choose(Ed->ReleTime, 62);
    Click(Ed->ReleWatch);
    Click(Ed->ZRele[2]);
    Click(Ed->ZRele[6]);
    // К2 mode 2 has no time, so the stored К2 time is 0.
    Choose(Ed->LR2Type, 2);
    Click(Ed->ZLR2[4]);
    Click(Ed->ZLR2[6]);
    ASSERT_TRUE(PressOK()) << TakeBoxes().join(QLatin1Char('|')).toStdString();

    EXPECT_TRUE(Dev().GetModified());
    ASSERT_EQ(T.GroupCount(), 1);
    const TLorin6Group *G = T.Group(0);
    EXPECT_EQ(G->Number(), 1);
    EXPECT_EQ(G->ArmType(), 3);
    EXPECT_EQ(G->EntryDelay(), 32);
    EXPECT_EQ(G->ExitDelay(), 240);
    // Zones are created in row order and take the row index as their number.
    ASSERT_EQ(G->ZoneCount(), 2);
    EXPECT_EQ(G->Zone(0)->Number(), 2);
    EXPECT_EQ(G->Zone(0)->Type(), 2);
    // Row 2 has only its relay box ticked (bit 2), and row 4 only its К2 box (bit 1).
    EXPECT_EQ(G->Zone(0)->Outputs(), 2);
    EXPECT_EQ(G->Zone(1)->Number(), 4);
    EXPECT_EQ(G->Zone(1)->Type(), 0);
    EXPECT_EQ(G->Zone(1)->Outputs(), 1);
    EXPECT_EQ(T.GetReleMode(1), 1);
    EXPECT_EQ(T.GetReleTime(1), 250);
    EXPECT_EQ(T.GetReleWatch(1), 1);
    EXPECT_EQ(T.GetReleMode(2), 2);
    EXPECT_EQ(T.GetReleTime(2), 0);
    EXPECT_EQ(T.TamperOutputs(), 2 | 1); // the НСД row makes no zone
    // The key table is never touched.
    EXPECT_EQ(T.TM(), TM);
    EXPECT_EQ(TM->GetTM(1), Key);
    EXPECT_FALSE(Ed->Editing());
    // Groups and zones have no nodes; the editor leaves the rebuild of the
    // tree to the window's OK, as a rebuild selects and shows the element
    // again, which must not happen in the middle of the store.
    EXPECT_TRUE(T.Group(0)->Hidden());
    EXPECT_TRUE(G->Zone(0)->Hidden());
    EXPECT_EQ(Host.Refreshes, 0);
}

TEST_F(Ed6Tac, OKWithTwoGroups)
{
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    // Row 0 goes to group 2 and row 5 to group 1 as a 24-hour zone ("Круглосуточный").
    Click(Ed->EnableGroup2);
    Choose(Ed->G2SetType, 1);
    Choose(Ed->G2DelayOut, 2);
    Choose(Ed->ZGroup[0], 2);
    Choose(Ed->ZGroup[5], 1);
    Choose(Ed->ZType[5], 1);
    ASSERT_TRUE(PressOK()) << TakeBoxes().join(QLatin1Char('|')).toStdString();
    TLorin6Tactic &T = Tactic(0);
    ASSERT_EQ(T.GroupCount(), 2);
    EXPECT_EQ(T.Group(0)->Number(), 1);
    EXPECT_EQ(T.Group(1)->Number(), 2);
    EXPECT_EQ(T.Group(1)->ArmType(), 1);
    // Exit delay row 2 ("10 сек.") is stored as 12.
    EXPECT_EQ(T.Group(1)->ExitDelay(), 12);
    ASSERT_EQ(T.Group(1)->ZoneCount(), 1);
    EXPECT_EQ(T.Group(1)->Zone(0)->Number(), 0);
    ASSERT_EQ(T.Group(0)->ZoneCount(), 1);
    EXPECT_EQ(T.Group(0)->Zone(0)->Number(), 5);
    // Reloaded: the rows show their groups again.
    EXPECT_EQ(Ed->ZGroup[0]->currentIndex(), 2);
    EXPECT_EQ(Ed->ZGroup[5]->currentIndex(), 1);
}

TEST_F(Ed6Tac, ARefusedStoreGivesEverythingBackExactly)
{
    struct TCase {
        const char *Name;
        bool Ruta;
        int Kind;
        // Enter puts the bad input into the open editor; Message is the one box text the refused
        // OK must show.
        std::function<void(Ed6Tac &, TfrmEditLorin6Tactic &)> Enter;
        const char *Message;
    };
    const std::vector<TCase> Cases{
        {"no zone in group 1", false, 0,
         [](Ed6Tac &T, TfrmEditLorin6Tactic &E) {
             for (int R = 0; R < 6; ++R)
                 T.Choose(E.ZGroup[size_t(R)], 0);
         },
         "Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов"},
        {"every row on group 1, none on group 2", false, 1,
         [](Ed6Tac &T, TfrmEditLorin6Tactic &E) {
             // The click toggles, so it is made only when group 2 is not already on.
             if (!E.EnableGroup2->isChecked())
                 T.Click(E.EnableGroup2);
             for (int R = 0; R < 6; ++R)
                 T.Choose(E.ZGroup[size_t(R)], 1);
         },
         "Группа 2 (Автономное применение) не содержит шлейфов"},
        {"two entry points", false, 0,
         [](Ed6Tac &T, TfrmEditLorin6Tactic &E) {
             // Type 6 ("Точка вх/вых") and type 2 ("Точка входа") both count as entry points, so
             // two of them in group 1 are refused.
             T.Choose(E.ZGroup[0], 1);
             T.Choose(E.ZType[0], 6);
             T.Choose(E.ZGroup[1], 1);
             T.Choose(E.ZType[1], 2);
         },
         "Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку входа"},
        {"manual Рута-Центр with an entry delay", true, 1,
         [](Ed6Tac &T, TfrmEditLorin6Tactic &E) {
             // Entry delay row 1 ("6 сек.") is refused in the manual tactic.
             T.Choose(E.G1DelayIn, 1);
             T.Choose(E.ZGroup[0], 1);
         },
         "В режиме работы СЦН-ручная тактика прибор не поддерживает задержек на вход"},
        {"manual Рута-Центр with an entry point", true, 1,
         [](Ed6Tac &T, TfrmEditLorin6Tactic &E) {
             // A type 2 zone is refused here: the message allows only normal, 24-hour and
             // exit-path zones.
             T.Choose(E.G1DelayIn, 0);
             T.Choose(E.G1DelayOut, 5);
             T.Choose(E.ZGroup[0], 1);
             T.Choose(E.ZType[0], 2);
             T.Click(E.ZRele[0]);
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
         "шлейф пути выхода"},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Protocol 3 makes tactic 1 the manual Рута-Центр one; protocol 1 leaves both tactics
        // ordinary.
        Dev().SetProtocol(C.Ruta ? 3 : 1);
        TLorin6Tactic &T = Tactic(C.Kind);
        // The present state: group 1 (and 2) with zones and outputs.
        while (T.GroupCount() > 0) {
            TLorin6Group *G = T.Group(0);
            T.RemoveChild(G);
            delete G;
        }
        TLorin6Group *G1 = AddGroup(T, 1);
        // A valid starting state for each kind: in the manual one no entry delay, zone types 1 and
        // 0 only, and a single group.
        G1->SetExitDelay(C.Ruta ? 20 : 12);
        AddZone(*G1, 0, C.Ruta ? 1 : 3, 2);
        AddZone(*G1, 4, 0, C.Ruta ? 4 : 1);
        if (!C.Ruta) {
            TLorin6Group *G2 = AddGroup(T, 2);
            G2->SetArmType(1);
            AddZone(*G2, 2, 7, 1);
            AddZone(*G2, 3, 2, 0);
        }
        T.SetReleMode(1, C.Ruta ? 0 : 1);
        T.SetReleTime(1, 10);
        T.SetReleWatch(1, 1);
        T.SetReleMode(2, C.Ruta ? 2 : 0);
        T.SetTamperOutputs(C.Ruta ? 4 : 3);
        T.Validate();
        Dev().SetModified(false);
        // The snapshot holds the object pointers, so the rollback check also proves that the same
        // objects come back.
        const TShape Before = ShapeOf(T);

        TfrmEditLorin6Tactic *Ed = EditTac(C.Kind);
        // Settings that would change the outputs, then the bad input.
        if (!C.Ruta) {
            Choose(Ed->ReleType, 2);
            Click(Ed->ZRele[6]);
        }
        C.Enter(*this, *Ed);
        // The row 0 type is recorded to show that the refusal leaves what the user entered in the
        // controls.
        const int Type0 = Ed->ZType[0]->currentIndex();
        EXPECT_FALSE(PressOK());
        // The refusal comes only as the single message box below; nothing is recorded in Raised.
        EXPECT_EQ(Raised, QString());
        EXPECT_EQ(TakeBoxes(), QStringList{U(C.Message)});
        // Focus is placed on the row 0 type list after the refusal.
        EXPECT_EQ(Focus(), Ed->ZType[0]);
        EXPECT_TRUE(Ed->Editing());
        EXPECT_TRUE(Host.InEdit);
        EXPECT_EQ(Ed->ZType[0]->currentIndex(), Type0); // the inputs stay
        EXPECT_TRUE(ShapeOf(T) == Before);
        EXPECT_FALSE(Dev().GetModified());
        // Leaves edit mode so the next case starts from a shown, read-only form.
        PressCancel();
    }
}

TEST_F(Ed6Tac, WithTheMultiplexerOrGPRSAGroupWithoutZonesIsStored)
{
    // With device variants 10 and 11, group 1 may stay without zones, whereas the "no zone in
    // group 1" case above is refused.
    for (uint16_t Variant : {10, 11}) {
        Dev().SetVariant(Variant);
        EditTac(0);
        ASSERT_TRUE(PressOK()) << Variant;
        EXPECT_EQ(Tactic(0).Group(0)->ZoneCount(), 0);
    }
}

TEST_F(Ed6Tac, CancelStoresNothing)
{
    TLorin6Tactic &T = Tactic(0);
    AddZone(*T.Group(0), 1, 4, 1);
    AddZone(*T.Group(0), 2, 2, 1);
    Dev().SetModified(false);
    const TShape Before = ShapeOf(T);
    TfrmEditLorin6Tactic *Ed = EditTac(0);
    // Row 1 is set to "(нет)", arm type and relay mode are changed and group 2 is turned on, all
    // of it undone by Cancel.
    Choose(Ed->ZGroup[1], 0);
    Choose(Ed->G1SetType, 2);
    Click(Ed->EnableGroup2);
    Choose(Ed->ReleType, 1);
    PressCancel();
    EXPECT_TRUE(ShapeOf(T) == Before);
    EXPECT_FALSE(Dev().GetModified());
    // Cancel also reloads the controls: input 1's zone is in group 1 again.
    EXPECT_EQ(Ed->ZGroup[1]->currentIndex(), 1);
    EXPECT_FALSE(Ed->EnableGroup2->isChecked());
    EXPECT_EQ(Ed->G1SetType->currentIndex(), 0);
}

TEST_F(Ed6Tac, TheOtherTacticShowsItsOwnBits)
{
    MakeRuta();
    // Both tactics with zone ШЛ1; the first one's relay column is off.
    AddZone(*Tactic(0).Group(0), 0, 0, 2);
    // Tactic 1 is manual here and its zone carries the 18 kHz bit; its tamper outputs have the
    // relay bit.
    AddZone(*Tactic(1).Group(0), 0, 0, 4);
    Tactic(1).SetTamperOutputs(2);
    TfrmEditLorin6Tactic *Ed = ShowTac(1);
    EXPECT_FALSE(Ed->ZRele[0]->isChecked());
    EXPECT_TRUE(Ed->ZM18[0]->isChecked());
    EXPECT_TRUE(Ed->ZRele[6]->isChecked());
    // Relay mode 2 enables the first tactic's relay column, so its bit 2 shows; the 18 kHz column
    // is off there, and its tamper outputs are 0.
    Tactic(0).SetReleMode(1, 2);
    // The same form serves both tactics; showing another tactic only reloads it.
    EXPECT_EQ(ShowTac(0), Ed);
    EXPECT_TRUE(Ed->ZRele[0]->isChecked());
    EXPECT_FALSE(Ed->ZM18[0]->isChecked());
    EXPECT_FALSE(Ed->ZRele[6]->isChecked());
    ShowTac(1);
    EXPECT_FALSE(Ed->ZRele[0]->isChecked());
    EXPECT_TRUE(Ed->ZM18[0]->isChecked());
}

TEST_F(Ed6Tac, ValuesWithoutARowAreStoredBackUnchanged)
{
    // A panel's image can give delays that are no row of the table.
    TLorin6Tactic &T = Tactic(0);
    TLorin6Group *G = T.Group(0);
    // 24 has no row in the delay list, while 12 is the value shown as "10 сек.".
    G->SetEntryDelay(24);
    G->SetExitDelay(12);
    AddZone(*G, 0, 0, 0);
    TfrmEditLorin6Tactic *Ed = ShowTac(0);
    // A value without a row leaves no row selected (-1), unlike a relay time without a row, which
    // shows row 0.
    EXPECT_EQ(Ed->G1DelayIn->currentIndex(), -1);
    EXPECT_EQ(Ed->G1DelayOut->currentText(), U("10 сек."));
    PressEdit();
    ASSERT_TRUE(PressOK());
    // With no row chosen, the store writes the loaded value back unchanged.
    EXPECT_EQ(T.Group(0)->EntryDelay(), 24);
    EXPECT_EQ(T.Group(0)->ExitDelay(), 12);
    // Showing the other tactic does not carry the value over.
    ShowTac(1);
    // Tactic 1 has entry delay 0, shown as row 0; the 24 of tactic 0 is not kept.
    EXPECT_EQ(Ed->G1DelayIn->currentIndex(), 0);
    PressEdit();
    // Row 0 is put into group 1 so the group has a zone and the store is accepted.
    Choose(Ed->ZGroup[0], 1);
    ASSERT_TRUE(PressOK());
    EXPECT_EQ(Tactic(1).Group(0)->EntryDelay(), 0);
}

TEST_F(Ed6Tac, ATacticWithoutGroupsCanBeShownAndStored)
{
    TLorin6Tactic &T = Tactic(0);
    TLorin6Group *G = T.Group(0);
    // The tactic is left without any group.
    T.RemoveChild(G);
    delete G;
    TfrmEditLorin6Tactic *Ed = ShowTac(0);
    // Without groups the form shows the defaults: arm type 0 and group 2 off.
    EXPECT_EQ(Ed->G1SetType->currentIndex(), 0);
    EXPECT_FALSE(Ed->EnableGroup2->isChecked());
    PressEdit();
    Choose(Ed->ZGroup[3], 1);
    ASSERT_TRUE(PressOK());
    // The store creates group 1, holding the single zone for input 3.
    ASSERT_EQ(T.GroupCount(), 1);
    EXPECT_EQ(T.Group(0)->ZoneCount(), 1);
}
