/*
 * Edits the Touch Memory key table through a private working table, FWorkTM. LoadFromCell copies
 * every key and group lock into it, refills TMNumber, and resets the controls with FCurrentKey on
 * row 0. Choosing another row in TMNumber first writes the controls back under the old row, then
 * UpdateControls shows the new key. SaveToCell stores the shown key the same way, then copies the
 * working keys and the lock boxes into the cell. FillKeyList redraws the read-only summary from
 * the working table.
 */
#include "configurator/editors/ekvrtm.h"
#include "common/utext.h"
#include "common/checked.h"
#include "configurator/editors/ekvrreg.h"
#include "widgets/msgbox.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace EUEdit;

namespace {
// Twelve hexadecimal digits, two per code byte. It caps the length of TMCode and is the only
// length ControlsToKey converts.
constexpr int kCodeDigits = 12;
constexpr int kListLines = 12;

QCheckBox *NewBox(QWidget *Parent, const QString &Caption, const QString &Name)
{
    auto *B = new QCheckBox(Caption, Parent);
    B->setObjectName(Name);
    return B;
}
} // namespace

LORIN_DEFINE_EDITOR_CLASS(TfrmEditKVRTM, TfrmClassEditTemplate, &TfrmEditKVRTM::CanEdit)

bool TfrmEditKVRTM::CanEdit(int32_t ClassID) { return ClassID == 112 || ClassID == 116; }

TfrmEditKVRTM::TfrmEditKVRTM(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    setObjectName(QStringLiteral("frmEditKVRTM"));
    auto *Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Outer = new QVBoxLayout(Panel);

    TMNumCfg = new QGroupBox(U("Номер Touch Memory"), Panel);
    TMNumCfg->setObjectName(QStringLiteral("TMNumCfg"));
    auto *KL = new QGridLayout(TMNumCfg);
    TMNumber = NewList(TMNumCfg, "TMNumber", 24);
    TMNumber->setMinimumWidth(70);
    KL->addWidget(TMNumber, 0, 0);
    TMCode = new QLineEdit(TMNumCfg);
    TMCode->setObjectName(QStringLiteral("TMCode"));
    TMCode->setMaxLength(kCodeDigits);
    TMCode->setMinimumWidth(140);
    TMCodeLabel = NewLabel(TMNumCfg, U("Код"), TMCode, "TMCodeLabel");
    KL->addWidget(TMCodeLabel, 1, 0);
    KL->addWidget(TMCode, 1, 1, 1, 2);
    TMGroupLabel = NewLabel(TMNumCfg, U("Группы"), nullptr, "TMGroupLabel");
    KL->addWidget(TMGroupLabel, 2, 0);
    auto *GL = new QHBoxLayout;
    for (int g = 0; g < 8; ++g) {
        TMGroup[g] = NewBox(TMNumCfg, QString::number(g + 1), QStringLiteral("TMGroup%1").arg(g + 1));
        GL->addWidget(TMGroup[g]);
    }
    GL->addStretch(1);
    KL->addLayout(GL, 2, 1, 1, 3);
    Master = NewBox(TMNumCfg, U("Мастер"), QStringLiteral("Master"));
    AckProg = NewBox(TMNumCfg, U("Прочитать код при включении"), QStringLiteral("AckProg"));
    KL->addWidget(Master, 3, 1);
    KL->addWidget(AckProg, 3, 2, 1, 2);
    TMRights = NewList(TMNumCfg, "TMRights");
    // The row is read as two bits, bit 0 for arm and bit 1 for disarm: row 3 "Взятие/Снятие"
    // grants both, and row 0 grants neither.
    TMRights->addItems({U("(нет)"), U("Взятие под охрану"), U("Снятие с охраны"), U("Взятие/Снятие")});
    TMRightsLabel = NewLabel(TMNumCfg, U("Права"), TMRights, "TMRightsLabel");
    KL->addWidget(TMRightsLabel, 4, 0);
    KL->addWidget(TMRights, 4, 1, 1, 2);
    KL->setColumnStretch(3, 1);
    Outer->addWidget(TMNumCfg);

    GroupBox1 = new QGroupBox(U("Блокировка групп"), Panel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *LL = new QHBoxLayout(GroupBox1);
    for (int g = 0; g < 8; ++g) {
        TMLock[g] = NewBox(GroupBox1, QString::number(g + 1), QStringLiteral("TMLock%1").arg(g + 1));
        LL->addWidget(TMLock[g]);
    }
    LL->addStretch(1);
    Outer->addWidget(GroupBox1);

    TMList = new QPlainTextEdit(Panel);
    TMList->setObjectName(QStringLiteral("TMList"));
    TMList->setReadOnly(true);
    TMList->setLineWrapMode(QPlainTextEdit::NoWrap);
    TMList->setFocusPolicy(Qt::ClickFocus);
    // A fixed-pitch font keeps the fixed-width fields of SlotLine in columns.
    QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Fixed.setFamily(QStringLiteral("Courier New"));
    Fixed.setStyleHint(QFont::Monospace);
    TMList->setFont(Fixed);
    Outer->addWidget(TMList, 1);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);
    PopupMenu->setProperty("Tag", 0);

    // Only the key list is wired; the other controls are read back when the key changes or the
    // form saves.
    GuardedConnect(TMNumber, &QComboBox::currentIndexChanged, this, &TfrmEditKVRTM::TMNumberChange);

    SetEditPanel(Panel);
    FormCreate();
}

TfrmEditKVRTM::~TfrmEditKVRTM() = default;

void TfrmEditKVRTM::FormCreate()
{
    // Created once per form; LoadFromCell overwrites its first MaxKeys keys and all eight locks
    // for each cell shown.
    FWorkTM = std::make_unique<TCustomEUTM>();
    FCurrentKey = 0;
}

QString TfrmEditKVRTM::CodeText(const TEUTMKey &Key)
{
    // A code whose bytes are all zero counts as unset: it is shown empty, and as "Не задан" in the
    // list.
    bool Empty = true;
    for (uint8_t B : Key.Code)
        Empty = Empty && B == 0;
    if (Empty)
        return QString();
    QString S;
    for (uint8_t B : Key.Code)
        S += QStringLiteral("%1").arg(uint(B), 2, 16, QLatin1Char('0')).toUpper();
    return S;
}

QString TfrmEditKVRTM::SlotLine(int32_t Number, const TEUTMKey &Key)
{
    // Every field has a fixed width. The number is padded to 4 ("1. " gets a space, "12. " is
    // already 4), followed by the 8-character status, 8 group digits or spaces, a space, the М and
    // П flags, a space, and the S and U rights.
    QString S = (QString::number(Number) + QStringLiteral(". ")).leftJustified(4, QLatin1Char(' '));
    S += CodeText(Key).isEmpty() ? U("Не задан") : U("Задан   ");
    for (int g = 0; g < 8; ++g)
        S += Key.InGroup[g] ? QChar(QLatin1Char(char('1' + g))) : QChar(QLatin1Char(' '));
    S += QLatin1Char(' ');
    S += Key.Master ? U("М") : QStringLiteral(" ");
    S += Key.ReadAtPowerUp ? U("П") : QStringLiteral(" ");
    S += QLatin1Char(' ');
    S += Key.ArmRight ? QStringLiteral("S") : QStringLiteral(" ");
    S += Key.DisarmRight ? QStringLiteral("U") : QStringLiteral(" ");
    return S;
}

void TfrmEditKVRTM::FillKeyList()
{
    QStringList Lines;
    for (int32_t i = 1; i <= kListLines; ++i)
        Lines << SlotLine(i, FWorkTM->GetTM(i)) + QStringLiteral("  ") +
                     SlotLine(i + kListLines, FWorkTM->GetTM(i + kListLines));
    TMList->clear();
    TMList->setPlainText(Lines.join(QLatin1Char('\n')));
}

TEUTMKey TfrmEditKVRTM::ControlsToKey() const
{
    TEUTMKey K;
    K.Master = Master->isChecked() ? 1 : 0;
    K.ReadAtPowerUp = AckProg->isChecked() ? 1 : 0;
    for (int g = 0; g < 8; ++g)
        K.InGroup[g] = TMGroup[g]->isChecked() ? 1 : 0;
    // Row -1 has no rights to give, so it raises rather than storing none.
    const int Rights = TMRights->currentIndex();
    if (Rights < 0)
        throw ERangeError();
    K.ArmRight = uint8_t(Rights & 1);
    K.DisarmRight = uint8_t((Rights >> 1) & 1);
    const QString Code = TMCode->text();
    // Any other length leaves Code as the TEUTMKey default. Twelve characters are read as six
    // hexadecimal pairs, so "01AB..." gives Code[0] 0x01 and Code[1] 0xAB.
    if (Code.size() == kCodeDigits)
        for (int j = 0; j < 6; ++j)
            K.Code[j] = uint8_t(StrToInt(QStringLiteral("$") + Code.mid(2 * j, 2)));
    return K;
}

void TfrmEditKVRTM::LoadFromCell(TCfgCell *Cell)
{
    auto *TM = dynamic_cast<TCustomEUTM *>(Cell);
    if (!TM)
        return;
    {
        // The scope keeps TMNumberChange from storing the stale controls while the list is
        // refilled and row 0 is selected.
        const auto Scope = UpdatingScope();
        const int32_t Max = TM->MaxKeys();
        for (int32_t k = 1; k <= Max; ++k)
            FWorkTM->SetTM(k, TM->GetTM(k));
        for (int32_t g = 1; g <= 8; ++g)
            FWorkTM->SetTMLock(g, TM->GetTMLock(g));

        TMNumber->clear();
        for (int32_t k = 1; k <= Max; ++k)
            TMNumber->addItem(QString::number(k));
        for (int g = 0; g < 8; ++g)
            TMLock[g]->setChecked(FWorkTM->GetTMLock(g + 1));

        TMNumber->setCurrentIndex(0);
        TMCode->clear();
        for (QCheckBox *B : TMGroup)
            B->setChecked(false);
        Master->setChecked(false);
        AckProg->setChecked(false);
        TMRights->setCurrentIndex(0);
        // Row 0 and FCurrentKey agree, so the next key switch stores the controls under slot 1.
        FCurrentKey = 0;

        // The Lorin6-12 panel has six groups.
        const bool Eight = TM->ClassID() == 112;
        for (int g = 6; g < 8; ++g) {
            TMGroup[g]->setVisible(Eight);
            TMLock[g]->setVisible(Eight);
            if (!Eight) {
                // Unticking the hidden lock boxes means SaveToCell writes false for groups 7 and
                // 8.
                TMGroup[g]->setChecked(false);
                TMLock[g]->setChecked(false);
            }
        }
    }
    FillKeyList();
}

void TfrmEditKVRTM::UpdateControls()
{
    if (Updating() || TMNumber->currentIndex() < 0)
        return;
    {
        const auto Scope = UpdatingScope();
        const TEUTMKey K = FWorkTM->GetTM(TMNumber->currentIndex() + 1);
        Master->setChecked(K.Master != 0);
        AckProg->setChecked(K.ReadAtPowerUp != 0);
        // The two rights bits give the row: arm only is 1, disarm only is 2, both is 3.
        TMRights->setCurrentIndex((K.ArmRight ? 1 : 0) + (K.DisarmRight ? 2 : 0));
        // A hidden group box (groups 7 and 8 of the six-group panel) stays
        // unticked, so the key leaves those groups.
        for (int g = 0; g < 8; ++g)
            TMGroup[g]->setChecked(K.InGroup[g] != 0 && !TMGroup[g]->isHidden());
        TMCode->setText(CodeText(K));
    }
    FillKeyList();
}

void TfrmEditKVRTM::TMNumberChange()
{
    if (Updating())
        return;
    const int Row = TMNumber->currentIndex();
    // Rows are 0-based and slots 1-based, so row 4 is key 5. Reselecting the row already shown
    // stores nothing.
    if (Row < 0 || Row == FCurrentKey)
        return;
    try {
        FWorkTM->SetTM(FCurrentKey + 1, ControlsToKey());
    } catch (...) {
        // The controls still describe the previous key: the list goes back
        // to its number, so that what is shown belongs together.
        const auto Scope = UpdatingScope();
        TMNumber->setCurrentIndex(FCurrentKey);
        throw;
    }
    // FCurrentKey moves only after the old key is stored, so a failed store leaves it on the old
    // row.
    FCurrentKey = Row;
    UpdateControls();
}

void TfrmEditKVRTM::SaveToCell(TCfgCell *Cell)
{
    auto *TM = dynamic_cast<TCustomEUTM *>(Cell);
    if (!TM)
        return;
    // ControlsToKey can raise here, before anything reaches the cell. Keys are copied up to the
    // cell's MaxKeys. The locks come from the boxes, which no handler copies into the working
    // table.
    FWorkTM->SetTM(FCurrentKey + 1, ControlsToKey());
    const int32_t Max = TM->MaxKeys();
    for (int32_t k = 1; k <= Max; ++k)
        TM->SetTM(k, FWorkTM->GetTM(k));
    for (int32_t g = 1; g <= 8; ++g)
        TM->SetTMLock(g, TMLock[g - 1]->isChecked());
}
