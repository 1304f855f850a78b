#pragma once
// Set-up of the Lorin6 editor tests: a default Lorin6 configuration, a small
// window with a tree (the host) and the container the editor panel docks
// into, an editor host that records the edit protocol, message boxes
// answered and recorded, and the user's actions on the editor's widgets.
#include "common/utext.h"
#include "configurator/editors/edtempl.h"
#include "widgets/msgbox.h"
#include "model/lorin6.h"
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QTreeWidget;

class TEd6Host : public TEditorHost {
public:
    void BeginEdit() override;
    void EndEdit() override;
    void RefreshConfigTree() override { ++Refreshes; }

    QTreeWidget *Tree = nullptr;
    int Begins = 0;
    int Ends = 0;
    int Refreshes = 0;
    bool InEdit = false;
};

class Ed6Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TLorin6Device &Dev() const { return *static_cast<TLorin6Device *>(Device.get()); }
    // Kind 0: the automated tactic; 1: the second one.
    TLorin6Tactic &Tactic(int Kind) const;

    // Docks the editor that the cache finds for Cell and shows the element,
    // as the main window does when its node is selected.
    TfrmClassEditTemplate *ShowCell(TCfgCell *Cell);
    template <typename E>
    E *Show(TCfgCell *Cell)
    {
        auto *Ed = dynamic_cast<E *>(ShowCell(Cell));
        EXPECT_NE(Ed, nullptr);
        return Ed;
    }
    // F4 with the focus on the tree: the editor's "Редактировать".
    void PressEdit();
    // The main window's OK (its ApplyEdit; the tree rebuild that follows is
    // the window's): true when the edit was stored; otherwise Raised holds
    // the message of the refusal.
    bool PressOK();
    // The main window's Отмена.
    void PressCancel();

public:
    // The user's actions.
    void Type(QLineEdit *Edit, const QString &Text);
    void Choose(QComboBox *List, int Row);
    void Click(QCheckBox *Box);
    // Moves the focus on, as Tab does.
    void Leave(QWidget *W);

    // Texts of the boxes shown since the last call; each must have been an
    // error box with an OK button.
    QStringList TakeBoxes();
    QWidget *Focus() const;

protected:
    std::unique_ptr<TDevice> Device;
    TEd6Host Host;
    std::unique_ptr<QWidget> Window;
    QTreeWidget *Tree = nullptr;
    QFrame *Container = nullptr;
    TfrmClassEditTemplate *Docked = nullptr;
    std::vector<TMsgBoxRequest> Boxes;
    QString Raised;
};
