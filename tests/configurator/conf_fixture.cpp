/*
 * Supplies the configurator tests with a small test device family, editors for it, file helpers, a
 * driver for real modal windows and a fixture that runs the main form. TTestDevice carries an
 * error text that Validate throws and that is saved as parameter 50; the test editors are built on
 * the editor template and registered for chosen class IDs. TModalKeys polls on a timer and takes
 * one scripted step for each new modal window, while TConfTest answers message boxes and file
 * dialogs through hooks from queues that TearDown expects to be empty. SetUp points
 * XDG_CONFIG_HOME at a temporary directory, where the ini helpers read and write lorin.ini, and
 * TearDown restores the old value.
 */
#include "conf_fixture.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "widgets/pagecontrol.h"
#include "configurator/registerall.h"
#include "tests/support/filedialogs.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Test family

LORIN_DEFINE_CELL_CLASS(TTestCell, 901, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TTestHidden, 902, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TTestDevice, 900, TDevice, QString::fromUtf8("ППК Тест"))

TTestCell::TTestCell() { FHidden = false; }
TTestCell::TTestCell(const QString &Name) : TCfgCell(Name) {}

TTestDevice::TTestDevice() { FHidden = false; }

void TTestDevice::SetError(const QString &E)
{
    // Setting the same text again leaves the modified flag alone; only a real change marks the
    // device modified.
    if (E == FError)
        return;
    FError = E;
    SetModified(true);
}

void TTestDevice::Validate()
{
    // An empty error passes; any other text becomes the message of the validation failure.
    if (!FError.isEmpty())
        throw Exception(FError);
}

void TTestDevice::SaveParams(TCfgParList &List) const
{
    TDevice::SaveParams(List);
    // The error is saved after the base parameters under ID 50; LoadParams keeps the current error
    // when no 50 is present.
    List.push_back(TCfgPar::CreateStr(FError, 50));
}

void TTestDevice::LoadParams(const TCfgParList &List)
{
    if (TCfgPar *P = FindPar(List, 50))
        FError = P->AsStr();
    TDevice::LoadParams(List);
}

void TTestDevice::InitDefaults()
{
    // Existing children are cleared first, so a second call rebuilds the same tree rather than
    // adding to it.
    ClearChildren();
    AddChild(new TTestCell(U("Элемент 1")));
    auto *Two = new TTestCell(U("Элемент 2"));
    Two->AddChild(new TTestCell(U("Элемент 2.1")));
    AddChild(Two);
    // A hidden element with a shown child: neither gets a node.
    auto *Hidden = new TTestHidden;
    Hidden->AddChild(new TTestCell(U("Скрытый")));
    AddChild(Hidden);
}

void TTestDevice::EEGetData(uint8_t *Image)
{
    // The caller's buffer must hold at least 256 bytes.
    std::memset(Image, 0, 256);
}

// ---------------------------------------------------------------------------
// Test editors

int TfrmTestEditorBase::Instances = 0;

// The base editor matches no ID, so it never serves a class itself; the cell editor takes 901 and
// the device editor 900 and 102 to 105.
LORIN_DEFINE_EDITOR_CLASS(TfrmTestEditorBase, TfrmClassEditTemplate, [](int32_t) { return false; })
LORIN_DEFINE_EDITOR_CLASS(TfrmTestCellEditor, TfrmTestEditorBase, [](int32_t ID) { return ID == 901; })
LORIN_DEFINE_EDITOR_CLASS(TfrmTestDeviceEditor, TfrmTestEditorBase,
                          [](int32_t ID) { return ID == 900 || (ID >= 102 && ID <= 105); })

TfrmTestEditorBase::TfrmTestEditorBase(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    // Counts constructions across every test editor, since the counter is static.
    ++Instances;
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *L = new QVBoxLayout(Panel);
    NameLabel = new QLabel(U("Имя"), Panel);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    edName = new QLineEdit(Panel);
    edName->setObjectName(QStringLiteral("edName"));
    NameLabel->setBuddy(edName);
    edError = new QLineEdit(Panel);
    edError->setObjectName(QStringLiteral("edError"));
    cbFlag = new QCheckBox(U("Флаг"), Panel);
    cbFlag->setObjectName(QStringLiteral("cbFlag"));
    L->addWidget(NameLabel);
    L->addWidget(edName);
    L->addWidget(edError);
    L->addWidget(cbFlag);
    L->addStretch(1);

    PopupMenu = CreatePopupMenu(Panel, PopupEdit);
    PopupMenu->setProperty("Tag", 1);
    PopupDelete = PopupMenu->addAction(U("Удалить"));
    PopupDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    PopupAdd = PopupMenu->addAction(U("Добавить"));
    PopupAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    // Each opening of the menu is counted, and Delete is enabled only while the edited element is
    // a test cell.
    QObject::connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        ++Popups;
        PopupDelete->setEnabled(dynamic_cast<TTestCell *>(Cell()) != nullptr);
    });
    QObject::connect(PopupDelete, &QAction::triggered, this, [this] {
        Guarded([this] {
            TCfgCell *C = Cell();
            // Only a test cell with a parent is removed: its parent is marked modified, the cell
            // is deleted and the tree is refreshed; anything else is left as it is.
            if (!dynamic_cast<TTestCell *>(C) || !C->Parent())
                return;
            TCfgCell *Parent = C->Parent();
            Parent->RemoveChild(C);
            Parent->SetModified(true);
            delete C;
            EditorHost()->RefreshConfigTree();
        });
    });
    QObject::connect(PopupAdd, &QAction::triggered, this, [this] {
        Guarded([this] {
            // Any element being edited, whatever its type, takes a new child named "Новый".
            TCfgCell *C = Cell();
            if (!C)
                return;
            C->AddChild(new TTestCell(U("Новый")));
            C->SetModified(true);
            EditorHost()->RefreshConfigTree();
        });
    });
    SetEditPanel(Panel);
}

void TfrmTestEditorBase::LoadFromCell(TCfgCell *Cell)
{
    ++Loads;
    // A null element clears both fields; the error field is filled only for a test device.
    edName->setText(Cell ? Cell->Name() : QString());
    auto *D = dynamic_cast<TTestDevice *>(Cell);
    edError->setText(D ? D->Error() : QString());
}

void TfrmTestEditorBase::SaveToCell(TCfgCell *Cell)
{
    if (edName->text().isEmpty()) {
        // The editors' convention: own box, focus, silent failure.
        MessageDlg(U("Имя не задано"), TMsgDlgType::mtError, mbOK);
        edName->setFocus();
        throw EAbort();
    }
    // A name of "!" makes the save fail with an ordinary exception, before anything is written to
    // the element.
    if (edName->text() == QStringLiteral("!"))
        throw Exception(U("Модель отказала"));
    Cell->SetName(edName->text());
    if (auto *D = dynamic_cast<TTestDevice *>(Cell))
        D->SetError(edError->text());
}

void TfrmTestEditorBase::UpdateControls()
{
    // The error field can be edited only while the element is a test device.
    SetControlEnabled(edError, dynamic_cast<TTestDevice *>(Cell()) != nullptr);
}

void RegisterTestClasses()
{
    RegisterCellClass(TTestDevice::StaticClass());
    RegisterCellClass(TTestCell::StaticClass());
    RegisterCellClass(TTestHidden::StaticClass());
    RegisterEditorClass(TfrmTestCellEditor::StaticClass());
    RegisterEditorClass(TfrmTestDeviceEditor::StaticClass());
}

namespace {
bool SetImmutable(const QString &Path, bool On)
{
    // Reads the inode flags and sets or clears the immutable flag; changing it needs the privilege
    // the kernel asks for that flag, and any failure of the open or either ioctl gives false.
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK);
    if (Fd < 0)
        return false;
    int Flags = 0;
    bool Ok = ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
    if (Ok) {
        Flags = On ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
        Ok = ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0;
    }
    ::close(Fd);
    return Ok;
}

bool Writable(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadWrite);
}
} // namespace

bool MakeUnwritable(const QString &Path)
{
    ::chmod(QFile::encodeName(Path).constData(), 0444);
    if (!Writable(Path))
        return true;
    SetImmutable(Path, true);
    return !Writable(Path);
}

void MakeWritable(const QString &Path)
{
    // The flag is cleared before the mode is restored, and failures of either step are ignored.
    SetImmutable(Path, false);
    ::chmod(QFile::encodeName(Path).constData(), 0644);
}

QByteArray FileBytes(const QString &Path)
{
    QFile F(Path);
    // An unreadable file gives the same empty array as an empty file.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------
// Real modal windows

TModalKeys::TModalKeys(std::deque<TStep> Steps) : FSteps(std::move(Steps))
{
    // Polls every 10 ms for a modal window.
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
}

TModalKeys::TStep TModalKeys::Press(Qt::Key K)
{
    // The key goes to the window handle, the way a keyboard delivers it to the dialog.
    return [K](QWidget *M) { QTest::keyClick(M->windowHandle(), K); };
}

TModalKeys::TStep TModalKeys::TypeFile(const QString &Path)
{
    return [Path](QWidget *M) {
        // The field name belongs to Qt's own file dialog; when it is missing the dialog is closed
        // with Escape so the test does not hang.
        auto *Edit = M->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!Edit) {
            ADD_FAILURE() << "no file name field";
            QTest::keyClick(M->windowHandle(), Qt::Key_Escape);
            return;
        }
        Edit->setFocus();
        // Typed at 20 ms per character, so the completer has time to open its popup.
        QTest::keyClicks(Edit, Path, Qt::NoModifier, 20);
        // Enter as the keyboard delivers it: to the name completer's popup
        // while it is open, which takes the first one.
        const bool Popup = QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000);
        Q_UNUSED(Popup);
        QTest::keyClick(M->windowHandle(), Qt::Key_Return);
        // When the first Return went to the popup, the dialog is still shown and needs a second
        // one.
        if (M->isVisible())
            QTest::keyClick(M->windowHandle(), Qt::Key_Return);
    };
}

void TModalKeys::Tick()
{
    QWidget *M = QApplication::activeModalWidget();
    // Each modal window is handled once: FLast stops later ticks from repeating a step on the same
    // window.
    if (!M || M == FLast)
        return;
    FLast = M;
    if (auto *B = qobject_cast<QMessageBox *>(M))
        Texts << B->text();
    // A dialog's window counts as active while its parent is, before the
    // application has moved the focus into it: keys sent then land on the
    // dialog itself, and its late activation puts the focus on a widget of
    // the hidden dialog. A person's keys come only once it has the focus.
    const QPointer<QWidget> Guard(M);
    // Waits up to 5 s; when the window is destroyed in the meantime, no step is spent on it.
    if (!QTest::qWaitFor([&] { return !Guard || QApplication::activeWindow() == Guard; }, 5000))
        ADD_FAILURE() << "the modal window is not active";
    if (!Guard)
        return;
    if (FSteps.empty()) {
        ADD_FAILURE() << "unexpected window " << M->windowTitle().toStdString();
        // A window with no step left is closed with Escape, so the modal loop ends and the test
        // goes on.
        QTest::keyClick(M->windowHandle(), Qt::Key_Escape);
        return;
    }
    // The step leaves the queue before it runs, so a tick that comes while it runs takes the next
    // step, not this one.
    const TStep S = std::move(FSteps.front());
    FSteps.pop_front();
    S(M);
}

// ---------------------------------------------------------------------------
// Fixture

void TConfTest::SetUp()
{
    ASSERT_TRUE(Xdg.isValid());
    ASSERT_TRUE(ExeDir.isValid());
    ASSERT_TRUE(Data.isValid());
    // The old value is kept before the temporary directory replaces it, so TearDown can restore it
    // or unset it again.
    HadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    OldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Xdg.path().toLocal8Bit());
    registerAll();
    RegisterTestClasses();
    QApplication::setQuitOnLastWindowClosed(false);
    SetMsgBoxHook([this](const TMsgBoxRequest &R) {
        Boxes.Shown.push_back(R);
        if (Boxes.OnShow)
            Boxes.OnShow(R);
        // Answers are taken in order; with none left the box counts as unexpected, fails the test
        // and is answered with Cancel.
        if (Boxes.Answers.empty()) {
            ++Boxes.Unexpected;
            ADD_FAILURE() << "unexpected box: " << R.Text.toStdString();
            return int(mrCancel);
        }
        const int A = Boxes.Answers.front();
        Boxes.Answers.pop_front();
        return A;
    });
    SetFileDialogHook([this](QFileDialog &D) {
        Boxes.DialogTitles.push_back(D.windowTitle());
        // Each file dialog's title is recorded, and the answer comes from the Files queue.
        return AnswerFileDialog(D, Boxes.Files);
    });
}

void TConfTest::TearDown()
{
    // The form is destroyed before the queues are checked, so boxes it shows while closing still
    // take their answers.
    DestroyForm();
    EXPECT_TRUE(Boxes.Answers.empty()) << "answers left unused";
    EXPECT_TRUE(Boxes.Files.empty()) << "file names left unused";
    EditCache().Clear();
    SetMsgBoxHook(nullptr);
    SetFileDialogHook(nullptr);
    if (HadXdg)
        qputenv("XDG_CONFIG_HOME", OldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

TMainForm &TConfTest::Start(const QString &ExeDirOverride)
{
    // An empty override runs the form from the temporary ExeDir.
    Form = std::make_unique<TMainForm>(ExeDirOverride.isEmpty() ? ExeDir.path() : ExeDirOverride);
    Form->show();
    Form->activateWindow();
    // Waits until the form is exposed and active, so keys and clicks that follow reach it.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    return *Form;
}

bool TConfTest::CloseForm()
{
    // False when no form was started.
    return Form && Form->close();
}

void TConfTest::DestroyForm()
{
    Form.reset();
}

void TConfTest::Idle()
{
    // Runs the form's idle handler directly rather than waiting for its timer, then processes
    // events for 5 ms.
    Form->IdleTimerTimer();
    QTest::qWait(5);
}

void TConfTest::Key(int K, Qt::KeyboardModifiers Mods)
{
    QWidget *Target = QApplication::focusWidget();
    // Keys go to the focused widget only when it belongs to the form; otherwise the form gets
    // them.
    if (!Target || Target->window() != Form.get())
        Target = Form.get();
    // Codes from 0x100 to 0xFFFF are sent as raw events: Cyrillic Й is 0x419 and goes out with the
    // text "й", while special keys such as Escape lie above 0xFFFF and take QTest's usual path.
    if (K > 0xFF && K < 0x10000) {
        // A letter of another layout: QTest knows only ASCII key codes.
        const QString Text = QString(QChar(K)).toLower();
        QTest::sendKeyEvent(QTest::Press, Target, Qt::Key(K), Text, Mods);
        QTest::sendKeyEvent(QTest::Release, Target, Qt::Key(K), Text, Mods);
        return;
    }
    QTest::keyClick(Target, Qt::Key(K), Mods);
}

void TConfTest::ClickTab(int Index)
{
    TPageTabBar *Bar = Form->PageList->PageTabBar();
    // Clicks the middle of the tab, as a user would.
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->tabRect(Index).center());
}

void TConfTest::WriteIni(const QString &Text)
{
    QFile F(Xdg.path() + QStringLiteral("/lorin.ini"));
    // Truncates, so the file holds only Text, written as UTF-8.
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Text.toUtf8());
}

QString TConfTest::IniValue(const QString &Key) const
{
    // A fresh QSettings on each call sees whatever the form has written by then.
    QSettings S(Xdg.path() + QStringLiteral("/lorin.ini"), QSettings::IniFormat);
    return S.value(Key).toString();
}

QStringList TConfTest::IniKeys(const QString &Group) const
{
    QSettings S(Xdg.path() + QStringLiteral("/lorin.ini"), QSettings::IniFormat);
    S.beginGroup(Group);
    return S.childKeys();
}

QString TConfTest::DataPath(const QString &Name) const
{
    return Data.path() + QLatin1Char('/') + Name;
}

void TConfTest::MakeBase(const QString &Path, const QStringList &Names)
{
    TDeviceLibrary Lib(Path);
    for (const QString &N : Names) {
        // Each name gets a test device with no error, stored in the base at Path.
        auto D = NewTestDevice(N);
        Lib.StoreDevice(-1, *D);
    }
}

std::unique_ptr<TDevice> TConfTest::NewTestDevice(const QString &Name, const QString &Error)
{
    auto D = TDevice::CreateNamed(TTestDevice::StaticClass(), Name);
    static_cast<TTestDevice *>(D.get())->SetError(Error);
    // SetError marked the new device modified, so the flag is cleared and the device starts out
    // unchanged.
    D->SetModified(false);
    return D;
}

void TConfTest::CreateTestDevice()
{
    // Opens the New view, selects the test family's node and clicks Create; the test fails when
    // the family node is missing.
    Form->ShowDevBase(TMainForm::TDevBaseView::New);
    QTreeWidgetItem *N = FindDevNode(U("ППК Тест"), TMainForm::nkFamily);
    ASSERT_NE(N, nullptr);
    Form->devBase->setCurrentItem(N);
    Form->devCreate->click();
}

QTreeWidgetItem *TConfTest::FindDevNode(const QString &Text, int Kind) const
{
    // Kind 0 matches any node kind; the first match in tree order wins.
    for (QTreeWidgetItemIterator It(Form->devBase); *It; ++It)
        if ((*It)->text(0) == Text && (Kind == 0 || TMainForm::NodeKind(*It) == Kind))
            return *It;
    return nullptr;
}

QStringList TConfTest::TakeBoxes()
{
    QStringList L;
    for (const TMsgBoxRequest &R : Boxes.Shown)
        L << R.Text;
    // The list is cleared, so the next call returns only boxes shown after this one.
    Boxes.Shown.clear();
    return L;
}
