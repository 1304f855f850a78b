/*
 * Edits one tactic through a single panel. FormCreate builds the panel: group sections top left,
 * relay and К2 outputs top right, and the zone table below. It then fills every list. LoadFromCell
 * copies the groups, output settings, zone rows and tamper outputs into the controls.
 * UpdateControls then enables or disables controls by the manual Рута-Центр case, the second-group
 * box and the output modes. SaveToCell rebuilds the tactic's groups and zones from the controls.
 * Beforehand it moves the old groups and outputs into a backup tactic, and it restores them from
 * there if any step throws. The relay and 18 kHz boxes of a row are kept opposite by two handlers
 * guarded by FToggling.
 */
#include "configurator/editors/elorin6tac.h"
#include "common/exceptions.h"
#include "common/utext.h"
#include "configurator/editors/elorin6reg.h"
#include "widgets/msgbox.h"
#include "model/lorin6.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

using namespace Lorin6Edit;

LORIN_DEFINE_EDITOR_CLASS(TfrmEditLorin6Tactic, TfrmClassEditTemplate, &TfrmEditLorin6Tactic::CanEdit)

namespace {
// The manual Рута-Центр tactic: the second tactic of a device that uses the
// Рута-Центр protocol.
bool ManualRuta(const TLorin6Tactic *T)
{
    // A null tactic, or one whose parent is not a TLorin6Device, gives false and is treated as an
    // ordinary tactic.
    const auto *D = T ? dynamic_cast<const TLorin6Device *>(T->Parent()) : nullptr;
    return D && D->IsRuta() && T->Kind() != 0;
}

// The value a list stands for: its selected row mapped by Value, or the
// value it keeps when no row is selected.
template <typename F>
uint16_t ListValue(const QComboBox *List, F Value)
{
    // Row -1 means SelectRowKeeping found no row for the value, so the kept value is used, or 0 if
    // nothing was kept. The result is narrowed to 16 bits.
    const int Row = List->currentIndex();
    return uint16_t(Row >= 0 ? Value(Row) : KeptValue(List, 0));
}

uint16_t RowValue(const QComboBox *List)
{
    return ListValue(List, [](int Row) { return Row; });
}

uint16_t DelayValue(const QComboBox *List)
{
    // The delay lists are filled from DelayTable in FormCreate, so row N stands for
    // DelayTable[N].Value, not for N itself.
    return ListValue(List, [](int Row) { return int(DelayTable[Row].Value); });
}

// Bits of a zone's Outputs and of the tamper outputs.
constexpr uint16_t kOutLR2 = 1;
// These bits can be combined: 6 means relay and 18 kHz together, and 1 is the К2 output alone.
constexpr uint16_t kOutRele = 2;
constexpr uint16_t kOutM18 = 4;

void LoadGroupSection(QComboBox *SetType, QComboBox *DelayIn, QComboBox *DelayOut, const TLorin6Group *G)
{
    // A missing group shows the first row of each of the three lists.
    if (!G) {
        SelectRowKeeping(SetType, 0, 0);
        SelectRowKeeping(DelayIn, 0, 0);
        SelectRowKeeping(DelayOut, 0, 0);
        return;
    }
    // The arm type is used directly as its row. A type beyond the list's rows shows no selection
    // and is kept for the store.
    SelectRowKeeping(SetType, G->ArmType(), G->ArmType());
    // A delay that is in no row of the table shows no row and is stored
    // back unchanged.
    SelectRowKeeping(DelayIn, DelayRow(G->EntryDelay()), G->EntryDelay());
    SelectRowKeeping(DelayOut, DelayRow(G->ExitDelay()), G->ExitDelay());
}

std::unique_ptr<TLorin6Group> NewGroup(uint16_t Number, const QComboBox *SetType, const QComboBox *DelayIn,
                                       const QComboBox *DelayOut)
{
    // The caller owns the new group until a tactic has accepted it through AddChild.
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(Number);
    G->SetArmType(RowValue(SetType));
    G->SetEntryDelay(DelayValue(DelayIn));
    G->SetExitDelay(DelayValue(DelayOut));
    return G;
}

void CopyOutputs(const TLorin6Tactic &From, TLorin6Tactic &To)
{
    // Index 1 is the relay and index 2 the К2 output. Together with the tamper outputs these are
    // the tactic-level values that SaveToCell overwrites, so copying them makes a full backup.
    for (int32_t I = 1; I <= 2; ++I) {
        To.SetReleMode(I, From.GetReleMode(I));
        To.SetReleTime(I, From.GetReleTime(I));
        To.SetReleWatch(I, From.GetReleWatch(I));
    }
    To.SetTamperOutputs(From.TamperOutputs());
}

// Moves every group of From into To, in list order; the groups keep their
// zones.
void MoveGroups(TLorin6Tactic &From, TLorin6Tactic &To)
{
    // The loop always takes index 0, because removing a group moves the next one to the front. It
    // stops when Group(0) yields null.
    while (TLorin6Group *G = From.Group(0)) {
        From.RemoveChild(G);
        try {
            To.AddChild(G);
        } catch (...) {
            From.AddChild(G);
            throw;
        }
    }
}
} // namespace

TLorin6Zone *FindZoneByInput(const TLorin6Tactic &Tactic, uint16_t Input)
{
    // SaveToCell numbers a zone by its input row, so Input 0 finds the zone of ШЛ1.
    for (int32_t I = 0; I < Tactic.GroupCount(); ++I) {
        const TLorin6Group *G = Tactic.Group(I);
        for (int32_t K = 0; K < G->ZoneCount(); ++K)
            if (TLorin6Zone *Z = G->Zone(K); Z->Number() == Input)
                return Z;
    }
    return nullptr;
}

void FillGroupList(QComboBox *List, bool TwoGroups)
{
    // The row is read before clear(), which resets the selection. Example: row 2 (Группа 2)
    // refilled without the second group gives 2 < count 2 false, so row 0 is selected. A list with
    // no selection (-1) stays without one.
    const int Row = List->currentIndex();
    List->clear();
    List->addItem(U("(нет)"));
    List->addItem(U("Группа 1"));
    if (TwoGroups)
        List->addItem(U("Группа 2"));
    List->setCurrentIndex(Row < List->count() ? Row : 0);
}

// ---------------------------------------------------------------------------

TfrmEditLorin6Tactic::TfrmEditLorin6Tactic(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    FormCreate();
}

void TfrmEditLorin6Tactic::BuildGroups(QWidget *Panel)
{
    // Reaches the left column of the top row that FormCreate built: the panel layout's item 0 is
    // that row, and the row's item 0 is the column. FormCreate must add these layouts before
    // calling BuildGroups.
    auto *Column = static_cast<QBoxLayout *>(Panel->layout()->itemAt(0)->layout()->itemAt(0)->layout());
    // Builds the three-row grid of one section and returns the lists through the references. The
    // prefix names them, so G1 gives G1SetType, G1DelayIn and G1DelayOut.
    const auto Section = [](QGroupBox *Box, const char *Prefix, QComboBox *&SetType, QComboBox *&DelayIn,
                            QComboBox *&DelayOut) {
        auto *Grid = new QGridLayout(Box);
        Compact(Grid);
        const QString P = QString::fromLatin1(Prefix);
        SetType = NewList(Box, qPrintable(P + QStringLiteral("SetType")));
        DelayIn = NewList(Box, qPrintable(P + QStringLiteral("DelayIn")), 14);
        DelayOut = NewList(Box, qPrintable(P + QStringLiteral("DelayOut")), 14);
        Grid->addWidget(NewLabel(Box, U("Тип взятия/снятия"), SetType), 0, 0);
        Grid->addWidget(SetType, 0, 1);
        Grid->addWidget(NewLabel(Box, U("Задержка на вход"), DelayIn), 1, 0);
        Grid->addWidget(DelayIn, 1, 1);
        Grid->addWidget(NewLabel(Box, U("Задержка на выход"), DelayOut), 2, 0);
        Grid->addWidget(DelayOut, 2, 1);
        Grid->setColumnStretch(1, 1);
    };

    CfgGroup1 = new QGroupBox(U("Первая группа шлейфов"), Panel);
    CfgGroup1->setObjectName(QStringLiteral("CfgGroup1"));
    Section(CfgGroup1, "G1", G1SetType, G1DelayIn, G1DelayOut);
    Column->addWidget(CfgGroup1);

    // The check box is the second section's caption; it stays outside the
    // box, which it enables.
    EnableGroup2 = new QCheckBox(U("Вторая группа шлейфов"), Panel);
    EnableGroup2->setObjectName(QStringLiteral("EnableGroup2"));
    CfgGroup2 = new QGroupBox(Panel);
    CfgGroup2->setObjectName(QStringLiteral("CfgGroup2"));
    Section(CfgGroup2, "G2", G2SetType, G2DelayIn, G2DelayOut);
    Column->addWidget(EnableGroup2);
    Column->addWidget(CfgGroup2);
    Column->addStretch(1);

    // toggled also fires when code calls setChecked, for example during a load. EnableGroup2Click
    // then reaches UpdateControls, which returns at once while Updating() is true.
    GuardedConnect(EnableGroup2, &QCheckBox::toggled, this, &TfrmEditLorin6Tactic::EnableGroup2Click);
}

void TfrmEditLorin6Tactic::BuildZones(QWidget *Panel)
{
    CfgZones = new QGroupBox(U("Конфигурация шлейфов"), Panel);
    CfgZones->setObjectName(QStringLiteral("CfgZones"));
    auto *Grid = new QGridLayout(CfgZones);
    Compact(Grid);
    Grid->setHorizontalSpacing(6);
    const char *const Headings[] = {"Вход", "Тип", "Принадлежность", "Реле", "18 кГц", "К2"};
    for (int C = 0; C < 6; ++C)
        Grid->addWidget(NewLabel(CfgZones, U(Headings[C])), 0, C, C >= 3 ? Qt::AlignHCenter : Qt::Alignment());

    for (int R = 0; R < RowCount; ++R) {
        const size_t I = size_t(R);
        // Object names join Z1..Z6 or Tam with the column, so row 2 gives Z3Type and the label
        // text ШЛ3.
        const QString P = R == TamperRow ? QStringLiteral("Tam") : QStringLiteral("Z%1").arg(R + 1);
        ZInput[I] = NewLabel(CfgZones, R == TamperRow ? U("НСД") : U("ШЛ") + QString::number(R + 1), nullptr,
                             qPrintable(P + QStringLiteral("Input")));
        ZType[I] = NewList(CfgZones, qPrintable(P + QStringLiteral("Type")), 9);
        ZType[I]->setProperty("Tag", int(tagType));
        ZGroup[I] = NewList(CfgZones, qPrintable(P + QStringLiteral("Group")));
        ZGroup[I]->setProperty("Tag", int(tagGroup));
        ZRele[I] = new QCheckBox(CfgZones);
        ZRele[I]->setObjectName(P + QStringLiteral("Rele"));
        // UpdateControls finds a whole column of boxes by this Tag when it enables or disables
        // that column.
        ZRele[I]->setProperty("Tag", int(tagRele));
        ZM18[I] = new QCheckBox(CfgZones);
        ZM18[I]->setObjectName(P + QStringLiteral("M18"));
        ZM18[I]->setProperty("Tag", int(tagM18));
        ZLR2[I] = new QCheckBox(CfgZones);
        ZLR2[I]->setObjectName(P + QStringLiteral("LR2"));
        ZLR2[I]->setProperty("Tag", int(tagLR2));

        Grid->addWidget(ZInput[I], R + 1, 0);
        Grid->addWidget(ZType[I], R + 1, 1);
        Grid->addWidget(ZGroup[I], R + 1, 2);
        Grid->addWidget(ZRele[I], R + 1, 3, Qt::AlignHCenter);
        Grid->addWidget(ZM18[I], R + 1, 4, Qt::AlignHCenter);
        Grid->addWidget(ZLR2[I], R + 1, 5, Qt::AlignHCenter);

        // Each handler captures its row. Only the relay and 18 kHz boxes are coupled; the К2 box
        // has no handler.
        connect(ZRele[I], &QCheckBox::toggled, this, [this, R] { Guarded([this, R] { Z1ReleClick(R); }); });
        connect(ZM18[I], &QCheckBox::toggled, this, [this, R] { Guarded([this, R] { Z1M18Click(R); }); });
    }
    Grid->setColumnStretch(1, 2);
    Grid->setColumnStretch(2, 1);
    // The zone box goes into the panel's vertical layout after the top row, so BuildZones must run
    // after FormCreate has added that row.
    static_cast<QBoxLayout *>(Panel->layout())->addWidget(CfgZones);
}

void TfrmEditLorin6Tactic::BuildReles(QWidget *Panel)
{
    // Item 1 of the top row is the right column, which FormCreate gives stretch 1 so the wide mode
    // lists can grow.
    auto *Column = static_cast<QBoxLayout *>(Panel->layout()->itemAt(0)->layout()->itemAt(1)->layout());
    const auto Section = [](QGroupBox *Box, const char *Prefix, QComboBox *&Type, QComboBox *&Time,
                            QCheckBox *&Watch) {
        auto *Grid = new QGridLayout(Box);
        Compact(Grid);
        const QString P = QString::fromLatin1(Prefix);
        Type = NewList(Box, qPrintable(P + QStringLiteral("Type")));
        Time = NewList(Box, qPrintable(P + QStringLiteral("Time")));
        Watch = new QCheckBox(U("Следить за восст. шл."), Box);
        Watch->setObjectName(P + QStringLiteral("Watch"));
        // The mode list is wide: its label stands above it.
        Grid->addWidget(NewLabel(Box, U("Реакция"), Type), 0, 0, 1, 2);
        Grid->addWidget(Type, 1, 0, 1, 2);
        Grid->addWidget(NewLabel(Box, U("Время работы, сек"), Time), 2, 0);
        Grid->addWidget(Time, 2, 1);
        Grid->addWidget(Watch, 3, 0, 1, 2);
        Grid->setColumnStretch(1, 1);
    };
    CfgRele = new QGroupBox(U("Настройка реле"), Panel);
    CfgRele->setObjectName(QStringLiteral("CfgRele"));
    Section(CfgRele, "Rele", ReleType, ReleTime, ReleWatch);
    CfgLR2 = new QGroupBox(U("Настройка выхода К2 (C/Р 2)"), Panel);
    CfgLR2->setObjectName(QStringLiteral("CfgLR2"));
    Section(CfgLR2, "LR2", LR2Type, LR2Time, LR2Watch);
    Column->addWidget(CfgRele);
    Column->addWidget(CfgLR2);
    Column->addStretch(1);

    // activated fires only on a user's choice, not on setCurrentIndex from code, so loading and
    // UpdateControls do not trigger these handlers.
    GuardedConnect(ReleType, &QComboBox::activated, this, &TfrmEditLorin6Tactic::ReleTypeClick);
    GuardedConnect(LR2Type, &QComboBox::activated, this, &TfrmEditLorin6Tactic::LR2TypeClick);
}

void TfrmEditLorin6Tactic::FormCreate()
{
    auto *Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Rows = new QVBoxLayout(Panel);
    Rows->setContentsMargins(4, 4, 4, 4);
    Rows->setSpacing(4);
    // The groups on the left and the two outputs on the right, the zone
    // table below.
    auto *Top = new QHBoxLayout;
    Top->setSpacing(4);
    // Two empty columns are added here. BuildGroups and BuildReles find them by position, 0 and 1,
    // so this order must stay.
    Top->addLayout(new QVBoxLayout);
    Top->addLayout(new QVBoxLayout, 1);
    for (int I = 0; I < 2; ++I)
        Top->itemAt(I)->layout()->setSpacing(2);
    Rows->addLayout(Top);
    BuildGroups(Panel);
    BuildReles(Panel);
    // The zone table comes after the top row, and the final stretch after the table keeps both at
    // the top.
    BuildZones(Panel);
    Rows->addStretch(1);
    // Tab order: the groups, the zone table row by row, then the outputs.
    std::vector<QWidget *> Order{G1SetType, G1DelayIn, G1DelayOut, EnableGroup2, G2SetType, G2DelayIn, G2DelayOut};
    for (int R = 0; R < RowCount; ++R)
        Order.insert(Order.end(), {ZType[size_t(R)], ZGroup[size_t(R)], ZRele[size_t(R)], ZM18[size_t(R)],
                                   ZLR2[size_t(R)]});
    Order.insert(Order.end(), {ReleType, ReleTime, ReleWatch, LR2Type, LR2Time, LR2Watch});
    // Each widget is chained to the next. The tamper row's two lists stay in the chain even though
    // UpdateControls always disables them.
    for (size_t I = 1; I < Order.size(); ++I)
        setTabOrder(Order[I - 1], Order[I]);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);

    SetEditPanel(Panel);

    // Each list is emptied first; the other lists of a kind copy the first.
    const auto CopyItems = [](QComboBox *From, std::initializer_list<QComboBox *> To) {
        for (QComboBox *L : To) {
            L->clear();
            for (int I = 0; I < From->count(); ++I)
                L->addItem(From->itemText(I));
        }
    };
    G1SetType->clear();
    for (const QString &S : ArmTypeNames)
        G1SetType->addItem(S);
    CopyItems(G1SetType, {G2SetType});
    G1DelayIn->clear();
    for (const TDelayEntry &E : DelayTable)
        G1DelayIn->addItem(E.Caption);
    CopyItems(G1DelayIn, {G1DelayOut, G2DelayIn, G2DelayOut});
    // Only row 0 gets the names directly. The loop copies them to rows 1 to 6, the tamper row
    // included.
    ZType[0]->clear();
    for (const QString &S : ZoneTypeNames)
        ZType[0]->addItem(S);
    ZGroup[0]->clear();
    // The zone group lists start with all three entries. FillGroupList later drops Группа 2 while
    // the second group is off.
    ZGroup[0]->addItems({U("(нет)"), U("Группа 1"), U("Группа 2")});
    for (int R = 1; R < RowCount; ++R) {
        CopyItems(ZType[0], {ZType[size_t(R)]});
        CopyItems(ZGroup[0], {ZGroup[size_t(R)]});
    }
    ReleType->clear();
    for (const QString &S : ReleModeNames)
        ReleType->addItem(S);
    CopyItems(ReleType, {LR2Type});
    ReleTime->clear();
    // The time lists show ReleReactTimes by index. LoadFromCell maps seconds to a row with
    // IndexOf, and SaveToCell maps a row back to seconds with Value.
    for (int32_t I = 0; I < ReleReactTimes.Count(); ++I)
        ReleTime->addItem(ReleReactTimes.Text(I));
    CopyItems(ReleTime, {LR2Time});
}

TLorin6Tactic *TfrmEditLorin6Tactic::Tactic() const
{
    // Returns null when there is no cell or the cell is not a tactic; ManualRuta accepts null.
    return dynamic_cast<TLorin6Tactic *>(Cell());
}

void TfrmEditLorin6Tactic::EnableGroup2Click()
{
    UpdateControls();
}

void TfrmEditLorin6Tactic::ReleTypeClick()
{
    UpdateControls();
}

void TfrmEditLorin6Tactic::LR2TypeClick()
{
    UpdateControls();
}

void TfrmEditLorin6Tactic::Z1ReleClick(int Row)
{
    // The handler returns during a load, and while the partner's handler is already changing this
    // row, so one click flips the partner once and nothing bounces back.
    if (FToggling || Updating())
        return;
    // FToggling stays set while the partner box is changed, so the partner's toggled handler stops
    // at the check above.
    const TFlagScope Scope(FToggling);
    QCheckBox *M18 = ZM18.at(size_t(Row));
    // A disabled 18 kHz box is left alone; UpdateControls disables that column outside manual
    // Рута-Центр. Otherwise the box becomes the opposite of the relay box, so ticking the relay
    // unticks 18 kHz.
    if (M18->isEnabled())
        M18->setChecked(!ZRele.at(size_t(Row))->isChecked());
}

void TfrmEditLorin6Tactic::Z1M18Click(int Row)
{
    if (FToggling || Updating())
        return;
    const TFlagScope Scope(FToggling);
    // The relay box is set even when disabled, always to the opposite of the 18 kHz box.
    ZRele.at(size_t(Row))->setChecked(!ZM18.at(size_t(Row))->isChecked());
}

void TfrmEditLorin6Tactic::LoadZoneRow(int Row, const TLorin6Tactic &T, bool TwoGroups)
{
    const size_t I = size_t(Row);
    // The group list is refilled before a row is chosen, so the Группа 2 row exists only with two
    // groups.
    FillGroupList(ZGroup[I], TwoGroups);
    const TLorin6Zone *Z = FindZoneByInput(T, uint16_t(Row));
    // An input with no zone shows type row 0, group "(нет)" and no outputs, so a store makes no
    // zone for it.
    if (!Z) {
        SelectRowKeeping(ZType[I], 0, 0);
        ZGroup[I]->setCurrentIndex(0);
        ZRele[I]->setChecked(false);
        ZLR2[I]->setChecked(false);
        ZM18[I]->setChecked(false);
        return;
    }
    // The zone type is used directly as its row; an unlisted type is kept for the store.
    SelectRowKeeping(ZType[I], Z->Type(), Z->Type());
    // The row of the zone's group: its place among the tactic's groups,
    // which the sections above show in the same order (group 1, group 2).
    int GroupRow = 0;
    // If the zone's parent matches no group, GroupRow stays 0 and the row shows "(нет)", so a
    // store drops that zone.
    for (int32_t K = 0; K < T.GroupCount(); ++K)
        if (T.Group(K) == Z->Parent())
            GroupRow = K + 1;
    ZGroup[I]->setCurrentIndex(GroupRow);
    // For example, Outputs 5 ticks К2 and 18 kHz but not the relay.
    ZRele[I]->setChecked((Z->Outputs() & kOutRele) != 0);
    ZLR2[I]->setChecked((Z->Outputs() & kOutLR2) != 0);
    ZM18[I]->setChecked((Z->Outputs() & kOutM18) != 0);
}

void TfrmEditLorin6Tactic::LoadFromCell(TCfgCell *Cell)
{
    // A null cell leaves the controls as they are.
    if (!Cell)
        return;
    auto *T = dynamic_cast<TLorin6Tactic *>(Cell);
    if (!T)
        InvalidCast();
    // While this scope is held, the coupling handlers and UpdateControls return at once, because
    // they check Updating(). The many setChecked and setCurrentIndex calls below therefore cause
    // no reactions.
    const auto Scope = UpdatingScope();

    LoadGroupSection(G1SetType, G1DelayIn, G1DelayOut, T->Group(0));
    // The second section is ticked exactly when a second group exists. Group(1) is read only when
    // there are at least two groups.
    const TLorin6Group *G2 = T->GroupCount() >= 2 ? T->Group(1) : nullptr;
    EnableGroup2->setChecked(G2 != nullptr);
    LoadGroupSection(G2SetType, G2DelayIn, G2DelayOut, G2);

    SelectRowKeeping(ReleType, T->GetReleMode(1), T->GetReleMode(1));
    // The time lists use IndexOf rather than SelectRowKeeping, so no value is kept for them. With
    // no row selected, SaveToCell stores the time of row 0.
    ReleTime->setCurrentIndex(ReleReactTimes.IndexOf(T->GetReleTime(1)));
    ReleWatch->setChecked(T->GetReleWatch(1) != 0);
    SelectRowKeeping(LR2Type, T->GetReleMode(2), T->GetReleMode(2));
    LR2Time->setCurrentIndex(ReleReactTimes.IndexOf(T->GetReleTime(2)));
    LR2Watch->setChecked(T->GetReleWatch(2) != 0);

    // Zone rows offer Группа 2 only when the tactic has exactly two groups.
    const bool TwoGroups = T->GroupCount() == 2;
    for (int R = 0; R < TamperRow; ++R)
        LoadZoneRow(R, *T, TwoGroups);

    const size_t Tam = TamperRow;
    // The tamper row shows fixed type and group rows. UpdateControls disables these two lists, and
    // SaveToCell reads only the row's three boxes.
    ZType[Tam]->setCurrentIndex(1);
    ZGroup[Tam]->setCurrentIndex(1);
    ZRele[Tam]->setChecked((T->TamperOutputs() & kOutRele) != 0);
    ZLR2[Tam]->setChecked((T->TamperOutputs() & kOutLR2) != 0);
    ZM18[Tam]->setChecked((T->TamperOutputs() & kOutM18) != 0);
}

void TfrmEditLorin6Tactic::UpdateControls()
{
    // The setChecked and setCurrentIndex calls below fire signals whose handlers would call back
    // here; this check stops that.
    if (Updating())
        return;
    const auto Scope = UpdatingScope();
    const bool M = ManualRuta(Tactic());

    SetControlEnabled(ZType[TamperRow], false);
    SetControlEnabled(ZGroup[TamperRow], false);

    // In the manual Рута-Центр case the second group is switched off and locked, so a store makes
    // only one group.
    if (M)
        EnableGroup2->setChecked(false);
    SetControlEnabled(EnableGroup2, !M);

    const bool B = EnableGroup2->isChecked();
    for (QWidget *W : {static_cast<QWidget *>(G2SetType), static_cast<QWidget *>(G2DelayIn),
                       static_cast<QWidget *>(G2DelayOut), static_cast<QWidget *>(CfgGroup2)})
        SetControlEnabled(W, B);
    // The second group and the К2 output exclude each other: while group 2 is on, the К2 list and
    // its box are disabled.
    SetControlEnabled(LR2Type, !B);
    SetControlEnabled(CfgLR2, !B);

    // Refilling here moves rows that showed Группа 2 back to row 0 when group 2 is switched off,
    // so a store drops their zones.
    for (int R = 0; R < TamperRow; ++R)
        FillGroupList(ZGroup[size_t(R)], B);

    // The box columns are found by their Tag. A box that is disabled is
    // unticked first.
    const auto Column = [this](int Tag, bool Enabled) {
        for (QCheckBox *Box : EditPanel()->findChildren<QCheckBox *>()) {
            if (Box->property("Tag").toInt() != Tag)
                continue;
            if (!Enabled)
                Box->setChecked(false);
            SetControlEnabled(Box, Enabled);
        }
    };
    // The 18 kHz column is usable only in the manual Рута-Центр case. Otherwise every box in it,
    // the tamper row's included, is unticked and disabled.
    Column(tagM18, M);

    // The manual case forces relay mode row 0 and locks it. The relay column still stays enabled,
    // because M is part of its condition below.
    if (M)
        ReleType->setCurrentIndex(0);
    SetControlEnabled(ReleType, !M);
    const int Rele = ReleType->currentIndex();
    // Time and watch apply only to mode row 1, while the relay column is enabled for rows 1 and 2.
    // For example, row 0 outside the manual case unticks and disables every relay box.
    SetControlEnabled(ReleTime, Rele == 1);
    SetControlEnabled(ReleWatch, Rele == 1);
    Column(tagRele, M || Rele == 1 || Rele == 2);

    const int LR2 = LR2Type->currentIndex();
    // The К2 output follows the same rule, and it is also disabled whenever the second group is
    // on.
    SetControlEnabled(LR2Time, LR2 == 1 && !B);
    SetControlEnabled(LR2Watch, LR2 == 1 && !B);
    Column(tagLR2, (LR2 == 1 || LR2 == 2) && !B);
}

void TfrmEditLorin6Tactic::SaveToCell(TCfgCell *Cell)
{
    auto *T = dynamic_cast<TLorin6Tactic *>(Cell);
    if (!T)
        InvalidCast();
    // Saved so that a refused store can restore the tactic's modified flag.
    const bool WasModified = T->GetModified();

    // The present groups (with their zones) and outputs are put aside, so
    // that a refused store can give them back exactly.
    auto Backup = std::make_unique<TLorin6Tactic>();
    CopyOutputs(*T, *Backup);
    std::vector<TLorin6Group *> NewGroups;
    try {
        // From here on, T has no groups. Any failure below reaches the catch, which rebuilds T
        // from Backup.
        MoveGroups(*T, *Backup);

        auto G1 = NewGroup(1, G1SetType, G1DelayIn, G1DelayOut);
        T->AddChild(G1.get());
        // NewGroups takes the raw pointer only after T has accepted the group, so the catch
        // removes and deletes exactly these groups. If AddChild throws, the unique_ptr still frees
        // the group.
        NewGroups.push_back(G1.release());
        if (EnableGroup2->isChecked()) {
            auto G2 = NewGroup(2, G2SetType, G2DelayIn, G2DelayOut);
            T->AddChild(G2.get());
            NewGroups.push_back(G2.release());
        }

        for (int R = 0; R < TamperRow; ++R) {
            const size_t I = size_t(R);
            // Row 0 "(нет)" makes no zone; a row shows a group only while
            // that group is being made.
            const int GroupIndex = ZGroup[I]->currentIndex() - 1;
            // For example, with Группа 2 chosen while only one group is made, GroupIndex 1 is not
            // below size 1, so the zone is skipped.
            if (GroupIndex < 0 || GroupIndex >= int(NewGroups.size()))
                continue;
            auto Z = std::make_unique<TLorin6Zone>();
            // The zone number is the input row, 0 for ШЛ1, which is what FindZoneByInput matches
            // on the next load.
            Z->SetNumber(uint16_t(R));
            Z->SetType(RowValue(ZType[I]));
            Z->SetOutputs(uint16_t((ZRele[I]->isChecked() ? kOutRele : 0) | (ZLR2[I]->isChecked() ? kOutLR2 : 0) |
                                   (ZM18[I]->isChecked() ? kOutM18 : 0)));
            // The zone is released only after the group has accepted it, so a throwing AddChild
            // still frees it.
            NewGroups[size_t(GroupIndex)]->AddChild(Z.get());
            Z.release();
        }

        const auto StoreRele = [T](int32_t Index, const QComboBox *Type, const QComboBox *Time,
                                   const QCheckBox *Watch) {
            T->SetReleMode(Index, RowValue(Type));
            // A time list without a selection stores the time of row 0.
            T->SetReleTime(Index, uint16_t(ReleReactTimes.Value(std::max(Time->currentIndex(), 0))));
            T->SetReleWatch(Index, Watch->isChecked() ? 1 : 0);
        };
        StoreRele(1, ReleType, ReleTime, ReleWatch);
        StoreRele(2, LR2Type, LR2Time, LR2Watch);

        const size_t Tam = TamperRow;
        // Tamper outputs use the same bits as a zone's Outputs.
        T->SetTamperOutputs(uint16_t((ZRele[Tam]->isChecked() ? kOutRele : 0) |
                                     (ZLR2[Tam]->isChecked() ? kOutLR2 : 0) | (ZM18[Tam]->isChecked() ? kOutM18 : 0)));

        // Any std::exception thrown anywhere in the block, this call's included, lands in the
        // catch.
        T->Validate();
    } catch (const std::exception &E) {
        MessageDlg(ExceptionMessage(E), TMsgDlgType::mtError, mbOK);
        // The new groups are removed and freed before the old ones are moved back, so T ends with
        // exactly its former groups and outputs.
        for (TLorin6Group *G : NewGroups) {
            T->RemoveChild(G);
            delete G;
        }
        CopyOutputs(*Backup, *T);
        MoveGroups(*Backup, *T);
        // Nothing was stored: the configuration is as modified as before.
        T->SetModified(WasModified);
        // Focus goes to the first zone type list. EAbort then ends the store without a second
        // message, as RejectInput does.
        ZType[0]->setFocus(Qt::OtherFocusReason);
        throw EAbort();
    }
    // The flag is set only after every step of the store has succeeded.
    T->SetModified(true);
}
