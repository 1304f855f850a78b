/*
 * Shows a Lorin6 alarm memory cell in two lists and lets the user empty it. FormCreate builds the
 * panel: two labelled lists side by side, a clear button below them, and a popup action bound to
 * Del. Both the button and the action call ClearMemClick, which empties the memory through the
 * model and reloads the lists. LoadFromCell fills both lists from the cell's event lines and sends
 * each line to a list by its first character. No SaveToCell is defined, so the editor writes
 * nothing back.
 */
#include "configurator/editors/elorin6alm.h"
#include "common/utext.h"
#include "configurator/editors/elorin6reg.h"
#include "widgets/msgbox.h"
#include "model/lorin6.h"
#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace Lorin6Edit;

LORIN_DEFINE_EDITOR_CLASS(TfrmEditAlmMem, TfrmClassEditTemplate, &TfrmEditAlmMem::CanEdit)

TfrmEditAlmMem::TfrmEditAlmMem(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    FormCreate();
}

void TfrmEditAlmMem::FormCreate()
{
    auto *Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *Grid = new QGridLayout(Panel);

    MemG1 = new QListWidget(Panel);
    MemG1->setObjectName(QStringLiteral("MemG1"));
    MemG2 = new QListWidget(Panel);
    MemG2->setObjectName(QStringLiteral("MemG2"));
    MemG1Label = NewLabel(Panel, U("Группа 1"), MemG1, "MemG1Label");
    MemG2Label = NewLabel(Panel, U("Группа 2"), MemG2, "MemG2Label");
    ClearMem = new QPushButton(U("Очистить память тревог"), Panel);
    ClearMem->setObjectName(QStringLiteral("ClearMem"));
    GuardedConnect(ClearMem, &QPushButton::clicked, this, &TfrmEditAlmMem::ClearMemClick);

    Grid->addWidget(MemG1Label, 0, 0);
    Grid->addWidget(MemG2Label, 0, 1);
    Grid->addWidget(MemG1, 1, 0);
    Grid->addWidget(MemG2, 1, 1);
    Grid->addWidget(ClearMem, 2, 0, 1, 2, Qt::AlignLeft);
    Grid->setRowStretch(1, 1);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);
    PopupClear = PopupMenu->addAction(U("Очистить"));
    PopupClear->setObjectName(QStringLiteral("PopupClear"));
    PopupClear->setShortcut(QKeySequence(Qt::Key_Delete));
    GuardedConnect(PopupClear, &QAction::triggered, this, &TfrmEditAlmMem::ClearMemClick);

    SetEditPanel(Panel);
}

void TfrmEditAlmMem::ClearMemClick()
{
    // If the current cell is not an alarm memory, the click does nothing.
    auto *Mem = dynamic_cast<TLorin6AlmMem *>(Cell());
    if (!Mem)
        return;
    Mem->Clear();
    // Reloading refreshes both lists from the memory that was just cleared.
    LoadFromCell(Mem);
}

void TfrmEditAlmMem::LoadFromCell(TCfgCell *Cell)
{
    // A null cell leaves the lists as they are.
    if (!Cell)
        return;
    auto *Mem = dynamic_cast<TLorin6AlmMem *>(Cell);
    if (!Mem)
        InvalidCast();
    // Both lists are cleared first, so a reload replaces the old rows instead of adding to them.
    MemG1->clear();
    MemG2->clear();
    const QStringList &Events = Mem->Events();
    if (Events.isEmpty()) {
        MemG1->addItem(U("Нет событий"));
        MemG2->addItem(U("Нет событий"));
        return;
    }
    // The first character names the half: 1, 2, or X for both.
    for (const QString &Line : Events) {
        // An empty line has no half character, so Line.at(0) would be out of range.
        if (Line.isEmpty())
            continue;
        const QChar Half = Line.at(0);
        // The half character is dropped and at most 100 characters are kept. For example, "2Alarm"
        // adds "Alarm" to MemG2 only. A line that starts with any other character appears in
        // neither list.
        const QString Text = Line.mid(1, 100);
        if (Half == QLatin1Char('1') || Half == QLatin1Char('X'))
            MemG1->addItem(Text);
        if (Half == QLatin1Char('2') || Half == QLatin1Char('X'))
            MemG2->addItem(Text);
    }
}
