// The device base page: creating from a template, saving into new and
// existing base files, reopening, deleting, the question on unsaved changes
// and closing the window.
#include "conf_fixture.h"
#include "common/codepage.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "model/lorin6.h"
#include "tests/support/basefile.h"
#include "tests/support/filelimit.h"
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Another program's lock on a base file, held until Release or the end of
// the test; meanwhile a change waits only 200 ms for it.
class THeldLock {
public:
    // A lock holder starts empty, with FFd at -1, so destroying one that never took a lock closes
    // nothing.
    THeldLock() = default;
    // Not copyable: two copies would both close the one descriptor and both reset the library's
    // wait.
    THeldLock(const THeldLock &) = delete;
    THeldLock &operator=(const THeldLock &) = delete;
    // Releasing in the destructor also restores the library's 10000 ms wait when an assertion ends
    // a test early, so later tests do not run with the short wait.
    ~THeldLock() { Release(); }
    // Drops any earlier lock, opens the base file for reading and writing, shortens the library's
    // wait to 200 ms, then locks the file through the library's own TryLockFile. It returns true
    // only when the open succeeds and TryLockFile returns 0. The wait is shortened even when the
    // open fails; Release puts it back either way.
    bool Take(const QString &Base)
    {
        Release();
        // O_CLOEXEC keeps the descriptor, and with it the lock, out of any process this test's
        // process starts.
        FFd = ::open(QFile::encodeName(Base).constData(), O_RDWR | O_CLOEXEC);
        // With the wait at 200 ms, a save or delete that meets this lock gives up within a
        // fraction of a second instead of waiting 10 seconds, so the cases that expect the
        // busy-file message finish quickly.
        TDeviceLibrary::SetLockWaitMs(200);
        return FFd >= 0 && TDeviceLibrary::TryLockFile(FFd) == 0;
    }
    void Release()
    {
        // Only a descriptor that was opened is closed; closing it is how the lock is given up
        // here.
        if (FFd >= 0)
            ::close(FFd);
        // Reset to -1 so a second Release, such as the destructor's after an explicit one, closes
        // nothing.
        FFd = -1;
        // 10000 ms is the wait the rest of the tests run with.
        TDeviceLibrary::SetLockWaitMs(10000);
    }

private:
    // -1 while no file is held.
    int FFd = -1;
};
// Column-0 texts of a node's direct children, in order. A null node yields an empty list because
// the loop condition checks N first, so a failed FindDevNode gives a failed comparison instead of
// a crash.
QStringList Children(const QTreeWidgetItem *N)
{
    QStringList L;
    for (int I = 0; N && I < N->childCount(); ++I)
        L << N->child(I)->text(0);
    return L;
}

// The exact question shown before a valid, changed configuration is dropped; the tests compare
// whole box texts with it.
const QString Q1 = QString::fromUtf8("Редактируемая конфигурация не была сохранена. Сохранить изменения ?");
// The exact question shown instead of Q1 when the changed configuration has an error text set, as
// in the invalid-configuration tests.
const QString Q2 = QString::fromUtf8("Редактируемая конфигурация была изменена. Игнорировать изменения ?");
// The exact question shown when a save names an entry the chosen base file already holds; OK
// replaces that entry and Cancel saves nothing.
const QString QReplace = QString::fromUtf8("В базе приборов уже есть прибор с таким именем. Обновить ?");

// The file an open descriptor reads.
QByteArray FdPath(int Fd)
{
    // readlink does not end its result with a zero byte and returns the byte count, so the buffer
    // is sized up front and only the first N bytes are kept.
    QByteArray Link(4096, Qt::Uninitialized);
    // On Linux /proc/self/fd/N is a symbolic link to the path of the file open on descriptor N. A
    // failed readlink returns -1, and then an empty array comes back.
    const ssize_t N = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(Fd)).constData(), Link.data(),
                                 size_t(Link.size()));
    return N > 0 ? Link.left(N) : QByteArray();
}

// A disk that fails every read of one file that reaches past a byte, as a bad
// sector does, until it is dropped; other files read as usual.
class TBadDisk {
public:
    // Resolves the path once, with links and relative parts removed, so it can be compared with
    // the resolved path that /proc reports for each descriptor.
    TBadDisk(const QString &Path, int64_t From)
    {
        const QByteArray File = QFile::encodeName(QFileInfo(Path).canonicalFilePath());
        // Replaces the library's read call for the whole process. File and From are captured by
        // value because the hook outlives the constructor.
        TDeviceLibrary::SetReadCall([File, From](int Fd, void *Dest, size_t N, off_t Pos) -> ssize_t {
            // A read fails when its range reaches past From. With From = 1000: Pos 900 and N 100
            // end at 1000, which is not past it, so the read goes through; N 101 fails. Because of
            // the &&, the /proc lookup runs only for reads that pass the range test.
            if (int64_t(Pos) + int64_t(N) > From && FdPath(Fd) == File) {
                // errno is set as a failing pread would set it, so the library's message carries
                // the system's reason for EIO, which the tests expect.
                errno = EIO;
                return -1;
            }
            // Reads of other files, and reads that end at or before From, go to the real pread.
            return ::pread(Fd, Dest, N, Pos);
        });
    }
    // Removing the hook when the object goes out of scope is what makes the disk read again in the
    // tests.
    ~TBadDisk() { TDeviceLibrary::SetReadCall(nullptr); }
    // Not copyable: a copy's destructor would remove the hook while the original still expects it
    // to be in place.
    TBadDisk(const TBadDisk &) = delete;
    TBadDisk &operator=(const TBadDisk &) = delete;
};
} // namespace

// Fixture for the device base page on top of TConfTest, adding a helper that makes a changed
// configuration and one that counts the records in a base file.
class DevBase : public TConfTest {
protected:
    // A new test configuration named Name, changed (unsaved).
    TDevice *NewNamed(const QString &Name, const QString &Error = QString())
    {
        // The configuration comes from CreateTestDevice and is then named. A non-empty Error makes
        // it count as invalid: the invalid-configuration tests then get Q2 instead of Q1.
        CreateTestDevice();
        TDevice *D = Form->Device();
        // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions that
        // return void, and this one returns a pointer; callers get nullptr and can stop
        // themselves.
        EXPECT_NE(D, nullptr);
        if (!D)
            return nullptr;
        D->SetName(Name);
        // The cast relies on CreateTestDevice having made a TTestDevice.
        static_cast<TTestDevice *>(D)->SetError(Error);
        // Setting the name is itself a change, so the configuration counts as unsaved from here
        // on.
        EXPECT_TRUE(Form->IsModified());
        return D;
    }
    // Opens its own library object each time, so the count is that of the file on disk and not of
    // what the form has in memory.
    int32_t StoredCount(const QString &Path)
    {
        TDeviceLibrary L(Path);
        return L.Count();
    }
};

TEST_F(DevBase, CreatesALorin6ConfigurationFromItsTemplate)
{
    TMainForm &F = Start();
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    ASSERT_EQ(F.devBase->currentItem()->text(0), U("ППК Лорин6"));
    // Enter is the default button "Создать".
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    // The family chosen on the page decides the class of the configuration that is made.
    EXPECT_EQ(F.Device()->ClassID(), 103);
    EXPECT_TRUE(F.Device()->Name().isEmpty());
    // A configuration fresh from its template counts as unchanged, even though it has no name yet.
    EXPECT_FALSE(F.IsModified());
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);

    // The device, its two tactics with their key tables and the alarm
    // memory; no group or zone nodes.
    std::vector<int32_t> IDs;
    // QTreeWidgetItemIterator walks the tree in preorder, so IDs lists each parent before its
    // children. Each node's text must equal its cell's caption.
    for (QTreeWidgetItemIterator It(F.ConfigTree); *It; ++It) {
        TCfgCell *C = TMainForm::NodeCell(*It);
        ASSERT_NE(C, nullptr);
        EXPECT_EQ((*It)->text(0), C->GetCaption());
        IDs.push_back(C->ClassID());
    }
    EXPECT_EQ(IDs, (std::vector<int32_t>{103, 102, 104, 102, 104, 105}));
    // The device is the tree's only root, and it is selected.
    ASSERT_EQ(F.ConfigTree->topLevelItemCount(), 1);
    EXPECT_EQ(F.ConfigTree->topLevelItem(0)->text(0), F.Device()->GetCaption());
    EXPECT_EQ(F.ConfigTree->currentItem(), F.ConfigTree->topLevelItem(0));
    // The device's first child starts expanded.
    EXPECT_TRUE(F.ConfigTree->topLevelItem(0)->child(0)->isExpanded());
    // Its editor is docked beside the tree.
    ASSERT_NE(F.Editor(), nullptr);
    EXPECT_TRUE(F.Editor()->IsDocked());
    EXPECT_EQ(F.Editor()->Cell(), F.Device());
    // Docked means its edit panel sits in EditorContainer, not in a window of its own.
    EXPECT_EQ(F.Editor()->EditPanel()->parentWidget(), F.EditorContainer);

    // The edit button's state is checked only after the form's idle handling has run.
    Idle();
    // Enabled here because a configuration is open.
    EXPECT_TRUE(F.editButton->isEnabled());
}

TEST_F(DevBase, ButtonsFollowTheSelectedNode)
{
    // One base file with one entry gives the page a file node and an entry node to select.
    const QString Base = DataPath(QStringLiteral("b.qcf"));
    MakeBase(Base, {U("Прибор")});
    TMainForm &F = Start();
    // Boxes.Files queues the answer the file dialog will give; the click adds the file under the
    // recent root.
    Boxes.Files = {Base};
    F.devFile->click();
    // One row per node kind: which of the three commands are enabled, and which button Enter
    // presses (nullptr for none).
    struct TCase {
        QTreeWidgetItem *Node;
        bool Create, Open, Delete;
        QPushButton *Default;
    };
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    // The two roots and a file node enable neither Create, Open nor Delete, and Enter presses
    // nothing. The first child of the first root enables only Create; an entry enables Open and
    // Delete, with Open as the default.
    const TCase Cases[] = {{F.devBase->topLevelItem(0), false, false, false, nullptr},
                           {F.devBase->topLevelItem(1), false, false, false, nullptr},
                           {FileNode, false, false, false, nullptr},
                           {F.devBase->topLevelItem(0)->child(0), true, false, false, F.devCreate},
                           {FileNode->child(0), false, true, true, F.devOpen}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Node->text(0).toStdString());
        F.devBase->setCurrentItem(C.Node);
        EXPECT_EQ(F.devCreate->isEnabled(), C.Create);
        EXPECT_EQ(F.devOpen->isEnabled(), C.Open);
        EXPECT_EQ(F.devDelete->isEnabled(), C.Delete);
        // Cancel and File stay enabled whatever is selected.
        EXPECT_TRUE(F.devCancel->isEnabled());
        EXPECT_TRUE(F.devFile->isEnabled());
        EXPECT_EQ(F.PageDefaultButton(TMainForm::pgDevBase), C.Default);
    }

    // Double-clicking a base file node or a root does nothing; a family node
    // creates.
    F.SetCurPage(TMainForm::pgDevBase);
    // The signal is emitted directly, so the double-click handler runs without any need for item
    // geometry or mouse events.
    for (QTreeWidgetItem *N : {FileNode, F.devBase->topLevelItem(0)}) {
        F.devBase->setCurrentItem(N);
        emit F.devBase->itemDoubleClicked(N, 0);
        EXPECT_EQ(F.Device(), nullptr);
    }
    // The test family, found by its name, makes a configuration of its own class.
    QTreeWidgetItem *Family = FindDevNode(U("ППК Тест"), TMainForm::nkFamily);
    F.devBase->setCurrentItem(Family);
    emit F.devBase->itemDoubleClicked(Family, 0);
    ASSERT_NE(F.Device(), nullptr);
    EXPECT_EQ(F.Device()->ClassID(), 900);
}

// F3 and Ctrl+N show one root's subtree expanded whole (its entries too)
// and the other's collapsed whole, whatever the user expanded or collapsed
// before. F3 with no base changed since touches no node: none made anew,
// none expanded or collapsed again.
TEST_F(DevBase, F3AndCtrlNShowOneSubtreeWholeAndF3TouchesNoUnchangedBase)
{
    // The templates and the last base longer than the page: the page shows
    // from its top.
    QStringList Templates;
    // 60 templates, and 60 entries in the last base, make the tree longer than the view, so
    // scrolling to the bottom really moves the scroll bar (checked at each case).
    for (int I = 0; I < 60; ++I)
        Templates << U("Шаблон %1").arg(I);
    // newdev.qcf in the program folder is the file the page lists as its templates.
    MakeBase(ExeDir.filePath(QStringLiteral("newdev.qcf")), Templates);
    QStringList Bases;
    for (int B = 0; B < 3; ++B) {
        Bases << DataPath(QStringLiteral("b%1.qcf").arg(B));
        QStringList Names;
        // The third base gets 60 entries; the first two get 3 each.
        for (int I = 0; I < (B == 2 ? 60 : 3); ++I)
            Names << U("Прибор %1-%2").arg(B).arg(I);
        MakeBase(Bases.last(), Names);
    }
    TMainForm &F = Start();
    // Each base is opened through File..., which lists it under the recent root.
    for (const QString &B : Bases) {
        Boxes.Files = {B};
        F.devFile->click();
        ASSERT_NE(FindDevNode(B, TMainForm::nkFile), nullptr);
    }
    // Both roots are found by their kind, not by position.
    QTreeWidgetItem *TemplatesRoot = TMainForm::FindNodeByData(F.devBase, TMainForm::nkTemplates);
    QTreeWidgetItem *Recent = TMainForm::FindNodeByData(F.devBase, TMainForm::nkRecent);
    ASSERT_NE(TemplatesRoot, nullptr);
    ASSERT_NE(Recent, nullptr);
    // Every node of the tree, in order, with whether it is expanded.
    const auto Nodes = [&] {
        QList<QTreeWidgetItem *> L;
        for (QTreeWidgetItemIterator It(F.devBase); *It; ++It)
            L << *It;
        return L;
    };
    // The expected state: a node counts as expanded exactly when its top-level ancestor is Root.
    // So Root's whole subtree, entries included, is open and everything else is closed.
    const auto Expanded = [&](QTreeWidgetItem *Root) {
        QList<bool> L;
        for (QTreeWidgetItem *N : Nodes()) {
            QTreeWidgetItem *Top = N;
            while (Top->parent())
                Top = Top->parent();
            L << (Top == Root);
        }
        return L;
    };
    // The actual expanded state of every node, in the same order as Expanded's list.
    const auto IsExpanded = [&] {
        QList<bool> L;
        for (QTreeWidgetItem *N : Nodes())
            L << N->isExpanded();
        return L;
    };
    // The snapshot taken before any key; every case must end with the very same nodes.
    const QList<QTreeWidgetItem *> Before = Nodes();
    // The second entry of the second base, used as the selection that F3 must keep.
    QTreeWidgetItem *Entry = FindDevNode(Bases[1], TMainForm::nkFile)->child(1);

    // The two keys that show the page.
    enum TKey { kF3, kCtrlN };
    // First sets up the page, Then does what a user might do next, and Second is the key under
    // test.
    struct TCase {
        const char *Name;
        TKey First;
        // What the user does in between.
        std::function<void()> Then;
        // When Touches is false, the second key must not emit a single expanded or collapsed
        // signal.
        TKey Second;
        // Whether the second key may expand or collapse nodes.
        bool Touches;
    };
    QTreeWidgetItem *File0 = FindDevNode(Bases[0], TMainForm::nkFile);
    // For example, F3 after Ctrl+N may expand and collapse, because Ctrl+N left the templates open
    // and F3 must now close them. F3 after F3 must do nothing at all.
    const TCase Cases[] = {
        {"F3 again", kF3, [] {}, kF3, false},
        {"F3 again, an entry selected", kF3, [&] { F.devBase->setCurrentItem(Entry); }, kF3, false},
        {"F3 after Ctrl+N", kCtrlN, [] {}, kF3, true},
        {"Ctrl+N after F3", kF3, [] {}, kCtrlN, true},
        {"Ctrl+N again", kCtrlN, [] {}, kCtrlN, false},
        {"F3 after a file collapsed and the templates expanded", kF3,
         [&] {
             // The recent state is undone by hand, so the following F3 has to expand and collapse
             // nodes again.
             File0->setExpanded(false);
             File0->child(0)->setExpanded(false);
             TemplatesRoot->setExpanded(true);
         },
         kF3, true},
    };
    // Each key is pressed from the menu page, as a user does. The ASSERT inside the lambda ends
    // only the lambda, but its failure is still recorded for the test.
    const auto Press = [&](TKey K) {
        F.SetCurPage(TMainForm::pgMenu);
        if (K == kF3)
            Key(Qt::Key_F3);
        else
            Key(Qt::Key_N, Qt::ControlModifier);
        // Lets any work the key posted finish before the page is checked.
        QApplication::processEvents();
        ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Press(C.First);
        C.Then();
        // F3 must keep this selection; Ctrl+N must move it to the first template.
        QTreeWidgetItem *Current = F.devBase->currentItem();
        // Scrolled to the bottom, so the later check that the view shows from its top has
        // something to catch.
        F.devBase->scrollToBottom();
        ASSERT_GT(F.devBase->verticalScrollBar()->value(), 0);
        QAbstractItemModel *Model = F.devBase->model();
        // The spies are made after First and Then, so they count only what the second key does.
        QSignalSpy Removed(Model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy Inserted(Model, &QAbstractItemModel::rowsInserted);
        QSignalSpy Changed(Model, &QAbstractItemModel::dataChanged);
        QSignalSpy Layout(Model, &QAbstractItemModel::layoutChanged);
        QSignalSpy Opened(F.devBase, &QTreeWidget::itemExpanded);
        QSignalSpy Closed(F.devBase, &QTreeWidget::itemCollapsed);
        Press(C.Second);

        // Same pointers in the same order: no node was rebuilt.
        EXPECT_EQ(Nodes(), Before) << "the same nodes";
        // F3 opens the recent root's subtree; Ctrl+N opens the templates' subtree.
        EXPECT_EQ(IsExpanded(), Expanded(C.Second == kF3 ? Recent : TemplatesRoot));
        if (C.Second == kF3)
            EXPECT_EQ(F.devBase->currentItem(), Current);
        else
            EXPECT_EQ(F.devBase->currentItem(), TemplatesRoot->child(0));
        EXPECT_EQ(F.devBase->verticalScrollBar()->value(), 0) << "the page shows from its top";
        // No base file changed between the presses, so the model must report no insertions,
        // removals, data changes or layout changes.
        EXPECT_EQ(Removed.size() + Inserted.size() + Changed.size() + Layout.size(), 0);
        // Only cases that left the expansion as the second key wants it require no expand or
        // collapse signals at all.
        if (!C.Touches) {
            EXPECT_EQ(Opened.size(), 0);
            EXPECT_EQ(Closed.size(), 0);
        }
    }
}

TEST_F(DevBase, SavesIntoANewBaseAndReplacesOrAppendsInAnExistingOne)
{
    // F2 from the menu page saves through a file dialog, which Boxes.Files answers.
    TMainForm &F = Start();
    TDevice *D = NewNamed(U("Прибор 1"));
    const QString Base = DataPath(QStringLiteral("new.qcf"));

    Boxes.Files = {Base};
    F.SetCurPage(TMainForm::pgMenu);
    Key(Qt::Key_F2);
    EXPECT_TRUE(QFile::exists(Base));
    // A successful save clears the changed state.
    EXPECT_FALSE(F.IsModified());
    EXPECT_EQ(StoredCount(Base), 1);
    QTreeWidgetItem *Node = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Children(Node), QStringList{U("Прибор 1")});
    // The number of open library objects. Replacing or appending must reuse the open object, not
    // add one.
    const size_t Libs = F.LibList().size();

    // The same name again: Cancel saves nothing and cancels.
    const QByteArray Before = FileBytes(Base);
    // Marked changed again so the save does not treat the configuration as already saved.
    D->SetModified(true);
    Boxes.Files = {Base};
    Boxes.Answers = {mrCancel};
    // SaveToFile returns true when the save was cancelled and false when it was saved, as each
    // call in this test shows.
    EXPECT_TRUE(F.SaveToFile());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, QReplace);
    // The replace question offers exactly OK and Cancel.
    EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(mbOK | mbCancel));
    EXPECT_EQ(FileBytes(Base), Before);
    // A cancelled replace leaves the configuration changed.
    EXPECT_TRUE(F.IsModified());
    Boxes.Shown.clear();

    // OK replaces the entry.
    static_cast<TTestDevice *>(D)->SetError(QString());
    // A new Text2 tells the replaced record apart from the old one.
    D->SetText2(QStringLiteral("T2"));
    Boxes.Files = {Base};
    Boxes.Answers = {mrOk};
    EXPECT_FALSE(F.SaveToFile());
    EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
    {
        TDeviceLibrary L(Base);
        ASSERT_EQ(L.Count(), 1);
        // Still one record, now holding the new Text2: the entry was replaced in place, not
        // appended.
        EXPECT_EQ(L.Items(0).Text2, QStringLiteral("T2"));
    }
    EXPECT_EQ(F.LibList().size(), Libs);

    // Another name is appended.
    D->SetName(U("Прибор 2"));
    // A name the file does not hold yet is appended without any question.
    Boxes.Files = {Base};
    EXPECT_FALSE(F.SaveToFile());
    EXPECT_EQ(StoredCount(Base), 2);
    Node = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Children(Node), (QStringList{U("Прибор 1"), U("Прибор 2")}));
    // The recent root still has a single file node for this base.
    EXPECT_EQ(F.devBase->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(F.LibList().size(), Libs);

    // A cancelled dialog cancels.
    Boxes.Files = {QString()};
    // An empty file name is how a cancelled dialog is answered.
    EXPECT_TRUE(F.SaveToFile());
}

TEST_F(DevBase, ALongNameFindsItsOwnEntryAgain)
{
    TMainForm &F = Start();
    // A 70-character name, longer than the 63 characters a record keeps.
    const QString Long = QString(70, QLatin1Char('L'));
    TDevice *D = NewNamed(Long);
    const QString Base = DataPath(QStringLiteral("long.qcf"));
    Boxes.Files = {Base};
    EXPECT_FALSE(F.SaveToFile());
    // Marked changed so the second save of the same name runs.
    D->SetModified(true);
    Boxes.Files = {Base};
    Boxes.Answers = {mrOk};
    EXPECT_FALSE(F.SaveToFile());
    // The second save found the stored 63-character entry by its long name and asked to replace
    // it, instead of appending a second one.
    EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
    TDeviceLibrary L(Base);
    ASSERT_EQ(L.Count(), 1);
    // The stored name, and the node's text, are the first 63 characters.
    EXPECT_EQ(L.Items(0).Name, Long.left(63));
    EXPECT_EQ(Children(FindDevNode(Base, TMainForm::nkFile)), QStringList{Long.left(63)});
}

TEST_F(DevBase, OneObjectPerFileWhateverThePath)
{
    const QString Base = DataPath(QStringLiteral("one.qcf"));
    MakeBase(Base, {U("Прибор")});
    const QString Link = DataPath(QStringLiteral("link.qcf"));
    // A symbolic link to the same base file.
    ASSERT_TRUE(QFile::link(Base, Link));
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    // Count of open library objects after the file was opened by its real path.
    const size_t Libs = F.LibList().size();

    // Through a symbolic link and through a relative path: the open object,
    // one node.
    Boxes.Files = {Link};
    F.devFile->click();
    EXPECT_EQ(F.LibList().size(), Libs);
    // The working folder is switched so that the bare file name resolves to the same base, and is
    // switched back right after the click so later paths are unaffected.
    const QString OldCwd = QDir::currentPath();
    QDir::setCurrent(Data.path());
    Boxes.Files = {QStringLiteral("one.qcf")};
    F.devFile->click();
    QDir::setCurrent(OldCwd);
    EXPECT_EQ(F.LibList().size(), Libs);
    // Link, relative name and real path all end up as the one node showing the real path.
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{Base});

    // Saving through the link replaces the entry of the open object.
    NewNamed(U("Прибор"));
    // Saving through the link finds the stored entry of the same name and asks to replace it.
    Boxes.Files = {Link};
    Boxes.Answers = {mrOk};
    EXPECT_FALSE(F.SaveToFile());
    EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
    EXPECT_EQ(F.LibList().size(), Libs);
    // Replaced in the real file: still one record.
    EXPECT_EQ(StoredCount(Base), 1);
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{Base});
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)->child(0)), QStringList{U("Прибор")});
}

TEST_F(DevBase, AnUnwritableBaseFileRefusesAndKeepsItsConfigurations)
{
    const QString Base = DataPath(QStringLiteral("locked.qcf"));
    MakeBase(Base, {U("Старый 1"), U("Старый 2")});
    const QByteArray Before = FileBytes(Base);
    // Where the file cannot be made unwritable, the test is skipped instead of failing.
    if (!MakeUnwritable(Base))
        GTEST_SKIP() << "no way to make a file unwritable here";
    TMainForm &F = Start();
    NewNamed(U("Новый"));
    Boxes.Files = {Base};
    Boxes.Answers = {mrOk};
    // The mrOk answers the error box that the refused save shows.
    F.saveButton->click();
    // The default handler shows the base file's own message.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Библиотека предназначена только для чтения"));
    Boxes.Shown.clear();
    // The refused save leaves the configuration changed and the file byte for byte as it was.
    EXPECT_TRUE(F.IsModified());
    EXPECT_EQ(FileBytes(Base), Before);

    // Closing asks to save; the failed save keeps the window open.
    Boxes.Answers = {mrYes, mrOk};
    // mrYes answers Q1 and mrOk the error box; the file dialog gets the unwritable base again.
    Boxes.Files = {Base};
    // False means the window refused to close.
    EXPECT_FALSE(CloseForm());
    EXPECT_EQ(TakeBoxes(), (QStringList{Q1, U("Библиотека предназначена только для чтения")}));
    EXPECT_TRUE(F.isVisible());
    EXPECT_NE(F.Device(), nullptr);
    // Made writable again so the test's own clean-up can handle the file; reading its bytes does
    // not depend on this.
    MakeWritable(Base);
    EXPECT_EQ(FileBytes(Base), Before);
    EXPECT_EQ(StoredCount(Base), 2);
}

TEST_F(DevBase, ASaveOnAFullFileSystemShowsItsMessageAndKeepsTheBase)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    // The expected message is the system's EFBIG reason. A process that has not dealt with SIGXFSZ
    // is stopped by that signal when it writes past its size limit, instead of seeing the write
    // fail.
    const QString Base = DataPath(QStringLiteral("full.qcf"));
    MakeBase(Base, {U("Старый 1"), U("Старый 2")});
    const QByteArray Before = FileBytes(Base);
    TMainForm &F = Start();
    NewNamed(U("Новый"));
    // The file system fills up half-way through the rewritten base.
    {
        // A size limit of half the old file is lower than the rewritten base, which holds one more
        // record, so the write fails part of the way through. The limit lasts only until this
        // block ends.
        TFileSizeLimit Full(rlim_t(Before.size() / 2));
        ASSERT_TRUE(Full.Ok());
        Boxes.Files = {Base};
        Boxes.Answers = {mrOk};
        F.saveButton->click();
    }
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Ошибка записи: ") + SystemReason(EFBIG));
    Boxes.Shown.clear();
    EXPECT_TRUE(F.IsModified());
    EXPECT_EQ(FileBytes(Base), Before);
    // A failed save leaves no backup file beside the base.
    EXPECT_FALSE(QFile::exists(DataPath(QStringLiteral("full.bak"))));

    // With room again the same save goes through.
    Boxes.Files = {Base};
    // The limit is gone; the queued file name and the replace-free name let the same save go
    // through.
    F.saveButton->click();
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_FALSE(F.IsModified());
    // The two old records plus the new one.
    EXPECT_EQ(StoredCount(Base), 3);
}

TEST_F(DevBase, ASaveThatTheSystemRefusesSaysWhyAfterItsMessage)
{
    // The file whose lock the second case holds.
    const QString Held = DataPath(QStringLiteral("held.qcf"));
    MakeBase(Held, {U("Старый")});
    // Declared outside the loop so the lock taken in a case lasts through that case's save; the
    // destructor releases it at the end of the test.
    THeldLock Holder;
    struct TCase {
        const char *What;
        QString Base;
        std::function<void()> Make;
        QString Box;
    };
    // A 256-byte name is longer than the longest file name the usual Linux file systems accept, so
    // opening it fails with ENAMETOOLONG. The second case waits 200 ms on another descriptor's
    // lock and then gives up.
    const TCase Cases[] = {
        {"a name of 256 bytes", DataPath(QString(256, u'x')), [] {},
         U("Ошибка открытия файла: ") + SystemReason(ENAMETOOLONG)},
        // Not the words of a missing file: another program holds it.
        {"a lock held past the wait", Held,
         [&] { ASSERT_TRUE(Holder.Take(Held)); },
         U("Ошибка открытия файла: Файл занят другой программой")},
    };
    TMainForm &F = Start();
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        // Sets up the case's failure before the save is tried.
        C.Make();
        const QByteArray Before = FileBytes(C.Base);
        NewNamed(U("Новый"));
        Boxes.Files = {C.Base};
        Boxes.Answers = {mrOk};
        F.saveButton->click();
        // The box gives the program's message first, then the system's reason or the busy-file
        // wording.
        EXPECT_EQ(TakeBoxes(), QStringList{C.Box});
        EXPECT_TRUE(F.IsModified());
        EXPECT_EQ(FileBytes(C.Base), Before);
        // Clears the change so the next case starts from an unchanged configuration.
        F.Device()->SetModified(false);
    }
}

TEST_F(DevBase, SavingIntoTheTemplatesListsTheEntryUnderTheTemplates)
{
    TMainForm &F = Start();
    NewNamed(U("Шаблон А"));
    // Saving into the program folder's newdev.qcf writes into the templates file.
    Boxes.Files = {ExeDir.path() + QStringLiteral("/newdev.qcf")};
    EXPECT_FALSE(F.SaveToFile());
    QTreeWidgetItem *T = F.devBase->topLevelItem(0);
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(Children(T).last(), U("Шаблон А"));
    // The new entry is the last child of the templates root and is of the template kind.
    EXPECT_EQ(TMainForm::NodeKind(T->child(T->childCount() - 1)), TMainForm::nkTemplate);
    // Saving into the templates file does not list it under the recent root.
    EXPECT_EQ(F.devBase->topLevelItem(1)->childCount(), 0);

    // "Создать" on the template opens a copy of it.
    F.CloseDevice();
    // The template is selected after the configuration is closed; Create is then the page's
    // default button.
    F.devBase->setCurrentItem(T->child(T->childCount() - 1));
    EXPECT_EQ(F.PageDefaultButton(TMainForm::pgDevBase), F.devCreate);
    F.devCreate->click();
    ASSERT_NE(F.Device(), nullptr);
    // The created copy carries the template's name, not an empty one as a family gives.
    EXPECT_EQ(F.Device()->Name(), U("Шаблон А"));
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);

    // At the next start the templates are read from the program folder.
    DestroyForm();
    // A new form reads the templates from the program folder again and finds the saved entry
    // there.
    TMainForm &G = Start();
    EXPECT_EQ(Children(G.devBase->topLevelItem(0)).last(), U("Шаблон А"));
}

TEST_F(DevBase, ReopensAStoredConfiguration)
{
    // The records are written directly through the library. StoreDevice with -1 appends: the file
    // ends up with three records in the order stored.
    const QString Base = DataPath(QStringLiteral("r.qcf"));
    {
        TDeviceLibrary L(Base);
        // Two records share the name; the second argument (an error text) tells them apart once
        // loaded.
        auto A = NewTestDevice(U("Прибор"), U("первый"));
        auto B = NewTestDevice(U("Другой"));
        auto C = NewTestDevice(U("Прибор"), U("второй"));
        L.StoreDevice(-1, *A);
        L.StoreDevice(-1, *B);
        L.StoreDevice(-1, *C);
    }
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    ASSERT_EQ(FileNode->childCount(), 3);
    // The load view of the page, on which Enter opens the selected entry.
    F.ShowDevBase(TMainForm::TDevBaseView::Load);
    F.devBase->setCurrentItem(FileNode->child(1));
    // Enter is the default button, Open, for an entry node.
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    EXPECT_EQ(F.Device()->Name(), U("Другой"));
    EXPECT_FALSE(F.IsModified());
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);

    // With two entries of one name the last one that loads stays open.
    F.SetCurPage(TMainForm::pgDevBase);
    // child(0) is the first record of that name, the one stored first.
    F.devBase->setCurrentItem(FileNode->child(0));
    F.devOpen->click();
    ASSERT_NE(F.Device(), nullptr);
    // The error text shows that the record stored third is the one left open.
    EXPECT_EQ(static_cast<TTestDevice *>(F.Device())->Error(), U("второй"));
    // Loading a record of a duplicated name shows no box.
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DevBase, CreateAndOpenAfterSavingActOnTheNodeSelectedBefore)
{
    // Saving selects the node of the base file saved into (and may rebuild
    // the nodes of that file or of the templates); the command still acts on
    // the node that was selected when it was given.
    const QString Templates = ExeDir.path() + QStringLiteral("/newdev.qcf");
    // The base whose entry the Open cases select.
    const QString Stored = DataPath(QStringLiteral("stored.qcf"));
    const QString Other = DataPath(QStringLiteral("other.qcf"));
    MakeBase(Templates, {U("Шаблон")});
    MakeBase(Stored, {U("Хранимый")});
    // Per case: the node to select by name and kind, the file the unsaved-changes save goes into,
    // and the class and name the created or opened configuration must have.
    struct TCase {
        const char *Name;
        QString Node;
        int Kind;
        QString SaveInto;
        int32_t OpenedClass;
        QString OpenedName;
    };
    const TCase Cases[] = {
        {"Создать on a family, saved elsewhere", U("ППК Тест"), TMainForm::nkFamily, Other, 900, QString()},
        {"Создать on a template, saved into the templates", U("Шаблон"), TMainForm::nkTemplate, Templates, 900,
         U("Шаблон")},
        {"Открыть, saved elsewhere", U("Хранимый"), TMainForm::nkEntry, Other, 900, U("Хранимый")},
        {"Открыть, saved into the entry's own file", U("Хранимый"), TMainForm::nkEntry, Stored, 900, U("Хранимый")},
    };
    // Stored is opened through File... so its entry is listed on the page.
    TMainForm &F = Start();
    Boxes.Files = {Stored};
    F.devFile->click();
    ASSERT_NE(FindDevNode(Stored, TMainForm::nkFile), nullptr);
    int N = 0;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new name in each case, so each save appends one record and never meets the replace
        // question.
        const QString Changed = U("Изменённый %1").arg(++N);
        NewNamed(Changed);
        // Count before the save, to check that exactly one record was added.
        const int32_t Before = StoredCount(C.SaveInto);
        F.SetCurPage(TMainForm::pgMenu);
        Key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
        QTreeWidgetItem *Node = FindDevNode(C.Node, C.Kind);
        ASSERT_NE(Node, nullptr);
        // Scrolled into view so the selected node is on screen when Enter is pressed.
        F.devBase->scrollToItem(Node);
        F.devBase->setCurrentItem(Node);
        // mrYes answers Q1; the file dialog then names the file to save into. Enter runs the
        // default button of the node selected before the save.
        Boxes.Answers = {mrYes};
        Boxes.Files = {C.SaveInto};
        Key(Qt::Key_Return);
        EXPECT_EQ(TakeBoxes(), QStringList{Q1});
        EXPECT_EQ(StoredCount(C.SaveInto), Before + 1);
        EXPECT_NE(F.Device(), nullptr);
        // Stops this case when nothing opened; the EXPECT above has already recorded the failure.
        if (!F.Device())
            continue;
        EXPECT_EQ(F.Device()->ClassID(), C.OpenedClass);
        EXPECT_EQ(F.Device()->Name(), C.OpenedName);
        EXPECT_FALSE(F.IsModified());
        EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
        // Closes it so the next case's Ctrl+N meets only its own changed configuration.
        F.CloseDevice();
    }
}

TEST_F(DevBase, NoFileNamePopupOutlivesItsDialog)
{
    // The real dialogs: a path typed into the file name opens the name
    // completer's popup; Enter accepts. No popup of the dialog may stay over
    // the main window, where it would take every key.
    const QString Base = DataPath(QStringLiteral("popup.qcf"));
    MakeBase(Base, {U("Прибор")});
    struct TCase {
        // Save picks F2 over File..., NextKey is pressed once the dialog is gone, and NextPage is
        // where that key must lead.
        const char *Name;
        bool Save;
        int NextKey;
        int NextPage;
    };
    const TCase Cases[] = {
        {"F2 into an existing base", true, Qt::Key_F1, TMainForm::pgAbout},
        {"Файл ...", false, Qt::Key_Escape, TMainForm::pgMenu},
    };
    // The hook is removed so the real file dialogs are shown.
    TMainForm &F = Start();
    SetFileDialogHook(nullptr);
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // The save case needs a changed configuration and the menu page, from which F2 saves.
        if (C.Save) {
            NewNamed(U("Новый"));
            F.SetCurPage(TMainForm::pgMenu);
        } else {
            F.ShowDevBase(TMainForm::TDevBaseView::Load);
        }
        bool Typed = false;
        bool PopupShown = false;
        // A zero-delay timer fires once the modal dialog's own event loop runs, so the dialog is
        // then the active modal widget.
        QTimer::singleShot(0, &F, [&] {
            auto *D = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!D)
                return;
            // Whatever happens below, the dialog does not stay open.
            QTimer::singleShot(10000, D, [D] { D->reject(); });
            // fileNameEdit is the object name of the file name field in Qt's own (non-native) file
            // dialog; without it nothing is typed and Typed stays false.
            auto *Edit = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!Edit)
                return;
            Edit->setFocus();
            // Typed key by key with 20 ms between keys, so the name completer gets to run and open
            // its popup.
            QTest::keyClicks(Edit, Base, Qt::NoModifier, 20);
            Typed = Edit->text() == Base;
            // Waits up to 3 seconds for the completer's popup to show.
            PopupShown = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000);
            // Enter as the keyboard delivers it: to the open popup, if any.
            QTest::keyClick(D->windowHandle(), Qt::Key_Return);
        });
        if (C.Save)
            Key(Qt::Key_F2);
        else
            F.devFile->click();
        // Both flags must be set, or the case never reached the state it is meant to check.
        EXPECT_TRUE(Typed);
        EXPECT_TRUE(PopupShown);
        if (C.Save) {
            EXPECT_FALSE(F.IsModified());
            // The existing entry plus the saved one.
            EXPECT_EQ(StoredCount(Base), 2);
        } else {
            EXPECT_NE(FindDevNode(Base, TMainForm::nkFile), nullptr);
        }
        // Waits 50 ms, then requires that no popup is active and that no top-level window other
        // than the main form is visible; the failure message lists each leftover by class name and
        // title.
        const auto NoPopupLeft = [&F](const char *When) {
            SCOPED_TRACE(When);
            QTest::qWait(50);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            QStringList Visible;
            for (QWidget *W : QApplication::topLevelWidgets())
                if (W != &F && W->isVisible())
                    Visible << W->metaObject()->className() + QStringLiteral(" ") + W->windowTitle();
            EXPECT_TRUE(Visible.isEmpty()) << Visible.join(QStringLiteral(", ")).toStdString();
        };
        NoPopupLeft("the dialog closed");
        // A completion that arrives after the dialog closed shows nothing
        // either.
        auto *D = F.findChild<QFileDialog *>(QString::fromLatin1(C.Save ? "SaveDialog" : "OpenDialog"));
        ASSERT_NE(D, nullptr);
        auto *Edit = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(Edit, nullptr);
        ASSERT_NE(Edit->completer(), nullptr);
        // Asks the closed dialog's completer to complete, as a completion that arrives late would.
        Edit->completer()->complete();
        NoPopupLeft("a late completion");
        // The next key reaches the main window.
        QTest::keyClick(F.windowHandle(), Qt::Key(C.NextKey));
        // The key was delivered to the main window's handle, as the keyboard would deliver it, and
        // must have changed the page.
        EXPECT_EQ(F.CurPage(), C.NextPage);
    }
}

TEST_F(DevBase, TheTreeThatACommandShowsTakesTheKeys)
{
    // F3, Ctrl+N, Открыть and Создать leave the keyboard in the tree they
    // show: the arrows move its selection, and on the configuration tree F4
    // starts editing.
    const QString Base = DataPath(QStringLiteral("keys.qcf"));
    MakeBase(Base, {U("Прибор")});
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    ASSERT_EQ(F.devBase->currentItem(), FileNode);
    // Keys reach the focus widget only while the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F));

    // On the edit page the configuration tree has the focus, with the root selected. Down moves to
    // the first child, F4 starts editing and Escape ends it. The change is then cleared, so later
    // commands meet no unsaved-changes question.
    const auto ConfigTreeTakesTheKeys = [&] {
        ASSERT_EQ(F.CurPage(), TMainForm::pgEdit);
        EXPECT_EQ(QApplication::focusWidget(), F.ConfigTree);
        QTreeWidgetItem *Root = F.ConfigTree->topLevelItem(0);
        ASSERT_NE(Root, nullptr);
        ASSERT_EQ(F.ConfigTree->currentItem(), Root);
        Key(Qt::Key_Down);
        EXPECT_EQ(F.ConfigTree->currentItem(), Root->child(0));
        Key(Qt::Key_F4);
        ASSERT_NE(F.Editor(), nullptr);
        EXPECT_TRUE(F.Editor()->Editing());
        Key(Qt::Key_Escape);
        EXPECT_FALSE(F.Editor()->Editing());
        F.Device()->SetModified(false);
    };

    // F3: the base file selected by "Файл ..." stays selected.
    Key(Qt::Key_F3);
    // The File... click left the file node selected, and F3 keeps it.
    ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    EXPECT_EQ(QApplication::focusWidget(), F.devBase);
    Key(Qt::Key_Down);
    // Down from the file node reaches its first entry, which shows the tree had the keys.
    EXPECT_EQ(F.devBase->currentItem(), FileNode->child(0));
    // Enter: "Открыть".
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    // Enter opened the selected entry.
    EXPECT_EQ(F.Device()->Name(), U("Прибор"));
    ConfigTreeTakesTheKeys();

    // Ctrl+N: the first family is selected; the arrows go on from it.
    Key(Qt::Key_Escape);
    // Escape on the edit page leads back to the menu.
    ASSERT_EQ(F.CurPage(), TMainForm::pgMenu);
    Key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    EXPECT_EQ(QApplication::focusWidget(), F.devBase);
    QTreeWidgetItem *Families = F.devBase->topLevelItem(0);
    // Ctrl+N selects the first child of the first root.
    ASSERT_EQ(F.devBase->currentItem(), Families->child(0));
    Key(Qt::Key_Down);
    EXPECT_EQ(F.devBase->currentItem(), Families->child(1));
    QTreeWidgetItem *Test = FindDevNode(U("ППК Тест"), TMainForm::nkFamily);
    ASSERT_NE(Test, nullptr);
    // Bounded by the number of families, so a missing node ends the loop instead of pressing Down
    // for ever.
    for (int I = 0; I < Families->childCount() && F.devBase->currentItem() != Test; ++I)
        Key(Qt::Key_Down);
    ASSERT_EQ(F.devBase->currentItem(), Test);
    // Enter: "Создать".
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    // Enter created a configuration of the test family's class.
    EXPECT_EQ(F.Device()->ClassID(), 900);
    ConfigTreeTakesTheKeys();
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DevBase, AfterItsDialogsThePageGivesTheKeysToTheTree)
{
    // The page's commands clicked with the mouse (the button takes the
    // focus), their real dialogs and boxes answered by keys: when the command
    // ends on the page, the arrows move in the tree and Enter is the page's
    // default button, as after F3.
    const QString Base = DataPath(QStringLiteral("focus.qcf"));
    // Four entries, so Down has a node below the selection in each step below.
    MakeBase(Base, {U("Первый"), U("Второй"), U("Третий"), U("Четвёртый")});
    const QString Damaged = DataPath(QStringLiteral("damaged.qcf"));
    // Its first entry is spoiled below; the second stays readable.
    MakeBase(Damaged, {U("Испорченный"), U("Целый")});
    {
        // A data byte of the first record changed: its sum no longer matches.
        QFile File(Damaged);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        QByteArray B = File.readAll();
        // XOR with a non-zero constant always changes the byte, which makes the record's sum
        // wrong.
        B[6 + 100 + 8] = char(B[6 + 100 + 8] ^ 0x5A);
        File.seek(0);
        File.write(B);
    }
    TMainForm &F = Start();
    // Both hooks are removed: real message boxes and real file dialogs, answered by TModalKeys.
    SetMsgBoxHook(nullptr);
    SetFileDialogHook(nullptr);
    using S = TModalKeys;
    // Clicks Button and answers what it opens; then the tree has the keys:
    // Down moves from the selected node to the one below it.
    const auto Command = [&](QPushButton *Button, std::deque<S::TStep> Steps, const QStringList &Texts) {
        // TModalKeys feeds the scripted keys to each dialog or box as it opens and records the
        // texts of the boxes it answered.
        TModalKeys Answers(std::move(Steps));
        // A mouse click, so the button takes the focus, as it does for a user.
        QTest::mouseClick(Button, Qt::LeftButton);
        EXPECT_TRUE(Answers.Done());
        EXPECT_EQ(Answers.Texts, Texts);
        // The window manager gives the window back its activation (the
        // offscreen platform does not), and with it the keys to the widget
        // that holds the window's focus.
        F.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
        // Every command in this test ends on the page itself.
        ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
        EXPECT_EQ(QApplication::focusWidget(), F.devBase);
        QTreeWidgetItem *Before = F.devBase->currentItem();
        ASSERT_NE(Before, nullptr);
        // The selection must have a node below it for Down to show that the tree has the keys.
        QTreeWidgetItem *Below = F.devBase->itemBelow(Before);
        ASSERT_NE(Below, nullptr);
        Key(Qt::Key_Down);
        EXPECT_EQ(F.devBase->currentItem(), Below);
    };

    Key(Qt::Key_F3);
    ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    {
        SCOPED_TRACE("Файл ..., a file chosen; Enter opens its first entry");
        // Choosing a file selects its first entry.
        Command(F.devFile, {S::TypeFile(Base)}, {});
        QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
        ASSERT_NE(FileNode, nullptr);
        ASSERT_EQ(FileNode->childCount(), 4);
        EXPECT_EQ(F.devBase->currentItem(), FileNode->child(0));
        ASSERT_EQ(QApplication::focusWidget(), F.devBase);
        // Enter opens it, because Open is the default button for an entry.
        Key(Qt::Key_Return);
        ASSERT_NE(F.Device(), nullptr);
        EXPECT_EQ(F.Device()->Name(), U("Первый"));
        EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
        // Escape leads to the menu and F3 back to the page, so the next commands start there.
        Key(Qt::Key_Escape);
        Key(Qt::Key_F3);
        ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
    }
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    {
        SCOPED_TRACE("Файл ..., another file chosen");
        // A second file chosen: the selection moves to its first entry, the spoiled one.
        Command(F.devFile, {S::TypeFile(Damaged)}, {});
        QTreeWidgetItem *DamagedNode = FindDevNode(Damaged, TMainForm::nkFile);
        ASSERT_NE(DamagedNode, nullptr);
        EXPECT_EQ(F.devBase->currentItem(), DamagedNode->child(0));
    }
    {
        SCOPED_TRACE("Открыть, the entry fails to load");
        // Opening the spoiled entry shows the read error box, answered by Return, and nothing is
        // opened.
        Command(F.devOpen, {S::Press(Qt::Key_Return)}, {U("Ошибка чтения конфигурации")});
        EXPECT_EQ(F.Device(), nullptr);
    }
    {
        SCOPED_TRACE("Файл ..., the dialog cancelled");
        // The dialog is cancelled with Escape, so the selection stays on child(0); Command's own
        // Down then moves it to child(1), which is checked below.
        F.devBase->setCurrentItem(FileNode->child(0));
        Command(F.devFile, {S::Press(Qt::Key_Escape)}, {});
        EXPECT_EQ(F.devBase->currentItem(), FileNode->child(1));
    }
    {
        SCOPED_TRACE("Удалить, No");
        // Escape answers No to the question about the second entry. Nothing is deleted, and
        // Command's Down moves on to child(2).
        Command(F.devDelete, {S::Press(Qt::Key_Escape)}, {U("Удалить конфигурацию Второй?")});
        EXPECT_EQ(Children(FileNode).size(), 4);
        EXPECT_EQ(F.devBase->currentItem(), FileNode->child(2));
    }
    {
        SCOPED_TRACE("Удалить, Yes");
        // Return answers Yes to the question about the third entry, which is deleted.
        Command(F.devDelete, {S::Press(Qt::Key_Return)}, {U("Удалить конфигурацию Третий?")});
        EXPECT_EQ(Children(FileNode), (QStringList{U("Первый"), U("Второй"), U("Четвёртый")}));
    }
    // Runs only where the file can be made unwritable.
    if (MakeUnwritable(Base)) {
        SCOPED_TRACE("Удалить, the file refuses");
        F.devBase->setCurrentItem(FileNode->child(0));
        // The first Return says Yes; the second closes the box reporting that the delete failed.
        Command(F.devDelete, {S::Press(Qt::Key_Return), S::Press(Qt::Key_Return)},
                {U("Удалить конфигурацию Первый?"), U("Ошибка удаления конфигурации")});
        MakeWritable(Base);
        // The failed delete left all three entries.
        EXPECT_EQ(Children(FileNode), (QStringList{U("Первый"), U("Второй"), U("Четвёртый")}));
    }
    {
        SCOPED_TRACE("Создать, the question on unsaved changes cancelled");
        QTreeWidgetItem *DamagedNode = FindDevNode(Damaged, TMainForm::nkFile);
        ASSERT_NE(DamagedNode, nullptr);
        // The readable second entry of the spoiled file.
        F.devBase->setCurrentItem(DamagedNode->child(1));
        Key(Qt::Key_Return);
        ASSERT_NE(F.Device(), nullptr);
        EXPECT_EQ(F.Device()->Name(), U("Целый"));
        TDevice *D = F.Device();
        // Marked changed, so Create asks Q1 first.
        D->SetModified(true);
        Key(Qt::Key_Escape);
        Key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(F.CurPage(), TMainForm::pgDevBase);
        // Escape cancels Q1. The open configuration stays, and Command's Down moves from the first
        // family to child(1).
        Command(F.devCreate, {S::Press(Qt::Key_Escape)}, {Q1});
        EXPECT_EQ(F.Device(), D);
        EXPECT_EQ(F.devBase->currentItem(), F.devBase->topLevelItem(0)->child(1));
        D->SetModified(false);
    }
}

TEST_F(DevBase, ADamagedEntryShowsItsErrorBox)
{
    const QString Base = DataPath(QStringLiteral("d.qcf"));
    MakeBase(Base, {U("Прибор")});
    {
        // One data byte changed: the record's sum no longer matches.
        QFile File(Base);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        QByteArray B = File.readAll();
        // One byte near the end of the file, inside the entry's record, is changed; XOR with a
        // non-zero constant always changes it.
        B[B.size() - 5] = char(B[B.size() - 5] ^ 0x5A);
        File.seek(0);
        File.write(B);
    }
    TMainForm &F = Start();
    Boxes.Files = {Base};
    // Listing the file still succeeds; only loading the entry fails.
    F.devFile->click();
    QTreeWidgetItem *Entry = FindDevNode(U("Прибор"), TMainForm::nkEntry);
    ASSERT_NE(Entry, nullptr);
    F.devBase->setCurrentItem(Entry);
    Boxes.Answers = {mrOk};
    F.devOpen->click();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Ошибка чтения конфигурации"));
    EXPECT_EQ(Boxes.Shown[0].Caption, QStringLiteral("Error"));
    // One OK button, with the caption Error.
    EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(mbOK));
    EXPECT_EQ(F.Device(), nullptr);
    Boxes.Shown.clear();

    // In debug mode the box names the handler and gives the library's own reason instead of the
    // general message.
    F.SetDebugMode(true);
    Boxes.Answers = {mrOk};
    F.devOpen->click();
    EXPECT_EQ(TakeBoxes(), QStringList{U("MainForm.DevOpenClick: База приборов испорчена")});
}

TEST_F(DevBase, DeletesEntriesAndTheFileWithItsLastOne)
{
    const QString Base = DataPath(QStringLiteral("del.qcf"));
    MakeBase(Base, {U("Первый"), U("Второй")});
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    // Open library objects before any delete, to check that deleting the last entry drops one.
    const size_t Libs = F.LibList().size();
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);

    F.devBase->setCurrentItem(FileNode->child(0));
    // No keeps both the record and the node.
    Boxes.Answers = {mrNo};
    F.devDelete->click();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию Первый?")});
    EXPECT_EQ(StoredCount(Base), 2);
    EXPECT_EQ(FileNode->childCount(), 2);

    // The selection is still on the first entry, so Yes deletes that one.
    Boxes.Answers = {mrYes};
    F.devDelete->click();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию Первый?")});
    EXPECT_EQ(StoredCount(Base), 1);
    // The node list follows the file: only the second entry is left.
    EXPECT_EQ(Children(FileNode), QStringList{U("Второй")});

    // The last entry: the file, its node and its object go.
    F.devBase->setCurrentItem(FileNode->child(0));
    // Deleting the last entry removes the base file itself.
    Boxes.Answers = {mrYes};
    F.devDelete->click();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию Второй?")});
    EXPECT_FALSE(QFile::exists(Base));
    EXPECT_EQ(FindDevNode(Base, TMainForm::nkFile), nullptr);
    EXPECT_EQ(F.LibList().size(), Libs - 1);
    // The form no longer knows the path.
    EXPECT_EQ(F.FindLibrary(Base), nullptr);
}

TEST_F(DevBase, AFailedDeleteLeavesTheTree)
{
    const QString Base = DataPath(QStringLiteral("fd.qcf"));
    MakeBase(Base, {U("Прибор")});
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    F.devBase->setCurrentItem(FileNode->child(0));
    // Checked while the file is still writable, so the button is enabled when clicked.
    ASSERT_TRUE(F.devDelete->isEnabled());
    if (!MakeUnwritable(Base))
        GTEST_SKIP() << "no way to make a file unwritable here";
    // Debug mode makes the box carry the handler name and the library's reason.
    F.SetDebugMode(true);
    // mrYes answers the question; mrOk closes the error box.
    Boxes.Answers = {mrYes, mrOk};
    F.devDelete->click();
    // Made writable again before the checks, so a failed check does not leave the file locked
    // down.
    MakeWritable(Base);
    EXPECT_EQ(TakeBoxes(), (QStringList{U("Удалить конфигурацию Прибор?"),
                                        U("MainForm.DevDeleteClick: Библиотека предназначена только для чтения")}));
    // The same node pointer: the failed delete did not rebuild the file's node.
    EXPECT_EQ(FindDevNode(Base, TMainForm::nkFile), FileNode);
    EXPECT_EQ(Children(FileNode), QStringList{U("Прибор")});
    EXPECT_EQ(StoredCount(Base), 1);
}

namespace {
// A folder in which nothing can be made, removed or renamed, not even by
// root, while the object lives: the immutable flag. Ok() is false where the
// file system has no such flag.
class TImmutableFolder {
public:
    // The flag is set at construction; FOk records whether that worked. Setting this flag needs
    // the CAP_LINUX_IMMUTABLE capability, so Ok() is also false in a process without it.
    explicit TImmutableFolder(const QString &Path) : FPath(QFile::encodeName(Path)) { FOk = Set(true); }
    // The flag is cleared only if it was set, so a folder that already had it keeps it.
    ~TImmutableFolder()
    {
        if (FOk)
            Set(false);
    }
    TImmutableFolder(const TImmutableFolder &) = delete;
    TImmutableFolder &operator=(const TImmutableFolder &) = delete;
    bool Ok() const { return FOk; }

private:
    // Opens the folder, reads its flags, sets or clears only the immutable bit and writes the
    // flags back. Reading first keeps the folder's other flags. Any failing step returns false,
    // and the descriptor is closed on every path after a successful open.
    bool Set(bool On) const
    {
        const int Fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Fd < 0)
            return false;
        int Flags = 0;
        bool Done = ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
        if (Done) {
            Flags = On ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
            Done = ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0;
        }
        ::close(Fd);
        return Done;
    }

    // The encoded path, kept for the call in the destructor.
    QByteArray FPath;
    bool FOk = false;
};
} // namespace

TEST_F(DevBase, ADeleteTheSystemRefusesSaysWhyAfterItsMessage)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    // A folder of its own for One, so making it immutable touches no other base.
    ASSERT_TRUE(QDir(DataPath(QString())).mkdir(QStringLiteral("fixed")));
    const QString Two = DataPath(QStringLiteral("two.qcf"));
    const QString One = DataPath(QStringLiteral("fixed/one.qcf"));
    // Outside the case table, whose lambdas refer to it, so it outlives them.
    THeldLock Holder;
    // Per case: which base, debug mode or not, the set-up of the failure, and the text of the
    // second box.
    struct TCase {
        const char *What;
        QString Base;
        bool Debug;
        // Sets the failure up for the life of what it returns.
        std::function<std::shared_ptr<void>()> Make;
        QString Box;
    };
    const QString Limited = SystemReason(EFBIG);
    // Deleting one of Two's two entries rewrites the file, which the size limit stops part of the
    // way. Deleting One's last entry removes the file, which the immutable folder forbids with
    // EPERM.
    const TCase Cases[] = {
        {"the disk full", Two, false,
         [&] {
             // The limit is half of Two's size when the case runs, because the lambda reads the
             // file then, not when the table is built.
             auto Full = std::make_shared<TFileSizeLimit>(rlim_t(FileBytes(Two).size() / 2));
             EXPECT_TRUE(Full->Ok());
             return std::shared_ptr<void>(Full);
         },
         U("Ошибка удаления конфигурации: ") + Limited},
        {"the disk full, debug mode", Two, true,
         [&] { return std::shared_ptr<void>(std::make_shared<TFileSizeLimit>(rlim_t(FileBytes(Two).size() / 2))); },
         U("MainForm.DevDeleteClick: Ошибка записи: ") + Limited},
        {"a lock held past the wait", Two, false,
         [&] {
             EXPECT_TRUE(Holder.Take(Two));
             // A shared_ptr holding nullptr with a deleter still runs the deleter when its last
             // copy goes, so the lock is released at the end of the click. It tests as false,
             // which is why the skip check below also compares the base with One.
             return std::shared_ptr<void>(nullptr, [&](void *) { Holder.Release(); });
         },
         U("Ошибка удаления конфигурации: Файл занят другой программой")},
        {"the last entry, in a folder nothing may be removed from", One, false,
         [&] {
             auto Fixed = std::make_shared<TImmutableFolder>(DataPath(QStringLiteral("fixed")));
             // nullptr where the flag cannot be set; that case is then left out.
             return Fixed->Ok() ? std::shared_ptr<void>(Fixed) : nullptr;
         },
         U("Ошибка удаления конфигурации: ") + SystemReason(EPERM)},
    };
    // The bases are made after the table, whose lambdas read them only when called.
    MakeBase(Two, {U("Первый"), U("Второй")});
    MakeBase(One, {U("Один")});
    TMainForm &F = Start();
    // Both files are opened, so each has a file node to delete from.
    for (const QString &Base : {Two, One}) {
        Boxes.Files = {Base};
        F.devFile->click();
    }
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.What);
        QTreeWidgetItem *FileNode = FindDevNode(C.Base, TMainForm::nkFile);
        ASSERT_NE(FileNode, nullptr);
        // The listed names before the delete; the tree must show the same afterwards.
        const QStringList Listed = Children(FileNode);
        const QByteArray Before = FileBytes(C.Base);
        F.SetDebugMode(C.Debug);
        F.SetCurPage(TMainForm::pgDevBase);
        F.devBase->setCurrentItem(FileNode->child(0));
        {
            // The failure lasts exactly through the click. Leaving the block lifts the limit,
            // releases the lock or clears the flag before the file is read and before the next
            // case.
            const std::shared_ptr<void> Failing = C.Make();
            if (!Failing && C.Base == One) {
                std::printf("no immutable folders here: the last case is left out\n");
                continue;
            }
            // mrYes answers the question; mrOk closes the error box.
            Boxes.Answers = {mrYes, mrOk};
            QTest::mouseClick(F.devDelete, Qt::LeftButton);
        }
        // The question names the first listed entry; the second box is the case's own text.
        EXPECT_EQ(TakeBoxes(), (QStringList{U("Удалить конфигурацию %1?").arg(Listed[0]), C.Box}));
        EXPECT_EQ(FindDevNode(C.Base, TMainForm::nkFile), FileNode);
        EXPECT_EQ(Children(FileNode), Listed);
        EXPECT_EQ(FileBytes(C.Base), Before);
    }
    // Switched back so later tests do not start in debug mode.
    F.SetDebugMode(false);
}

TEST_F(DevBase, AReadOnlyLibraryCannotBeDeletedFrom)
{
    const QString Base = DataPath(QStringLiteral("lib.qcf"));
    MakeBase(Base, {U("Прибор")});
    {
        QFile File(Base);
        ASSERT_TRUE(File.open(QIODevice::ReadWrite));
        // One byte at offset 3 is overwritten. The assertions below show that the file still lists
        // and opens, but its entries cannot be deleted.
        File.seek(3);
        File.write("B", 1);
    }
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *Entry = FindDevNode(U("Прибор"), TMainForm::nkEntry);
    ASSERT_NE(Entry, nullptr);
    F.devBase->setCurrentItem(Entry);
    EXPECT_TRUE(F.devOpen->isEnabled());
    EXPECT_FALSE(F.devDelete->isEnabled());
}

TEST_F(DevBase, QuerySaveChangesOfAValidConfiguration)
{
    // Per case: the answers given, the file for the save dialog, whether F3 goes on to the page,
    // and whether a file was written.
    struct TCase {
        const char *Name;
        std::vector<int> Answers;
        QString File; // for Yes: the dialog's answer
        bool Proceeds;
        bool Saved;
    };
    const QString Base = DataPath(QStringLiteral("q.qcf"));
    // Yes with a file saves and goes on; Yes with a cancelled dialog stays; No goes on without
    // saving; Cancel stays.
    const TCase Cases[] = {{"Yes, saved", {mrYes}, Base, true, true},
                           {"Yes, dialog cancelled", {mrYes}, QString(), false, false},
                           {"No", {mrNo}, QString(), true, false},
                           {"Cancel", {mrCancel}, QString(), false, false}};
    TMainForm &F = Start();
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Removed so that, in each case, QFile::exists tells only whether that case saved.
        QFile::remove(Base);
        NewNamed(U("Прибор"));
        TDevice *D = F.Device();
        F.SetCurPage(TMainForm::pgMenu);
        Boxes.Answers = std::deque<int>(C.Answers.begin(), C.Answers.end());
        // Only a Yes leads to the file dialog, so only then is a file queued.
        if (C.Answers.front() == mrYes)
            Boxes.Files = {C.File};
        // F3 from the menu asks the question before showing the page.
        Key(Qt::Key_F3);
        const QStringList Shown = TakeBoxes();
        ASSERT_EQ(Shown, QStringList{Q1});
        // Exactly one box: the save itself shows none.
        EXPECT_EQ(Boxes.Shown.size(), 0u);
        if (C.Proceeds) {
            EXPECT_EQ(F.Device(), nullptr);
            EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
        } else {
            EXPECT_EQ(F.Device(), D);
            EXPECT_TRUE(F.IsModified());
            EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
        }
        EXPECT_EQ(QFile::exists(Base), C.Saved);
        // Closes whatever is left before the next case.
        F.CloseDevice();
    }
}

TEST_F(DevBase, QuerySaveChangesOfAnInvalidConfiguration)
{
    struct TCase {
        int Answer;
        bool Proceeds;
    };
    TMainForm &F = Start();
    // For an invalid configuration the question is whether to ignore the changes: Yes drops them
    // and goes on, while No and Cancel both keep it.
    for (const TCase &C : {TCase{mrYes, true}, TCase{mrNo, false}, TCase{mrCancel, false}}) {
        SCOPED_TRACE(C.Answer);
        NewNamed(U("Прибор"), U("Неверно"));
        TDevice *D = F.Device();
        F.SetCurPage(TMainForm::pgMenu);
        Boxes.Answers = {C.Answer};
        F.loadButton->click();
        EXPECT_EQ(TakeBoxes(), QStringList{Q2});
        EXPECT_EQ(F.Device(), C.Proceeds ? nullptr : D);
        // No file dialog was opened: an invalid configuration is not saved.
        EXPECT_TRUE(Boxes.DialogTitles.empty());
        F.CloseDevice();
    }
    // The same question before "Создать" and "Открыть".
    NewNamed(U("Прибор"), U("Неверно"));
    TDevice *D = F.Device();
    // The create view of the page, where Create asks the same question before it makes anything.
    F.ShowDevBase(TMainForm::TDevBaseView::New);
    Boxes.Answers = {mrNo};
    F.devCreate->click();
    EXPECT_EQ(TakeBoxes(), QStringList{Q2});
    // No keeps the open configuration.
    EXPECT_EQ(F.Device(), D);
}

TEST_F(DevBase, ClosingTheWindow)
{
    {
        // Nothing changed: no question.
        TMainForm &F = Start();
        CreateTestDevice();
        // Closing with no changes shows no box and closes the configuration.
        EXPECT_TRUE(CloseForm());
        EXPECT_TRUE(Boxes.Shown.empty());
        EXPECT_EQ(F.Device(), nullptr);
        DestroyForm();
    }
    {
        // Changed and valid: Cancel, a cancelled dialog and a declined
        // replacement keep it open; Yes with a file saves and closes.
        const QString Base = DataPath(QStringLiteral("c.qcf"));
        MakeBase(Base, {U("Прибор")});
        TMainForm &F = Start();
        // The name matches the stored entry, so a save into Base meets the replace question.
        NewNamed(U("Прибор"));
        Boxes.Answers = {mrCancel};
        EXPECT_FALSE(CloseForm());
        Boxes.Answers = {mrYes};
        Boxes.Files = {QString()};
        EXPECT_FALSE(CloseForm());
        // mrYes answers Q1 and mrCancel the replace question; the window stays open.
        Boxes.Answers = {mrYes, mrCancel};
        Boxes.Files = {Base};
        EXPECT_FALSE(CloseForm());
        // Three Q1 questions, one per attempt, and one replace question from the last.
        EXPECT_EQ(TakeBoxes(), (QStringList{Q1, Q1, Q1, QReplace}));
        EXPECT_TRUE(F.isVisible());
        EXPECT_TRUE(F.IsModified());
        // A new name avoids the replace question, so this save goes straight through.
        F.Device()->SetName(U("Новый"));
        Boxes.Answers = {mrYes};
        Boxes.Files = {Base};
        EXPECT_TRUE(CloseForm());
        EXPECT_EQ(TakeBoxes(), QStringList{Q1});
        // The stored entry plus the new one.
        EXPECT_EQ(StoredCount(Base), 2);
        EXPECT_EQ(F.Device(), nullptr);
        DestroyForm();
    }
    {
        // Changed and invalid: No keeps it open, Yes drops the changes.
        TMainForm &F = Start();
        NewNamed(U("Прибор"), U("Неверно"));
        Boxes.Answers = {mrNo};
        // No keeps the window open.
        EXPECT_FALSE(CloseForm());
        Boxes.Answers = {mrYes};
        // Yes drops the changes and the window closes.
        EXPECT_TRUE(CloseForm());
        EXPECT_EQ(TakeBoxes(), (QStringList{Q2, Q2}));
        EXPECT_EQ(F.Device(), nullptr);
    }
}

TEST_F(DevBase, ABaseFileIsUsedAgainOnceTheDiskReadsAgain)
{
    // 20 configurations; while the disk fails, no read reaches past the
    // middle of the file.
    const QString Base = DataPath(QStringLiteral("disk.qcf"));
    QStringList Names;
    for (int I = 1; I <= 20; ++I)
        Names << U("Прибор %1").arg(I);
    MakeBase(Base, Names);
    const QByteArray Original = FileBytes(Base);
    const QString Last = Names.last();
    // The operation that meets the failing disk, and the one tried once it reads again.
    enum class TFail { F3, Save, Delete };
    enum class TCheck { Open, Delete, Save, F3, File };
    struct TCase {
        const char *Name;
        TFail Fail;
        TCheck Check;
    };
    // An F3 that fails lists nothing of the file: there is no entry to open
    // or delete until it is listed again.
    const TCase Cases[] = {
        {"F3 failed; F3", TFail::F3, TCheck::F3},
        {"F3 failed; Файл ...", TFail::F3, TCheck::File},
        {"F3 failed; save", TFail::F3, TCheck::Save},
        {"a save failed; open", TFail::Save, TCheck::Open},
        {"a save failed; delete", TFail::Save, TCheck::Delete},
        {"a save failed; save", TFail::Save, TCheck::Save},
        {"a save failed; F3", TFail::Save, TCheck::F3},
        {"a delete failed; open", TFail::Delete, TCheck::Open},
        {"a delete failed; delete", TFail::Delete, TCheck::Delete},
        {"a delete failed; save", TFail::Delete, TCheck::Save},
        {"a delete failed; F3", TFail::Delete, TCheck::F3},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new form and a fresh copy of the file for each case, so no case sees another's state.
        DestroyForm();
        // The file is written back from the bytes saved before the loop.
        basefile::WriteFile(Base, Original);
        TMainForm &F = Start();
        Boxes.Files = {Base};
        F.devFile->click();
        QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
        ASSERT_NE(FileNode, nullptr);
        ASSERT_EQ(Children(FileNode), Names);
        // A new configuration of the last entry's name, made on the page
        // without showing it again (which reads the files).
        const auto NewLast = [&] {
            // Made from the test family without showing the page again, since showing it would
            // read the files.
            F.SetCurPage(TMainForm::pgDevBase);
            F.devBase->setCurrentItem(FindDevNode(U("ППК Тест"), TMainForm::nkFamily));
            F.devCreate->click();
            ASSERT_NE(F.Device(), nullptr);
            F.Device()->SetName(Last);
            F.Device()->SetText2(QStringLiteral("new"));
        };
        // Selects an entry by name and gives the tree the focus, so commands act on it as the
        // user's would.
        const auto Select = [&](const QString &Name) {
            F.SetCurPage(TMainForm::pgDevBase);
            QTreeWidgetItem *N = FindDevNode(Name, TMainForm::nkEntry);
            ASSERT_NE(N, nullptr);
            F.devBase->setCurrentItem(N);
            F.devBase->setFocus();
        };
        // The save case needs its configuration before the disk fails; making it afterwards would
        // not need the disk.
        if (C.Fail == TFail::Save) {
            NewLast();
        }

        {
            // Reads that reach past the middle of the file fail. For a file of 2000 bytes, a read
            // of bytes 900 to 1000 succeeds, and any read ending past byte 1000 fails.
            const TBadDisk Bad(Base, Original.size() / 2);
            switch (C.Fail) {
            case TFail::F3:
                // The file is read again although nothing shows it changed.
                F.SetCurPage(TMainForm::pgMenu);
                // mrOk closes the read error box.
                Boxes.Answers = {mrOk};
                Key(Qt::Key_F3);
                // The box names the file.
                EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка чтения файла ") + Base});
                // A failed F3 leaves the file's node without entries.
                EXPECT_EQ(Children(FileNode), QStringList());
                break;
            case TFail::Save:
                F.SetCurPage(TMainForm::pgMenu);
                // The last entry's name is already stored, so mrOk answers the replace question
                // and the second mrOk closes the read error box.
                Boxes.Files = {Base};
                Boxes.Answers = {mrOk, mrOk};
                Key(Qt::Key_F2);
                // The file named, and the system's words, as F3's box names it.
                EXPECT_EQ(TakeBoxes(),
                          (QStringList{QReplace, WithReason(U("Ошибка чтения файла ") + Base, SystemReason(EIO))}));
                // The failed save leaves the configuration changed; it is then cleared so the
                // check step starts unchanged.
                EXPECT_TRUE(F.IsModified());
                F.Device()->SetModified(false);
                break;
            case TFail::Delete:
                // The first entry; its delete fails with the system's EIO reason, and the node
                // keeps all its entries.
                Select(Names[0]);
                Boxes.Answers = {mrYes, mrOk};
                QTest::mouseClick(F.devDelete, Qt::LeftButton);
                EXPECT_EQ(TakeBoxes(), (QStringList{U("Удалить конфигурацию %1?").arg(Names[0]),
                                                    U("Ошибка удаления конфигурации: ") + SystemReason(EIO)}));
                EXPECT_EQ(Children(FileNode), Names);
                break;
            }
        }
        // None of the failures changed the file.
        ASSERT_EQ(FileBytes(Base), Original);

        switch (C.Check) {
        case TCheck::Open:
            // Opening the last entry reads the end of the file, which was unreadable during the
            // failure.
            Select(Last);
            Key(Qt::Key_Return);
            ASSERT_NE(F.Device(), nullptr);
            EXPECT_EQ(F.Device()->Name(), Last);
            EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
            break;
        case TCheck::Delete:
            Select(Last);
            Boxes.Answers = {mrYes};
            QTest::mouseClick(F.devDelete, Qt::LeftButton);
            EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию %1?").arg(Last)});
            // The delete now goes through and removes exactly the last record.
            EXPECT_EQ(StoredCount(Base), Names.size() - 1);
            EXPECT_EQ(Children(FileNode), Names.mid(0, Names.size() - 1));
            break;
        case TCheck::Save: {
            if (C.Fail != TFail::Save)
                NewLast();
            // Marked changed so F2 saves, whether the configuration was made here or during the
            // failed save.
            F.Device()->SetModified(true);
            F.SetCurPage(TMainForm::pgMenu);
            Boxes.Files = {Base};
            Boxes.Answers = {mrOk};
            Key(Qt::Key_F2);
            EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
            EXPECT_FALSE(F.IsModified());
            TDeviceLibrary L(Base);
            // The count is unchanged, so the record was replaced, not appended.
            ASSERT_EQ(L.Count(), Names.size());
            // The record with the last entry's name carries the new Text2.
            EXPECT_EQ(L.Items(L.IndexOfCaption(Last)).Text2, QStringLiteral("new"));
            EXPECT_EQ(Children(FindDevNode(Base, TMainForm::nkFile)), Names);
            break;
        }
        // A second F3, with the disk readable, lists every entry again.
        case TCheck::F3:
            F.SetCurPage(TMainForm::pgMenu);
            Key(Qt::Key_F3);
            EXPECT_EQ(Children(FileNode), Names);
            break;
        case TCheck::File:
            Boxes.Files = {Base};
            F.devFile->click();
            EXPECT_EQ(Children(FindDevNode(Base, TMainForm::nkFile)), Names);
            break;
        }
        // No step after the failure showed a box.
        EXPECT_TRUE(Boxes.Shown.empty());
    }
}

TEST_F(DevBase, ABaseFileMadeWritableIsListedAndAsksBeforeAReplace)
{
    // Listed while it may not be written, the file shows no entries; made
    // writable, it is listed and used as any other.
    const QString Base = DataPath(QStringLiteral("mode.qcf"));
    const QStringList Names{U("Первый"), U("Второй")};
    MakeBase(Base, Names);
    const QByteArray Original = FileBytes(Base);
    enum class TWay { F3, File, Save };
    struct TCase {
        const char *Name;
        TWay Way;
    };
    const TCase Cases[] = {{"F3", TWay::F3}, {"Файл ...", TWay::File}, {"a save of a name it holds", TWay::Save}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        DestroyForm();
        // Each case starts from the original bytes and a new form.
        basefile::WriteFile(Base, Original);
        // Where the file cannot be made unwritable, the test is skipped.
        if (!MakeUnwritable(Base))
            GTEST_SKIP() << "no way to make a file unwritable here";
        TMainForm &F = Start();
        Boxes.Files = {Base};
        F.devFile->click();
        QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
        ASSERT_NE(FileNode, nullptr);
        // Listed while it cannot be written, the file shows no entries.
        EXPECT_EQ(Children(FileNode), QStringList());
        MakeWritable(Base);

        switch (C.Way) {
        case TWay::F3:
            F.SetCurPage(TMainForm::pgMenu);
            Key(Qt::Key_F3);
            break;
        case TWay::File:
            Boxes.Files = {Base};
            F.devFile->click();
            break;
        case TWay::Save: {
            // The second stored name, so the save asks to replace it.
            TDevice *D = NewNamed(Names[1]);
            ASSERT_NE(D, nullptr);
            D->SetText2(QStringLiteral("new"));
            Boxes.Files = {Base};
            Boxes.Answers = {mrOk};
            F.SetCurPage(TMainForm::pgMenu);
            Key(Qt::Key_F2);
            EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
            EXPECT_FALSE(F.IsModified());
            TDeviceLibrary L(Base);
            ASSERT_EQ(L.Count(), 2);
            // The record at index 1 was replaced in place.
            EXPECT_EQ(L.Items(1).Text2, QStringLiteral("new"));
            break;
        }
        }
        // Each way lists both entries once the file is writable.
        EXPECT_EQ(Children(FindDevNode(Base, TMainForm::nkFile)), Names);
        EXPECT_TRUE(Boxes.Shown.empty());
    }
}

TEST_F(DevBase, ARecentBaseFileThatFailedToReadAtStartKeepsItsPlace)
{
    const QString First = DataPath(QStringLiteral("first.qcf"));
    const QString Bad = DataPath(QStringLiteral("bad.qcf"));
    const QString Third = DataPath(QStringLiteral("third.qcf"));
    MakeBase(First, {U("Первый")});
    QStringList Names;
    for (int I = 1; I <= 10; ++I)
        Names << U("Прибор %1").arg(I);
    MakeBase(Bad, Names);
    MakeBase(Third, {U("Третий")});
    // The settings list the three files as recent in this order, with the bad one in the middle.
    WriteIni(QStringLiteral("[Recent]\n1=%1\n2=%2\n3=%3\n").arg(First, Bad, Third));
    const QStringList Order{First, Bad, Third};
    // The recent paths as written in the settings, in key order.
    const auto Written = [&] {
        QStringList L;
        for (const QString &K : IniKeys(QStringLiteral("Recent")))
            L << IniValue(QStringLiteral("Recent/") + K);
        return L;
    };
    // The disk fails only while the form starts, and the start must show one system box with the
    // caption Ошибка, naming the bad file. The guard ends when the lambda returns, so the disk
    // reads again afterwards.
    const auto FailingStart = [&]() -> TMainForm & {
        const TBadDisk Disk(Bad, FileBytes(Bad).size() / 2);
        Boxes.Answers = {mrOk};
        TMainForm &F = Start();
        EXPECT_EQ(Boxes.Shown.size(), 1u);
        if (!Boxes.Shown.empty()) {
            EXPECT_TRUE(Boxes.Shown[0].System);
            EXPECT_EQ(Boxes.Shown[0].Caption, U("Ошибка"));
        }
        EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка чтения файла ") + Bad});
        return F;
    };

    // At start the file has its place, without entries; so it has in the
    // settings written at the end.
    {
        TMainForm &F = FailingStart();
        // The recent root keeps all three files in their order, the bad one included.
        EXPECT_EQ(Children(F.devBase->topLevelItem(1)), Order);
        EXPECT_EQ(Children(FindDevNode(Bad, TMainForm::nkFile)), QStringList());
        DestroyForm();
        // After the form is destroyed, the settings still list all three in the same order.
        EXPECT_EQ(Written(), Order);
    }

    // F3 while the disk still fails says so again; once it reads, F3 lists
    // the file in its place, and its entries open.
    TMainForm &F = FailingStart();
    {
        // The disk fails again, only for this F3.
        const TBadDisk Disk(Bad, FileBytes(Bad).size() / 2);
        Boxes.Answers = {mrOk};
        Key(Qt::Key_F3);
        EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка чтения файла ") + Bad});
        EXPECT_EQ(Children(F.devBase->topLevelItem(1)), Order);
        EXPECT_EQ(Children(FindDevNode(Bad, TMainForm::nkFile)), QStringList());
    }
    F.SetCurPage(TMainForm::pgMenu);
    // With the disk readable, F3 reads the file and lists it in its place.
    Key(Qt::Key_F3);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), Order);
    QTreeWidgetItem *BadNode = FindDevNode(Bad, TMainForm::nkFile);
    ASSERT_NE(BadNode, nullptr);
    EXPECT_EQ(Children(BadNode), Names);
    // Its node is shown expanded.
    EXPECT_TRUE(BadNode->isExpanded());
    // The tenth entry, stored near the end of the file.
    F.devBase->setCurrentItem(BadNode->child(9));
    // The newly listed entry can be deleted too.
    EXPECT_TRUE(F.devDelete->isEnabled());
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    EXPECT_EQ(F.Device()->Name(), Names[9]);
    EXPECT_TRUE(Boxes.Shown.empty());
    DestroyForm();
    EXPECT_EQ(Written(), Order);
}

TEST_F(DevBase, ANameWithLineBreaksShowsOnOneLineAndIsFoundAgain)
{
    // Names that another tool stored with line breaks in them.
    const QString Base = DataPath(QStringLiteral("breaks.qcf"));
    // Line feed, carriage return plus line feed, and a lone carriage return.
    const QStringList Names{U("Склад\nвторой этаж"), U("Цех\r\nА"), U("Офис\rБ"), U("Гараж")};
    // Each break is shown as one arrow mark: "Цех\r\nА" shows as "Цех↵А", with no mark for the \n
    // after the \r.
    const QStringList Shown{U("Склад↵второй этаж"), U("Цех↵А"), U("Офис↵Б"), U("Гараж")};
    // The file is built byte by byte, with names in code page 1251, so that the names hold breaks
    // that the program would not write itself.
    QByteArray Bytes = basefile::Header();
    for (const QString &N : Names)
        Bytes += basefile::Record(ToCp1251(N), {}, {}, basefile::Lorin6Data(ToCp1251(U("Объект")), 2, {}));
    basefile::WriteFile(Base, Bytes);
    TMainForm &F = Start();
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *FileNode = FindDevNode(Base, TMainForm::nkFile);
    ASSERT_NE(FileNode, nullptr);
    ASSERT_EQ(FileNode->childCount(), Names.size());
    F.SetCurPage(TMainForm::pgDevBase);
    QCoreApplication::processEvents();
    const QAbstractItemModel *Model = F.devBase->model();
    // The height of the file node, one line; each entry must have the same height.
    const int Line = F.devBase->visualItemRect(FileNode).height();
    ASSERT_GT(Line, 0);
    for (int I = 0; I < Names.size(); ++I) {
        QTreeWidgetItem *N = FileNode->child(I);
        // NodeName gives the name as stored, breaks included, while the display text has the
        // marks.
        EXPECT_EQ(TMainForm::NodeName(N), Names[I]);
        const QString Text = Model->data(F.devBase->indexFromItem(N), Qt::DisplayRole).toString();
        EXPECT_EQ(Text, Shown[I]);
        EXPECT_FALSE(Text.contains(u'\n') || Text.contains(u'\r'));
        EXPECT_EQ(F.devBase->visualItemRect(N).height(), Line);
    }
    // The mark is drawn from the tree's font, not a substitute's box.
    EXPECT_TRUE(QFontMetrics(F.devBase->font()).inFont(QChar(0x21B5)));

    // F3 with the file as listed touches none of its nodes; with a record
    // added by another program, the selected name stays selected.
    QList<QTreeWidgetItem *> Nodes;
    // The node pointers before F3, to check that F3 keeps them.
    for (int I = 0; I < FileNode->childCount(); ++I)
        Nodes << FileNode->child(I);
    // The second entry is selected; F3 must keep it selected.
    F.devBase->setCurrentItem(Nodes[1]);
    F.SetCurPage(TMainForm::pgMenu);
    Key(Qt::Key_F3);
    EXPECT_EQ(FileNode->childCount(), Names.size());
    for (int I = 0; I < FileNode->childCount(); ++I)
        EXPECT_EQ(FileNode->child(I), Nodes[I]);
    {
        // A separate library object appends a record, as another program would; it goes out of
        // scope before F3 reads the file.
        TDeviceLibrary Other(Base);
        Other.StoreDevice(-1, *NewTestDevice(U("Новый")));
    }
    F.SetCurPage(TMainForm::pgMenu);
    Key(Qt::Key_F3);
    ASSERT_EQ(FileNode->childCount(), Names.size() + 1);
    // After the rebuild, the selection is found again by its stored name.
    EXPECT_EQ(TMainForm::NodeName(F.devBase->currentItem()), Names[1]);
    EXPECT_EQ(F.devBase->currentItem()->parent(), FileNode);

    // Enter opens it; "Удалить" asks about the name as stored and deletes it.
    Key(Qt::Key_Return);
    ASSERT_NE(F.Device(), nullptr);
    // The opened configuration carries the object name stored in the record's data, not the entry
    // name.
    EXPECT_EQ(F.Device()->Name(), U("Объект"));
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
    F.SetCurPage(TMainForm::pgDevBase);
    F.devBase->setCurrentItem(FileNode->child(0));
    Boxes.Answers = {mrYes};
    F.devDelete->click();
    // The question names the entry as stored, with its line break.
    EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию %1?").arg(Names[0])});
    TDeviceLibrary L(Base);
    ASSERT_EQ(L.Count(), Names.size());
    // The first record is gone, and the one after it moved to index 0.
    EXPECT_EQ(L.Items(0).Name, Names[1]);
    QStringList Left;
    for (int I = 0; I < FileNode->childCount(); ++I)
        Left << TMainForm::NodeName(FileNode->child(I));
    // The remaining names as stored, plus the entry added by the other library object.
    EXPECT_EQ(Left, Names.mid(1) + QStringList{U("Новый")});
}
