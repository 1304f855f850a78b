// The device base page: the tree of device families, templates and open base
// files; creating, opening, deleting and saving configurations; the question
// on unsaved changes.
#include "configurator/mainform.h"
#include "common/utext.h"
#include "common/savewhole.h"
#include "widgets/msgbox.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QDir>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {
constexpr int kKindRole = Qt::UserRole;
// The node's own name where its shown text differs from it.
constexpr int kNameRole = Qt::UserRole + 1;

// A name as one line of the tree: every row is one line high, so a name that
// another tool stored with line breaks shows them as marks.
QString OneLine(const QString &Name)
{
    if (!Name.contains(u'\n') && !Name.contains(u'\r'))
        return Name;
    const QString Mark(QChar(0x21B5));
    QString S = Name;
    S.replace(QStringLiteral("\r\n"), Mark);
    S.replace(u'\r', Mark);
    S.replace(u'\n', Mark);
    return S;
}

QTreeWidgetItem *NewNode(const QString &Text, int Kind)
{
    const QString Shown = OneLine(Text);
    auto *N = new QTreeWidgetItem(QStringList{Shown});
    N->setData(0, kKindRole, Kind);
    if (Shown != Text)
        N->setData(0, kNameRole, Text);
    return N;
}

// The one name of a file however it is reached (a relative path, a symbolic
// link): the canonical path, or for a file that does not exist yet the
// canonical folder and the file's name.
QString CanonicalName(const QString &FileName)
{
    const QFileInfo Info(FileName);
    const QString C = Info.canonicalFilePath();
    if (!C.isEmpty())
        return C;
    const QString Dir = Info.absoluteDir().canonicalPath();
    if (!Dir.isEmpty())
        return Dir + QLatin1Char('/') + Info.fileName();
    return QDir::cleanPath(Info.absoluteFilePath());
}

// A command of the page that ends on the page gives the keys back to the
// tree, as F3 does: its dialogs and boxes return the focus to the button
// that was clicked, where Down would leave for the next button and Enter
// would give the command again.
class TTreeTakesKeys {
public:
    explicit TTreeTakesKeys(TMainForm &Form) : FForm(Form) {}
    ~TTreeTakesKeys()
    {
        if (FForm.CurPage() == TMainForm::pgDevBase)
            FForm.devBase->setFocus();
    }
    TTreeTakesKeys(const TTreeTakesKeys &) = delete;
    TTreeTakesKeys &operator=(const TTreeTakesKeys &) = delete;

private:
    TMainForm &FForm;
};

QStringList EntryNames(const TDeviceLibrary &Lib)
{
    QStringList Names;
    for (int32_t I = 0; I < Lib.Count(); ++I)
        Names << Lib.Items(I).Name;
    return Names;
}

// Whether Parent's nodes of Kind list Names, in order. Only read: a list
// that is the same is not touched.
bool ListsAlready(const QTreeWidgetItem *Parent, int Kind, const QStringList &Names)
{
    qsizetype Next = 0;
    for (int I = 0; I < Parent->childCount(); ++I) {
        const QTreeWidgetItem *N = Parent->child(I);
        if (TMainForm::NodeKind(N) != Kind)
            continue;
        if (Next == Names.size() || TMainForm::NodeName(N) != Names[Next])
            return false;
        ++Next;
    }
    return Next == Names.size();
}

// Puts Names in place of Parent's nodes of Kind, unless they list them
// already. The selected one of them stays selected where its name is still
// listed; otherwise Parent is selected.
// A base file holds tens of thousands of entries: its nodes go and come in
// one block each, as the view is told of every removal or insertion, and each
// of those looks at every expanded node of the tree.
void Relist(QTreeWidget *Tree, QTreeWidgetItem *Parent, int Kind, const QStringList &Names)
{
    if (ListsAlready(Parent, Kind, Names))
        return;
    QList<QTreeWidgetItem *> Old;
    for (int I = 0; I < Parent->childCount(); ++I)
        if (TMainForm::NodeKind(Parent->child(I)) == Kind)
            Old << Parent->child(I);
    const QTreeWidgetItem *Cur = Tree->currentItem();
    const bool Selected = Cur && Cur->parent() == Parent && TMainForm::NodeKind(Cur) == Kind;
    const QString SelectedName = Selected ? TMainForm::NodeName(Cur) : QString();
    if (Selected)
        Tree->setCurrentItem(Parent);
    // Other nodes before them (the families before the templates) stay
    // where they are: all are taken out in one block and the others put back
    // with the new nodes, as they were (their expansion goes with them).
    // While one of the others is selected, the tree says nothing of the
    // selection leaving it meanwhile and it is selected again, so to the
    // page it never left.
    QTreeWidgetItem *Now = Tree->currentItem();
    QTreeWidgetItem *Stays = Now && Now->parent() == Parent ? Now : nullptr;
    const QSignalBlocker Quiet(Stays ? Tree : nullptr);
    QList<QTreeWidgetItem *> New;
    New.reserve(Names.size() + Parent->childCount() - Old.size());
    std::vector<bool> WasExpanded;
    for (int I = 0; I < Parent->childCount(); ++I)
        if (TMainForm::NodeKind(Parent->child(I)) != Kind) {
            New << Parent->child(I);
            WasExpanded.push_back(New.last()->isExpanded());
        }
    Parent->takeChildren();
    qDeleteAll(Old);
    const qsizetype Kept = New.size();
    QTreeWidgetItem *Again = nullptr;
    for (const QString &Name : Names) {
        New << NewNode(Name, Kind);
        if (Selected && !Again && Name == SelectedName)
            Again = New.last();
    }
    Parent->addChildren(New);
    for (qsizetype I = 0; I < Kept; ++I)
        New[I]->setExpanded(WasExpanded[size_t(I)]);
    if (Again)
        Tree->setCurrentItem(Again);
    else if (Stays)
        Tree->setCurrentItem(Stays);
}

// The nodes of the base files: the children of the root of recent files.
// Their entries are not walked: with many large bases open, each looked for
// in turn, that would cost as much again for every base.
std::vector<QTreeWidgetItem *> FileNodes(QTreeWidget *Tree, const QString &FileName = QString())
{
    std::vector<QTreeWidgetItem *> Nodes;
    for (int R = 0; R < Tree->topLevelItemCount(); ++R) {
        QTreeWidgetItem *Root = Tree->topLevelItem(R);
        if (TMainForm::NodeKind(Root) != TMainForm::nkRecent)
            continue;
        for (int I = 0; I < Root->childCount(); ++I) {
            QTreeWidgetItem *N = Root->child(I);
            if (TMainForm::NodeKind(N) == TMainForm::nkFile &&
                (FileName.isNull() || TMainForm::NodeName(N) == FileName))
                Nodes.push_back(N);
        }
    }
    return Nodes;
}

// Whether Lib is the base of templates, however its path was written (at
// most one open library is any one file).
bool IsTemplatesBase(const TMainForm &Form, const TDeviceLibrary *Lib)
{
    const QString Templates = Form.ExeDir() + QStringLiteral("newdev.qcf");
    return Lib->FileName() == Templates || CanonicalName(Lib->FileName()) == CanonicalName(Templates);
}

// Lists Lib's entries as its directory has them now under every node that
// shows them: its base file's node and, for the base of templates, the
// templates root.
void RelistLibrary(TMainForm &Form, const TDeviceLibrary *Lib)
{
    const QStringList Names = EntryNames(*Lib);
    for (QTreeWidgetItem *N : FileNodes(Form.devBase, Lib->FileName()))
        Relist(Form.devBase, N, TMainForm::nkEntry, Names);
    if (IsTemplatesBase(Form, Lib))
        if (QTreeWidgetItem *Root = TMainForm::FindNodeByData(Form.devBase, TMainForm::nkTemplates))
            Relist(Form.devBase, Root, TMainForm::nkTemplate, Names);
}

// A base file as the page opens it: while one of its changes waits for the
// lock of another window or program (up to 10 s), the wait cursor is shown.
std::unique_ptr<TDeviceLibrary> OpenLibrary(const QString &FileName)
{
    auto Lib = std::make_unique<TDeviceLibrary>(FileName);
    Lib->SetOnLockWait([](bool Waiting) {
        if (Waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    return Lib;
}

// Reads Lib's directory again and lists it: F3 does so for every open file,
// a command for its file when another program changed it.
void RefreshLibrary(TMainForm &Form, TDeviceLibrary *Lib)
{
    try {
        Lib->Refresh();
    } catch (...) {
        // A damaged file lists what could be read of it: nothing.
        RelistLibrary(Form, Lib);
        throw;
    }
    RelistLibrary(Form, Lib);
}
} // namespace

namespace {
void ExpandRows(QTreeWidget *Tree, const QTreeWidgetItem *Node, const QModelIndex &Index, bool Expand)
{
    Tree->setExpanded(Index, Expand);
    for (int I = 0; I < Node->childCount(); ++I)
        ExpandRows(Tree, Node->child(I), Tree->model()->index(I, 0, Index), Expand);
}
} // namespace

namespace {
// Root's subtree expanded whole and every other top-level node's collapsed
// whole, the view at its top, as after collapsing all and expanding Root's.
// Only what differs changes, under one layout of the view: the view keeps a
// record of every expanded node (every entry of a base too) and would forget
// and make them all again, and a node collapsed while the view is laid out
// is looked for among all the rows shown.
void ShowOnlySubtree(QTreeWidget *Tree, QTreeWidgetItem *Root)
{
    const int Row = Root ? Tree->indexOfTopLevelItem(Root) : -1;
    if (Row < 0) {
        Tree->collapseAll();
        return;
    }
    const QModelIndex Index = Tree->model()->index(Row, 0);
    // Depth 0: Root alone, and the view laid out only later.
    Tree->expandRecursively(Index, 0);
    for (int R = 0; R < Tree->topLevelItemCount(); ++R)
        if (R != Row)
            ExpandRows(Tree, Tree->topLevelItem(R), Tree->model()->index(R, 0), false);
    Tree->expandRecursively(Index);
    Tree->scrollToTop();
}
} // namespace

// Each node is reached by its row: a node asked for its own place, as
// QTreeWidgetItem::setExpanded does, searches all its siblings the first
// time, and a base file's node has tens of thousands of children.
void ExpandSubtree(QTreeWidgetItem *Node, bool Expand)
{
    QTreeWidget *Tree = Node ? Node->treeWidget() : nullptr;
    if (!Tree)
        return;
    std::vector<int> Rows;
    for (QTreeWidgetItem *N = Node; N; N = N->parent())
        Rows.push_back(N->parent() ? N->parent()->indexOfChild(N) : Tree->indexOfTopLevelItem(N));
    QModelIndex Index;
    for (auto R = Rows.rbegin(); R != Rows.rend(); ++R)
        Index = Tree->model()->index(*R, 0, Index);
    if (Expand)
        // One layout of the view for the whole subtree.
        Tree->expandRecursively(Index);
    else
        ExpandRows(Tree, Node, Index, Expand);
}

int TMainForm::NodeKind(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, kKindRole).toInt() : 0;
}

QString TMainForm::NodeName(const QTreeWidgetItem *Node)
{
    if (!Node)
        return QString();
    const QVariant Name = Node->data(0, kNameRole);
    return Name.isValid() ? Name.toString() : Node->text(0);
}

QTreeWidgetItem *TMainForm::FindNodeByData(QTreeWidget *Tree, int Kind)
{
    if (!Tree)
        return nullptr;
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
        if (NodeKind(*It) == Kind)
            return *It;
    return nullptr;
}

TDeviceLibrary *TMainForm::FindLibrary(const QString &FileName) const
{
    // One object per file: the same file reached by another path is found
    // too. Names that differ only in letter case are other files here. The
    // name as it was opened is looked for first: that needs no look at the
    // disk, which every other path does.
    for (const auto &L : FLibList)
        if (L->FileName() == FileName)
            return L.get();
    const QString Wanted = CanonicalName(FileName);
    for (const auto &L : FLibList)
        if (CanonicalName(L->FileName()) == Wanted)
            return L.get();
    return nullptr;
}

void TMainForm::InitDevBase()
{
    FLibList.clear();
    devBase->clear();

    QTreeWidgetItem *Templates = NewNode(U("Шаблоны приборов"), nkTemplates);
    devBase->addTopLevelItem(Templates);
    std::vector<const TCellClass *> Classes;
    ListDeviceClasses(Classes);
    for (const TCellClass *C : Classes)
        Templates->addChild(NewNode(C->DeviceTypeName(), nkFamily));

    try {
        AddLibrary(FExeDir + QStringLiteral("newdev.qcf"), nkTemplates, false);
    } catch (const std::exception &E) {
        SystemMessageBox(ExceptionMessage(E), U("Ошибка"));
    }

    devBase->addTopLevelItem(NewNode(U("Ранее открытые приборы"), nkRecent));
    ReadSettings();
}

void TMainForm::AddLibrary(const QString &FileName, int ParentKind, bool AsFile)
{
    TDeviceLibrary *Lib = FindLibrary(FileName);
    std::unique_ptr<TDeviceLibrary> Opened;
    if (!Lib) {
        // A failure to open reaches the caller; nothing has changed.
        Opened = OpenLibrary(FileName);
        Lib = Opened.get();
    } else if (Lib->FileChanged()) {
        // The file as it is now (also one that could not be read before); a
        // failure reaches the caller as at opening.
        RefreshLibrary(*this, Lib);
    }
    QTreeWidgetItem *Parent = nullptr;
    try {
        if (AsFile) {
            for (QTreeWidgetItemIterator It(devBase); *It; ++It)
                if (NodeKind(*It) == nkFile && NodeName(*It) == Lib->FileName()) {
                    delete *It;
                    break;
                }
            QTreeWidgetItem *Recent = FindNodeByData(devBase, nkRecent);
            if (!Recent)
                throw Exception(QStringLiteral("TMainForm.AddLibrary: no root for base files"));
            Parent = NewNode(Lib->FileName(), nkFile);
            Recent->addChild(Parent);
            devBase->setCurrentItem(Parent);
        } else {
            std::vector<QTreeWidgetItem *> Old;
            for (QTreeWidgetItemIterator It(devBase); *It; ++It)
                if (NodeKind(*It) == nkTemplate)
                    Old.push_back(*It);
            for (QTreeWidgetItem *N : Old)
                delete N;
            Parent = FindNodeByData(devBase, ParentKind);
            if (!Parent)
                throw Exception(QStringLiteral("TMainForm.AddLibrary: no parent node"));
        }
        for (int32_t I = 0; I < Lib->Count(); ++I)
            Parent->addChild(NewNode(Lib->Items(I).Name, AsFile ? nkEntry : nkTemplate));
        devBase->setCurrentItem(Parent);
        if (Opened)
            FLibList.push_back(std::move(Opened));
    } catch (...) {
        // Dropped without a message; a library opened here is freed with
        // Opened.
    }
    if (Parent)
        ExpandSubtree(Parent);
}

void TMainForm::ShowDevBase(TDevBaseView View)
{
    SetCurPage(pgDevBase);
    RefreshDevBase();
    QTreeWidgetItem *Root = FindNodeByData(devBase, View == TDevBaseView::New ? nkTemplates : nkRecent);
    ShowOnlySubtree(devBase, Root);
    if (View == TDevBaseView::New && Root && Root->childCount() > 0)
        devBase->setCurrentItem(Root->child(0));
    // The arrows move the selection at once.
    devBase->setFocus();
}

void TMainForm::RefreshDevBase()
{
    // Every file is read again: what it holds may have changed where no
    // look at it shows (a disk that reads again). A list that is the same
    // stays untouched.
    for (const auto &L : FLibList) {
        try {
            RefreshLibrary(*this, L.get());
        } catch (const std::exception &E) {
            // As at opening: the default handler's box; the other files are
            // still listed again.
            ShowExceptionMessage(ExceptionMessage(E));
        }
    }
    // Files that could not be read at start are opened again in their place.
    std::vector<QTreeWidgetItem *> Unread;
    for (QTreeWidgetItem *N : FileNodes(devBase))
        if (!FindLibrary(NodeName(N)))
            Unread.push_back(N);
    for (QTreeWidgetItem *N : Unread) {
        try {
            std::unique_ptr<TDeviceLibrary> Lib = OpenLibrary(NodeName(N));
            Relist(devBase, N, nkEntry, EntryNames(*Lib));
            FLibList.push_back(std::move(Lib));
        } catch (const std::exception &E) {
            ShowExceptionMessage(ExceptionMessage(E));
        }
    }
}

void TMainForm::KeepUnreadLibrary(const QString &FileName)
{
    QTreeWidgetItem *Recent = FindNodeByData(devBase, nkRecent);
    if (!Recent)
        return;
    for (int I = 0; I < Recent->childCount(); ++I)
        if (NodeName(Recent->child(I)) == FileName)
            return;
    Recent->addChild(NewNode(FileName, nkFile));
}

void TMainForm::UpdateDevBaseButtons()
{
    if (devBase->topLevelItemCount() == 0)
        return;
    devCreate->setEnabled(false);
    devOpen->setEnabled(false);
    devDelete->setEnabled(false);
    devCancel->setEnabled(true);
    devFile->setEnabled(true);
    SetDefaultButton(pgDevBase, nullptr);
    QTreeWidgetItem *Node = devBase->currentItem();
    switch (NodeKind(Node)) {
    case nkFamily:
    case nkTemplate:
        devCreate->setEnabled(true);
        SetDefaultButton(pgDevBase, devCreate);
        break;
    case nkEntry: {
        devOpen->setEnabled(true);
        SetDefaultButton(pgDevBase, devOpen);
        const TDeviceLibrary *Lib = Node->parent() ? FindLibrary(NodeName(Node->parent())) : nullptr;
        devDelete->setEnabled(Lib && !Lib->ReadOnly());
        break;
    }
    default:
        break;
    }
}

void TMainForm::devBaseChange()
{
    UpdateDevBaseButtons();
}

void TMainForm::devBaseDblClick()
{
    if (PageDefaultButton(pgDevBase) == devCreate)
        devCreateClick();
    else if (PageDefaultButton(pgDevBase) == devOpen)
        devOpenClick();
}

void TMainForm::devCreateClick()
{
    const TTreeTakesKeys Keys(*this);
    // The node selected when the command was given: saving the changes
    // selects (and may rebuild) other nodes.
    const QTreeWidgetItem *Node = devBase->currentItem();
    const int Kind = NodeKind(Node);
    const QString Text = NodeName(Node);
    if (IsModified() && QuerySaveChanges())
        return;
    CloseDevice();
    switch (Kind) {
    case nkFamily: {
        std::vector<const TCellClass *> Classes;
        ListDeviceClasses(Classes);
        for (const TCellClass *C : Classes) {
            if (C->DeviceTypeName() != Text)
                continue;
            const TCellClass *Cls = FindDeviceClassByID(C->ClassID);
            if (!Cls)
                return;
            OpenDevice(TDevice::Create(*Cls));
            SetCurPage(pgEdit);
            // The arrows and the editor's keys (F4) act at once.
            ConfigTree->setFocus();
            return;
        }
        break;
    }
    case nkTemplate:
        OpenDeviceFromLibrary(Text, FExeDir + QStringLiteral("newdev.qcf"));
        break;
    default:
        break;
    }
}

void TMainForm::devOpenClick()
{
    const TTreeTakesKeys Keys(*this);
    // The entry selected when the command was given, by its name and its
    // file: saving the changes selects (and may rebuild) other nodes.
    const QTreeWidgetItem *Node = devBase->currentItem();
    const bool IsEntry = NodeKind(Node) == nkEntry && Node->parent();
    const QString Name = IsEntry ? NodeName(Node) : QString();
    const QString FileName = IsEntry ? NodeName(Node->parent()) : QString();
    if (IsModified() && QuerySaveChanges())
        return;
    CloseDevice();
    if (IsEntry)
        OpenDeviceFromLibrary(Name, FileName);
}

void TMainForm::OpenDeviceFromLibrary(const QString &Name, const QString &FileName)
{
    TDeviceLibrary *Lib = FindLibrary(FileName);
    if (!Lib)
        return;
    // Another program changed the file since it was listed, or it could not
    // be read then: the entry chosen is the one of that name in the file as
    // it is now.
    if (Lib->FileChanged()) {
        RefreshLibrary(*this, Lib);
        if (!EntryNames(*Lib).contains(Name)) {
            MessageDlg(DevLibChangedException(Name).Message(), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    if (Lib->Count() == 0)
        return;
    for (int32_t I = 0; I < Lib->Count(); ++I) {
        if (Lib->Items(I).Name != Name)
            continue;
        std::unique_ptr<TDevice> Dev;
        try {
            Dev = Lib->LoadDevice(I);
        } catch (const DevLibChangedException &E) {
            // Changed once more meanwhile; the directory is the file's now.
            MessageDlg(ExceptionMessage(E), TMsgDlgType::mtError, mbOK);
            RelistLibrary(*this, Lib);
            return;
        } catch (const std::exception &E) {
            const QString Msg = ExceptionMessage(E);
            MessageDlg(FDebugMode ? QStringLiteral("MainForm.DevOpenClick: ") + Msg : U("Ошибка чтения конфигурации"),
                       TMsgDlgType::mtError, mbOK);
            continue;
        }
        if (!Dev)
            continue;
        // With several entries of one name the last one that loads stays.
        OpenDevice(std::move(Dev));
        SetCurPage(pgEdit);
        ConfigTree->setFocus();
    }
    // A load that found the file changed has read its directory again;
    // otherwise the list is as it was and nothing is touched.
    RelistLibrary(*this, Lib);
}

void TMainForm::devDeleteClick()
{
    const TTreeTakesKeys Keys(*this);
    QTreeWidgetItem *Node = devBase->currentItem();
    if (NodeKind(Node) != nkEntry || !Node->parent())
        return;
    const QString Name = NodeName(Node);
    QTreeWidgetItem *FileNode = Node->parent();
    TDeviceLibrary *Lib = FindLibrary(NodeName(FileNode));
    if (!Lib)
        return;
    // No directory to pick the entry from (it could not be read): the file
    // as it is now, where the entry must still be.
    if (Lib->Count() == 0 && Lib->FileChanged()) {
        RefreshLibrary(*this, Lib);
        Node = devBase->currentItem();
        if (NodeKind(Node) != nkEntry || Node->parent() != FileNode || NodeName(Node) != Name) {
            MessageDlg(DevLibChangedException(Name).Message(), TMsgDlgType::mtError, mbOK);
            return;
        }
    }
    if (Lib->Count() == 0)
        return;
    for (int32_t I = 0; I < Lib->Count(); ++I) {
        if (Lib->Items(I).Name != Name)
            continue;
        if (MessageDlg(U("Удалить конфигурацию %1?").arg(Name), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        devBase->setUpdatesEnabled(false);
        try {
            // The library finds the entry in the file as it is now; what else
            // another program changed there is listed too.
            Lib->DeleteDevice(I);
            delete Node;
            if (Lib->Count() == 0) {
                // The file went with its last entry.
                delete FileNode;
                for (auto It = FLibList.begin(); It != FLibList.end(); ++It)
                    if (It->get() == Lib) {
                        FLibList.erase(It);
                        break;
                    }
            } else {
                RelistLibrary(*this, Lib);
            }
        } catch (const DevLibChangedException &E) {
            devBase->setUpdatesEnabled(true);
            MessageDlg(ExceptionMessage(E), TMsgDlgType::mtError, mbOK);
            RelistLibrary(*this, Lib);
            return;
        } catch (const std::exception &E) {
            devBase->setUpdatesEnabled(true);
            // The system's reason after the message, as a save gives it.
            const auto *Refused = dynamic_cast<const DevLibException *>(&E);
            const QString Reason = Refused ? Refused->Reason() : QString();
            const QString Msg = ExceptionMessage(E);
            MessageDlg(FDebugMode ? QStringLiteral("MainForm.DevDeleteClick: ") + WithReason(Msg, Reason)
                                  : WithReason(U("Ошибка удаления конфигурации"), Reason),
                       TMsgDlgType::mtError, mbOK);
            return;
        }
        devBase->setUpdatesEnabled(true);
        return;
    }
}

void TMainForm::devFileClick()
{
    const TTreeTakesKeys Keys(*this);
    QFileDialog *D = OpenDialog();
    if (!ExecFileDialog(*D) || D->selectedFiles().isEmpty())
        return;
    AddLibrary(D->selectedFiles().constFirst(), nkRecent, true);
}

void TMainForm::devCancelClick()
{
    SetCurPage(pgMenu);
}

bool TMainForm::SaveToFile()
{
    QFileDialog *D = SaveDialog();
    if (!ExecFileDialog(*D) || D->selectedFiles().isEmpty())
        return true;
    const QString Name = D->selectedFiles().constFirst();
    if (!FDevice)
        return false;
    TDeviceLibrary *Lib = FindLibrary(Name);
    std::unique_ptr<TDeviceLibrary> Opened;
    if (!Lib) {
        Opened = OpenLibrary(Name);
        Lib = Opened.get();
    }
    // Another program may have changed the file since it was listed: the
    // question and the entry replaced are about what it holds now.
    if (!Opened && Lib->FileChanged())
        RefreshLibrary(*this, Lib);
    // An entry keeps at most 63 characters of the name: a long name must
    // still find the entry it was stored under.
    int32_t Index = Lib->IndexOfCaption(FDevice->GetCaption());
    if (Index >= 0 &&
        MessageDlg(U("В базе приборов уже есть прибор с таким именем. Обновить ?"), TMsgDlgType::mtConfirmation,
                   mbOK | mbCancel) != mrOk)
        return true;
    // A base file that may not be written refuses with its own message and
    // keeps every stored configuration.
    try {
        Lib->StoreDevice(Index, *FDevice);
    } catch (const DevLibChangedException &E) {
        // The entry to replace went meanwhile: shown as the page shows a
        // refusal, the file listed as it is now, and the command that asked
        // for the save abandoned without a second box.
        MessageDlg(ExceptionMessage(E), TMsgDlgType::mtError, mbOK);
        if (!Opened)
            RelistLibrary(*this, Lib);
        throw EAbort();
    } catch (const DevLibException &E) {
        // The system's reason after our message, as a print gives it.
        if (E.Reason().isEmpty())
            throw;
        throw DevLibException(WithReason(E.Message(), E.Reason()));
    }
    FDevice->SetModified(false);
    if (Opened)
        FLibList.push_back(std::move(Opened));
    // The base of templates itself, however its path was written.
    if (CanonicalName(Name) == CanonicalName(FExeDir + QStringLiteral("newdev.qcf")))
        AddLibrary(Name, nkTemplates, false);
    else
        AddLibrary(Name, nkRecent, true);
    return false;
}

bool TMainForm::QuerySaveChanges()
{
    if (!IsModified())
        return false;
    if (ValidateDevice()) {
        switch (MessageDlg(U("Редактируемая конфигурация не была сохранена. Сохранить изменения ?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel)) {
        case mrYes:
            return SaveToFile();
        case mrNo:
            return false;
        default:
            return true;
        }
    }
    // An invalid configuration is never saved from here.
    return MessageDlg(U("Редактируемая конфигурация была изменена. Игнорировать изменения ?"),
                      TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel) != mrYes;
}
