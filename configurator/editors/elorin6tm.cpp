/*
 * Edits one Lorin6 cell of the key-table class: a grid of eight key rows (a 12-digit hexadecimal
 * code, a group, a master flag and a read flag) and two group lock flags. FormCreate builds the
 * controls and gives every group list the same three entries. LoadFromCell fills each row from the
 * cell's keys through LoadKeyRow. SaveToCell writes each row back through StoreKeyRow, which is
 * given the stored key so that a group value with no list entry is kept. Losing focus on a code
 * edit clears any text that is not a valid code, and UpdateControls titles the grid with the
 * caption of the cell's parent.
 */
#include "configurator/editors/elorin6tm.h"
#include "common/utext.h"
#include "configurator/editors/elorin6reg.h"
#include "widgets/msgbox.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

using namespace Lorin6Edit;

LORIN_DEFINE_EDITOR_CLASS(TfrmEditLorin6TM, TfrmClassEditTemplate, &TfrmEditLorin6TM::CanEdit)

namespace {
// Returns 0..15 for a hexadecimal digit of either case and -1 for anything else, so one call both
// checks and converts a digit; for example 'c' gives 12 - 10 + 10... more exactly 'c' - 'a' + 10 =
// 12.
int HexDigit(QChar C)
{
    const ushort U = C.unicode();
    if (U >= '0' && U <= '9')
        return U - '0';
    if (U >= 'A' && U <= 'F')
        return U - 'A' + 10;
    if (U >= 'a' && U <= 'f')
        return U - 'a' + 10;
    return -1;
}
} // namespace

QString KeyCodeToText(const TLorin6TMKey &Key)
{
    // The zero test covers the whole Code array, byte 0 included, even though only bytes 1..6 are
    // ever shown; a key whose only nonzero byte is byte 0 therefore shows as "000000000000".
    bool AllZero = true;
    for (uint8_t B : Key.Code)
        AllZero = AllZero && B == 0;
    if (AllZero)
        return QString();
    QString S;
    // Each byte becomes two zero-padded upper-case digits, so the text is always 12 characters
    // long; Code[1] = 0x0A adds "0A".
    for (size_t I = 1; I <= 6; ++I)
        S += QStringLiteral("%1").arg(Key.Code[I], 2, 16, QLatin1Char('0')).toUpper();
    return S;
}

bool KeyCodeTextValid(const QString &Text)
{
    // The length is checked first, so a short or long text is refused before any digit is looked
    // at.
    if (Text.size() != 12)
        return false;
    for (QChar C : Text)
        if (HexDigit(C) < 0)
            return false;
    return true;
}

TfrmEditLorin6TM::TfrmEditLorin6TM(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    FormCreate();
}

void TfrmEditLorin6TM::FormCreate()
{
    auto *Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *PanelLayout = new QVBoxLayout(Panel);
    PanelLayout->setContentsMargins(4, 4, 4, 4);
    PanelLayout->setSpacing(4);

    CfgTM = new QGroupBox(Panel);
    CfgTM->setObjectName(QStringLiteral("CfgTM"));
    auto *Grid = new QGridLayout(CfgTM);
    Compact(Grid);
    Grid->setHorizontalSpacing(6);
    Grid->addWidget(NewLabel(CfgTM, U("Код")), 0, 1);
    Grid->addWidget(NewLabel(CfgTM, U("Принадлежность")), 0, 2);
    Grid->addWidget(NewLabel(CfgTM, U("Мастер")), 0, 3, Qt::AlignHCenter);
    Grid->addWidget(NewLabel(CfgTM, U("Чтение")), 0, 4, Qt::AlignHCenter);
    for (int K = 0; K < 8; ++K) {
        const QString N = QString::number(K + 1);
        Grid->addWidget(NewLabel(CfgTM, N + QLatin1Char('.')), K + 1, 0);

        tmCode[size_t(K)] = new QLineEdit(CfgTM);
        tmCode[size_t(K)]->setObjectName(QStringLiteral("tmCode") + N);
        // The 12-character limit equals the length KeyCodeTextValid requires, so a valid code
        // always fits in the edit.
        SetTypingLimit(tmCode[size_t(K)], 12);
        // The filter is what sends this edit's focus-out events to eventFilter, which applies the
        // exit rule.
        tmCode[size_t(K)]->installEventFilter(this);
        Grid->addWidget(tmCode[size_t(K)], K + 1, 1);

        tmGroup[size_t(K)] = NewList(CfgTM, qPrintable(QStringLiteral("tmGroup") + N));
        Grid->addWidget(tmGroup[size_t(K)], K + 1, 2);

        tmMaster[size_t(K)] = new QCheckBox(CfgTM);
        tmMaster[size_t(K)]->setObjectName(QStringLiteral("tmMaster") + N);
        Grid->addWidget(tmMaster[size_t(K)], K + 1, 3, Qt::AlignHCenter);

        tmAckRead[size_t(K)] = new QCheckBox(CfgTM);
        tmAckRead[size_t(K)]->setObjectName(QStringLiteral("tmAckRead") + N);
        Grid->addWidget(tmAckRead[size_t(K)], K + 1, 4, Qt::AlignHCenter);
    }
    Grid->setColumnStretch(1, 2);
    Grid->setColumnStretch(2, 1);
    PanelLayout->addWidget(CfgTM);

    CfgLock = new QGroupBox(U("Блокировка"), Panel);
    CfgLock->setObjectName(QStringLiteral("CfgLock"));
    auto *LockLayout = new QHBoxLayout(CfgLock);
    Compact(LockLayout);
    LockLayout->setSpacing(12);
    LockG1 = new QCheckBox(U("Группа 1"), CfgLock);
    LockG1->setObjectName(QStringLiteral("LockG1"));
    LockG2 = new QCheckBox(U("Группа 2"), CfgLock);
    LockG2->setObjectName(QStringLiteral("LockG2"));
    LockLayout->addWidget(LockG1);
    LockLayout->addWidget(LockG2);
    LockLayout->addStretch(1);
    PanelLayout->addWidget(CfgLock);
    PanelLayout->addStretch(1);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);

    SetEditPanel(Panel);

    // Row 0 stands for the empty group and rows 1 and 2 for group values 0 and 1; LoadKeyRow and
    // StoreKeyRow rely on this offset of one.
    const QStringList Groups{U("(нет)"), U("Группа 1"), U("Группа 2")};
    tmGroup[0]->clear();
    tmGroup[0]->addItems(Groups);
    // Rows 1..7 copy row 0's entries, so all eight lists index the same way.
    for (int K = 1; K < 8; ++K) {
        tmGroup[size_t(K)]->clear();
        for (int I = 0; I < tmGroup[0]->count(); ++I)
            tmGroup[size_t(K)]->addItem(tmGroup[0]->itemText(I));
    }
}

bool TfrmEditLorin6TM::eventFilter(QObject *Obj, QEvent *E)
{
    // The focus moving to another control; not the window losing its
    // activation or a popup opening.
    if (E->type() == QEvent::FocusOut) {
        const auto Reason = static_cast<QFocusEvent *>(E)->reason();
        auto *Edit = qobject_cast<QLineEdit *>(Obj);
        // The exit rule runs only for line edits, which here are the eight code edits, since only
        // those have this filter installed.
        if (Edit && Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason)
            Guarded([this, Edit] { tmEditOnExit(Edit); });
    }
    return TfrmClassEditTemplate::eventFilter(Obj, E);
}

void TfrmEditLorin6TM::tmEditOnExit(QLineEdit *Edit)
{
    if (!KeyCodeTextValid(Edit->text()))
        Edit->clear();
}

void TfrmEditLorin6TM::LoadKeyRow(int Row, const TLorin6TMKey &Key)
{
    const size_t R = size_t(Row);
    SetLimitedText(tmCode[R], KeyCodeToText(Key));
    // FFFFh is the empty slot, row 0; group v shows row v+1.
    SelectRowKeeping(tmGroup[R], Key.Group == TLorin6TMKey::EmptyGroup ? 0 : int(Key.Group) + 1, Key.Group);
    tmMaster[R]->setChecked(Key.Master != 0);
    tmAckRead[R]->setChecked(Key.ReadAtPowerUp != 0);
}

TLorin6TMKey TfrmEditLorin6TM::StoreKeyRow(int Row, const TLorin6TMKey &Stored) const
{
    const size_t R = size_t(Row);
    TLorin6TMKey Key;
    Key.Master = tmMaster[R]->isChecked() ? 1 : 0;
    Key.ReadAtPowerUp = tmAckRead[R]->isChecked() ? 1 : 0;
    // currentIndex is -1 when no entry is selected, which is the case where the stored group word
    // is kept as it was.
    const int GroupRow = tmGroup[R]->currentIndex();
    // Row 0 stores FFFFh; a group word that had no row stays as it was.
    Key.Group = GroupRow >= 0 ? uint16_t(GroupRow - 1) : uint16_t(KeptValue(tmGroup[R], Stored.Group));
    Key.Code.fill(0);
    // OK by Enter leaves the focus in the edit, so its exit rule may not
    // have run: a text that is not 12 hexadecimal digits stores the empty
    // code, as the exit rule would have left it.
    const QString Text = tmCode[R]->text();
    if (KeyCodeTextValid(Text))
        for (int I = 0; I < 6; ++I)
            Key.Code[size_t(I) + 1] = uint8_t(HexDigit(Text[2 * I]) * 16 + HexDigit(Text[2 * I + 1]));
    return Key;
}

void TfrmEditLorin6TM::LoadFromCell(TCfgCell *Cell)
{
    if (!Cell)
        return;
    // A null cell is skipped here, but a cell of another class is not skipped: it is reported
    // through InvalidCast.
    auto *TM = dynamic_cast<TLorin6TM *>(Cell);
    if (!TM)
        InvalidCast();
    // Key numbers in the cell start at 1, and row K-1 shows key K.
    for (int K = 1; K <= TLorin6TM::KeyCount; ++K)
        LoadKeyRow(K - 1, TM->GetTM(K));
    LockG1->setChecked(TM->GetTMLock(0) != 0);
    LockG2->setChecked(TM->GetTMLock(1) != 0);
}

void TfrmEditLorin6TM::SaveToCell(TCfgCell *Cell)
{
    // Unlike LoadFromCell, there is no early return on a null cell here; a null pointer fails the
    // cast and goes to InvalidCast.
    auto *TM = dynamic_cast<TLorin6TM *>(Cell);
    if (!TM)
        InvalidCast();
    for (int K = 1; K <= TLorin6TM::KeyCount; ++K)
        TM->SetTM(K, StoreKeyRow(K - 1, TM->GetTM(K)));
    TM->SetTMLock(0, LockG1->isChecked() ? 1 : 0);
    TM->SetTMLock(1, LockG2->isChecked() ? 1 : 0);
}

void TfrmEditLorin6TM::UpdateControls()
{
    // The caption of the tactic the key table belongs to.
    const TCfgCell *C = Cell();
    CfgTM->setTitle(C && C->Parent() ? C->Parent()->GetCaption() : QString());
}
