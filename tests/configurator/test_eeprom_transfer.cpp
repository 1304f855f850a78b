// The EEPROM page against a simulated panel on a pseudo-terminal: writing and
// reading a configuration, cancel, failures of the line, the lock and the
// close refusal while a transfer runs.
#include "eep_fixture.h"
#include "common/utext.h"
#include "widgets/pagecontrol.h"
#include "model/deveu.h"
#include "model/lorin6.h"
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {
// The panel's reason text, which the expected failure statuses below embed inside the parentheses
// after the step number.
const char *const kNoAnswer = "Нет ответа или неправильный ответ от ППК";

// A fault that keeps the simulated panel silent from its Start stage for every command, so the
// very first exchange of a transfer fails; that is why the statuses of the silent test carry #1
// and the gauge stays at 0.
TSimPanel::TFault SilentPanel()
{
    TSimPanel::TFault F;
    F.Kind = TSimPanel::TFaultKind::Silent;
    F.Stage = TSimPanel::TStage::Start;
    F.Command = TSimPanel::kEveryCommand;
    return F;
}

// Builds the configuration through the family registry and narrows it. The static_cast needs
// Create to return an object of the class it is given, and release moves ownership so that the
// object is held by one pointer only.
std::unique_ptr<TLorin6Device> NewLorin6()
{
    std::unique_ptr<TDevice> D = TDevice::Create(TLorin6Device::StaticClass());
    return std::unique_ptr<TLorin6Device>(static_cast<TLorin6Device *>(D.release()));
}
} // namespace

using EEPromTransfer = TEEPTest;

TEST_F(EEPromTransfer, WritesNewLorin6ConfigurationIntoThePanelWithThePageLocked)
{
    TSimPanel Panel(1);
    ASSERT_TRUE(Panel.IsOpen());
    Start();
    CreateDevice(U("ППК Лорин6"));
    ASSERT_TRUE(AddLorin6Zones(Form->Device()));
    PrepareWrite();
    EXPECT_EQ(Form->EEOpType->text(), U("Запись EEPROM"));
    EXPECT_EQ(Form->DeviceType->currentText(), U("ППК Лорин6"));
    EXPECT_FALSE(Form->DeviceType->isEnabled());
    EXPECT_TRUE(Form->ComPort->isEnabled());
    EXPECT_FALSE(Form->EEOK->isVisible());
    EXPECT_TRUE(Form->EECancel->isVisible());
    const TSimPanel::TMemory Image = ImageOf(*Form->Device());
    TDevice *Before = Form->Device();

    // While it runs: only EEOK "Отмена" acts; tabs, Ctrl+Tab, the key map
    // and closing the window do nothing.
    bool Checked = false;
    // The check answers false until the transfer is busy and the gauge has reached 25, so it runs
    // once in the middle of the write, then answers true.
    TPoller During([&] {
        if (!Form->IOBusy() || Form->EEGauge->value() < 25)
            return false;
        Checked = true;
        EXPECT_EQ(StateText(), U("Запись EEPROM ..."));
        EXPECT_FALSE(StateRed());
        EXPECT_TRUE(Form->EEOK->isVisible());
        EXPECT_EQ(Form->EEOK->text(), U("Отмена"));
        EXPECT_FALSE(Form->EEIO->isVisible());
        EXPECT_FALSE(Form->EECancel->isVisible());
        EXPECT_FALSE(Form->ComPort->isEnabled());
        EXPECT_FALSE(Form->DeviceType->isEnabled());
        // During the transfer the page's cancel button is EEOK, so Esc would send the cancel
        // request and not leave the page.
        EXPECT_EQ(Form->PageCancelButton(TMainForm::pgEEIO), Form->EEOK);
        EXPECT_FALSE(Form->NavEnabled());
        EXPECT_FALSE(Form->KeyPreview());
        // A tab click, Ctrl+Tab and Ctrl+E are all tried; the page, the debug mode and the open
        // configuration must stay as they were.
        ClickTab(TMainForm::pgMenu);
        Key(Qt::Key_Tab, Qt::ControlModifier);
        Key(Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
        EXPECT_FALSE(Form->DebugMode());
        EXPECT_FALSE(Form->close());
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->Device(), Before);
        Shot(QStringLiteral("eeprom_write_progress"));
        return true;
    });
    StartTransfer();
    EXPECT_TRUE(Checked);

    // The panel must hold the whole image. Each of the 256 addresses is written once and read back
    // once in the verify phase, and there is exactly one closing exchange.
    EXPECT_EQ(Panel.Memory(), Image);
    EXPECT_EQ(Panel.WriteCount(), 256);
    EXPECT_EQ(Panel.ReadCount(), 256); // the verify phase
    EXPECT_EQ(Panel.EndCount(), 1);
    EXPECT_EQ(StateText(), U("Запись EEPROM завершена"));
    EXPECT_FALSE(StateRed());
    EXPECT_EQ(Form->EEGauge->value(), 100);
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(Form->Device(), Before);

    // Finished: still locked until EEOK.
    ClickTab(TMainForm::pgMenu);
    // After the end the page is still locked, so the menu tab is ignored until EEOK is clicked.
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    Shot(QStringLiteral("eeprom_write_done"));
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    EXPECT_TRUE(Form->NavEnabled());
    EXPECT_TRUE(Form->KeyPreview());
    EXPECT_FALSE(StateRed());
    // Esc on the page prepared again is Отмена.
    ClickTab(TMainForm::pgEEIO);
    EXPECT_EQ(Form->EEIO->text(), U("Начать чтение"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    // Not busy any more: the window closes (the question on the zones added).
    Boxes.Answers = {mrNo};
    EXPECT_TRUE(CloseForm());
}

TEST_F(EEPromTransfer, ReadFromThePanelOpensAndShowsItsConfiguration)
{
    std::unique_ptr<TLorin6Device> Source = NewLorin6();
    // Values unlike the family's defaults, so each one read back proves it was decoded from the
    // panel and not kept from a new configuration.
    Source->SetNetNumber(42);
    Source->SetZoneReactionTime(2);
    Source->SetVariant(9);
    Source->SetAddress1(17);
    Source->SetAddress2(300);
    TSimPanel Panel(2);
    const TSimPanel::TMemory Image = ImageOf(*Source);
    Panel.SetMemory(Image);

    // The settings choose COM2, the port where this panel listens, so the read reaches it without
    // touching the combo.
    WriteIni(QStringLiteral("[Config]\nCOMPort=2\n"));
    Start();
    EXPECT_EQ(Form->ComPort->currentText(), QStringLiteral("COM2"));
    // An open configuration with unsaved changes: the question comes first.
    CreateDevice(U("ППК Лорин6"));
    // This change marks the open configuration modified, which makes the read ask before it
    // replaces it.
    static_cast<TLorin6Device *>(Form->Device())->SetNetNumber(7);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    Key(Qt::Key_F5);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    EXPECT_EQ(Form->EEOpType->text(), U("Чтение EEPROM"));
    EXPECT_TRUE(Form->DeviceType->isEnabled());
    EXPECT_EQ(Form->DeviceType->currentText(), U("ППК Лорин6"));
    // A new configuration has no zones yet, so it is invalid: Yes drops it.
    Boxes.Answers = {mrYes};
    // With mrYes the edited configuration is dropped and the read goes on.
    StartTransfer();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Редактируемая конфигурация была изменена. Игнорировать изменения ?")});

    EXPECT_EQ(StateText(), U("Чтение EEPROM завершено"));
    EXPECT_FALSE(StateRed());
    EXPECT_EQ(Form->EEGauge->value(), 100);
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    // A read sends only reads (256, one per address), no writes, and one closing exchange.
    EXPECT_EQ(Panel.ReadCount(), 256);
    EXPECT_EQ(Panel.WriteCount(), 0);
    EXPECT_EQ(Panel.EndCount(), 1);
    auto *Read = dynamic_cast<TLorin6Device *>(Form->Device());
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->NetNumber(), 42);
    EXPECT_EQ(Read->ZoneReactionTime(), 2);
    EXPECT_EQ(Read->Variant(), 9);
    EXPECT_EQ(Read->Address1(), 17);
    EXPECT_EQ(Read->Address2(), 300);
    // The image of what was read equals the panel's memory, so decoding and encoding round-trip
    // for these fields.
    EXPECT_EQ(ImageOf(*Read), Image);
    // The display sequence has run: the tree and the editor show it.
    ExpectViewsInsideDevice();
    EXPECT_EQ(Form->ConfigTree->topLevelItem(0)->text(0), Read->GetCaption());
    EXPECT_EQ(Form->ConfigTree->currentItem(), Form->ConfigTree->topLevelItem(0));

    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    // After EEOK the edit button is enabled, because the read left a configuration open.
    QTest::mouseClick(Form->editButton, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEdit);
    // A read marks the configuration modified: closing asks (the image has no
    // zones, so the configuration is invalid).
    Boxes.Answers = {mrYes};
    EXPECT_TRUE(CloseForm());
    EXPECT_EQ(TakeBoxes(), QStringList{U("Редактируемая конфигурация была изменена. Игнорировать изменения ?")});
}

TEST_F(EEPromTransfer, CancelDuringWriteStopsAtTheNextReport)
{
    TSimPanel Panel(1);
    Start();
    CreateDevice(U("ППК Лорин6"));
    ASSERT_TRUE(AddLorin6Zones(Form->Device()));
    PrepareWrite();
    const TSimPanel::TMemory Image = ImageOf(*Form->Device());
    int WrittenAtClick = -1;
    TPoller Cancel([&] {
        // The cancel click comes once at least a tenth of the write has been reported; the write
        // count at that moment is the base for the checks after the transfer.
        if (!Form->IOBusy() || Form->EEGauge->value() < 10)
            return false;
        WrittenAtClick = Panel.WriteCount();
        QTest::mouseClick(Form->EEOK, Qt::LeftButton);
        // Only the request is set: the page stays.
        EXPECT_TRUE(Form->IOBusy());
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
        EXPECT_EQ(Form->EEOK->text(), U("Отмена"));
        return true;
    });
    StartTransfer();
    // At least one byte must have been written before the click, or the count checks below would
    // prove nothing.
    ASSERT_GT(WrittenAtClick, 0);

    // The report that saw the click had already answered; the next one stops.
    EXPECT_EQ(Panel.WriteCount(), WrittenAtClick + 1);
    const TSimPanel::TMemory M = Panel.Memory();
    for (int A = 0; A < 256; ++A)
        EXPECT_EQ(M[size_t(A)], A <= WrittenAtClick ? Image[size_t(A)] : 0xFF) << "address " << A;
    // The stop came before the verify phase, so the panel saw no read at all, but it still saw the
    // closing exchange.
    EXPECT_EQ(Panel.ReadCount(), 0);
    EXPECT_TRUE(Panel.SawClosing());
    EXPECT_EQ(StateText(), U("Операция прервана по требованию пользователя"));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Form->EEOK->isVisible());
    EXPECT_GE(Form->EEGauge->value(), 10);
    // The gauge stops where the single extra write left it, at least the 10 that triggered the
    // click and below 50.
    EXPECT_LT(Form->EEGauge->value(), 50);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    // Navigation stays off after the cancel until EEOK is clicked.
    EXPECT_FALSE(Form->NavEnabled());
    Shot(QStringLiteral("eeprom_write_cancelled"));

    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    EXPECT_TRUE(Form->NavEnabled());
    EXPECT_FALSE(StateRed());
}

TEST_F(EEPromTransfer, EscCancelsReadAndTheDefaultsAreShown)
{
    std::unique_ptr<TLorin6Device> Source = NewLorin6();
    Source->SetNetNumber(99);
    TSimPanel Panel(1);
    Panel.SetMemory(ImageOf(*Source));
    Start();
    PrepareRead(U("ППК Лорин6"));
    TPoller Cancel([&] {
        if (!Form->IOBusy() || Form->EEGauge->value() < 20)
            return false;
        // Esc during a read acts as the cancel request; the page stays until the next report stops
        // the transfer.
        Key(Qt::Key_Escape);
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
        return true;
    });
    StartTransfer();
    EXPECT_TRUE(Cancel.Done());
    EXPECT_LT(Panel.ReadCount(), 256);
    EXPECT_EQ(StateText(), U("Операция прервана"));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    // Nothing was decoded: the family's defaults, shown.
    auto *D = dynamic_cast<TLorin6Device *>(Form->Device());
    ASSERT_NE(D, nullptr);
    // The read stopped before decoding, so the configuration equals a fresh one of the family,
    // without the 99 set in the panel.
    EXPECT_EQ(ImageOf(*D), ImageOf(*NewLorin6()));
    ExpectViewsInsideDevice();
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
}

TEST_F(EEPromTransfer, SilentPanelShowsTheNumberedFailure)
{
    TSimPanel Panel(1);
    Panel.SetFault(SilentPanel());
    Start();

    // Write: step 1 at address 0.
    CreateDevice(U("ППК Лорин6"));
    TDevice *Written = Form->Device();
    ASSERT_TRUE(AddLorin6Zones(Written));
    PrepareWrite();
    StartTransfer();
    // The silent panel fails the write at step 1. The gauge never moved, and the configuration
    // written is still the open one.
    EXPECT_EQ(StateText(), U("Ошибка записи в EEPROM #1 (%1)").arg(U(kNoAnswer)));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEGauge->value(), 0);
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(Form->Device(), Written);
    EXPECT_TRUE(Panel.SawClosing());
    Shot(QStringLiteral("eeprom_write_failed"));
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgMenu);

    // Read: the Lorin6 text names the last byte received (none: 0); the
    // family's defaults are open and shown. The zones added are dropped.
    PrepareRead(U("ППК Лорин6"));
    // mrNo to the question about saving drops the zones added for the write, so the read may
    // replace that configuration.
    Boxes.Answers = {mrNo};
    StartTransfer();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Редактируемая конфигурация не была сохранена. Сохранить изменения ?")});
    // The trailing (0) is the count of bytes received before the failure. None arrived.
    EXPECT_EQ(StateText(), U("Ошибка чтения EEPROM #1 (%1) (0)").arg(U(kNoAnswer)));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    auto *D = dynamic_cast<TLorin6Device *>(Form->Device());
    ASSERT_NE(D, nullptr);
    // A new configuration of the family replaced the written one even though the read failed.
    EXPECT_NE(static_cast<TDevice *>(D), Written);
    EXPECT_EQ(ImageOf(*D), ImageOf(*NewLorin6()));
    ExpectViewsInsideDevice();
    Shot(QStringLiteral("eeprom_read_failed"));
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    QTest::mouseClick(Form->editButton, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEdit);
    // The defaults still build a tree with children under the configuration's item.
    EXPECT_GT(Form->ConfigTree->topLevelItem(0)->childCount(), 0);
}

TEST_F(EEPromTransfer, PortThatCannotBeOpenedAndNoPortChosen)
{
    // No port chosen in the settings: COM4.
    TNoPort No1(1);
    TSimPanel Com4(4);
    WriteIni(QStringLiteral("[Config]\nCOMPort=0\n"));
    Start();
    // With COMPort=0 in the settings the combo selects nothing, and the write still goes to the
    // panel set up on COM4.
    EXPECT_EQ(Form->ComPort->currentIndex(), -1);
    CreateDevice(U("ППК Лорин6"));
    ASSERT_TRUE(AddLorin6Zones(Form->Device()));
    PrepareWrite();
    StartTransfer();
    EXPECT_EQ(StateText(), U("Запись EEPROM завершена"));
    EXPECT_EQ(Com4.Memory(), ImageOf(*Form->Device()));
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);

    // COM1 chosen, and it does not exist.
    PrepareWrite();
    // Index 0 is COM1, which TNoPort keeps from opening. The reset lets the empty Received check
    // show that nothing reached COM4 this time.
    Form->ComPort->setCurrentIndex(0);
    Com4.Reset();
    StartTransfer();
    EXPECT_EQ(StateText(), U("Ошибка открытия порта"));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Com4.Received().empty());
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
}

// The expansion-unit families: written, then read back into a new
// configuration of the family.
TEST_F(EEPromTransfer, ExpansionUnitConfigurationsWrittenAndReadBack)
{
    TSimPanel Panel(1);
    Start();
    // Both families run on one panel. Reset clears it for each family, and CloseDevice at the end
    // of each pass leaves nothing open for the next CreateDevice.
    for (const char *Type : {"ППК Лорин6-12", "ППК Kavora"}) {
        SCOPED_TRACE(Type);
        Panel.Reset();
        CreateDevice(U(Type));
        ASSERT_TRUE(AddGroupWithZones(Form->Device()));
        PrepareWrite();
        EXPECT_EQ(Form->DeviceType->currentText(), U(Type));
        EXPECT_FALSE(Form->DeviceType->isEnabled());
        const TSimPanel::TMemory Image = ImageOf(*Form->Device());
        StartTransfer();
        EXPECT_EQ(StateText(), U("Запись EEPROM завершена"));
        EXPECT_EQ(Panel.Memory(), Image);
        EXPECT_EQ(Panel.EndCount(), 0); // no closing exchange in these families
        QTest::mouseClick(Form->EEOK, Qt::LeftButton);

        PrepareRead(U(Type));
        // The configuration just written counts as unsaved, so the read asks once, and mrNo drops
        // it.
        Boxes.Answers = {mrNo}; // the unsaved changes are dropped
        StartTransfer();
        EXPECT_EQ(TakeBoxes().size(), 1);
        EXPECT_EQ(StateText(), U("Чтение EEPROM завершено"));
        ASSERT_NE(Form->Device(), nullptr);
        EXPECT_EQ(Form->Device()->DeviceTypeName(), U(Type));
        auto *D = dynamic_cast<TCustomEUDevice *>(Form->Device());
        ASSERT_NE(D, nullptr);
        // The read rebuilds the one group with its two zones, and its image equals the one
        // written.
        ASSERT_EQ(D->GroupCount(), 1);
        EXPECT_EQ(D->Group(0)->ZoneCount(), 2);
        EXPECT_EQ(ImageOf(*D), Image);
        ExpectViewsInsideDevice();
        QTest::mouseClick(Form->EEOK, Qt::LeftButton);
        ASSERT_EQ(Form->CurPage(), TMainForm::pgMenu);
        Form->CloseDevice();
    }
}

TEST_F(EEPromTransfer, ReadFailureOfAnExpansionUnitPanelHasNoByteNumber)
{
    TSimPanel Panel(1);
    TSimPanel::TFault F;
    // A wrong acknowledgement at the address stage of command 3, so steps 1 and 2 succeed and the
    // failure is numbered #3.
    F.Kind = TSimPanel::TFaultKind::WrongAck;
    F.Stage = TSimPanel::TStage::Address;
    F.Command = 3;
    Panel.SetFault(F);
    Start();
    PrepareRead(U("ППК Kavora"));
    StartTransfer();
    // Unlike the Lorin6 read failure, this family's status ends after the reason, with no count of
    // bytes received.
    EXPECT_EQ(StateText(), U("Ошибка чтения EEPROM #3 (%1)").arg(U(kNoAnswer)));
    EXPECT_TRUE(StateRed());
    ASSERT_NE(Form->Device(), nullptr);
    EXPECT_EQ(Form->Device()->DeviceTypeName(), U("ППК Kavora"));
    // A configuration of the family is still opened and shown after the failed read.
    ExpectViewsInsideDevice();
}
