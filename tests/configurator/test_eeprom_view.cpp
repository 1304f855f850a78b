// The EEPROM view page of the debug mode: the dump of the image, the raw
// image file (key S) and the configuration rebuilt from its image (key 0).
#include "eep_fixture.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "widgets/pagecontrol.h"
#include "model/lorin6.h"
#include "tests/support/advancewidth.h"
#include "tests/support/filelimit.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <cerrno>

namespace {
const char *const kHeader = "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
const char *const kZeroRow = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

QStringList DumpLines(const TMainForm &F)
{
    return F.EEDump->toPlainText().split(QLatin1Char('\n'));
}

QByteArray Bytes(const TSimPanel::TMemory &M)
{
    return QByteArray(reinterpret_cast<const char *>(M.data()), int(M.size()));
}
} // namespace

class EEPromView : public TEEPTest {
protected:
    // Debug mode on (Ctrl+E) and the view page entered by its tab.
    void ShowView()
    {
        if (!Form->DebugMode())
            Key(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(Form->DebugMode());
        ASSERT_TRUE(Form->PageList->isTabVisible(TMainForm::pgEEPROM));
        ClickTab(TMainForm::pgEEPROM);
        ASSERT_EQ(Form->CurPage(), TMainForm::pgEEPROM);
    }
};

TEST_F(EEPromView, DumpOfNewLorin6ConfigurationShowsItsRows)
{
    Start();
    CreateDevice(U("ППК Лорин6"));
    ShowView();
    QStringList Expected{QString(), QString(), U("Конфигурация EEPROM прибора ") + Form->Device()->GetCaption(),
                         QString(), U(kHeader)};
    // The image of a new device.
    Expected << QStringLiteral("0000: 00 00 00 00 00 00 1E 00 80 00 00 00 00 00 02 80")
             << QStringLiteral("0010: 00 00 00 00 00 00 1E 00 80 00 00 00 00 00 00 80");
    for (int Row = 0x20; Row <= 0xD0; Row += 0x10)
        Expected << QStringLiteral("%1: ").arg(Row, 4, 16, QLatin1Char('0')).toUpper() + U(kZeroRow);
    Expected << QStringLiteral("00E0: 00 00 00 00 00 00 00 00 00 00 00 00 00 F8 00 1D")
             << QStringLiteral("00F0: ") + U(kZeroRow);
    EXPECT_EQ(DumpLines(*Form), Expected);
    EXPECT_TRUE(Expected[2].startsWith(U("Конфигурация EEPROM прибора ППК Лорин6:(")));
    EXPECT_EQ(Expected.size(), 5 + 16);
    EXPECT_TRUE(Form->EEDump->isReadOnly());
    // The rows line up in columns: every character the dump shows is as
    // wide as every other in the dump's font.
    const auto Widths = AdvanceWidths(Form->EEDump->font(), Form->EEDump->viewport(), Form->EEDump->toPlainText());
    EXPECT_EQ(Widths.size(), 1u) << AdvanceWidthsText(Widths);
    Shot(QStringLiteral("eeprom_view"));
    // Esc returns to the menu.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
}

TEST_F(EEPromView, DumpIsBuiltOnlyWhenThePageIsEntered)
{
    Start();
    ShowView();
    // No configuration: empty.
    EXPECT_TRUE(Form->EEDump->toPlainText().isEmpty());
    CreateDevice(U("ППК Сценарий"));
    EXPECT_TRUE(Form->EEDump->toPlainText().isEmpty());
    ClickTab(TMainForm::pgEEPROM);
    const QStringList Lines = DumpLines(*Form);
    ASSERT_EQ(Lines.size(), 21);
    // The script device's pattern: byte i is 7i+3.
    EXPECT_EQ(Lines[5], QStringLiteral("0000: 03 0A 11 18 1F 26 2D 34 3B 42 49 50 57 5E 65 6C"));
    EXPECT_EQ(Lines[20], QStringLiteral("00F0: 93 9A A1 A8 AF B6 BD C4 CB D2 D9 E0 E7 EE F5 FC"));
    // A change does not reach the dump until the page is entered again.
    Form->Device()->SetName(U("Другое имя"));
    EXPECT_EQ(DumpLines(*Form), Lines);
    ClickTab(TMainForm::pgMenu);
    ClickTab(TMainForm::pgEEPROM);
    EXPECT_EQ(DumpLines(*Form)[2], U("Конфигурация EEPROM прибора ") + Form->Device()->GetCaption());
    EXPECT_NE(DumpLines(*Form)[2], Lines[2]);
    // An image that cannot be made: the message, and an empty dump.
    TScriptDevice::FailEncode = true;
    ClickTab(TMainForm::pgMenu);
    Boxes.Answers = {mrOk};
    ClickTab(TMainForm::pgEEPROM);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Range check error")});
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEEPROM);
    EXPECT_TRUE(Form->EEDump->toPlainText().isEmpty());
    EXPECT_TRUE(Form->NavEnabled());
}

TEST_F(EEPromView, KeySSavesTheRawImage)
{
    Start();
    ShowView();
    // Nothing open: no dialog (an unexpected one fails the test).
    Key(Qt::Key_S);
    EXPECT_TRUE(Boxes.DialogTitles.empty());

    CreateDevice(U("ППК Лорин6"));
    static_cast<TLorin6Device *>(Form->Device())->SetNetNumber(77);
    ShowView();
    const QByteArray Image = Bytes(ImageOf(*Form->Device()));
    ASSERT_EQ(Image.size(), 256);

    // Cancelled: nothing written.
    const QString Path = DataPath(QStringLiteral("panel.BIN"));
    Boxes.Files = {QString()};
    Key(Qt::Key_S);
    EXPECT_EQ(Boxes.DialogTitles, std::vector<QString>{U("Сохранение файла кофигурации")});
    EXPECT_FALSE(QFile::exists(Path));
    EXPECT_TRUE(QDir(Data.path()).entryList(QDir::Files).isEmpty());

    // Saved: exactly the 256 bytes of the image.
    Boxes.Files = {Path};
    Key(Qt::Key_S);
    EXPECT_EQ(FileBytes(Path), Image);

    // An existing longer file is replaced, not overwritten in part.
    const QString Other = DataPath(QStringLiteral("old.BIN"));
    {
        QFile F(Other);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray(1000, 'x'));
    }
    Boxes.Files = {Other};
    Key(Qt::Key_S);
    EXPECT_EQ(FileBytes(Other), Image);
    EXPECT_EQ(QFileInfo(Other).size(), 256);
    EXPECT_TRUE(TakeBoxes().isEmpty());

    // A folder that does not exist: "Ошибка записи" and the system's reason,
    // no blank before the colon.
    Boxes.Files = {DataPath(QStringLiteral("no/such/folder/x.BIN"))};
    Boxes.Answers = {mrOk};
    Key(Qt::Key_S);
    EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка записи: ") + SystemReason(ENOENT)});
    Boxes.Answers = {mrYes}; // the invalid changed configuration is dropped at the end
    EXPECT_TRUE(CloseForm());
}

TEST_F(EEPromView, KeySOnAFullFileSystemShowsItsMessageAndKeepsTheOldFile)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    Start();
    CreateDevice(U("ППК Лорин6"));
    ShowView();
    const QString Old = DataPath(QStringLiteral("old.BIN"));
    const QByteArray Before(1000, 'x');
    {
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        ASSERT_EQ(F.write(Before), Before.size());
    }
    // Room for 100 bytes of the 256.
    {
        TFileSizeLimit Full(100);
        ASSERT_TRUE(Full.Ok());
        Boxes.Files = {Old};
        Boxes.Answers = {mrOk};
        Key(Qt::Key_S);
    }
    EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка записи: ") + SystemReason(EFBIG)});
    EXPECT_EQ(FileBytes(Old), Before);
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.BIN")});
}

TEST_F(EEPromView, KeySReportsAnImageThatCannotBeMadeBeforeTheDialog)
{
    Start();
    CreateDevice(U("ППК Сценарий"));
    ShowView();
    TScriptDevice::FailEncode = true;
    Boxes.Answers = {mrOk};
    Key(Qt::Key_S);
    EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка записи ")});
    EXPECT_TRUE(Boxes.DialogTitles.empty());
}

// Key 0 replaces the configuration by one decoded from its own image. The old
// one is closed as CloseDevice closes it (editors, tree, card) before it is
// freed, so nothing shown points into it; twice in a row included.
TEST_F(EEPromView, KeyZeroRebuildsTheConfigurationFromItsImage)
{
    Start();
    // Nothing open: nothing happens.
    ShowView();
    Key(Qt::Key_0);
    EXPECT_EQ(Form->Device(), nullptr);
    EXPECT_TRUE(TakeBoxes().isEmpty());

    CreateDevice(U("ППК Лорин6"));
    auto *L6 = static_cast<TLorin6Device *>(Form->Device());
    L6->SetNetNumber(42);
    L6->SetZoneReactionTime(1);
    ASSERT_TRUE(AddLorin6Zones(L6));
    const TSimPanel::TMemory Image = ImageOf(*L6);
    // The editor shows a tactic, deeper than the root.
    ASSERT_GT(Form->ConfigTree->topLevelItem(0)->childCount(), 0);
    Form->ConfigTree->setCurrentItem(Form->ConfigTree->topLevelItem(0)->child(0));
    ASSERT_NE(Form->Editor(), nullptr);
    ShowView();
    const QStringList Dump = DumpLines(*Form);

    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        const TDevice *Old = Form->Device();
        Key(Qt::Key_0);
        EXPECT_TRUE(TakeBoxes().isEmpty());
        ASSERT_NE(Form->Device(), nullptr);
        EXPECT_NE(Form->Device(), Old);
        auto *New = dynamic_cast<TLorin6Device *>(Form->Device());
        ASSERT_NE(New, nullptr);
        EXPECT_EQ(New->NetNumber(), 42);
        EXPECT_EQ(New->ZoneReactionTime(), 1);
        EXPECT_EQ(ImageOf(*New), Image);
        EXPECT_TRUE(New->GetModified());
        ExpectViewsInsideDevice();
        // The display sequence selected the device.
        EXPECT_EQ(Form->ConfigTree->currentItem(), Form->ConfigTree->topLevelItem(0));
        // The dump is the old one until the page is entered again.
        EXPECT_EQ(DumpLines(*Form), Dump);
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEPROM);
    }

    // The configuration page works: every node shows its element.
    Key(Qt::Key_Escape);
    Key(Qt::Key_F4);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEdit);
    for (QTreeWidgetItemIterator It(Form->ConfigTree); *It; ++It) {
        Form->ConfigTree->setCurrentItem(*It);
        ASSERT_NE(Form->Editor(), nullptr);
        EXPECT_EQ(Form->Editor()->Cell(), TMainForm::NodeCell(*It));
    }
    ExpectViewsInsideDevice();
    Boxes.Answers = {mrNo};
    EXPECT_TRUE(CloseForm());
}

// With an element selected whose editor is another than the device's, both
// editors are cached when key 0 is pressed; neither may keep the old element.
TEST_F(EEPromView, KeyZeroTwiceLeavesNoEditorOnTheOldConfiguration)
{
    Start();
    CreateDevice(U("ППК Сценарий"));
    ShowView();
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        QTreeWidgetItem *Root = Form->ConfigTree->topLevelItem(0);
        ASSERT_NE(Root, nullptr);
        ASSERT_EQ(Root->childCount(), 1);
        Form->ConfigTree->setCurrentItem(Root->child(0));
        Form->ConfigTree->setCurrentItem(Root);
        Form->ConfigTree->setCurrentItem(Root->child(0));
        ASSERT_EQ(EditCache().Count(), 2);
        const TDevice *Old = Form->Device();
        Key(Qt::Key_0);
        EXPECT_TRUE(TakeBoxes().isEmpty());
        EXPECT_NE(Form->Device(), Old);
        auto *New = dynamic_cast<TScriptDevice *>(Form->Device());
        ASSERT_NE(New, nullptr);
        EXPECT_EQ(New->Decoded, ImageOf(*New));
        ExpectViewsInsideDevice();
    }
}

TEST_F(EEPromView, KeyZeroFailureKeepsTheOldConfiguration)
{
    struct TCase {
        const char *Name;
        bool FailEncode;
        bool FailDecode;
    };
    const TCase Cases[] = {{"encoding", true, false}, {"decoding", false, true}};
    Start();
    CreateDevice(U("ППК Сценарий"));
    ShowView();
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TDevice *Old = Form->Device();
        TScriptDevice::FailEncode = C.FailEncode;
        TScriptDevice::FailDecode = C.FailDecode;
        Boxes.Answers = {mrOk};
        Key(Qt::Key_0);
        EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка преобразования")});
        EXPECT_EQ(Form->Device(), Old);
        ExpectViewsInsideDevice();
    }
}
