#pragma once
// The viewer of the Lorin6 alarm memory read from the panel (class ID 105):
// the events of the two halves of the memory in two lists, and a command
// that empties the memory.
#include "configurator/editors/edtempl.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

class TfrmEditAlmMem : public TfrmClassEditTemplate {
    Q_OBJECT
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditAlmMem(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID) { return ClassID == 105; }

    // "Очистить память тревог" and "Очистить" (Del): empties the alarm
    // memory at once; this cannot be undone and marks nothing modified.
    void ClearMemClick();

    // Components (objectName as the component name).
    QLabel *MemG1Label = nullptr;
    QListWidget *MemG1 = nullptr;
    QLabel *MemG2Label = nullptr;
    QListWidget *MemG2 = nullptr;
    QPushButton *ClearMem = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;
    QAction *PopupClear = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;

private:
    void FormCreate();
};
