// Two main windows on one device base file: each lists the file through
// "Файл ...", and each saves, deletes and opens while the other's list of the
// file is out of date.
#include "conf_fixture.h"
#include "common/codepage.h"
#include "common/utext.h"
#include "tests/support/basefile.h"
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include "widgets/pagecontrol.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace basefile;

namespace {

// The entry name of a stored Lorin6 configuration: its caption.
QString Caption(const QString &Name)
{
    return U("ППК Лорин6:(Модем 18 кГц) ") + Name;
}

QByteArray Lorin6Record(const QString &Name)
{
    return Record(ToCp1251(Caption(Name)), {}, {}, Lorin6Data(ToCp1251(Name), 2, {}));
}

QStringList Captions(const QStringList &Names)
{
    QStringList L;
    for (const QString &N : Names)
        L << Caption(N);
    return L;
}

// Another program writes File anew with these entries and renames it into
// place.
void WriteAnew(const QString &File, const QStringList &Names)
{
    QByteArray Bytes = Header();
    for (const QString &N : Names)
        Bytes += Lorin6Record(N);
    const QString Temp = File + QStringLiteral(".new");
    WriteFile(Temp, Bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(File).constData()), 0);
}

QStringList Children(const QTreeWidgetItem *N)
{
    QStringList L;
    for (int I = 0; N && I < N->childCount(); ++I)
        L << N->child(I)->text(0);
    return L;
}

const QString QReplace = QString::fromUtf8("В базе приборов уже есть прибор с таким именем. Обновить ?");

// Path typed into the real file dialog and Enter pressed, the same under any
// load: the keys go to the name field only once it has the focus, and Enter
// to the field itself, so the name completer's list, which opens whenever
// the dialog has read the folder, takes none of them. A dialog still open
// after that fails the test and is closed, rather than waiting for keys that
// never come.
TModalKeys::TStep TypeFile(const QString &Path)
{
    return [Path](QWidget *M) {
        const QPointer<QWidget> Dialog(M);
        auto *Edit = M->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!qobject_cast<QFileDialog *>(M) || !Edit) {
            ADD_FAILURE() << "not a file dialog: " << M->windowTitle().toStdString();
            M->close();
            return;
        }
        Edit->setFocus();
        if (!QTest::qWaitFor([&] { return !Dialog || QApplication::focusWidget() == Edit; }, 10000))
            ADD_FAILURE() << "the file name field has no focus";
        if (!Dialog)
            return;
        Edit->selectAll();
        QTest::keyClicks(Edit, Path);
        EXPECT_EQ(Edit->text(), Path);
        QTest::keyClick(Edit, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return !Dialog || !Dialog->isVisible(); }, 10000)) {
            ADD_FAILURE() << "the file dialog stayed open";
            static_cast<QFileDialog *>(Dialog.data())->reject();
        }
    };
}

QString Changed(const QString &Entry)
{
    return U("Конфигурация %1 изменена или удалена другой программой").arg(Entry);
}
} // namespace

class DevBaseShared : public TConfTest {
protected:
    void SetUp() override
    {
        TConfTest::SetUp();
        Base = DataPath(QStringLiteral("shared.qcf"));
        Names = {U("Склад"), U("Офис"), U("Цех")};
        Original = Header();
        for (const QString &N : Names) {
            Records << Lorin6Record(N);
            Original += Records.last();
        }
        WriteFile(Base, Original);
        // The file dialogs are the real ones, typed into.
        SetFileDialogHook(nullptr);
    }
    void TearDown() override
    {
        B.reset();
        TConfTest::TearDown();
    }

    // Both windows, each listing the base file.
    void StartBoth()
    {
        Start();
        A = Form.get();
        B = std::make_unique<TMainForm>(ExeDir.path());
        B->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(B.get()));
        for (TMainForm *W : {A, B.get()}) {
            ListFile(*W);
            ASSERT_EQ(Listed(*W), Stored());
        }
    }

    void Activate(TMainForm &W)
    {
        W.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    }
    // A key as the keyboard gives it to W: to its focused widget.
    void KeyIn(TMainForm &W, int K, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        Activate(W);
        QWidget *Target = QApplication::focusWidget();
        if (!Target || Target->window() != &W)
            Target = &W;
        QTest::keyClick(Target, Qt::Key(K), Mods);
    }
    // F3, then "Файл ..." with the base file typed into the real dialog.
    void ListFile(TMainForm &W)
    {
        W.SetCurPage(TMainForm::pgMenu);
        KeyIn(W, Qt::Key_F3);
        ASSERT_EQ(W.CurPage(), TMainForm::pgDevBase);
        TModalKeys Answers({TypeFile(Base)});
        QTest::mouseClick(W.devFile, Qt::LeftButton);
        EXPECT_TRUE(Answers.Done());
        ASSERT_NE(FileNode(W), nullptr);
    }
    // Ctrl+N, the family chosen, Enter: a new configuration.
    TDevice *CreateNew(TMainForm &W, const QString &Family)
    {
        W.SetCurPage(TMainForm::pgMenu);
        KeyIn(W, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(W.CurPage(), TMainForm::pgDevBase);
        QTreeWidgetItem *N = Find(W, Family, TMainForm::nkFamily);
        EXPECT_NE(N, nullptr);
        if (!N)
            return nullptr;
        W.devBase->setCurrentItem(N);
        KeyIn(W, Qt::Key_Return);
        EXPECT_NE(W.Device(), nullptr);
        return W.Device();
    }
    // F2 on the menu page, Path typed into the real save dialog.
    void Save(TMainForm &W, const QString &Path)
    {
        W.SetCurPage(TMainForm::pgMenu);
        TModalKeys Answers({TypeFile(Path)});
        KeyIn(W, Qt::Key_F2);
        EXPECT_TRUE(Answers.Done());
    }
    // The entry selected on the base page and a button clicked.
    void Click(TMainForm &W, const QString &Entry, QPushButton *TMainForm::*Button)
    {
        W.SetCurPage(TMainForm::pgDevBase);
        QTreeWidgetItem *N = Find(W, Entry, TMainForm::nkEntry);
        ASSERT_NE(N, nullptr) << Entry.toStdString();
        W.devBase->scrollToItem(N);
        W.devBase->setCurrentItem(N);
        Activate(W);
        QTest::mouseClick(W.*Button, Qt::LeftButton);
    }
    // The entry opened with Enter, changed and saved over its entry.
    void Replace(TMainForm &W, const QString &Entry, const QString &Text2)
    {
        Click(W, Entry, &TMainForm::devOpen);
        ASSERT_NE(W.Device(), nullptr);
        ASSERT_EQ(W.Device()->GetCaption(), Entry);
        W.Device()->SetText2(Text2);
        W.Device()->SetModified(true);
        Boxes.Answers = {mrOk};
        Save(W, Base);
        EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
        EXPECT_FALSE(W.IsModified());
    }
    void Delete(TMainForm &W, const QString &Entry)
    {
        Boxes.Answers = {mrYes};
        Click(W, Entry, &TMainForm::devDelete);
        EXPECT_EQ(TakeBoxes(), QStringList{U("Удалить конфигурацию %1?").arg(Entry)});
    }

    static QTreeWidgetItem *Find(TMainForm &W, const QString &Text, int Kind)
    {
        for (QTreeWidgetItemIterator It(W.devBase); *It; ++It)
            if ((*It)->text(0) == Text && TMainForm::NodeKind(*It) == Kind)
                return *It;
        return nullptr;
    }
    QTreeWidgetItem *FileNode(TMainForm &W) const { return Find(W, Base, TMainForm::nkFile); }
    QStringList Listed(TMainForm &W) const { return Children(FileNode(W)); }
    QStringList Stored() const
    {
        TDeviceLibrary L(Base);
        QStringList N;
        for (int32_t I = 0; I < L.Count(); ++I)
            N << L.Items(I).Name;
        return N;
    }
    // The one error box of a refusal, in the page's style.
    void ExpectRefusal(const QString &Entry)
    {
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Text, Changed(Entry));
        EXPECT_EQ(Boxes.Shown[0].Type, TMsgDlgType::mtError);
        EXPECT_EQ(Boxes.Shown[0].Caption, QStringLiteral("Error"));
        EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(mbOK));
        EXPECT_FALSE(Boxes.Shown[0].System);
        Boxes.Shown.clear();
    }

    QString Base;
    QStringList Names;
    QList<QByteArray> Records;
    QByteArray Original;
    TMainForm *A = nullptr;
    std::unique_ptr<TMainForm> B;
};

TEST_F(DevBaseShared, BothWindowsSaveNewConfigurationsIntoTheFile)
{
    StartBoth();
    TDevice *K = CreateNew(*A, U("ППК Kavora"));
    ASSERT_NE(K, nullptr);
    const QString KCaption = K->GetCaption();
    Save(*A, Base);
    const QByteArray AfterA = ReadAll(Base);
    ASSERT_TRUE(AfterA.startsWith(Original));
    const QByteArray ARecord = AfterA.mid(Original.size());
    ASSERT_EQ(Stored().size(), 4);

    // B's list predates A's record; B's new record goes beside it.
    TDevice *L = CreateNew(*B, U("ППК Лорин6-12"));
    ASSERT_NE(L, nullptr);
    const QString LCaption = L->GetCaption();
    Save(*B, Base);
    const QByteArray Final = ReadAll(Base);
    EXPECT_TRUE(Final.startsWith(Original + ARecord));
    EXPECT_EQ(Stored(), (QStringList{Caption(Names[0]), Caption(Names[1]), Caption(Names[2]), KCaption, LCaption}));
    EXPECT_EQ(Listed(*B), Stored());
    EXPECT_FALSE(B->IsModified());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DevBaseShared, AnOutdatedListAsksAboutTheCaptionAnotherWindowSaved)
{
    StartBoth();
    TDevice *K = CreateNew(*A, U("ППК Kavora"));
    ASSERT_NE(K, nullptr);
    K->SetText2(QStringLiteral("A"));
    Save(*A, Base);
    ASSERT_EQ(Stored().size(), 4);

    // B saves a configuration of the same caption: the question is about
    // A's entry, and OK replaces it.
    TDevice *L = CreateNew(*B, U("ППК Kavora"));
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(L->GetCaption(), K->GetCaption());
    L->SetText2(QStringLiteral("B"));
    Boxes.Answers = {mrOk};
    Save(*B, Base);
    EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
    TDeviceLibrary Lib(Base);
    ASSERT_EQ(Lib.Count(), 4);
    EXPECT_EQ(Lib.Items(3).Text2, QStringLiteral("B"));
    EXPECT_EQ(ReadAll(Base).left(Original.size()), Original);
    EXPECT_EQ(Listed(*B), Stored());
}

TEST_F(DevBaseShared, ASaveOvertakenByAnotherProgramIsRefusedOnce)
{
    StartBoth();
    const QString Office = Caption(Names[1]);
    Click(*B, Office, &TMainForm::devOpen);
    ASSERT_NE(B->Device(), nullptr);
    B->Device()->SetText2(QStringLiteral("B"));
    B->Device()->SetModified(true);
    // While B asks whether to replace, another program deletes the entry.
    Boxes.OnShow = [&](const TMsgBoxRequest &R) {
        if (R.Text != QReplace)
            return;
        TDeviceLibrary Other(Base);
        Other.DeleteDevice(Other.IndexOfCaption(Office));
    };
    Boxes.Answers = {mrOk, mrOk};
    Save(*B, Base);
    Boxes.OnShow = nullptr;
    ASSERT_GE(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, QReplace);
    Boxes.Shown.erase(Boxes.Shown.begin());
    ExpectRefusal(Office);
    EXPECT_EQ(ReadAll(Base), Header() + Records[0] + Records[2]);
    EXPECT_TRUE(B->IsModified());
    EXPECT_EQ(Listed(*B), Stored());
}

TEST_F(DevBaseShared, DeletingFromAnOutdatedList)
{
    StartBoth();
    ASSERT_NE(CreateNew(*A, U("ППК Kavora")), nullptr);
    Save(*A, Base);
    const QByteArray ARecord = ReadAll(Base).mid(Original.size());
    ASSERT_EQ(Stored().size(), 4);

    // B deletes an entry A left alone: every other record stays as it was,
    // A's too.
    Delete(*B, Caption(Names[1]));
    EXPECT_EQ(ReadAll(Base), Header() + Records[0] + Records[2] + ARecord);
    EXPECT_EQ(Listed(*B), Stored());

    // An entry that A replaced, then one that A deleted: refused, the file
    // as A left it, B's list as the file is now.
    struct TCase {
        const char *Name;
        QString Entry;
        bool Replace;
    };
    const TCase Cases[] = {{"replaced", Caption(Names[0]), true}, {"deleted", Caption(Names[2]), false}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Replace)
            Replace(*A, C.Entry, QStringLiteral("A"));
        else
            Delete(*A, C.Entry);
        if (!C.Replace) {
            ASSERT_NE(Listed(*B), Stored());
        }
        const QByteArray Before = ReadAll(Base);
        Boxes.Answers = {mrYes, mrOk};
        Click(*B, C.Entry, &TMainForm::devDelete);
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_EQ(Boxes.Shown[0].Text, U("Удалить конфигурацию %1?").arg(C.Entry));
        Boxes.Shown.erase(Boxes.Shown.begin());
        ExpectRefusal(C.Entry);
        EXPECT_EQ(ReadAll(Base), Before);
        EXPECT_EQ(Listed(*B), Stored());
    }
}

TEST_F(DevBaseShared, OpeningFromAnOutdatedList)
{
    StartBoth();
    struct TCase {
        const char *Name;
        // A's change.
        QString Deleted;
        QString Replaced;
        // What B opens, and what it gets.
        QString Open;
        QString Text2;
        bool Gone;
    };
    const TCase Cases[] = {
        {"a record before it deleted", Caption(Names[0]), {}, Caption(Names[1]), {}, false},
        {"it replaced", {}, Caption(Names[1]), Caption(Names[1]), QStringLiteral("A"), false},
        {"it deleted", Caption(Names[2]), {}, Caption(Names[2]), {}, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        B->CloseDevice();
        if (!C.Deleted.isEmpty())
            Delete(*A, C.Deleted);
        else
            Replace(*A, C.Replaced, C.Text2);
        if (!C.Deleted.isEmpty()) {
            ASSERT_NE(Listed(*B), Stored());
        }
        if (C.Gone)
            Boxes.Answers = {mrOk};
        Click(*B, C.Open, &TMainForm::devOpen);
        if (C.Gone) {
            ExpectRefusal(C.Open);
            EXPECT_EQ(B->Device(), nullptr);
            EXPECT_EQ(B->CurPage(), TMainForm::pgDevBase);
        } else {
            EXPECT_TRUE(Boxes.Shown.empty());
            Boxes.Shown.clear();
            ASSERT_NE(B->Device(), nullptr);
            EXPECT_EQ(B->Device()->GetCaption(), C.Open);
            EXPECT_EQ(B->Device()->Text2(), C.Text2);
            EXPECT_EQ(B->CurPage(), TMainForm::pgEdit);
        }
        EXPECT_EQ(Listed(*B), Stored());
    }
}

TEST_F(DevBaseShared, ShowingThePageAgainListsTheFileAsItIsNow)
{
    StartBoth();
    const QString Kept = Caption(Names[2]);
    B->devBase->setCurrentItem(Find(*B, Kept, TMainForm::nkEntry));
    B->SetCurPage(TMainForm::pgMenu);

    // F3 in B after A added and deleted a record.
    ASSERT_NE(CreateNew(*A, U("ППК Kavora")), nullptr);
    Save(*A, Base);
    Delete(*A, Caption(Names[0]));
    KeyIn(*B, Qt::Key_F3);
    ASSERT_EQ(B->CurPage(), TMainForm::pgDevBase);
    EXPECT_EQ(Listed(*B), Stored());
    ASSERT_NE(B->devBase->currentItem(), nullptr);
    EXPECT_EQ(B->devBase->currentItem()->text(0), Kept);

    // The page's tab in B after A deleted another.
    B->SetCurPage(TMainForm::pgMenu);
    Delete(*A, Caption(Names[1]));
    TPageTabBar *Bar = B->PageList->PageTabBar();
    Activate(*B);
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->tabRect(TMainForm::pgDevBase).center());
    ASSERT_EQ(B->CurPage(), TMainForm::pgDevBase);
    EXPECT_EQ(Listed(*B), Stored());
    ASSERT_NE(B->devBase->currentItem(), nullptr);
    EXPECT_EQ(B->devBase->currentItem()->text(0), Kept);

    // Ctrl+N in B after A saved into the base of templates.
    TDevice *K = CreateNew(*A, U("ППК Kavora"));
    ASSERT_NE(K, nullptr);
    K->SetName(U("Шаблон"));
    // The base of templates does not exist yet: the dialog asks to create it.
    Boxes.Answers = {mrYes};
    Save(*A, ExeDir.path() + QStringLiteral("/newdev.qcf"));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].Text.endsWith(U("Создать его?")));
    Boxes.Shown.clear();
    B->SetCurPage(TMainForm::pgMenu);
    KeyIn(*B, Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(Find(*B, K->GetCaption(), TMainForm::nkTemplate), nullptr);
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DevBaseShared, CreatingFromAnOutdatedTemplateList)
{
    const QString Templates = ExeDir.path() + QStringLiteral("/newdev.qcf");
    WriteFile(Templates, Original);
    StartBoth();
    const auto TemplatesOf = [](TMainForm &W) {
        QStringList L;
        for (QTreeWidgetItemIterator It(W.devBase); *It; ++It)
            if (TMainForm::NodeKind(*It) == TMainForm::nkTemplate)
                L << (*It)->text(0);
        return L;
    };
    const auto StoredTemplates = [&] {
        TDeviceLibrary L(Templates);
        QStringList N;
        for (int32_t I = 0; I < L.Count(); ++I)
            N << L.Items(I).Name;
        return N;
    };
    ASSERT_EQ(TemplatesOf(*B), StoredTemplates());
    const auto CreateIn = [&](TMainForm &W, const QString &Entry) {
        W.SetCurPage(TMainForm::pgDevBase);
        QTreeWidgetItem *N = Find(W, Entry, TMainForm::nkTemplate);
        ASSERT_NE(N, nullptr);
        W.devBase->setCurrentItem(N);
        Activate(W);
        QTest::mouseClick(W.devCreate, Qt::LeftButton);
    };

    // A replaces a template: "Создать" on it in B makes a copy of A's.
    const QString Store = Caption(Names[0]);
    CreateIn(*A, Store);
    ASSERT_NE(A->Device(), nullptr);
    A->Device()->SetText2(QStringLiteral("A"));
    A->Device()->SetModified(true);
    Boxes.Answers = {mrOk};
    Save(*A, Templates);
    EXPECT_EQ(TakeBoxes(), QStringList{QReplace});
    CreateIn(*B, Store);
    ASSERT_NE(B->Device(), nullptr);
    EXPECT_EQ(B->Device()->GetCaption(), Store);
    EXPECT_EQ(B->Device()->Text2(), QStringLiteral("A"));
    EXPECT_TRUE(Boxes.Shown.empty());

    // Another program deletes one: "Создать" on it in B says it is gone.
    const QString Shop = Caption(Names[2]);
    {
        TDeviceLibrary Other(Templates);
        Other.DeleteDevice(Other.IndexOfCaption(Shop));
    }
    B->CloseDevice();
    Boxes.Answers = {mrOk};
    CreateIn(*B, Shop);
    ExpectRefusal(Shop);
    EXPECT_EQ(B->Device(), nullptr);
    EXPECT_EQ(TemplatesOf(*B), StoredTemplates());
}

TEST_F(DevBaseShared, TheWaitCursorIsUpWhileAnotherProgramHoldsTheLock)
{
    Start();
    A = Form.get();
    ListFile(*A);
    const auto Reset = qScopeGuard([] {
        TDeviceLibrary::SetLockCall(nullptr);
        TDeviceLibrary::SetLockWaitMs(10000);
    });
    // The cursor at every try for a lock; -1 for none put over the window's.
    QList<int> Shapes;
    int Held = -1;
    int Tries = 0;
    int ReleaseAt = 0;
    TDeviceLibrary::SetLockCall([&](int Fd) {
        const QCursor *C = QApplication::overrideCursor();
        Shapes << (C ? int(C->shape()) : -1);
        if (++Tries == ReleaseAt && Held >= 0) {
            ::close(Held);
            Held = -1;
        }
        return TDeviceLibrary::TryLockFile(Fd);
    });
    const auto HoldLock = [&] {
        Held = ::open(QFile::encodeName(Base).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(Held, 0);
        ASSERT_EQ(TDeviceLibrary::TryLockFile(Held), 0);
    };

    // Another program holds the base file's lock and lets go after some
    // tries: F2 saves once it has, with the wait cursor up meanwhile.
    TDevice *K = CreateNew(*A, U("ППК Kavora"));
    ASSERT_NE(K, nullptr);
    HoldLock();
    ReleaseAt = 20;
    Save(*A, Base);
    ASSERT_EQ(Shapes.size(), 20);
    EXPECT_EQ(Shapes.front(), -1) << "no wait cursor before the first try fails";
    EXPECT_EQ(Shapes.mid(1, 19), QList<int>(19, int(Qt::WaitCursor)));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Stored().size(), 4);
    EXPECT_FALSE(A->IsModified());
    EXPECT_TRUE(Boxes.Shown.empty());

    // Held past the wait: the save fails with its message, and the cursor
    // is back before the message is shown.
    Shapes.clear();
    Tries = 0;
    ReleaseAt = 0;
    A->Device()->SetText2(QStringLiteral("again"));
    A->Device()->SetModified(true);
    HoldLock();
    TDeviceLibrary::SetLockWaitMs(200);
    QList<bool> CursorAtBox;
    Boxes.OnShow = [&](const TMsgBoxRequest &) { CursorAtBox << (QApplication::overrideCursor() != nullptr); };
    Boxes.Answers = {mrOk, mrOk};
    Save(*A, Base);
    Boxes.OnShow = nullptr;
    ::close(Held);
    EXPECT_TRUE(Shapes.contains(int(Qt::WaitCursor)));
    EXPECT_EQ(TakeBoxes(), (QStringList{QReplace, U("Ошибка открытия файла: Файл занят другой программой")}));
    EXPECT_EQ(CursorAtBox, (QList<bool>{false, false}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(A->IsModified());
}

TEST_F(DevBaseShared, F3ListsTheChangedFileInOneBlockAndKeepsTheSelectedName)
{
    Start();
    A = Form.get();
    ListFile(*A);
    const auto Many = [](const QString &Prefix, int N) {
        QStringList L;
        for (int I = 0; I < N; ++I)
            L << Prefix + QString::number(I);
        return L;
    };
    const auto Write = [&](const QStringList &Entries) { WriteAnew(Base, Entries); };
    const auto F3 = [&] {
        A->SetCurPage(TMainForm::pgMenu);
        KeyIn(*A, Qt::Key_F3);
        ASSERT_EQ(A->CurPage(), TMainForm::pgDevBase);
    };
    enum : int { kFileNode = -1, kRecentRoot = -2 };
    struct TCase {
        const char *Name;
        QStringList Before;
        QStringList After;
        // Selected before: an entry's index in Before, or the node named.
        int Selected;
        // Selected after: an entry's index in After, or the node named.
        int Expected;
    };
    const QStringList Shop = Many(QStringLiteral("Цех "), 300);
    const TCase Cases[] = {
        {"grown", {"a", "b", "c"}, {"a", "b", "c", "d"}, 1, 1},
        {"grown at the front", Shop, QStringList{"new"} + Shop, 150, 151},
        {"shrunk, the selected name kept", {"a", "b", "c", "d"}, {"a", "c"}, 2, 1},
        {"shrunk, the selected name gone", Shop, Shop.mid(0, 100) + Shop.mid(200), 150, kFileNode},
        {"the first entry of the selected name", {"a", "b", "b"}, {"b", "a", "b"}, 2, 0},
        {"emptied", {"a", "b"}, {}, 0, kFileNode},
        {"refilled, another node selected", {}, Shop, kRecentRoot, kRecentRoot},
        {"renamed, the file node selected", {"a", "b"}, {"c", "d", "e"}, kFileNode, kFileNode},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        Write(C.Before);
        F3();
        QTreeWidgetItem *File = FileNode(*A);
        ASSERT_NE(File, nullptr);
        ASSERT_EQ(Listed(*A), Captions(C.Before));
        const auto NodeAt = [&](int I) {
            return I == kFileNode ? File : I == kRecentRoot ? TMainForm::FindNodeByData(A->devBase, TMainForm::nkRecent)
                                                            : File->child(I);
        };
        A->devBase->setCurrentItem(NodeAt(C.Selected));
        const int Changes = [&] {
            // Whether the selection leaves the node for the file's node
            // and comes back to its name.
            if (C.Selected < 0)
                return 0;
            return C.Expected < 0 ? 1 : 2;
        }();

        Write(C.After);
        QAbstractItemModel *Model = A->devBase->model();
        QSignalSpy Removed(Model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy Inserted(Model, &QAbstractItemModel::rowsInserted);
        QSignalSpy Current(A->devBase, &QTreeWidget::currentItemChanged);
        F3();

        EXPECT_EQ(Listed(*A), Captions(C.After));
        EXPECT_EQ(Listed(*A), Stored());
        for (int I = 0; I < File->childCount(); ++I) {
            EXPECT_EQ(TMainForm::NodeKind(File->child(I)), TMainForm::nkEntry);
            // The page expands the file's node with its whole subtree.
            EXPECT_TRUE(File->child(I)->isExpanded());
        }
        EXPECT_EQ(FileNode(*A), File) << "the file's node stays";
        EXPECT_EQ(A->devBase->currentItem(), NodeAt(C.Expected));
        EXPECT_EQ(Current.size(), Changes);
        if (Changes > 0) {
            EXPECT_EQ(Current[0][0].value<QTreeWidgetItem *>(), File);
        }
        EXPECT_EQ(A->devOpen->isEnabled(), C.Expected >= 0);
        // The view is told of the old entries going and the new ones coming
        // once each, whatever their number.
        const QModelIndex At = Model->index(File->parent()->indexOfChild(File), 0,
                                             Model->index(A->devBase->indexOfTopLevelItem(File->parent()), 0));
        const auto Block = [&](const QSignalSpy &Spy, const QStringList &Rows) {
            if (Rows.isEmpty()) {
                EXPECT_EQ(Spy.size(), 0);
                return;
            }
            ASSERT_EQ(Spy.size(), 1);
            EXPECT_EQ(Spy[0][0].value<QModelIndex>(), At);
            EXPECT_EQ(Spy[0][1].toInt(), 0);
            EXPECT_EQ(Spy[0][2].toInt(), Rows.size() - 1);
        };
        Block(Removed, C.Before);
        Block(Inserted, C.After);
    }
}

TEST_F(DevBaseShared, F3ListsChangedTemplatesInOneBlockAndKeepsTheFamilies)
{
    const QString Templates = ExeDir.path() + QStringLiteral("/newdev.qcf");
    const auto Write = [&](const QStringList &Entries) { WriteAnew(Templates, Entries); };
    QStringList Shop;
    for (int I = 0; I < 300; ++I)
        Shop << U("Цех ") + QString::number(I);
    Write({QStringLiteral("a"), QStringLiteral("b")});
    Start();
    A = Form.get();
    QTreeWidgetItem *Root = TMainForm::FindNodeByData(A->devBase, TMainForm::nkTemplates);
    ASSERT_NE(Root, nullptr);
    QStringList Families;
    for (int I = 0; I < Root->childCount(); ++I)
        if (TMainForm::NodeKind(Root->child(I)) == TMainForm::nkFamily)
            Families << Root->child(I)->text(0);
    ASSERT_FALSE(Families.isEmpty());
    ASSERT_EQ(Children(Root), Families + Captions({QStringLiteral("a"), QStringLiteral("b")}));
    const auto F3 = [&] {
        A->SetCurPage(TMainForm::pgMenu);
        KeyIn(*A, Qt::Key_F3);
        ASSERT_EQ(A->CurPage(), TMainForm::pgDevBase);
    };

    // A template selected: the list goes and comes in one block each, the
    // families first as before, and the selection comes back to its name.
    A->devBase->setCurrentItem(Root->child(int(Families.size()) + 1));
    Write(Shop + QStringList{QStringLiteral("b")});
    QAbstractItemModel *Model = A->devBase->model();
    QSignalSpy Removed(Model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy Inserted(Model, &QAbstractItemModel::rowsInserted);
    F3();
    EXPECT_EQ(Children(Root), Families + Captions(Shop + QStringList{QStringLiteral("b")}));
    ASSERT_NE(A->devBase->currentItem(), nullptr);
    EXPECT_EQ(A->devBase->currentItem()->text(0), Caption(QStringLiteral("b")));
    EXPECT_EQ(A->devBase->currentItem()->parent(), Root);
    EXPECT_EQ(Removed.size(), 1) << "one block, whatever the number of templates";
    EXPECT_EQ(Inserted.size(), 1);

    // A family selected: it stays selected, and nothing else moves it. The
    // templates still go and come in one block each; the families are the
    // nodes they were, as they were. F3 lists them collapsed, Ctrl+N
    // expanded.
    QList<QTreeWidgetItem *> FamilyNodes;
    for (int I = 0; I < Families.size(); ++I)
        FamilyNodes << Root->child(I);
    QTreeWidgetItem *Family = FamilyNodes[0];
    A->devBase->setCurrentItem(Family);
    const QStringList Lists[] = {{QStringLiteral("c")}, Shop, {QStringLiteral("d"), QStringLiteral("e")}};
    for (const bool Expanded : {false, true}) {
        for (const QStringList &Now : Lists) {
            SCOPED_TRACE(std::string(Expanded ? "Ctrl+N, " : "F3, ") + std::to_string(Now.size()));
            Write(Now);
            Removed.clear();
            Inserted.clear();
            QSignalSpy Current(A->devBase, &QTreeWidget::currentItemChanged);
            if (Expanded) {
                A->SetCurPage(TMainForm::pgMenu);
                KeyIn(*A, Qt::Key_N, Qt::ControlModifier);
            } else {
                F3();
            }
            EXPECT_EQ(Children(Root), Families + Captions(Now));
            EXPECT_EQ(A->devBase->currentItem(), Family);
            EXPECT_EQ(Current.size(), 0);
            EXPECT_EQ(Removed.size(), 1) << "one block, whatever the number of templates";
            EXPECT_EQ(Inserted.size(), 1);
            EXPECT_EQ(Root->isExpanded(), Expanded);
            for (int I = 0; I < FamilyNodes.size(); ++I)
                EXPECT_EQ(Root->child(I), FamilyNodes[I]);
        }
    }

    // The page shown again with nothing changed touches no node.
    Removed.clear();
    Inserted.clear();
    F3();
    EXPECT_EQ(Removed.size(), 0);
    EXPECT_EQ(Inserted.size(), 0);
    EXPECT_EQ(A->devBase->currentItem(), Family);
}
