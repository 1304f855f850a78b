/*
 * Implements the Lorin6 editor fixture. SetUp builds a default Lorin6 device and a window with a
 * tree and a container, installs TEd6Host as the editor host, and adds a message-box hook that
 * records every box and answers OK. ShowCell docks the cached editor for a cell into the
 * container. PressEdit, PressOK and PressCancel then drive the edit protocol that the host counts,
 * while Type, Choose, Click and Leave act on the editor's widgets with real key and mouse events.
 * Recorded boxes must be drained with TakeBoxes, or TearDown reports them.
 */
#include "ed6_fixture.h"
#include "configurator/editors/edcache.h"
#include "configurator/editors/elorin6reg.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

void TEd6Host::BeginEdit()
{
    // Counts the protocol's calls and disables the tree for the length of the edit; Tree stays
    // null until SetUp assigns it, hence the check.
    ++Begins;
    InEdit = true;
    if (Tree)
        Tree->setEnabled(false);
}

void TEd6Host::EndEdit()
{
    ++Ends;
    InEdit = false;
    if (Tree)
        Tree->setEnabled(true);
}

void Ed6Test::SetUp()
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterModelClasses();
    RegisterLorin6Editors();
    Device = TDevice::Create(TLorin6Device::StaticClass());
    ASSERT_NE(Device, nullptr);
    // A new device must start unmodified, so that tests can attribute any modification to the edit
    // under test.
    ASSERT_FALSE(Device->GetModified());

    Window = std::make_unique<QWidget>();
    Window->resize(1200, 760);
    auto *L = new QHBoxLayout(Window.get());
    Tree = new QTreeWidget(Window.get());
    Tree->setObjectName(QStringLiteral("ConfigTree"));
    Tree->setFixedWidth(200);
    Container = new QFrame(Window.get());
    Container->setObjectName(QStringLiteral("EditorContainer"));
    L->addWidget(Tree);
    L->addWidget(Container, 1);
    Host.Tree = Tree;
    SetEditorHost(&Host);
    SetMsgBoxHook([this](const TMsgBoxRequest &R) {
        Boxes.push_back(R);
        return int(mrOk);
    });
    Window->show();
    Window->activateWindow();
    // The focus-based helpers, such as PressEdit and Focus, need the window to be active before a
    // test starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
}

void Ed6Test::TearDown()
{
    // Cached editors are freed while the host and the window they docked into still exist.
    EditCache().Clear();
    SetEditorHost(nullptr);
    SetMsgBoxHook(nullptr);
    Window.reset();
    EXPECT_TRUE(Boxes.empty()) << "boxes not looked at: " << Boxes.size();
}

TLorin6Tactic &Ed6Test::Tactic(int Kind) const
{
    TLorin6Tactic *T = Dev().TacticByKind(Kind == 0 ? 1 : 0);
    EXPECT_NE(T, nullptr);
    return *T;
}

TfrmClassEditTemplate *Ed6Test::ShowCell(TCfgCell *Cell)
{
    TfrmClassEditTemplate *Ed = EditCache().GetEditorFor(Cell->ClassID());
    // A new editor is docked only when the cache returns a different one, and the previous one is
    // undocked first. The same editor shown for another cell only gets SetCell.
    if (Ed != Docked) {
        if (Docked)
            Docked->Undock();
        Docked = Ed;
        Ed->Dock(Container, Tree);
    }
    Ed->SetCell(Cell);
    // The focus goes back to the tree, which is where PressEdit sends F4.
    Tree->setFocus();
    return Ed;
}

void Ed6Test::PressEdit()
{
    Tree->setFocus();
    QTest::keyClick(Tree, Qt::Key_F4);
}

bool Ed6Test::PressOK()
{
    Raised.clear();
    try {
        Docked->ApplyEdit();
    } catch (const Exception &E) {
        Raised = E.Message();
        return false;
    }
    return true;
}

void Ed6Test::PressCancel()
{
    Docked->CancelEdit();
}

void Ed6Test::Type(QLineEdit *Edit, const QString &Text)
{
    ASSERT_TRUE(Edit->isEnabled()) << Edit->objectName().toStdString();
    Edit->setFocus(Qt::TabFocusReason);
    // Ctrl+A then Delete clears the old text before typing.
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit, Qt::Key_Delete);
    // QTest knows only ASCII keys; other letters go as key events with
    // their text.
    for (QChar C : Text) {
        // For example 'ж' is sent as a press and a release whose key code is that of 'Ж' and whose
        // text is "ж".
        if (C.unicode() < 0x80) {
            QTest::keyClick(Edit, char(C.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, Edit, Qt::Key(C.toUpper().unicode()), QString(C), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, Edit, Qt::Key(C.toUpper().unicode()), QString(C), Qt::NoModifier);
        }
    }
}

void Ed6Test::Choose(QComboBox *List, int Row)
{
    ASSERT_TRUE(List->isEnabled()) << List->objectName().toStdString();
    ASSERT_LT(Row, List->count());
    List->setFocus(Qt::TabFocusReason);
    List->showPopup();
    QAbstractItemView *View = List->view();
    const QModelIndex Index = View->model()->index(Row, List->modelColumn());
    // The item is chosen in the open list, as with the arrow keys and Enter.
    View->setCurrentIndex(Index);
    QTest::keyClick(View, Qt::Key_Return);
    ASSERT_EQ(List->currentIndex(), Row) << List->objectName().toStdString();
}

void Ed6Test::Click(QCheckBox *Box)
{
    // x is 8, or half the width when the box is narrower than 16 (a width of 10 gives 5); y is the
    // middle of the box.
    QTest::mouseClick(Box, Qt::LeftButton, Qt::NoModifier, QPoint(std::min(8, Box->width() / 2), Box->height() / 2));
}

void Ed6Test::Leave(QWidget *W)
{
    W->setFocus(Qt::TabFocusReason);
    QTest::keyClick(W, Qt::Key_Tab);
}

QStringList Ed6Test::TakeBoxes()
{
    QStringList L;
    for (const TMsgBoxRequest &R : Boxes) {
        EXPECT_EQ(int(R.Type), int(TMsgDlgType::mtError)) << R.Text.toStdString();
        EXPECT_EQ(R.Buttons, unsigned(mbOK)) << R.Text.toStdString();
        L << R.Text;
    }
    Boxes.clear();
    return L;
}

QWidget *Ed6Test::Focus() const
{
    return QApplication::focusWidget();
}
