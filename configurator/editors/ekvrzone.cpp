/*
 * Edits one zone: its name, the input it is wired to, its type, one of three attributes and two
 * relay reactions. ZonePin lists the device's unit inputs Z1..Zn followed by the set inputs, and
 * ZoneEUPin picks the sub-input of a unit input. Every change of input, type or attribute goes
 * through ZoneTypeChange to UpdateControls, which greys out what does not apply and forces the set
 * type for a set input. SaveToCell builds the connection from the two lists, refuses a connection
 * another zone of the device already holds, and restores the zone's old fields when a setter
 * throws.
 */
#include "configurator/editors/ekvrzone.h"
#include "common/exceptions.h"
#include "common/utext.h"
#include "common/checked.h"
#include "configurator/editors/ekvrreg.h"
#include "widgets/msgbox.h"
#include "model/deveu.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using namespace EUEdit;

namespace {
// ZonePin rows for set inputs, placed after the unit rows. Kavora's "Set" is row 8 when it has
// eight units Z1..Z8; Lorin6-12's S1 and S2 are rows 6 and 7 when it has six.
constexpr int kKavoraSetRow = 8;
constexpr int kS1Row = 6, kS2Row = 7;
// The ZoneType row of the set type. Choosing it, or choosing a set input, greys out the attribute
// and relay boxes.
constexpr int kSetType = 2;
} // namespace

LORIN_DEFINE_EDITOR_CLASS(TfrmEditKvrZone, TfrmClassEditTemplate, &TfrmEditKvrZone::CanEdit)

bool TfrmEditKvrZone::CanEdit(int32_t ClassID) { return ClassID == 110 || ClassID == 114; }

TfrmEditKvrZone::TfrmEditKvrZone(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    setObjectName(QStringLiteral("frmEditKvrZone"));
    auto *Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Outer = new QVBoxLayout(Panel);
    auto *Grid = new QGridLayout;
    Outer->addLayout(Grid);

    ZoneName = new QLineEdit(Panel);
    ZoneName->setObjectName(QStringLiteral("ZoneName"));
    ZoneNameLabel = NewLabel(Panel, U("Название шлейфа"), ZoneName, "ZoneNameLabel");
    Grid->addWidget(ZoneNameLabel, 0, 0);
    Grid->addWidget(ZoneName, 1, 0, 1, 2);

    ZonePin = NewList(Panel, "ZonePin", 9);
    ZonePinLabel = NewLabel(Panel, U("Подключен ко входу"), ZonePin, "ZonePinLabel");
    ZoneEUPin = NewList(Panel, "ZoneEUPin");
    // The row is the SubInputOf value, so row 1 is the second sub-input.
    ZoneEUPin->addItems({QStringLiteral("Zone1"), QStringLiteral("Zone2"), QStringLiteral("Zone3"),
                         QStringLiteral("Zone4 (CL/Op)")});
    // These two labels name the input list as their focus control, so they
    // stay enabled when their own lists are greyed out.
    ZoneEUPinLabel = NewLabel(Panel, U("Вход УР"), ZonePin, "ZoneEUPinLabel");
    Grid->addWidget(ZonePinLabel, 2, 0);
    Grid->addWidget(ZoneEUPinLabel, 2, 1);
    Grid->addWidget(ZonePin, 3, 0);
    Grid->addWidget(ZoneEUPin, 3, 1);

    ZoneType = NewList(Panel, "ZoneType");
    ZoneType->addItems(EUZoneTypeNames());
    ZoneTypeLabel = NewLabel(Panel, U("Тип шлейфа"), ZonePin, "ZoneTypeLabel");
    Grid->addWidget(ZoneTypeLabel, 4, 0);
    Grid->addWidget(ZoneType, 5, 0);
    Grid->setColumnStretch(2, 1);
    for (QComboBox *L : {ZonePin, ZoneEUPin, ZoneType})
        L->setMinimumWidth(160);

    CfgZoneAttr = new QGroupBox(U("Атрибуты шлейфа"), Panel);
    CfgZoneAttr->setObjectName(QStringLiteral("CfgZoneAttr"));
    auto *AttrL = new QVBoxLayout(CfgZoneAttr);
    auto NewBox = [](QWidget *Parent, const QString &Caption, const char *Name) {
        auto *B = new QCheckBox(Caption, Parent);
        B->setObjectName(QString::fromLatin1(Name));
        return B;
    };
    Attr24H = NewBox(CfgZoneAttr, U("Круглосуточный"), "Attr24H");
    AttrPInWayOut = NewBox(CfgZoneAttr, U("Точка входа/Путь выхода"), "AttrPInWayOut");
    AttrWayInOut = NewBox(CfgZoneAttr, U("Путь входа/выхода"), "AttrWayInOut");
    for (QCheckBox *B : {Attr24H, AttrPInWayOut, AttrWayInOut})
        AttrL->addWidget(B);
    Outer->addWidget(CfgZoneAttr);

    AttrRele1 = NewBox(Panel, U("Реакция реле 1"), "AttrRele1");
    AttrRele2 = NewBox(Panel, U("Реакция реле 2"), "AttrRele2");
    Outer->addWidget(AttrRele1);
    Outer->addWidget(AttrRele2);
    Outer->addStretch(1);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);
    PopupMenu->setProperty("Tag", 0);
    PopupRemoveZone = PopupMenu->addAction(U("Удалить шлейф"));
    PopupRemoveZone->setObjectName(QStringLiteral("PopupRemoveZone"));
    PopupRemoveZone->setShortcut(QKeySequence(Qt::Key_Delete));

    GuardedConnect(PopupRemoveZone, &QAction::triggered, this, &TfrmEditKvrZone::PopupRemoveZoneClick);
    // Each handler passes its own control so ZoneTypeChange can tell which attribute box was
    // ticked.
    for (QComboBox *L : {ZonePin, ZoneType})
        connect(L, &QComboBox::currentIndexChanged, this, [this, L] { Guarded([this, L] { ZoneTypeChange(L); }); });
    for (QCheckBox *B : {Attr24H, AttrPInWayOut, AttrWayInOut})
        connect(B, &QCheckBox::toggled, this, [this, B] { Guarded([this, B] { ZoneTypeChange(B); }); });

    SetEditPanel(Panel);
}

TCustomEUZone *TfrmEditKvrZone::Zone() const { return dynamic_cast<TCustomEUZone *>(Cell()); }

void TfrmEditKvrZone::PopupRemoveZoneClick()
{
    TCustomEUZone *Z = Zone();
    if (!Z)
        return;
    TCustomEUGroup &G = Z->Group();
    // The group is marked, since the zone is about to be freed. The zone is detached before delete
    // so the group keeps no pointer to it.
    G.SetModified(true);
    G.RemoveChild(Z);
    delete Z;
    // Let go of the freed zone before the tree picks the next element.
    SetCell(nullptr);
    if (TEditorHost *H = EditorHost())
        H->RefreshConfigTree();
}

bool TfrmEditKvrZone::SetInputChosen(bool Kavora) const
{
    const int Row = ZonePin->currentIndex();
    // Kavora's set input is the single row 8; Lorin6-12 has two, rows 6 and 7.
    return Kavora ? Row == kKavoraSetRow : (Row == kS1Row || Row == kS2Row);
}

void TfrmEditKvrZone::LoadFromCell(TCfgCell *Cell)
{
    auto *Z = dynamic_cast<TCustomEUZone *>(Cell);
    if (!Z)
        return;
    const TCustomEUDevice &Dev = Z->Device();
    // The scope keeps the list and box handlers from running while the controls are filled.
    const auto Scope = UpdatingScope();

    ZonePin->clear();
    for (int32_t i = 1; i <= Dev.EUCount(); ++i)
        ZonePin->addItem(QStringLiteral("Z%1").arg(i));
    // Class 110 lists one set input; the others list S1 and S2 and relabel the relay boxes.
    if (Z->ClassID() == 110) {
        ZonePin->addItem(QStringLiteral("Set"));
        AttrRele1->setText(U("Реакция реле 1"));
        AttrRele2->setText(U("Реакция реле 2"));
    } else {
        ZonePin->addItem(QStringLiteral("S1"));
        ZonePin->addItem(QStringLiteral("S2"));
        AttrRele1->setText(U("Реакция реле"));
        AttrRele2->setText(U("Реакция С/Р 1"));
    }
    ZoneName->setText(Z->Name());
    // Rows follow the stored values: a zone with InputOf 2 and SubInputOf 1 shows "Z3" and
    // "Zone2", and a set input shows row 8.
    SetRow(ZonePin, Z->IsSetInput() ? kKavoraSetRow : Z->InputOf());
    SetRow(ZoneEUPin, Z->SubInputOf());
    SetRow(ZoneType, Z->Type());
    // Attribute holds a single value: 0 for none, or 1 to 3 for one of the boxes. RelayReaction is
    // a bit set, with bit 0 for relay 1 and bit 1 for relay 2, so 3 ticks both.
    Attr24H->setChecked(Z->Attribute() == 1);
    AttrPInWayOut->setChecked(Z->Attribute() == 2);
    AttrWayInOut->setChecked(Z->Attribute() == 3);
    AttrRele1->setChecked(Z->RelayReaction() & 1);
    AttrRele2->setChecked(Z->RelayReaction() & 2);
}

void TfrmEditKvrZone::ZoneTypeChange(QObject *Sender)
{
    if (Updating())
        return;
    {
        // Under the scope, the box changes made here do not re-enter this handler. Only ticking
        // enforces the rule; unticking leaves all the boxes clear.
        const auto Scope = UpdatingScope();
        // At most one attribute: ticking one unticks the others.
        auto *Box = qobject_cast<QCheckBox *>(Sender);
        if (Box && (Box == Attr24H || Box == AttrPInWayOut || Box == AttrWayInOut) && Box->isChecked()) {
            for (QCheckBox *B : {Attr24H, AttrPInWayOut, AttrWayInOut})
                B->setChecked(false);
            Box->setChecked(true);
        }
    }
    UpdateControls();
}

void TfrmEditKvrZone::UpdateControls()
{
    if (Updating())
        return;
    TCustomEUZone *Z = Zone();
    if (!Z)
        return;
    const auto Scope = UpdatingScope();
    const TCustomEUDevice &Dev = Z->Device();
    const bool Kavora = IsKavora(Dev);

    // An input without a row (a stored input outside the list) has no unit.
    const int Pin = ZonePin->currentIndex();
    // The sub-input list applies only to a unit row whose unit is present: Pin 2 needs
    // GetEUPresent(2). The set row, rows past EUCount and no row at all grey it out.
    SetControlEnabled(ZoneEUPin, Pin >= 0 && Pin != kKavoraSetRow && Pin < Dev.EUCount() && Dev.GetEUPresent(Pin));
    const bool SetInput = SetInputChosen(Kavora);
    // The type list is greyed only for a set input, but either a set input or the set type
    // disables the attributes and relays.
    const bool SetType = SetInput || ZoneType->currentIndex() == kSetType;
    SetControlEnabled(ZoneType, !SetInput);
    for (QCheckBox *B : {Attr24H, AttrPInWayOut, AttrWayInOut, AttrRele1, AttrRele2})
        SetControlEnabled(B, !SetType);
    // Forcing the set type and clearing the attributes runs under the scope, so the signals they
    // fire do not call back here. The relay boxes are greyed, not unticked.
    if (SetType) {
        for (QCheckBox *B : {Attr24H, AttrPInWayOut, AttrWayInOut})
            B->setChecked(false);
        ZoneType->setCurrentIndex(kSetType);
    }
}

void TfrmEditKvrZone::SaveToCell(TCfgCell *Cell)
{
    auto *Z = dynamic_cast<TCustomEUZone *>(Cell);
    if (!Z)
        return;
    const TCustomEUDevice &Dev = Z->Device();
    const bool Kavora = IsKavora(Dev);

    // The connection from the lists; the sub-input comes from its list also
    // while that list is greyed out. A list without a selection has no
    // address to give: a range error rather than a made-up input.
    const int Pin = ZonePin->currentIndex();
    uint16_t C = 0;
    if (Pin < 0)
        throw ERangeError();
    // A unit input passes its row and sub-input row, so Pin 2 with sub-input row 1 becomes
    // MakeZoneConnection(2, 1, false). S1 and S2 pass their rows 6 and 7 with sub-input 0.
    if (Kavora && Pin == kKavoraSetRow) {
        C = MakeZoneConnection(0, 0, true);
    } else if (!Kavora && (Pin == kS1Row || Pin == kS2Row)) {
        C = MakeZoneConnection(Pin, 0, false);
    } else {
        if (ZoneEUPin->currentIndex() < 0)
            throw ERangeError();
        C = MakeZoneConnection(Pin, ZoneEUPin->currentIndex(), false);
    }

    // The check covers every zone of the device, not only this group; the zone's own connection
    // passes.
    TCustomEUZone *Other = Dev.ZoneByConnection(C);
    if (Other && Other != Z) {
        ZonePin->setFocus();
        MessageDlg(U("Уже есть шлейф с таким подключением"), TMsgDlgType::mtError, mbOK);
        throw EAbort();
    }

    // What the zone holds now, to put back when a store fails half-way.
    TCustomEUZone Scratch;
    Scratch.SetName(Z->Name());
    Scratch.SetConnection(Z->Connection());
    Scratch.SetType(Z->Type());
    Scratch.SetAttribute(Z->Attribute());
    Scratch.SetRelayReaction(Z->RelayReaction());
    try {
        Z->SetName(ZoneName->text());
        Z->SetConnection(C);
        Z->SetType(RangeCheck<uint16_t>(ZoneType->currentIndex()));
        // The first ticked box in this order wins, though ZoneTypeChange keeps at most one ticked.
        const uint16_t Attr = Attr24H->isChecked()         ? 1
                              : AttrPInWayOut->isChecked() ? 2
                              : AttrWayInOut->isChecked()  ? 3
                                                           : 0;
        Z->SetAttribute(Attr);
        Z->SetRelayReaction(uint16_t((AttrRele1->isChecked() ? 1 : 0) | (AttrRele2->isChecked() ? 2 : 0)));
    } catch (const std::exception &E) {
        Z->SetName(Scratch.Name());
        Z->SetConnection(Scratch.Connection());
        Z->SetType(Scratch.Type());
        Z->SetAttribute(Scratch.Attribute());
        Z->SetRelayReaction(Scratch.RelayReaction());
        // The message is shown here, then the exception is rethrown so the caller also sees that
        // the save failed.
        MessageDlg(ExceptionMessage(E), TMsgDlgType::mtError, mbOK);
        throw;
    }
}
