// The expansion-unit editors in the configurator's main window: a new
// configuration of each family is built up through the editors' menus in
// the configuration tree, edited with OK and Отмена, and taken apart again.
#include "conf_fixture.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "configurator/editors/ekvrdev.h"
#include "configurator/editors/ekvrgrp.h"
#include "configurator/editors/ekvrreg.h"
#include "configurator/editors/ekvrtm.h"
#include "configurator/editors/ekvrzone.h"
#include "model/clsreg.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

namespace {
class EUMainWindow : public TConfTest {
protected:
    void SetUp() override
    {
        TConfTest::SetUp();
        RegisterEUEditors();
    }
    // "Создать" on a family's template: the new configuration is shown.
    void Create(const char *Family)
    {
        Start();
        Form->ShowDevBase(TMainForm::TDevBaseView::New);
        QTreeWidgetItem *N = FindDevNode(U(Family), TMainForm::nkFamily);
        ASSERT_NE(N, nullptr) << Family;
        Form->devBase->setCurrentItem(N);
        Form->devCreate->click();
        ASSERT_NE(Form->Device(), nullptr);
        ASSERT_EQ(Form->CurPage(), TMainForm::pgEdit);
    }
    QStringList Nodes() const
    {
        QStringList L;
        for (QTreeWidgetItemIterator It(Form->ConfigTree); *It; ++It)
            L << (*It)->text(0);
        return L;
    }
    QString Selected() const
    {
        return Form->ConfigTree->currentItem() ? Form->ConfigTree->currentItem()->text(0) : QString();
    }
    void Select(int Index)
    {
        QTreeWidgetItemIterator It(Form->ConfigTree);
        for (int i = 0; i < Index && *It; ++i)
            ++It;
        ASSERT_NE(*It, nullptr);
        Form->ConfigTree->setCurrentItem(*It);
    }
    void TreeKey(int K)
    {
        Form->ConfigTree->setFocus();
        QTest::keyClick(Form->ConfigTree, Qt::Key(K));
    }
    void TypeInto(QLineEdit *E, const QString &Text)
    {
        E->setFocus();
        E->selectAll();
        QTest::keyClicks(E, Text);
    }
    TCustomEUDevice *Dev() const { return dynamic_cast<TCustomEUDevice *>(Form->Device()); }
};
} // namespace

TEST_F(EUMainWindow, TheFourEditorsAreRegisteredInOrderOnce)
{
    RegisterEUEditors();
    const auto &L = ClassRegistry().EditorClasses();
    std::vector<const TEditorClass *> Mine;
    for (const TEditorClass *C : L)
        if (C == &TfrmEditKvrZone::StaticClass() || C == &TfrmEditKVRDevice::StaticClass() ||
            C == &TfrmEditKVRGroup::StaticClass() || C == &TfrmEditKVRTM::StaticClass())
            Mine.push_back(C);
    EXPECT_EQ(Mine, (std::vector<const TEditorClass *>{&TfrmEditKvrZone::StaticClass(),
                                                       &TfrmEditKVRDevice::StaticClass(),
                                                       &TfrmEditKVRGroup::StaticClass(),
                                                       &TfrmEditKVRTM::StaticClass()}));
    // Each answers for its two class IDs; the cache makes the right form.
    const std::pair<int32_t, const TEditorClass *> IDs[] = {
        {110, &TfrmEditKvrZone::StaticClass()},  {114, &TfrmEditKvrZone::StaticClass()},
        {113, &TfrmEditKVRDevice::StaticClass()}, {117, &TfrmEditKVRDevice::StaticClass()},
        {111, &TfrmEditKVRGroup::StaticClass()},  {115, &TfrmEditKVRGroup::StaticClass()},
        {112, &TfrmEditKVRTM::StaticClass()},     {116, &TfrmEditKVRTM::StaticClass()},
    };
    for (const auto &[ID, Cls] : IDs) {
        EXPECT_EQ(FindEditorClass(ID), Cls) << ID;
        EXPECT_EQ(&EditCache().GetEditorFor(ID)->EditorClass(), Cls) << ID;
    }
    EXPECT_EQ(EditCache().Count(), 4);
    // Each form hands its panel, named EditPanel, to the framework.
    for (int32_t i = 0; i < EditCache().Count(); ++i)
        EXPECT_EQ(EditCache().Editor(i)->EditPanel()->objectName(), QStringLiteral("EditPanel"));
}

TEST_F(EUMainWindow, AKavoraConfigurationIsBuiltAndTakenApartInTheTree)
{
    Create("ППК Kavora");
    ASSERT_NE(dynamic_cast<TKVRDevice *>(Form->Device()), nullptr);
    const QString Root = Form->Device()->GetCaption();
    EXPECT_EQ(Nodes(), (QStringList{Root, "Touch Memory"}));
    ASSERT_NE(dynamic_cast<TfrmEditKVRDevice *>(Form->Editor()), nullptr);

    // Ins on the device: group 1 with the panel's LED; the tree is rebuilt
    // and the selection keeps its place.
    TreeKey(Qt::Key_Insert);
    EXPECT_EQ(Nodes(), (QStringList{Root, "Touch Memory", U("Группа 1. (Set, 0,0)")}));
    EXPECT_EQ(Selected(), Root);
    EXPECT_TRUE(Form->IsModified());
    // The device offers no second group without expansion units.
    TreeKey(Qt::Key_Insert);
    EXPECT_EQ(Dev()->GroupCount(), 1);

    // Ins on the group: zones on Z1 and Z2.
    Select(2);
    auto *G = dynamic_cast<TfrmEditKVRGroup *>(Form->Editor());
    ASSERT_NE(G, nullptr);
    TreeKey(Qt::Key_Insert);
    TreeKey(Qt::Key_Insert);
    EXPECT_EQ(Nodes(), (QStringList{Root, "Touch Memory", U("Группа 1. (Set, 0,0)"), U("Вход Z1."), U("Вход Z2.")}));
    EXPECT_EQ(Selected(), U("Группа 1. (Set, 0,0)"));

    // F4 on the second zone, a name typed, OK: the tree shows the new name.
    Select(4);
    auto *Z = dynamic_cast<TfrmEditKvrZone *>(Form->Editor());
    ASSERT_NE(Z, nullptr);
    TreeKey(Qt::Key_F4);
    ASSERT_TRUE(Z->Editing());
    EXPECT_TRUE(Form->OKButton->isVisible());
    EXPECT_FALSE(Form->ConfigTree->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Z->ZoneName);
    TypeInto(Z->ZoneName, QStringLiteral("Door"));
    Form->OKButton->click();
    EXPECT_FALSE(Z->Editing());
    EXPECT_FALSE(Form->OKButton->isVisible());
    EXPECT_EQ(Nodes().at(4), U("Вход Z2.Door"));

    // Moving it onto Z1: the editor's box only, and the edit goes on.
    TreeKey(Qt::Key_F4);
    Z->ZonePin->setCurrentIndex(0);
    Boxes.Answers = {mrOk};
    Form->OKButton->click();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Уже есть шлейф с таким подключением")});
    EXPECT_TRUE(Z->Editing());
    EXPECT_TRUE(Form->OKButton->isVisible());
    Form->CancelButton->click();
    EXPECT_FALSE(Z->Editing());
    EXPECT_EQ(Z->ZonePin->currentIndex(), 1);

    // Del on the last zone: removed without a question; the selection goes
    // to the new last node.
    TreeKey(Qt::Key_Delete);
    EXPECT_EQ(Nodes(), (QStringList{Root, "Touch Memory", U("Группа 1. (Set, 0,0)"), U("Вход Z1.")}));
    EXPECT_EQ(Selected(), U("Вход Z1."));

    // Del on the group takes its zone with it; the key table editor follows.
    Select(2);
    TreeKey(Qt::Key_Delete);
    EXPECT_EQ(Nodes(), (QStringList{Root, "Touch Memory"}));
    EXPECT_EQ(Selected(), QStringLiteral("Touch Memory"));
    EXPECT_NE(dynamic_cast<TfrmEditKVRTM *>(Form->Editor()), nullptr);
    EXPECT_EQ(Dev()->TotalZoneCount(), 0);
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(EUMainWindow, TheDeviceEditorOfALorin612Configuration)
{
    Create("ППК Лорин6-12");
    ASSERT_NE(dynamic_cast<TLorin612Device *>(Form->Device()), nullptr);
    auto *E = dynamic_cast<TfrmEditKVRDevice *>(Form->Editor());
    ASSERT_NE(E, nullptr);
    EXPECT_FALSE(E->DeviceMode->isVisible());
    EXPECT_FALSE(E->RS232PadAddr->isVisible());
    EXPECT_TRUE(E->DeviceName->isVisible());

    // Units on all six inputs: six groups, then the item is off.
    for (int i = 0; i < 7; ++i)
        TreeKey(Qt::Key_Insert);
    EXPECT_EQ(Dev()->GroupCount(), 6);
    EXPECT_EQ(Nodes().size(), 8);

    // Esc drops an edit, Enter stores one.
    TreeKey(Qt::Key_F4);
    ASSERT_TRUE(E->Editing());
    TypeInto(E->DeviceName, QStringLiteral("Bank"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(E->Editing());
    EXPECT_EQ(Form->Device()->Name(), QString());
    TreeKey(Qt::Key_F4);
    TypeInto(E->DeviceName, QStringLiteral("Bank"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(E->Editing());
    EXPECT_EQ(Form->Device()->Name(), QStringLiteral("Bank"));
    EXPECT_EQ(Nodes().front(), U("ППК Лорин6-12: Bank"));
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(EUMainWindow, EveryCaptionOfTheConfigurationTreeCanBeRead)
{
    // Groups with both delays and zones with a name give captions wider
    // than the tree: its column is as wide as the widest node, and the
    // horizontal scroll bar reaches its end.
    Create("ППК Kavora");
    TreeKey(Qt::Key_Insert);
    Select(2);
    TreeKey(Qt::Key_Insert);
    TreeKey(Qt::Key_Insert);
    auto *G = dynamic_cast<TCustomEUGroup *>(TMainForm::NodeCell(Form->ConfigTree->currentItem()));
    ASSERT_NE(G, nullptr);
    G->SetArmType(3);
    G->SetEntryDelay(212);
    G->SetExitDelay(48);
    auto *Z = dynamic_cast<TCustomEUZone *>(G->Child(1));
    ASSERT_NE(Z, nullptr);
    Z->SetAttribute(3);
    Z->SetName(U("Дверь склада, второй этаж"));
    Form->RefreshConfigTree();
    ASSERT_EQ(Nodes().at(2), U("Группа 1. (Set или TM, 3.5 мин,46 сек.)"));
    ASSERT_EQ(Nodes().at(4), U("Вход Z2. (Путь) Дверь склада, второй этаж"));
    QApplication::processEvents();

    QTreeWidget *T = Form->ConfigTree;
    QScrollBar *H = T->horizontalScrollBar();
    const QFontMetrics FM(T->font());
    // Where each caption ends, in the coordinates of the tree's contents.
    int Widest = 0;
    QString WidestText;
    for (QTreeWidgetItemIterator It(T); *It; ++It) {
        const int End = T->visualItemRect(*It).left() + H->value() + FM.horizontalAdvance((*It)->text(0));
        if (End > Widest) {
            Widest = End;
            WidestText = (*It)->text(0);
        }
    }
    ASSERT_GT(Widest, T->viewport()->width()) << "the captions fit anyway";
    EXPECT_GE(T->columnWidth(0), Widest) << WidestText.toStdString();
    EXPECT_NE(T->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GE(H->maximum() + T->viewport()->width(), Widest);
    // Scrolled to the end, the widest caption ends inside the view.
    H->setValue(H->maximum());
    for (QTreeWidgetItemIterator It(T); *It; ++It) {
        if ((*It)->text(0) == WidestText) {
            EXPECT_LE(T->visualItemRect(*It).left() + FM.horizontalAdvance(WidestText), T->viewport()->width());
        }
    }
}
