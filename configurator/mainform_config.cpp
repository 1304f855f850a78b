// The configuration page: the element tree, the docked editor of the selected
// element and the window's side of edit mode.
#include "configurator/editors/edcache.h"
#include "configurator/mainform.h"
#include "widgets/msgbox.h"
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
// Column 0 holds the element's address as an integer under this role; NodeCell turns it back into
// a pointer.
constexpr int kCellRole = Qt::UserRole;

// The node only records the element's address, so deleting the node or clearing the tree never
// frees the element.
QTreeWidgetItem *NewCellNode(TCfgCell *Cell)
{
    auto *N = new QTreeWidgetItem(QStringList{Cell->GetCaption()});
    N->setData(0, kCellRole, QVariant::fromValue(quintptr(Cell)));
    return N;
}
} // namespace

// A null node, or a node with no value under the role (read as 0), gives nullptr.
TCfgCell *TMainForm::NodeCell(const QTreeWidgetItem *Node)
{
    return Node ? reinterpret_cast<TCfgCell *>(Node->data(0, kCellRole).value<quintptr>()) : nullptr;
}

void TMainForm::ClearConfigTree()
{
    // Emptying the tree is no selection change the editor should follow.
    const QSignalBlocker Block(ConfigTree);
    ConfigTree->clear();
}

void TMainForm::BuildConfigTree(TDevice *Device)
{
    // The tree's signals stay blocked for the whole rebuild, so ConfigTreeChange does not run on
    // half-built nodes.
    const QSignalBlocker Block(ConfigTree);
    // Painting stops while nodes are added and resumes once the tree is whole.
    ConfigTree->setUpdatesEnabled(false);
    ConfigTree->clear();
    if (Device) {
        QTreeWidgetItem *Root = NewCellNode(Device);
        ConfigTree->addTopLevelItem(Root);
        // Recursion adds every visible descendant, so the whole element tree is listed before
        // expandAll.
        AddCellChildren(Root, Device);
        ConfigTree->expandAll();
    }
    // No node is selected after a build; the callers choose one.
    ConfigTree->setCurrentItem(nullptr);
    ConfigTree->setUpdatesEnabled(true);
}

void TMainForm::AddCellChildren(QTreeWidgetItem *ParentNode, TCfgCell *Cell)
{
    for (int32_t I = 0; I < Cell->ChildCount(); ++I) {
        TCfgCell *Child = Cell->Child(I);
        // Elements edited inside their parent get no node, nor does anything
        // below them.
        if (Child->Hidden())
            continue;
        QTreeWidgetItem *Node = NewCellNode(Child);
        ParentNode->addChild(Node);
        AddCellChildren(Node, Child);
    }
}

// The selection is restored by its position in parent-before-children order. For example, if the
// fourth node (position 3) was selected and the rebuild yields three nodes, the last one is
// chosen; with no selection, the root is chosen.
void TMainForm::RefreshConfigTree()
{
    // The selection's place among all nodes, each parent before its children.
    int Position = -1;
    if (QTreeWidgetItem *Sel = ConfigTree->currentItem()) {
        int I = 0;
        for (QTreeWidgetItemIterator It(ConfigTree); *It; ++It, ++I)
            if (*It == Sel) {
                Position = I;
                break;
            }
    }
    BuildConfigTree(FDevice.get());
    std::vector<QTreeWidgetItem *> Nodes;
    for (QTreeWidgetItemIterator It(ConfigTree); *It; ++It)
        Nodes.push_back(*It);
    if (Nodes.empty())
        return;
    QTreeWidgetItem *Target = Position < 0 ? Nodes.front()
                              : size_t(Position) >= Nodes.size() ? Nodes.back()
                                                                  : Nodes[size_t(Position)];
    // Selecting runs ConfigTreeChange, so the editor follows.
    ConfigTree->setCurrentItem(Target);
}

void TMainForm::ShowDevice()
{
    BuildConfigTree(FDevice.get());
    // BuildConfigTree always leaves no current item, so a non-empty tree always gets its root
    // selected here.
    if (!ConfigTree->currentItem() && ConfigTree->topLevelItemCount() > 0)
        ConfigTree->setCurrentItem(ConfigTree->topLevelItem(0));
    // ShowEditorFor is also called directly. A second call for the same element only sets the same
    // cell again.
    if (QTreeWidgetItem *Sel = ConfigTree->currentItem())
        ShowEditorFor(NodeCell(Sel));
}

void TMainForm::ShowEditorFor(TCfgCell *Cell)
{
    if (!Cell)
        return;
    TfrmClassEditTemplate *Editor = EditCache().GetEditorFor(Cell->ClassID());
    // Only a change of class swaps the docked editor; an editor of the same class is reused and
    // just given the new element.
    if (Editor != FEditor) {
        if (FEditor)
            FEditor->Undock();
        FEditor = Editor;
        Editor->Dock(EditorContainer, ConfigTree);
    }
    Editor->SetCell(Cell);
}

void TMainForm::ConfigTreeChange()
{
    // Returns at once when the tree is empty, for example after ClearConfigTree.
    if (ConfigTree->topLevelItemCount() == 0)
        return;
    if (QTreeWidgetItem *Node = ConfigTree->currentItem())
        ShowEditorFor(NodeCell(Node));
}

void TMainForm::ConfigTreeMouseDown(Qt::MouseButton Button, const QPoint &Pos)
{
    if (Button != Qt::RightButton)
        return;
    QTreeWidgetItem *Node = ConfigTree->itemAt(Pos);
    if (!Node)
        return;
    // The node under the pointer becomes current first, so the menu acts on it.
    ConfigTree->setCurrentItem(Node);
    if (QMenu *Menu = PopupMenuOf(ConfigTree))
        Menu->exec(ConfigTree->viewport()->mapToGlobal(Pos));
}

bool TMainForm::ConfigTreeKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    // Returning false leaves the key to the tree's own handling, which happens with any modifier
    // held.
    if (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    QTreeWidgetItem *Node = ConfigTree->currentItem();
    if (!Node)
        return false;
    // Right expands the whole subtree and Left collapses it. Other cases, such as Right on a leaf,
    // fall through to the default handling.
    if (Key == Qt::Key_Right && Node->childCount() > 0) {
        ExpandSubtree(Node, true);
        return true;
    }
    if (Key == Qt::Key_Left && Node->isExpanded()) {
        ExpandSubtree(Node, false);
        return true;
    }
    return false;
}

void TMainForm::BeginEdit()
{
    OKButton->show();
    SetDefaultButton(pgEdit, OKButton);
    CancelButton->show();
    SetCancelButton(pgEdit, CancelButton);
    FNavEnabled = false;
    // With the tree disabled, the selection, and with it the editor, cannot change until EndEdit.
    ConfigTree->setEnabled(false);
    FKeyPreview = false;
}

void TMainForm::EndEdit()
{
    // Undoes each step of BeginEdit.
    OKButton->hide();
    CancelButton->hide();
    SetDefaultButton(pgEdit, nullptr);
    SetCancelButton(pgEdit, nullptr);
    FNavEnabled = true;
    ConfigTree->setEnabled(true);
    FKeyPreview = true;
}

void TMainForm::OKButtonClick()
{
    if (FEditor) {
        try {
            FEditor->ApplyEdit();
        } catch (const std::exception &E) {
            // An editor that refused an input has shown its own box already.
            const QString Msg = ExceptionMessage(E);
            if (!Msg.isEmpty())
                MessageDlg(Msg, TMsgDlgType::mtError, mbOK);
            // A failed apply leaves the tree and the editor as they were; nothing is refreshed.
            return;
        }
    }
    // The rebuild shows edited captions and structure, and the editor follows the restored
    // selection.
    RefreshConfigTree();
}

void TMainForm::CancelButtonClick()
{
    // Cancelling leaves the tree untouched.
    if (FEditor)
        FEditor->CancelEdit();
}
