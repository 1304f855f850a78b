// The Lorin6 editors registered and working in the real main window: the
// editor found for each node, F4, Enter as OK with the tree rebuilt, and an
// editor's own error box shown once.
#include "conf_fixture.h"
#include "common/codepage.h"
#include "configurator/editors/edcache.h"
#include "configurator/editors/elorin6alm.h"
#include "configurator/editors/elorin6dev.h"
#include "configurator/editors/elorin6reg.h"
#include "configurator/editors/elorin6tac.h"
#include "configurator/editors/elorin6tm.h"
#include "model/devlib.h"
#include "model/lorin6.h"
#include "tests/support/basefile.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstring>

namespace {
// Drives the real main window through the Lorin6 editors, with a fixture that registers the editor
// template, the model classes and the Lorin6 editors before the shared SetUp runs. Each window
// case first opens a device: either a new one created from the Лорин6 family node, or an entry
// loaded from a base file the test writes. It then picks config tree nodes by caption or position
// and sends F4, Return or Escape to start, accept or cancel editing. Message boxes are answered
// from the queued Boxes.Answers and read back with TakeBoxes, so a case can check what was shown
// and how often. One case checks the registry alone, without a window.
QString Utf(const char *S) { return QString::fromUtf8(S); }
} // namespace

class Ed6Main : public TConfTest {
protected:
    void SetUp() override
    {
        // Before the test suite's own editors, which also answer for
        // 102-105: the first registered editor that answers wins.
        RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
        // Model classes and Lorin6 editors are both registered ahead of TConfTest::SetUp, so
        // everything that runs after it already sees them.
        RegisterModelClasses();
        RegisterLorin6Editors();
        TConfTest::SetUp();
    }
    // Creates a fresh Lorin6 device from the family node in the New view. An ASSERT here leaves
    // only this helper, so the calling test still continues afterwards.
    void OpenLorin6()
    {
        Start();
        Form->ShowDevBase(TMainForm::TDevBaseView::New);
        QTreeWidgetItem *N = FindDevNode(Utf("ППК Лорин6"), TMainForm::nkFamily);
        ASSERT_NE(N, nullptr);
        Form->devBase->setCurrentItem(N);
        Form->devCreate->click();
        ASSERT_NE(Form->Device(), nullptr);
        // Creating a device switches the window to the edit page.
        ASSERT_EQ(Form->CurPage(), TMainForm::pgEdit);
    }
    // Captions of every node in the depth-first pre-order that QTreeWidgetItemIterator walks, so
    // children follow their parent in the list.
    QStringList Nodes() const
    {
        QStringList L;
        for (QTreeWidgetItemIterator It(Form->ConfigTree); *It; ++It)
            L << (*It)->text(0);
        return L;
    }
    // Takes the first exact match at any depth; with two Touch Memory nodes, the earlier one in
    // the tree is chosen.
    void Select(const QString &Text)
    {
        const auto L = Form->ConfigTree->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(L.isEmpty()) << Text.toStdString();
        Form->ConfigTree->setCurrentItem(L.first());
    }
    void KeyToTree(int K)
    {
        // The tree gets focus first, as it would when a user presses the key over it.
        Form->ConfigTree->setFocus();
        QTest::keyClick(Form->ConfigTree, Qt::Key(K));
    }
};

// Registering twice must add nothing, the four Lorin6 editors must keep their order, and each must
// answer for exactly one class ID.
TEST(Ed6Registry, TheFourEditorsInTheirOrderAndTheirClassIDs)
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterLorin6Editors();
    const auto &Eds = ClassRegistry().EditorClasses();
    const size_t Before = Eds.size();
    RegisterLorin6Editors(); // twice changes nothing
    EXPECT_EQ(ClassRegistry().EditorClasses().size(), Before);
    std::vector<std::string> Order;
    // The 8 is the length of "TfrmEdit", so only classes with that prefix are kept and the
    // template is left out of the order check.
    for (const TEditorClass *C : Eds)
        if (std::strncmp(C->Name, "TfrmEdit", 8) == 0)
            Order.push_back(C->Name);
    EXPECT_EQ(Order, (std::vector<std::string>{"TfrmEditLorin6TM", "TfrmEditAlmMem", "TfrmEditLorin6Device",
                                                "TfrmEditLorin6Tactic"}));
    struct TCase {
        int32_t ID;
        const TEditorClass *Cls;
    } Cases[] = {{104, &TfrmEditLorin6TM::StaticClass()},
                 {105, &TfrmEditAlmMem::StaticClass()},
                 {103, &TfrmEditLorin6Device::StaticClass()},
                 {102, &TfrmEditLorin6Tactic::StaticClass()}};
    for (const TCase &C : Cases) {
        EXPECT_EQ(FindEditorClass(C.ID), C.Cls) << C.ID;
        // Each editor is probed with every Lorin6 ID and the IDs around them; e.g. the TM editor
        // must answer true for 104 and false for 102, 103, 105 and the rest.
        for (int32_t Other : {0, 1, 2, 100, 101, 102, 103, 104, 105, 106, 113})
            EXPECT_EQ(C.Cls->CanEdit(Other), Other == C.ID) << C.Cls->Name << " " << Other;
        EXPECT_EQ(C.Cls->Parent, &TfrmClassEditTemplate::StaticClass());
    }
}

TEST_F(Ed6Main, EachNodeGetsItsEditorAndOKRebuildsTheTree)
{
    OpenLorin6();
    TMainForm &F = *Form;
    const QString Dev = F.Device()->GetCaption();
    EXPECT_EQ(Nodes(), QStringList({Dev, Utf("СЦН-автоматизир. тактика"), Utf("Touch Memory"),
                                    Utf("Автономное применение"), Utf("Touch Memory"), Utf("Память тревог")}));
    // Opening a device leaves its top node selected, so the device editor is current before any
    // Select.
    EXPECT_NE(dynamic_cast<TfrmEditLorin6Device *>(F.Editor()), nullptr);
    // The first Touch Memory node in pre-order is the one under the automated tactic.
    Select(Utf("Touch Memory"));
    EXPECT_NE(dynamic_cast<TfrmEditLorin6TM *>(F.Editor()), nullptr);
    Select(Utf("Память тревог"));
    EXPECT_NE(dynamic_cast<TfrmEditAlmMem *>(F.Editor()), nullptr);
    Select(Utf("Автономное применение"));
    auto *Ed = dynamic_cast<TfrmEditLorin6Tactic *>(F.Editor());
    ASSERT_NE(Ed, nullptr);

    // F4, a zone on ШЛ2, Enter: stored, the tree rebuilt with the same nodes
    // and the tactic still selected.
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(Ed->Editing());
    EXPECT_TRUE(F.OKButton->isVisible());
    // Index 1 in the second zone group box puts a zone on ШЛ2; below it is found through
    // TacticByKind(0) and input 1.
    Ed->ZGroup[1]->setCurrentIndex(1);
    // The pointer is kept only for comparison: a rebuilt tree holds new items, so a different
    // current item shows the rebuild.
    const QTreeWidgetItem *OldNode = F.ConfigTree->currentItem();
    Key(Qt::Key_Return);
    EXPECT_NE(F.ConfigTree->currentItem(), OldNode); // rebuilt
    EXPECT_FALSE(Ed->Editing());
    EXPECT_FALSE(F.OKButton->isVisible());
    EXPECT_TRUE(F.IsModified());
    EXPECT_EQ(Nodes().size(), 6);
    // The selection is restored by caption after the rebuild.
    EXPECT_EQ(F.ConfigTree->currentItem()->text(0), Utf("Автономное применение"));
    auto *Lorin6 = static_cast<TLorin6Device *>(F.Device());
    ASSERT_NE(FindZoneByInput(*Lorin6->TacticByKind(0), 1), nullptr);

    // The device editor: a new name shows in the rebuilt tree.
    Select(Dev);
    auto *DevEd = dynamic_cast<TfrmEditLorin6Device *>(F.Editor());
    ASSERT_NE(DevEd, nullptr);
    KeyToTree(Qt::Key_F4);
    DevEd->DeviceName->setText(Utf("Склад"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(DevEd->Editing());
    // The caption comes from the device, so the top node must equal GetCaption and end with the
    // new name.
    EXPECT_EQ(F.ConfigTree->topLevelItem(0)->text(0), F.Device()->GetCaption());
    EXPECT_TRUE(F.ConfigTree->topLevelItem(0)->text(0).endsWith(Utf("Склад")));
}

TEST_F(Ed6Main, AnEditorsRefusalIsShownOnceAndEditingGoesOn)
{
    OpenLorin6();
    TMainForm &F = *Form;
    Select(Utf("СЦН-автоматизир. тактика"));
    auto *Ed = dynamic_cast<TfrmEditLorin6Tactic *>(F.Editor());
    ASSERT_NE(Ed, nullptr);
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(Ed->Editing());
    // The answer is queued before Return so the error box is closed as it appears; TakeBoxes then
    // shows it was shown exactly once.
    Boxes.Answers.push_back(mrOk);
    Key(Qt::Key_Return);
    EXPECT_EQ(TakeBoxes(), QStringList{Utf("Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов")});
    EXPECT_TRUE(Ed->Editing());
    EXPECT_TRUE(F.OKButton->isVisible());
    // Focus moves to the first zone type control, where the refused group can be filled in.
    EXPECT_EQ(QApplication::focusWidget(), Ed->ZType[0]);
    // A refused OK stores nothing.
    EXPECT_FALSE(F.IsModified());
    // Esc is Отмена.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Ed->Editing());
    EXPECT_FALSE(F.OKButton->isVisible());

    // The device editor's refusal the same way.
    Select(F.Device()->GetCaption());
    auto *DevEd = dynamic_cast<TfrmEditLorin6Device *>(F.Editor());
    ASSERT_NE(DevEd, nullptr);
    KeyToTree(Qt::Key_F4);
    DevEd->DeviceType->setCurrentIndex(5);
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the editor's
    // handler as a user's choice would.
    emit DevEd->DeviceType->activated(5);
    Boxes.Answers.push_back(mrOk);
    Key(Qt::Key_Return);
    EXPECT_EQ(TakeBoxes(), QStringList{Utf("Неправильно введен адрес ПЦО")});
    EXPECT_EQ(QApplication::focusWidget(), DevEd->RadioPCOAddr);
    EXPECT_TRUE(DevEd->Editing());
    Key(Qt::Key_Escape);
    // Escape drops the type change; the variant is still 2.
    EXPECT_EQ(static_cast<TLorin6Device *>(F.Device())->Variant(), 2);
}

// Every editor fits the page beside the tree and every text on it fits its
// control. With LORIN_SHOTS_DIR set, the window is also saved as a PNG for
// each editor, to be looked at.
TEST_F(Ed6Main, EachEditorFitsThePageAndShowsItsTextsWhole)
{
    OpenLorin6();
    TMainForm &F = *Form;
    auto *D = static_cast<TLorin6Device *>(F.Device());
    // Non-default values, events, a TM key and a relay mode give every editor filled lists and
    // longer texts; RefreshConfigTree makes the tree show them.
    D->SetVariant(6);
    D->SetAddress1(12);
    D->SetAddress2(345);
    D->SetChannelCheckTime(3600);
    D->SetRetrans(1, MakeRetransPair(3, 4));
    D->SetProtocol(3);
    D->AlmMem()->Events() = QStringList{Utf("1Шлейф 3"), Utf("2Взлом прибора"), Utf("XНет сети 220В")};
    TLorin6TMKey K;
    K.Code = {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    K.Group = 1;
    D->TacticByKind(1)->TM()->SetTM(1, K);
    D->TacticByKind(0)->SetReleMode(2, 1);
    F.RefreshConfigTree();

    struct TCase {
        const char *Name;
        int Node;
    } Cases[] = {{"device", 0}, {"tactic", 1}, {"tm", 2}, {"tactic_manual", 3}, {"almmem", 5}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        QTreeWidgetItemIterator It(F.ConfigTree);
        for (int I = 0; I < C.Node; ++I)
            ++It;
        F.ConfigTree->setCurrentItem(*It);
        KeyToTree(Qt::Key_F4);
        TfrmClassEditTemplate *Ed = F.Editor();
        ASSERT_TRUE(Ed->Editing());
        // Pending events are processed so the sizes read below are current.
        QApplication::processEvents();
        QWidget *P = Ed->EditPanel();
        const QSize Room = F.EditorContainer->size();
        EXPECT_LE(P->minimumSizeHint().width(), Room.width());
        EXPECT_LE(P->minimumSizeHint().height(), Room.height());
        for (QWidget *W : P->findChildren<QWidget *>()) {
            if (!W->isVisibleTo(P))
                continue;
            QString Text;
            if (auto *L = qobject_cast<QLabel *>(W))
                Text = L->text();
            else if (auto *B = qobject_cast<QAbstractButton *>(W))
                Text = B->text();
            else if (auto *G = qobject_cast<QGroupBox *>(W))
                Text = G->title();
            else if (qobject_cast<QComboBox *>(W))
                Text = W->objectName();
            else
                continue;
            if (Text.isEmpty())
                continue;
            // A group box needs room for its title, the others for their
            // whole text (a list: its longest row).
            const int Need = qobject_cast<QGroupBox *>(W) ? W->minimumSizeHint().width() : W->sizeHint().width();
            EXPECT_GE(W->width(), Need) << Text.toStdString();
            EXPECT_GE(W->height(), W->minimumSizeHint().height()) << Text.toStdString();
        }
        const QByteArray Dir = qgetenv("LORIN_SHOTS_DIR");
        // Screenshots are optional; with the variable set, a failed save fails the case.
        if (!Dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(Dir));
            EXPECT_TRUE(F.grab().save(QString::fromLocal8Bit(Dir) + QStringLiteral("/ed6_") +
                                      QString::fromLatin1(C.Name) + QStringLiteral(".png")));
        }
        // Cancel, so the next case starts with no editor in edit mode.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(Ed->Editing());
    }
}

using namespace basefile;

// A modem configuration whose device holds a retranslation pair, from a base
// file: F4 and OK without a change leave it as stored and unmarked, and saving
// over its entry writes the same bytes again.
TEST_F(Ed6Main, AnUnchangedOKKeepsTheRetranslationsOfAModemConfigurationFromABaseFile)
{
    const QString Base = DataPath(QStringLiteral("modem.qcf"));
    const QString Caption = Utf("ППК Лорин6:(Модем 18 кГц) Склад");
    // After loading, the device must read this table as MakeRetransPair(3, 4) from GetRetrans(1).
    const uint16_t Retrans[8] = {3, 4, 0, 0, 0, 0, 0, 0};
    // Caption and name are written as CP1251 with variant 2; File is kept to compare bytes after
    // saving.
    const QByteArray File =
        Header() + Record(ToCp1251(Caption), {}, {}, Lorin6Data(ToCp1251(Utf("Склад")), 2, Retrans));
    WriteFile(Base, File);

    TMainForm &F = Start();
    // The file dialog will be answered with Base when devFile opens it.
    Boxes.Files = {Base};
    F.devFile->click();
    QTreeWidgetItem *Entry = FindDevNode(Caption, TMainForm::nkEntry);
    ASSERT_NE(Entry, nullptr);
    F.ShowDevBase(TMainForm::TDevBaseView::Load);
    F.devBase->setCurrentItem(Entry);
    // Return in the Load view loads the selected entry into the edit page.
    Key(Qt::Key_Return);
    auto *D = dynamic_cast<TLorin6Device *>(F.Device());
    ASSERT_NE(D, nullptr);
    ASSERT_EQ(D->Variant(), 2);
    ASSERT_EQ(D->GetRetrans(1), MakeRetransPair(3, 4));
    ASSERT_FALSE(F.IsModified());

    auto *Ed = dynamic_cast<TfrmEditLorin6Device *>(F.Editor());
    ASSERT_NE(Ed, nullptr);
    KeyToTree(Qt::Key_F4);
    ASSERT_TRUE(Ed->Editing());
    // OK with nothing changed must neither alter the retranslations nor mark the configuration
    // modified.
    Key(Qt::Key_Return);
    EXPECT_FALSE(Ed->Editing());
    EXPECT_EQ(D->GetRetrans(1), MakeRetransPair(3, 4));
    EXPECT_FALSE(F.IsModified());

    // Esc to the menu page, F2, the same file, "Обновить ?" answered OK.
    Key(Qt::Key_Escape);
    ASSERT_EQ(F.CurPage(), TMainForm::pgMenu);
    Boxes.Files = {Base};
    Boxes.Answers = {mrOk};
    // F2 saves into the chosen file; an entry with the same caption exists, so the overwrite
    // question comes up and is answered OK.
    Key(Qt::Key_F2);
    EXPECT_EQ(TakeBoxes(), QStringList{Utf("В базе приборов уже есть прибор с таким именем. Обновить ?")});
    TDeviceLibrary Lib(Base);
    ASSERT_EQ(Lib.Count(), 1);
    std::unique_ptr<TDevice> Stored = Lib.LoadDevice(0);
    EXPECT_EQ(static_cast<TLorin6Device *>(Stored.get())->GetRetrans(1), MakeRetransPair(3, 4));
    // Equal bytes show that saving writes back exactly what was read, retranslations included.
    EXPECT_EQ(ReadAll(Base), File);
}
