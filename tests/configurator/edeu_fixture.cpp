/*
 * Implements the expansion-unit editor fixture. THost stands in for the main window: it registers
 * itself as the editor host, counts BeginEdit, EndEdit and tree refreshes, and disables its tree
 * in edit mode. It also docks the cached editor for a cell into its container and runs OK and
 * Cancel on the docked editor. EUEditorTest creates the host after the registries and a recording
 * message-box hook, and frees the cached editors before the host. AddGroup and AddZone build
 * elements through the model's helpers and can swap in a spy subclass whose destruction is counted
 * in Freed().
 */
#include "edeu_fixture.h"
#include "configurator/editors/edcache.h"
#include "configurator/editors/ekvrreg.h"
#include "model/clsreg.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include "tests/support/eutree.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeWidget>

namespace edeu {

int &Freed()
{
    // One counter for the whole program, kept from test to test.
    static int N = 0;
    return N;
}

namespace {
template <typename Base>
class TSpy : public Base {
public:
    ~TSpy() override { ++Freed(); }
};

// Own, the element of the family's class, or with Spy a spy of that class
// in its place.
template <typename KVR, typename L612, typename Base>
std::unique_ptr<Base> SpyIf(bool Spy, std::unique_ptr<Base> Own)
{
    // Without Spy the device's own element is returned. With Spy, Own only picks the class: a KVR
    // element gives a TSpy<KVR>, anything else a TSpy<L612>. Own is then freed on return without
    // counting, since it is no spy.
    if (!Spy)
        return Own;
    if (dynamic_cast<KVR *>(Own.get()))
        return std::make_unique<TSpy<KVR>>();
    return std::make_unique<TSpy<L612>>();
}
} // namespace

TCustomEUGroup *AddGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t Indicator, bool Spy)
{
    return AddEUGroup(Dev, SpyIf<TKVRGroup, TLorin612Group>(Spy, Dev.CreateGroup()), Number, 0, Indicator);
}

TCustomEUZone *AddZone(TCustomEUGroup &Group, uint16_t Connection, const QString &Name, bool Spy)
{
    return AddEUZone(Group, SpyIf<TKVRZone, TLorin612Zone>(Spy, Group.Device().CreateZone()), Connection, 0, 0, 3,
                     Name);
}

THost::THost()
{
    setObjectName(QStringLiteral("EUTestHost"));
    auto *L = new QHBoxLayout(this);
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("ConfigTree"));
    Tree->setHeaderHidden(true);
    Tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("node")}));
    Tree->setFixedWidth(240);
    L->addWidget(Tree);
    Container = new QFrame(this);
    Container->setObjectName(QStringLiteral("EditorContainer"));
    L->addWidget(Container, 1);
    // The main window's size, so that the docked panel gets the space it has
    // there.
    resize(800, 500);
    // The host registers itself on construction; the destructor unregisters it only if no other
    // host has been set since.
    SetEditorHost(this);
}

THost::~THost()
{
    if (EditorHost() == this)
        SetEditorHost(nullptr);
}

void THost::BeginEdit()
{
    ++Begins;
    InEdit = true;
    Tree->setEnabled(false);
}

void THost::EndEdit()
{
    ++Ends;
    InEdit = false;
    Tree->setEnabled(true);
}

void THost::RefreshConfigTree() { ++Refreshes; }

TfrmClassEditTemplate *THost::Show(TCfgCell *Cell)
{
    TfrmClassEditTemplate *E = EditCache().GetEditorFor(Cell->ClassID());
    // As on the configuration page, the panel is re-docked only when the cell needs a different
    // editor.
    if (E != Editor) {
        if (Editor)
            Editor->Undock();
        Editor = E;
        E->Dock(Container, Tree);
    }
    E->SetCell(Cell);
    return E;
}

bool THost::OK()
{
    try {
        Editor->ApplyEdit();
    } catch (const Exception &E) {
        // A refusal with an empty message shows nothing; in these tests a shown box lands in Shown
        // through the hook.
        if (!E.Message().isEmpty())
            MessageDlg(E.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

void THost::Cancel() { Editor->CancelEdit(); }

// ---------------------------------------------------------------------------

void EUEditorTest::SetUp()
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterModelClasses();
    RegisterEUEditors();
    // Freeing the host window must not make the application quit between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    SetMsgBoxHook([this](const TMsgBoxRequest &R) {
        Shown.push_back(R);
        return int(mrOk);
    });
    Host = std::make_unique<THost>();
    Host->show();
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
}

void EUEditorTest::TearDown()
{
    // Cached editors go first, then the host; the hook is removed last, so boxes raised while
    // freeing are still recorded.
    EditCache().Clear();
    Host.reset();
    SetMsgBoxHook(nullptr);
}

std::unique_ptr<TDevice> EUEditorTest::NewDevice(const TCellClass &Cls)
{
    auto D = TDevice::Create(Cls);
    // Marked unchanged so that a test sees only the modifications made after creation.
    D->SetModified(false);
    return D;
}

void EUEditorTest::DropEditors()
{
    EditCache().Clear();
    // The cache has freed the editor, so the host's pointer is cleared; otherwise the next Show
    // would undock a freed editor.
    Host->Editor = nullptr;
}

QStringList EUEditorTest::TakeBoxes()
{
    QStringList L;
    for (const TMsgBoxRequest &R : Shown)
        L << R.Text;
    Shown.clear();
    return L;
}

void EUEditorTest::F4() { TreeKey(Qt::Key_F4); }

void EUEditorTest::TreeKey(int Key)
{
    Host->Tree->setFocus();
    QTest::keyClick(Host->Tree, Qt::Key(Key));
}

void EUEditorTest::Choose(QComboBox *List, int Row, bool Expect)
{
    ASSERT_TRUE(List->isEnabled()) << List->objectName().toStdString();
    ASSERT_LT(Row, List->count()) << List->objectName().toStdString();
    List->showPopup();
    QAbstractItemView *V = List->view();
    // Home, then Down once per row: row 2 takes Home, Down, Down and Return. With Expect false a
    // refused choice does not fail the test.
    QTest::keyClick(V, Qt::Key_Home);
    for (int i = 0; i < Row; ++i)
        QTest::keyClick(V, Qt::Key_Down);
    QTest::keyClick(V, Qt::Key_Return);
    if (Expect) {
        ASSERT_EQ(List->currentIndex(), Row) << List->objectName().toStdString();
    }
}

void EUEditorTest::Type(QLineEdit *Edit, const QString &Text)
{
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    // QTest types only Latin-1; other characters go in as key events that
    // carry their text.
    for (QChar C : Text) {
        // Every character, ASCII included, goes in as a press and a release with Key_unknown and
        // the character as text.
        QTest::sendKeyEvent(QTest::Press, Edit, Qt::Key_unknown, QString(C), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, Edit, Qt::Key_unknown, QString(C), Qt::NoModifier);
    }
}

void EUEditorTest::Click(QCheckBox *Box)
{
    ASSERT_TRUE(Box->isEnabled()) << Box->objectName().toStdString();
    // On the indicator: a box in a layout may be wider than its caption.
    QStyleOptionButton Opt;
    Opt.initFrom(Box);
    const QRect R = Box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Opt, Box);
    QTest::mouseClick(Box, Qt::LeftButton, Qt::NoModifier, R.center());
}

QWidget *EUEditorTest::Focus() const { return QApplication::focusWidget(); }

} // namespace edeu
