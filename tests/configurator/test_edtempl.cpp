// The editor framework and the configuration page: the editor cache, docking
// and the lent menu, the edit protocol with the main window, the tree's
// refresh, mouse and keys, SetControlEnabled.
#include "conf_fixture.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "widgets/pagecontrol.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Counts the parent changes of a widget (a dock or an undock).
class TParentSpy : public QObject {
public:
    // Installs itself as an event filter on the widget. It only counts and never consumes an
    // event.
    explicit TParentSpy(QWidget *W) { W->installEventFilter(this); }
    int Changes = 0;
    bool eventFilter(QObject *, QEvent *E) override
    {
        // Qt sends ParentChange whenever the widget is reparented, and docking and undocking both
        // reparent the panel.
        if (E->type() == QEvent::ParentChange)
            ++Changes;
        // Returning false lets every event reach the widget as usual.
        return false;
    }
};

// Takes the message of the project's Exception, or what() of any other standard exception, so
// expectations compare one string.
std::string Msg(const std::exception &E)
{
    const auto *Ex = dynamic_cast<const Exception *>(&E);
    return Ex ? Ex->Message().toStdString() : E.what();
}
} // namespace

class EditorFramework : public TConfTest {
protected:
    // The test configuration open on the configuration page.
    void OpenTest()
    {
        // Start comes first, then CreateTestDevice. The assertions require a loaded device and the
        // configuration page as the current page.
        Start();
        CreateTestDevice();
        ASSERT_NE(Form->Device(), nullptr);
        ASSERT_EQ(Form->CurPage(), TMainForm::pgEdit);
    }
    QTreeWidgetItem *Node(const QString &Text) const
    {
        const auto L = Form->ConfigTree->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
        // Returns null when no node has that text; on duplicate texts it returns the first match
        // found.
        return L.isEmpty() ? nullptr : L.first();
    }
    QStringList Nodes() const
    {
        QStringList L;
        // The iterator visits every node in pre-order, collapsed or not, so the list matches the
        // tree's top-to-bottom order.
        for (QTreeWidgetItemIterator It(Form->ConfigTree); *It; ++It)
            L << (*It)->text(0);
        return L;
    }
    // Null when the current editor is not one of the test editors.
    TfrmTestEditorBase *Ed() const { return dynamic_cast<TfrmTestEditorBase *>(Form->Editor()); }
    void Select(const QString &Text)
    {
        QTreeWidgetItem *N = Node(Text);
        ASSERT_NE(N, nullptr) << Text.toStdString();
        // Making the node current is what makes the main form show that node's editor.
        Form->ConfigTree->setCurrentItem(N);
    }
    void KeyToTree(int K, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        // The focus is set first so that the key goes through the tree's own handling.
        Form->ConfigTree->setFocus();
        QTest::keyClick(Form->ConfigTree, Qt::Key(K), M);
    }
};

TEST_F(EditorFramework, TheCacheKeepsOneEditorPerClass)
{
    // Clears the cache so that the counts below start from zero.
    EditCache().Clear();
    // Instances counts forms across the whole run, so the test compares differences against
    // Before.
    const int Before = TfrmTestEditorBase::Instances;
    TfrmClassEditTemplate *A = EditCache().GetEditorFor(901);
    // A second request for 901 returns the same form and creates no new instance.
    EXPECT_EQ(EditCache().GetEditorFor(901), A);
    TfrmClassEditTemplate *B = EditCache().GetEditorFor(900);
    EXPECT_NE(A, B);
    // Class 901 maps to the cell editor and class 900 to the device editor.
    EXPECT_EQ(&A->EditorClass(), &TfrmTestCellEditor::StaticClass());
    EXPECT_EQ(&B->EditorClass(), &TfrmTestDeviceEditor::StaticClass());
    EXPECT_EQ(EditCache().Count(), 2);
    EXPECT_EQ(TfrmTestEditorBase::Instances, Before + 2);
    try {
        // Class 100 has no registered editor, so the request throws and the cache stays at two
        // forms.
        EditCache().GetEditorFor(100);
        ADD_FAILURE() << "no error";
    } catch (const std::exception &E) {
        EXPECT_EQ(Msg(E), "TClassEditCache.GetEditorFor: No editor for class");
    }
    EXPECT_EQ(EditCache().Count(), 2);

    // After Clear the next request makes a new form with its own panel.
    EditCache().Clear();
    EXPECT_EQ(EditCache().Count(), 0);
    auto *C = dynamic_cast<TfrmTestEditorBase *>(EditCache().GetEditorFor(901));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(TfrmTestEditorBase::Instances, Before + 3);
    // A new form uses its own Panel as the edit panel. A second SetEditPanel throws and leaves the
    // panel as it was.
    EXPECT_EQ(C->EditPanel(), C->Panel);
    try {
        C->SetEditPanel(new QWidget(C));
        ADD_FAILURE() << "no error";
    } catch (const std::exception &E) {
        EXPECT_EQ(Msg(E), "can not be called twice");
    }
    EXPECT_EQ(C->EditPanel(), C->Panel);
    EditCache().Clear();

    // The template answers only for 0; no registered editor for elements
    // edited inside their parent.
    EXPECT_TRUE(TfrmClassEditTemplate::StaticClass().CanEdit(0));
    EXPECT_FALSE(TfrmClassEditTemplate::StaticClass().CanEdit(1));
    // The template class comes first among the registered editor classes.
    EXPECT_EQ(ClassRegistry().EditorClasses().front(), &TfrmClassEditTemplate::StaticClass());
    EXPECT_EQ(FindEditorClass(1), nullptr);
    EXPECT_EQ(FindEditorClass(101), nullptr);
}

// The framework's own pieces as a concrete editor uses them.
class TfrmBareEditor : public TfrmClassEditTemplate {
public:
    using TfrmClassEditTemplate::CreatePopupMenu;
    using TfrmClassEditTemplate::TfrmClassEditTemplate;
    using TfrmClassEditTemplate::Updating;
    using TfrmClassEditTemplate::UpdatingScope;
};

TEST_F(EditorFramework, ThePopupMenuStartsWithTheEditItem)
{
    struct TCase {
        QString ItemName;
        QString Caption;
        QString ExpectedCaption;
    };
    // An empty caption gets the default edit caption. A given caption is kept unchanged, trailing
    // space included.
    const TCase Cases[] = {
        {QStringLiteral("PopupEdit"), QString(), U("Редактировать")},
        {QStringLiteral("EditPopup"), U("Редактировать "), U("Редактировать ")},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.ItemName.toStdString());
        TfrmBareEditor Ed;
        auto *Panel = new QWidget(&Ed);
        QAction *Item = nullptr;
        // CreatePopupMenu fills Item through its reference parameter, and it runs before the panel
        // is set.
        QMenu *Menu = Ed.CreatePopupMenu(Panel, Item, C.ItemName, C.Caption);
        Ed.SetEditPanel(Panel);
        ASSERT_NE(Menu, nullptr);
        ASSERT_NE(Item, nullptr);
        EXPECT_EQ(Menu->objectName(), QStringLiteral("PopupMenu"));
        // The new menu becomes the panel's context menu.
        EXPECT_EQ(PopupMenuOf(Panel), Menu);
        ASSERT_EQ(Menu->actions().size(), 1);
        EXPECT_EQ(Menu->actions().first(), Item);
        EXPECT_EQ(Menu->findChild<QAction *>(C.ItemName), Item);
        EXPECT_EQ(Item->text(), C.ExpectedCaption);
        EXPECT_EQ(Item->shortcut(), QKeySequence(Qt::Key_F4));
        EXPECT_FALSE(Ed.Editing());
        // Triggering the item enters edit mode and enables the panel. CancelEdit ends edit mode
        // before Ed goes out of scope.
        Item->trigger();
        EXPECT_TRUE(Ed.Editing());
        EXPECT_TRUE(Panel->isEnabled());
        Ed.CancelEdit();
    }
}

TEST_F(EditorFramework, TheUpdatingFlagFollowsItsScopesAndSurvivesAThrow)
{
    TfrmBareEditor Ed;
    EXPECT_FALSE(Ed.Updating());
    {
        // The scope object sets the flag for as long as it lives.
        const auto Outer = Ed.UpdatingScope();
        EXPECT_TRUE(Ed.Updating());
        {
            const auto Inner = Ed.UpdatingScope();
            EXPECT_TRUE(Ed.Updating());
        }
        // The inner scope gives back the state it found.
        EXPECT_TRUE(Ed.Updating());
    }
    EXPECT_FALSE(Ed.Updating());
    try {
        // The throw unwinds the scope, which clears the flag again.
        const auto Scope = Ed.UpdatingScope();
        throw Exception(QStringLiteral("x"));
    } catch (const Exception &) {
    }
    EXPECT_FALSE(Ed.Updating());
}

TEST_F(EditorFramework, DockingLendsTheMenuAndUndockingTakesItBack)
{
    TfrmTestCellEditor Ed(nullptr);
    QWidget Win;
    auto *L = new QVBoxLayout(&Win);
    // Host is the widget that borrows the menu, and Container receives the panel.
    auto *Host = new QTreeWidget(&Win);
    auto *Container = new QWidget(&Win);
    Container->setFixedSize(300, 200);
    L->addWidget(Host);
    L->addWidget(Container);
    Win.show();
    // Waits until the window is exposed so the visibility and geometry checks read real values.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Win));

    EXPECT_FALSE(Ed.IsDocked());
    // While undocked, the menu belongs to the panel.
    EXPECT_EQ(PopupMenuOf(Ed.Panel), Ed.PopupMenu);
    // Docking reparents the panel into Container, gives the menu to Host and adds the edit action
    // to Host.
    Ed.Dock(Container, Host);
    EXPECT_TRUE(Ed.IsDocked());
    EXPECT_EQ(Ed.Panel->parentWidget(), Container);
    EXPECT_EQ(Ed.Host(), Host);
    EXPECT_EQ(PopupMenuOf(Host), Ed.PopupMenu);
    EXPECT_EQ(PopupMenuOf(Ed.Panel), nullptr);
    EXPECT_TRUE(Host->actions().contains(Ed.PopupEdit));
    EXPECT_TRUE(Container->isVisible());
    EXPECT_TRUE(Ed.Panel->isVisible());
    // One turn of the event loop lets the panel be sized to fill Container.
    QTest::qWait(1);
    EXPECT_EQ(Ed.Panel->geometry(), QRect(QPoint(0, 0), Container->size()));

    // Undocking undoes every step of docking and also hides Container.
    Ed.Undock();
    EXPECT_FALSE(Ed.IsDocked());
    EXPECT_EQ(Ed.Panel->parentWidget(), &Ed);
    EXPECT_FALSE(Container->isVisible());
    EXPECT_EQ(PopupMenuOf(Host), nullptr);
    EXPECT_EQ(PopupMenuOf(Ed.Panel), Ed.PopupMenu);
    EXPECT_FALSE(Host->actions().contains(Ed.PopupEdit));
    EXPECT_EQ(Ed.Host(), nullptr);
    // A second Undock leaves the editor undocked.
    Ed.Undock();
    EXPECT_FALSE(Ed.IsDocked());

    // Edit without an element.
    try {
        // ApplyEdit with no cell set throws.
        Ed.ApplyEdit();
        ADD_FAILURE() << "no error";
    } catch (const std::exception &E) {
        EXPECT_EQ(Msg(E), "no cell defined");
    }
}

TEST_F(EditorFramework, BeginEditFocusesTheFirstControlOrLeavesTheFocus)
{
    TfrmTestCellEditor Ed(nullptr);
    TTestCell Cell(U("Элемент"));
    QWidget Win;
    auto *L = new QVBoxLayout(&Win);
    auto *Outside = new QLineEdit(&Win);
    auto *Container = new QWidget(&Win);
    Container->setFixedSize(300, 200);
    L->addWidget(Outside);
    L->addWidget(Container);
    Win.show();
    Win.activateWindow();
    // The window must be active for focusWidget to reflect the focus changes the editor makes.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Win));
    // Docked with Outside as its host, so that Outside is where the focus returns after the edit.
    Ed.Dock(Container, Outside);
    Ed.SetCell(&Cell);
    // Outside edit mode the panel stays disabled.
    EXPECT_FALSE(Ed.Panel->isEnabled());
    Ed.BeginEdit();
    EXPECT_TRUE(Ed.Editing());
    EXPECT_TRUE(Ed.Panel->isEnabled());
    // BeginEdit focuses the first enabled control, edName.
    EXPECT_EQ(QApplication::focusWidget(), Ed.edName);
    Ed.CancelEdit();
    EXPECT_FALSE(Ed.Editing());
    EXPECT_FALSE(Ed.Panel->isEnabled());
    // CancelEdit disables the panel and hands the focus back to the host.
    EXPECT_EQ(QApplication::focusWidget(), Outside);

    // With all three controls disabled, BeginEdit finds nothing to focus and leaves the focus on
    // Outside.
    for (QWidget *W : {static_cast<QWidget *>(Ed.edName), static_cast<QWidget *>(Ed.edError),
                       static_cast<QWidget *>(Ed.cbFlag)})
        W->setEnabled(false);
    Outside->setFocus();
    Ed.BeginEdit();
    EXPECT_EQ(QApplication::focusWidget(), Outside);
    Ed.CancelEdit();
    Ed.Undock();
}

TEST_F(EditorFramework, SelectionDocksTheEditorOfEachKind)
{
    OpenTest();
    TMainForm &F = *Form;
    // Hidden elements and everything below them get no node.
    EXPECT_EQ(Nodes(), (QStringList{QString(), U("Элемент 1"), U("Элемент 2"), U("Элемент 2.1")}));
    auto *DevEd = Ed();
    ASSERT_NE(DevEd, nullptr);
    EXPECT_EQ(&DevEd->EditorClass(), &TfrmTestDeviceEditor::StaticClass());
    EXPECT_TRUE(DevEd->IsDocked());
    // After opening, the device editor is docked but not in edit mode.
    EXPECT_FALSE(DevEd->Panel->isEnabled());

    // Selecting a cell swaps the editors: the cell editor docks and the device editor undocks.
    Select(U("Элемент 1"));
    auto *CellEd = Ed();
    ASSERT_NE(CellEd, nullptr);
    EXPECT_EQ(&CellEd->EditorClass(), &TfrmTestCellEditor::StaticClass());
    EXPECT_TRUE(CellEd->IsDocked());
    EXPECT_FALSE(DevEd->IsDocked());
    EXPECT_EQ(CellEd->Cell(), TMainForm::NodeCell(Node(U("Элемент 1"))));
    EXPECT_EQ(CellEd->edName->text(), U("Элемент 1"));
    // The tree now carries the cell editor's menu.
    EXPECT_EQ(PopupMenuOf(F.ConfigTree), CellEd->PopupMenu);

    // The same kind again: no new docking, only SetCell.
    TParentSpy Spy(CellEd->Panel);
    // Loads counts the cells the editor has loaded, so showing the second cell adds exactly one.
    const int Loads = CellEd->Loads;
    Select(U("Элемент 2.1"));
    EXPECT_EQ(Ed(), CellEd);
    EXPECT_EQ(Spy.Changes, 0);
    EXPECT_EQ(CellEd->Loads, Loads + 1);
    EXPECT_EQ(CellEd->edName->text(), U("Элемент 2.1"));
    // The menu (Tag 1) heard of the new element.
    EXPECT_GT(CellEd->Popups, 0);

    // SetControlEnabled greyed out the device-only field.
    EXPECT_FALSE(CellEd->edError->isEnabled());
}

TEST_F(EditorFramework, EditModeOkAndCancel)
{
    OpenTest();
    TMainForm &F = *Form;
    Select(U("Элемент 1"));
    auto *E = Ed();
    ASSERT_NE(E, nullptr);

    // F4 in the tree: the lent menu's "Редактировать".
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(E->Editing());
    EXPECT_TRUE(F.OKButton->isVisible());
    EXPECT_TRUE(F.CancelButton->isVisible());
    // In edit mode OK and Cancel become the page's default and cancel buttons.
    EXPECT_EQ(F.PageDefaultButton(TMainForm::pgEdit), F.OKButton);
    EXPECT_EQ(F.PageCancelButton(TMainForm::pgEdit), F.CancelButton);
    // The tree and navigation are disabled and key preview is off until the edit ends.
    EXPECT_FALSE(F.ConfigTree->isEnabled());
    EXPECT_FALSE(F.NavEnabled());
    EXPECT_FALSE(F.KeyPreview());
    EXPECT_EQ(QApplication::focusWidget(), E->edName);

    // The disabled tree shows no menu.
    bool Popped = false;
    // The timer fires after the right click, records whether a popup opened and closes it so the
    // test cannot hang.
    QTimer::singleShot(50, &F, [&] {
        if (QWidget *P = QApplication::activePopupWidget()) {
            Popped = true;
            P->close();
        }
    });
    QTest::mouseClick(F.ConfigTree->viewport(), Qt::RightButton, Qt::NoModifier,
                      F.ConfigTree->visualItemRect(F.ConfigTree->topLevelItem(0)).center());
    QTest::qWait(60);
    EXPECT_FALSE(Popped);
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), U("Элемент 1"));

    // No page switching and no key map while editing.
    ClickTab(TMainForm::pgMenu);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
    // Neither Ctrl+Tab nor Ctrl+E had any effect: the page stays the same and debug mode stays
    // off.
    EXPECT_FALSE(F.DebugMode());

    // Enter is OK: the element takes the name and the tree follows.
    E->edName->setText(U("Переименован"));
    // Return acts as OK. Edit mode ends, the tree, navigation and key preview come back, the
    // default button is cleared, the focus returns to the tree and the configuration is marked
    // modified.
    Key(Qt::Key_Return);
    EXPECT_FALSE(E->Editing());
    EXPECT_FALSE(F.OKButton->isVisible());
    EXPECT_TRUE(F.ConfigTree->isEnabled());
    EXPECT_TRUE(F.NavEnabled());
    EXPECT_TRUE(F.KeyPreview());
    EXPECT_EQ(F.PageDefaultButton(TMainForm::pgEdit), nullptr);
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), U("Переименован"));
    EXPECT_EQ(QApplication::focusWidget(), F.ConfigTree);
    EXPECT_TRUE(F.IsModified());

    // Esc is Отмена: the element keeps its value.
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(E->Editing());
    E->edName->setText(U("Не сохранять"));
    // Escape cancels the edit, and the editor reloads the stored name.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(E->Editing());
    EXPECT_EQ(E->edName->text(), U("Переименован"));
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
    // Neither path showed a message box.
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(EditorFramework, AnEditorsRefusalIsShownOnce)
{
    OpenTest();
    TMainForm &F = *Form;
    Select(U("Элемент 1"));
    auto *E = Ed();
    ASSERT_NE(E, nullptr);
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(E->Editing());

    // The editor's own box, then a silent failure: edit mode stays.
    E->edName->setText(QString());
    // Answers queues the reply for the one box that is expected.
    Boxes.Answers = {mrOk};
    F.OKButton->click();
    // The editor's own box refuses the empty name, and the window adds no box of its own.
    EXPECT_EQ(TakeBoxes(), QStringList{U("Имя не задано")});
    EXPECT_TRUE(E->Editing());
    EXPECT_TRUE(F.OKButton->isVisible());
    EXPECT_TRUE(F.CancelButton->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), E->edName);

    // Any other failure is shown by the window with its message.
    E->edName->setText(QStringLiteral("!"));
    Boxes.Answers = {mrOk};
    F.OKButton->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Модель отказала"));
    EXPECT_EQ(Boxes.Shown[0].Type, TMsgDlgType::mtError);
    Boxes.Shown.clear();
    EXPECT_TRUE(E->Editing());

    // A selection shown meanwhile (by code) cancels the edit first.
    E->SetCell(TMainForm::NodeCell(Node(U("Элемент 2"))));
    EXPECT_FALSE(E->Editing());
    EXPECT_FALSE(F.OKButton->isVisible());
    EXPECT_TRUE(F.NavEnabled());
}

TEST_F(EditorFramework, ClosingTheConfigurationEndsAnEdit)
{
    OpenTest();
    TMainForm &F = *Form;
    Select(U("Элемент 1"));
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(Ed()->Editing());
    // Closing the device during an edit empties the cache, drops the editor and ends edit mode.
    F.CloseDevice();
    EXPECT_EQ(EditCache().Count(), 0);
    EXPECT_EQ(F.Editor(), nullptr);
    EXPECT_TRUE(F.NavEnabled());
    EXPECT_FALSE(F.OKButton->isVisible());
    EXPECT_EQ(F.ConfigTree->topLevelItemCount(), 0);
    // The container is left with no child widgets, so no panel stays docked.
    EXPECT_TRUE(F.EditorContainer->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(EditorFramework, RefreshKeepsTheSelectionsPlace)
{
    OpenTest();
    TMainForm &F = *Form;
    // Deleting the last node selects the new last node.
    Select(U("Элемент 2.1"));
    KeyToTree(Qt::Key_Delete);
    EXPECT_EQ(Nodes(), (QStringList{QString(), U("Элемент 1"), U("Элемент 2")}));
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), U("Элемент 2"));
    EXPECT_EQ(Ed()->Cell(), TMainForm::NodeCell(F.ConfigTree->currentItem()));
    // Deleting one in the middle selects the node that took its place.
    Select(U("Элемент 1"));
    KeyToTree(Qt::Key_Delete);
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), U("Элемент 2"));
    // Ins adds below the selection.
    KeyToTree(Qt::Key_Insert);
    // The new node is added below, while the selection stays where it was.
    EXPECT_EQ(Nodes(), (QStringList{QString(), U("Элемент 2"), U("Новый")}));
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), U("Элемент 2"));
    // No selection: the device node.
    F.ConfigTree->setCurrentItem(nullptr);
    // A refresh with no current item selects the top-level device node, and the editor shows the
    // device.
    F.RefreshConfigTree();
    EXPECT_EQ(F.ConfigTree->currentItem(), F.ConfigTree->topLevelItem(0));
    EXPECT_EQ(Ed()->Cell(), F.Device());
}

TEST_F(EditorFramework, RightClickSelectsAndShowsTheLentMenu)
{
    OpenTest();
    TMainForm &F = *Form;
    QTreeWidgetItem *N = Node(U("Элемент 1"));
    ASSERT_NE(N, nullptr);
    QMenu *Shown = nullptr;
    // The same timer trick, here used to capture the menu that opened.
    QTimer::singleShot(50, &F, [&] {
        Shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (Shown)
            Shown->close();
    });
    QTest::mouseClick(F.ConfigTree->viewport(), Qt::RightButton, Qt::NoModifier,
                      F.ConfigTree->visualItemRect(N).center());
    // The right click makes the node current before the menu appears.
    EXPECT_EQ(F.ConfigTree->currentItem(), N);
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown, Ed()->PopupMenu);

    // Empty space: nothing.
    const QPoint Empty(5, F.ConfigTree->viewport()->height() - 5);
    // The point must lie below the last node for the click to hit empty space.
    ASSERT_EQ(F.ConfigTree->itemAt(Empty), nullptr);
    QTest::mouseClick(F.ConfigTree->viewport(), Qt::RightButton, Qt::NoModifier, Empty);
    QTest::qWait(1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The click on empty space leaves the selection unchanged.
    EXPECT_EQ(F.ConfigTree->currentItem(), N);
}

TEST_F(EditorFramework, ArrowKeysExpandAndCollapseWholeSubtrees)
{
    OpenTest();
    TMainForm &F = *Form;
    QTreeWidgetItem *Root = F.ConfigTree->topLevelItem(0);
    QTreeWidgetItem *Two = Node(U("Элемент 2"));
    ASSERT_NE(Two, nullptr);

    // With Shift held the tree's own behaviour: one level.
    F.ConfigTree->collapseAll();
    F.ConfigTree->setCurrentItem(Root);
    KeyToTree(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(Root->isExpanded());
    EXPECT_FALSE(Two->isExpanded());

    F.ConfigTree->collapseAll();
    F.ConfigTree->setCurrentItem(Root);
    // Without Shift, Right expands the whole subtree and keeps the selection on the root.
    KeyToTree(Qt::Key_Right);
    EXPECT_TRUE(Root->isExpanded());
    EXPECT_TRUE(Two->isExpanded());
    EXPECT_EQ(F.ConfigTree->currentItem(), Root);

    // Left on an expanded node collapses its whole subtree.
    KeyToTree(Qt::Key_Left);
    EXPECT_FALSE(Root->isExpanded());
    EXPECT_FALSE(Two->isExpanded());

    // Left on a collapsed node keeps the tree's own behaviour: nothing above
    // it is collapsed.
    ExpandSubtree(Root);
    Two->setExpanded(false);
    F.ConfigTree->setCurrentItem(Two);
    KeyToTree(Qt::Key_Left);
    EXPECT_TRUE(Root->isExpanded());
    EXPECT_FALSE(Two->isExpanded());
}

TEST_F(EditorFramework, SetControlEnabledColoursAndLabels)
{
    QWidget Form0;
    auto *Edit = new QLineEdit(&Form0);
    auto *Label = new QLabel(QStringLiteral("Edit"), &Form0);
    Label->setBuddy(Edit);
    auto *Check = new QCheckBox(&Form0);
    auto *Other = new QLineEdit(&Form0);
    auto *OtherLabel = new QLabel(QStringLiteral("Other"), &Form0);
    OtherLabel->setBuddy(Other);
    auto *Group = new QGroupBox(QStringLiteral("G"), &Form0);
    const QPalette App = QApplication::palette();

    // Disabling an edit field also disables its buddy label and paints its base with the
    // application's button colour. The other field's label is untouched.
    SetControlEnabled(Edit, false);
    EXPECT_FALSE(Edit->isEnabled());
    EXPECT_FALSE(Label->isEnabled());
    EXPECT_EQ(Edit->palette().color(QPalette::Base), App.color(QPalette::Button));
    EXPECT_TRUE(OtherLabel->isEnabled());
    // Enabling it again restores both the label and the base colour.
    SetControlEnabled(Edit, true);
    EXPECT_TRUE(Edit->isEnabled());
    EXPECT_TRUE(Label->isEnabled());
    EXPECT_EQ(Edit->palette().color(QPalette::Base), App.color(QPalette::Base));

    const QPalette Before = Check->palette();
    // A check box is only disabled, and its palette stays unchanged.
    SetControlEnabled(Check, false);
    EXPECT_FALSE(Check->isEnabled());
    EXPECT_EQ(Check->palette(), Before);

    // A group box's title takes the disabled text colour, and black again once the box is enabled.
    SetControlEnabled(Group, false);
    EXPECT_EQ(Group->palette().color(QPalette::WindowText), App.color(QPalette::Disabled, QPalette::Text));
    SetControlEnabled(Group, true);
    EXPECT_EQ(Group->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(EditorFramework, ValidationFollowsAnEdit)
{
    OpenTest();
    TMainForm &F = *Form;
    // The device node is the one with empty text.
    Select(QString());
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(Ed()->Editing());
    Ed()->edName->setText(U("Прибор"));
    Ed()->edError->setText(U("Шлейф 3 не назначен"));
    F.OKButton->click();
    // Idle lets the event loop run after OK, so the error pane can show the error field's text and
    // the node its new name.
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), U("Шлейф 3 не назначен"));
    EXPECT_EQ(F.ConfigTree->topLevelItem(0)->text(0), U("Прибор"));
}
