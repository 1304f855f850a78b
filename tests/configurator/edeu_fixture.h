#pragma once
// Set-up of the expansion-unit editor tests: the registries, a small window
// of the tests that plays the main window's part (the tree that borrows the
// editor's menu, the container the panel docks into, edit mode, the OK
// handler), message boxes answered and recorded, and QTest input helpers.
#include "common/utext.h"
#include "configurator/editors/edtempl.h"
#include "widgets/msgbox.h"
#include "model/deveu.h"
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QTreeWidget;

namespace edeu {

class THost : public QWidget, public TEditorHost {
public:
    THost();
    ~THost() override;

    void BeginEdit() override;
    void EndEdit() override;
    void RefreshConfigTree() override;

    // Docks the element's editor (another one is undocked first) and shows
    // the element in it, as the configuration page does.
    TfrmClassEditTemplate *Show(TCfgCell *Cell);
    // The OK button: true when the edit was stored. A refusal's message is
    // shown unless it is empty, and edit mode stays on.
    bool OK();
    // The Отмена button.
    void Cancel();

    QTreeWidget *Tree = nullptr;
    QFrame *Container = nullptr;
    TfrmClassEditTemplate *Editor = nullptr;
    bool InEdit = false;
    int Begins = 0;
    int Ends = 0;
    int Refreshes = 0;
};

// Elements made the way the model makes them. With Spy set, the element is
// of a subclass of the family's class that counts its destruction in Freed().
int &Freed();
TCustomEUGroup *AddGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t Indicator, bool Spy = false);
TCustomEUZone *AddZone(TCustomEUGroup &Group, uint16_t Connection, const QString &Name = QString(),
                       bool Spy = false);

class EUEditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new configuration of a family (created as the program creates one),
    // marked unchanged.
    std::unique_ptr<TDevice> NewDevice(const TCellClass &Cls);
    template <typename T>
    T *Ed() const
    {
        return dynamic_cast<T *>(Host->Editor);
    }

    // Frees the cached editors, as closing a configuration does.
    void DropEditors();
    // Texts of the boxes shown since the last call.
    QStringList TakeBoxes();
    // "Редактировать" through its shortcut, with the tree focused.
    void F4();
    // A menu shortcut (Del, Ins) pressed in the tree.
    void TreeKey(int Key);
    // Picks a row of a list as the user does: the list's popup opened, the
    // row reached with the keys, Enter. Expect: the list then shows the row.
    void Choose(QComboBox *List, int Row, bool Expect = true);
    // Replaces the text of an edit box by typing.
    void Type(QLineEdit *Edit, const QString &Text);
    void Click(QCheckBox *Box);
    QWidget *Focus() const;

    std::unique_ptr<THost> Host;
    std::vector<TMsgBoxRequest> Shown;
};

} // namespace edeu
