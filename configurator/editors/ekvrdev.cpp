/*
 * Edits the expansion-unit devices of class IDs 113 and 117: the constructor builds one panel with
 * name, mode, protocol, radio address, eight input boxes, two relay rows and a popup menu, then
 * FormCreate fills the time lists. LoadFromCell copies a TCustomEUDevice into the controls,
 * adapting captions, visibility and inputs 7–8 to whether it is a TKVRDevice. UpdateControls then
 * derives the enabled states and clears check boxes that no longer apply. SaveToCell checks the
 * radio address before writing anything back. The menu's Tag of 1 makes SetCell re-run
 * PopupMenuPopup for each element shown, so "Добавить группу" tracks the free group numbers.
 */
#include "configurator/editors/ekvrdev.h"
#include "common/utext.h"
#include "common/checked.h"
#include "configurator/editors/ekvrreg.h"
#include "widgets/msgbox.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <array>
#include <memory>

using namespace EUEdit;

namespace {
// Index 0 of DeviceMode: the only mode with a selectable protocol, and the mode shown for a device
// that is not a TKVRDevice.
constexpr int kCentralMode = 0;
// Both the typing limit of RS232PadAddr and the exact length that ValidRadioAddress demands.
constexpr int kAddressLength = 14;

QCheckBox *NewBox(QWidget *Parent, const QString &Caption, const QString &Name)
{
    auto *B = new QCheckBox(Caption, Parent);
    B->setObjectName(Name);
    return B;
}

// The controls of one relay record.
struct TReleRow {
    QCheckBox *En;
    QComboBox *On, *Work;
    QCheckBox *Watch;
    QComboBox *Change;
    QCheckBox *Special;
};

// Row 0 holds relay 1's controls and row 1 relay 2's, so the loops in LoadFromCell and SaveToCell
// pass the same index to GetRele and SetRele.
std::array<TReleRow, 2> ReleRows(const TfrmEditKVRDevice &F)
{
    return {{{F.EnRele1, F.Rele1On, F.Rele1Work, F.Rele1Watch, F.Rele1Change, F.Rele1Spec},
             {F.EnRele2, F.Rele2On, F.Rele2Work, F.Rele2Watch, F.Rele2Change, F.Rele2Spec}}};
}

// The radio address of the radio mode: exactly 14 decimal digits.
bool ValidRadioAddress(const QString &S)
{
    // SetLimitedText can load a stored address longer than the typing limit, so the length is
    // checked here too. For example, 13 digits fail, 14 digits pass, and 14 characters with one
    // letter fail.
    if (S.size() != kAddressLength)
        return false;
    for (QChar C : S)
        if (C < QLatin1Char('0') || C > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

// The descriptor's CanEdit is the static function below, so cached forms of this editor are reused
// for both class IDs.
LORIN_DEFINE_EDITOR_CLASS(TfrmEditKVRDevice, TfrmClassEditTemplate, &TfrmEditKVRDevice::CanEdit)

bool TfrmEditKVRDevice::CanEdit(int32_t ClassID) { return ClassID == 113 || ClassID == 117; }

TfrmEditKVRDevice::TfrmEditKVRDevice(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    setObjectName(QStringLiteral("frmEditKVRDevice"));
    auto *Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Outer = new QVBoxLayout(Panel);

    auto *Top = new QGridLayout;
    Outer->addLayout(Top);
    DeviceName = new QLineEdit(Panel);
    DeviceName->setObjectName(QStringLiteral("DeviceName"));
    DeviceNameLabel = NewLabel(Panel, U("Название прибора"), DeviceName, "DeviceNameLabel");
    Top->addWidget(DeviceNameLabel, 0, 0);
    Top->addWidget(DeviceName, 1, 0, 1, 2);
    DeviceMode = NewList(Panel, "DeviceMode");
    DeviceMode->addItems(KVRModeNames());
    DeviceModeLabel = NewLabel(Panel, U("Режим работы"), DeviceMode, "DeviceModeLabel");
    DeviceType = NewList(Panel, "DeviceType");
    DeviceType->addItems(EUProtocolNames());
    DeviceTypeLabel = NewLabel(Panel, U("Протокол обмена"), DeviceType, "DeviceTypeLabel");
    Top->addWidget(DeviceModeLabel, 2, 0);
    Top->addWidget(DeviceTypeLabel, 2, 1);
    Top->addWidget(DeviceMode, 3, 0);
    Top->addWidget(DeviceType, 3, 1);
    RS232PadAddr = new QLineEdit(Panel);
    RS232PadAddr->setObjectName(QStringLiteral("RS232PadAddr"));
    // A user types at most 14 characters, but a longer stored address loaded by SetLimitedText
    // stays whole until shortened.
    SetTypingLimit(RS232PadAddr, kAddressLength);
    RS232PadAddrLabel = NewLabel(Panel, U("Сетевой адрес ПЦН"), RS232PadAddr, "RS232PadAddrLabel");
    Top->addWidget(RS232PadAddrLabel, 4, 0);
    Top->addWidget(RS232PadAddr, 5, 0);
    Top->setColumnStretch(0, 1);
    Top->setColumnStretch(1, 1);

    CfgEU = new QGroupBox(U("Устройства расширения подключены ко входам"), Panel);
    CfgEU->setObjectName(QStringLiteral("CfgEU"));
    auto *EUL = new QHBoxLayout(CfgEU);
    // Eight boxes, Z1 to Z8. Boxes 1–6 are loaded and stored for every device, boxes 7–8 only for
    // a TKVRDevice.
    for (int i = 0; i < 8; ++i) {
        CfgEUBox[i] = NewBox(CfgEU, QStringLiteral("Z%1").arg(i + 1), QStringLiteral("CfgEU%1").arg(i + 1));
        EUL->addWidget(CfgEUBox[i]);
    }
    EUL->addStretch(1);
    Outer->addWidget(CfgEU);

    CfgRele = new QGroupBox(U("Программируемая реакция реле"), Panel);
    CfgRele->setObjectName(QStringLiteral("CfgRele"));
    auto *RL = new QGridLayout(CfgRele);
    int Col = 1;
    // Headers take columns 1 to 4; column 0 holds each relay's enable box.
    for (const char *Head : {"Задержка вкл, с", "Время работы, с", "Следить за шл.", "Переключение"})
        RL->addWidget(new QLabel(U(Head), CfgRele), 0, Col++);
    auto MakeRow = [&](int N, QCheckBox *&En, QComboBox *&On, QComboBox *&Work, QCheckBox *&Watch,
                       QComboBox *&Change, QCheckBox *&Special) {
        const QString P = QStringLiteral("Rele%1").arg(N);
        En = NewBox(CfgRele, QString(), QStringLiteral("EnRele%1").arg(N));
        On = NewList(CfgRele, (P + QStringLiteral("On")).toLatin1().constData());
        Work = NewList(CfgRele, (P + QStringLiteral("Work")).toLatin1().constData());
        Watch = NewBox(CfgRele, QString(), P + QStringLiteral("Watch"));
        Change = NewList(CfgRele, (P + QStringLiteral("Change")).toLatin1().constData());
        Change->addItems(EUSwitchingNames());
        Special = NewBox(CfgRele, QString(), P + QStringLiteral("Spec"));
        // Each relay takes two grid rows: relay 1 takes rows 1–2, relay 2 takes rows 3–4. The
        // second row is the Special box, spanning all five columns.
        const int Row = 1 + 2 * (N - 1);
        RL->addWidget(En, Row, 0);
        RL->addWidget(On, Row, 1);
        RL->addWidget(Work, Row, 2);
        RL->addWidget(Watch, Row, 3, Qt::AlignHCenter);
        RL->addWidget(Change, Row, 4);
        RL->addWidget(Special, Row + 1, 0, 1, 5);
    };
    MakeRow(1, EnRele1, Rele1On, Rele1Work, Rele1Watch, Rele1Change, Rele1Spec);
    MakeRow(2, EnRele2, Rele2On, Rele2Work, Rele2Watch, Rele2Change, Rele2Spec);
    Outer->addWidget(CfgRele);

    GroupBox1 = new QGroupBox(U("Информативность шлейфов"), Panel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *IL = new QVBoxLayout(GroupBox1);
    IL->addWidget(new QLabel(U("КЗ, Норма, Обрыв"), GroupBox1));
    Outer->addWidget(GroupBox1);
    Outer->addStretch(1);

    // Tag 1 makes SetCell emit aboutToShow after each element is loaded, so PopupMenuPopup
    // re-checks the insert item even without the menu being opened.
    PopupMenu = CreatePopupMenu(Panel, EditPopup, QStringLiteral("EditPopup"), U("Редактировать "));
    PopupMenu->setProperty("Tag", 1);
    PopupInsertGroup = PopupMenu->addAction(U("Добавить группу "));
    PopupInsertGroup->setObjectName(QStringLiteral("PopupInsertGroup"));
    PopupInsertGroup->setShortcut(QKeySequence(Qt::Key_Insert));

    GuardedConnect(PopupMenu, &QMenu::aboutToShow, this, &TfrmEditKVRDevice::PopupMenuPopup);
    GuardedConnect(PopupInsertGroup, &QAction::triggered, this, &TfrmEditKVRDevice::PopupInsertGroupClick);
    // The mode list and these four boxes are the only inputs that change other controls' states.
    // Each of them just reruns UpdateControls.
    GuardedConnect(DeviceMode, &QComboBox::currentIndexChanged, this, &TfrmEditKVRDevice::EnRele1Click);
    for (QCheckBox *B : {EnRele1, EnRele2, Rele1Spec, Rele2Spec})
        GuardedConnect(B, &QCheckBox::toggled, this, &TfrmEditKVRDevice::EnRele1Click);

    SetEditPanel(Panel);
    FormCreate();
}

// Rele1On is filled from EUReleReactTimes and its texts are copied into the other three lists. All
// four therefore share one index order, which IndexOf in LoadFromCell and Value in SaveToCell rely
// on.
void TfrmEditKVRDevice::FormCreate()
{
    Rele1On->clear();
    for (int32_t i = 0; i < EUReleReactTimes().Count(); ++i)
        Rele1On->addItem(EUReleReactTimes().Text(i));
    QStringList Items;
    for (int i = 0; i < Rele1On->count(); ++i)
        Items << Rele1On->itemText(i);
    for (QComboBox *L : {Rele2On, Rele1Work, Rele2Work}) {
        L->clear();
        L->addItems(Items);
    }
}

TCustomEUDevice *TfrmEditKVRDevice::Dev() const { return dynamic_cast<TCustomEUDevice *>(Cell()); }

void TfrmEditKVRDevice::EnRele1Click() { UpdateControls(); }

void TfrmEditKVRDevice::PopupMenuPopup()
{
    // When the cell is not a TCustomEUDevice the item keeps its previous state.
    TCustomEUDevice *D = Dev();
    if (!D)
        return;
    PopupInsertGroup->setEnabled(D->AvailableGroupCount() > D->GroupCount());
}

void TfrmEditKVRDevice::PopupInsertGroupClick()
{
    TCustomEUDevice *D = Dev();
    if (!D)
        return;
    // The first free number among those the device offers; while the item
    // is enabled there is one, but a stale shortcut must not add a group
    // numbered 0.
    int32_t Number = 0;
    // Example: four available numbers, groups 1 and 3 present → Number is 2; with all four present
    // Number stays 0 and nothing is added.
    for (int32_t n = 1; n <= D->AvailableGroupCount(); ++n)
        if (!D->GroupByNumber(n)) {
            Number = n;
            break;
        }
    if (Number == 0)
        return;
    // The first expansion unit whose indicator no group uses; else the
    // panel's own (for Kavora "LED ППК").
    int32_t Indicator = D->EUCount();
    // Defaults to EUCount(), one past the last unit index. Example: EUCount 8, units 0 and 2
    // present, a group using indicator 0 → Indicator is 2.
    for (int32_t i = 0; i < D->EUCount(); ++i)
        if (D->GetEUPresent(i) && !D->GroupByIndicator(i)) {
            Indicator = i;
            break;
        }
    // The unique_ptr frees the group if SetNumber, SetIndicator or AddChild throws. It is released
    // only after AddChild returns, and is not freed here after that.
    std::unique_ptr<TCustomEUGroup> G = D->CreateGroup();
    G->SetNumber(RangeCheck<uint16_t>(Number));
    G->SetIndicator(RangeCheck<uint16_t>(Indicator));
    D->AddChild(G.get());
    G.release();
    D->SetModified(true);
    // Refreshing the menu state right away disables Insert once the last free number is taken, so
    // the shortcut cannot fire again uselessly.
    if (TEditorHost *H = EditorHost())
        H->RefreshConfigTree();
    PopupMenuPopup();
}

void TfrmEditKVRDevice::LoadFromCell(TCfgCell *Cell)
{
    auto *D = dynamic_cast<TCustomEUDevice *>(Cell);
    if (!D)
        return;
    // Setting controls below raises toggled and currentIndexChanged, which reach UpdateControls.
    // That call returns at once while the scope is held; SetCell and BeginEdit call UpdateControls
    // after loading.
    const auto Scope = UpdatingScope();

    DeviceName->setText(D->Name());
    SetRow(DeviceType, D->Protocol());
    for (int i = 0; i < 6; ++i)
        CfgEUBox[i]->setChecked(D->GetEUPresent(i));
    const bool Kavora = IsKavora(*D);
    // Mode and radio address are shown only for what IsKavora reports.
    for (QWidget *W : {static_cast<QWidget *>(DeviceMode), static_cast<QWidget *>(DeviceModeLabel),
                       static_cast<QWidget *>(RS232PadAddr), static_cast<QWidget *>(RS232PadAddrLabel)})
        W->setVisible(Kavora);
    if (auto *K = dynamic_cast<TKVRDevice *>(D)) {
        SetRow(DeviceMode, K->Mode());
        SetLimitedText(RS232PadAddr, K->RadioAddress());
        for (int i = 6; i < 8; ++i) {
            SetControlEnabled(CfgEUBox[i], true);
            CfgEUBox[i]->setChecked(D->GetEUPresent(i));
        }
        EnRele1->setText(U("Реле 1"));
        EnRele2->setText(U("Реле 2"));
        Rele1Spec->setText(U("При тревоге включать Реле 1 до снятия с охраны"));
        Rele2Spec->setText(U("Включение Реле 2 на время задержек на вход/выход"));
    } else {
        // For a non-TKVRDevice the mode is forced to central, so UpdateControls enables the
        // protocol and disables the address. Inputs 7–8 are greyed and unchecked, and the relays
        // are captioned "Реле" and "К 1".
        DeviceMode->setCurrentIndex(kCentralMode);
        RS232PadAddr->clear();
        for (int i = 6; i < 8; ++i) {
            SetControlEnabled(CfgEUBox[i], false);
            CfgEUBox[i]->setChecked(false);
        }
        EnRele1->setText(U("Реле"));
        EnRele2->setText(U("К 1"));
        Rele1Spec->setText(U("При тревоге включать Реле до снятия с охраны"));
        Rele2Spec->setText(U("Включение К 1 на время задержек на вход/выход"));
    }

    const auto Rows = ReleRows(*this);
    for (int r = 0; r < 2; ++r) {
        const TEURele R = D->GetRele(r);
        Rows[r].En->setChecked(R.Enabled != 0);
        SetRow(Rows[r].On, EUReleReactTimes().IndexOf(R.OnDelay));
        SetRow(Rows[r].Work, EUReleReactTimes().IndexOf(R.WorkTime));
        Rows[r].Watch->setChecked(R.Watch != 0);
        SetRow(Rows[r].Change, R.Switching);
        Rows[r].Special->setChecked(R.Special != 0);
    }
}

void TfrmEditKVRDevice::UpdateControls()
{
    // Its own setChecked calls below raise toggled, which would reenter through EnRele1Click; the
    // guard makes those nested calls return.
    if (Updating())
        return;
    const auto Scope = UpdatingScope();

    const int Mode = DeviceMode->currentIndex();
    // Protocol is selectable only in central mode, and the radio address only in radio mode.
    SetControlEnabled(DeviceType, Mode == kCentralMode);
    SetControlEnabled(RS232PadAddr, Mode == int(KVRRadioMode));

    const bool En1 = EnRele1->isChecked(), Spec1 = Rele1Spec->isChecked();
    SetControlEnabled(Rele1On, En1);
    SetControlEnabled(Rele1Change, En1);
    SetControlEnabled(Rele1Spec, En1);
    // Example: En1 and Spec1 both checked → On, Change and Spec stay enabled, while Work and Watch
    // are greyed and Watch is cleared below.
    SetControlEnabled(Rele1Work, En1 && !Spec1);
    SetControlEnabled(Rele1Watch, En1 && !Spec1);

    // Relay 2's special reaction runs it for the delays, so it has no
    // on-delay of its own either.
    const bool En2 = EnRele2->isChecked(), Spec2 = Rele2Spec->isChecked();
    SetControlEnabled(Rele2On, En2 && !Spec2);
    SetControlEnabled(Rele2Work, En2 && !Spec2);
    SetControlEnabled(Rele2Watch, En2 && !Spec2);
    SetControlEnabled(Rele2Change, En2);
    SetControlEnabled(Rele2Spec, En2);

    // Dependent boxes are cleared when greyed out, so SaveToCell stores 0 for options that cannot
    // apply.
    if (!En1)
        Rele1Spec->setChecked(false);
    if (!(En1 && !Spec1))
        Rele1Watch->setChecked(false);
    if (!En2)
        Rele2Spec->setChecked(false);
    if (!(En2 && !Spec2))
        Rele2Watch->setChecked(false);
}

void TfrmEditKVRDevice::SaveToCell(TCfgCell *Cell)
{
    auto *D = dynamic_cast<TCustomEUDevice *>(Cell);
    if (!D)
        return;
    if (auto *K = dynamic_cast<TKVRDevice *>(D)) {
        // Raising EAbort before any field is written means ApplyEdit never reaches LeaveEditMode,
        // so the edit stays open with the focus on the address. In other modes the address text is
        // stored unchecked.
        if (DeviceMode->currentIndex() == int(KVRRadioMode) && !ValidRadioAddress(RS232PadAddr->text())) {
            MessageDlg(U("Неправильно введен адрес Радио-СРП"), TMsgDlgType::mtError, mbOK);
            RS232PadAddr->setFocus();
            throw EAbort();
        }
        K->SetMode(RangeCheck<uint16_t>(DeviceMode->currentIndex()));
        K->SetRadioAddress(RS232PadAddr->text());
        // Inputs 7–8 are written only for a TKVRDevice; other devices keep their stored values.
        D->SetEUPresent(6, CfgEUBox[6]->isChecked());
        D->SetEUPresent(7, CfgEUBox[7]->isChecked());
    }
    D->SetName(DeviceName->text());
    D->SetProtocol(RangeCheck<uint16_t>(DeviceType->currentIndex()));
    for (int i = 0; i < 6; ++i)
        D->SetEUPresent(i, CfgEUBox[i]->isChecked());

    const auto Rows = ReleRows(*this);
    for (int r = 0; r < 2; ++r) {
        TEURele R;
        R.Enabled = Rows[r].En->isChecked() ? 1 : 0;
        // The list index maps back to a time through the same EUReleReactTimes order used when
        // loading.
        R.OnDelay = EUReleReactTimes().Value(Rows[r].On->currentIndex());
        R.WorkTime = EUReleReactTimes().Value(Rows[r].Work->currentIndex());
        R.Watch = Rows[r].Watch->isChecked() ? 1 : 0;
        R.Special = Rows[r].Special->isChecked() ? 1 : 0;
        R.Switching = RangeCheck<uint16_t>(Rows[r].Change->currentIndex());
        D->SetRele(r, R);
    }
}
