// The EEPROM page without a panel: preparing it for reading and writing, its
// buttons, the progress handler, the question before a read, a transfer that
// raises, and the idle validation held off while a transfer runs. The
// transfers here are scripts of the test device; the serial ones are in
// test_eeprom_transfer.
#include "eep_fixture.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using EEPromPage = TEEPTest;

TEST_F(EEPromPage, PreparedForReadingAndForWriting)
{
    Start();
    // Read, from the menu (F5): the page and its texts.
    Key(Qt::Key_F5);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    EXPECT_EQ(Form->EEOpType->text(), U("Чтение EEPROM"));
    EXPECT_EQ(Form->EEIO->text(), U("Начать чтение"));
    EXPECT_EQ(Form->EEIO->property("Tag").toInt(), 0);
    EXPECT_EQ(Form->EECancel->text(), U("Отмена"));
    EXPECT_TRUE(Form->ComPort->isEnabled());
    EXPECT_TRUE(Form->DeviceType->isEnabled());
    EXPECT_TRUE(Form->EEIOState->text().isEmpty());
    EXPECT_FALSE(StateRed());
    EXPECT_EQ(Form->EEGauge->value(), 0);
    EXPECT_FALSE(Form->EEOK->isVisible());
    EXPECT_TRUE(Form->EEIO->isVisible());
    EXPECT_TRUE(Form->EECancel->isVisible());
    Shot(QStringLiteral("eeprom_read_prepared"));
    // Esc is Отмена: the menu page.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);

    // Write: a Kavora configuration selects its family in the disabled list.
    CreateDevice(U("ППК Kavora"));
    ASSERT_TRUE(AddGroupWithZones(Form->Device()));
    Form->DeviceType->setCurrentIndex(0);
    PrepareWrite();
    EXPECT_EQ(Form->EEOpType->text(), U("Запись EEPROM"));
    EXPECT_EQ(Form->EEIO->property("Tag").toInt(), 1);
    EXPECT_EQ(Form->DeviceType->currentText(), U("ППК Kavora"));
    EXPECT_FALSE(Form->DeviceType->isEnabled());
    EXPECT_TRUE(Form->ComPort->isEnabled());
    QTest::mouseClick(Form->EECancel, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);

    // Entering the page by its tab prepares it for reading.
    ClickTab(TMainForm::pgEEIO);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    EXPECT_EQ(Form->EEOpType->text(), U("Чтение EEPROM"));
    EXPECT_EQ(Form->EEIO->text(), U("Начать чтение"));
    EXPECT_TRUE(Form->DeviceType->isEnabled());

    // F6 with an invalid configuration does nothing.
    Key(Qt::Key_Escape);
    Boxes.Answers = {mrNo};
    CreateDevice(U("ППК Лорин6"));
    EXPECT_EQ(TakeBoxes().size(), 1); // the Kavora changes dropped
    Key(Qt::Key_Escape);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgMenu);
    Key(Qt::Key_F6);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
}

TEST_F(EEPromPage, ProgressReportsMoveGaugeStatusAndButton)
{
    Start();
    PrepareRead(U("ППК Сценарий"));
    Form->ComPort->setCurrentIndex(2);
    std::vector<bool> Aborts;
    TScriptDevice::ReadScript = [&](TScriptDevice &, const TEEProgressEvent &Report) {
        bool Abort = true;
        Report(TEEProgressKind::Start, 0, U("Инициализация"), Abort);
        Aborts.push_back(Abort);
        EXPECT_EQ(StateText(), U("Инициализация"));
        EXPECT_FALSE(StateRed());
        EXPECT_EQ(Form->EEGauge->value(), 0);
        EXPECT_EQ(Form->EEOK->text(), U("Отмена"));

        Report(TEEProgressKind::Progress, 57, U("Чтение EEPROM ..."), Abort);
        Aborts.push_back(Abort);
        EXPECT_EQ(StateText(), U("Чтение EEPROM ..."));
        EXPECT_EQ(Form->EEGauge->value(), 57);

        // Another kind changes nothing.
        Report(TEEProgressKind(7), 3, U("Другое"), Abort);
        EXPECT_EQ(StateText(), U("Чтение EEPROM ..."));
        EXPECT_EQ(Form->EEGauge->value(), 57);

        // EEOK during the transfer only sets the request; the next report
        // returns it.
        QTest::mouseClick(Form->EEOK, Qt::LeftButton);
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
        Report(TEEProgressKind::Progress, 58, U("Чтение EEPROM ..."), Abort);
        Aborts.push_back(Abort);

        Report(TEEProgressKind::Failed, 100, U("Операция прервана"), Abort);
        EXPECT_TRUE(StateRed());
        EXPECT_EQ(StateText(), U("Операция прервана"));
        EXPECT_EQ(Form->EEGauge->value(), 58);
        EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    };
    StartTransfer();
    EXPECT_EQ(Aborts, (std::vector<bool>{false, false, true}));
    auto *D = dynamic_cast<TScriptDevice *>(Form->Device());
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->LastPort, 3);
    ExpectViewsInsideDevice();

    // A new transfer starts without the old request; kind 2 shows "OK".
    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgMenu);
    PrepareWrite();
    Aborts.clear();
    TScriptDevice::WriteScript = [&](TScriptDevice &, const TEEProgressEvent &Report) {
        bool Abort = false;
        Report(TEEProgressKind::Start, 0, U("Инициализация"), Abort);
        EXPECT_FALSE(StateRed());
        Report(TEEProgressKind::Progress, 100, U("Запись EEPROM ..."), Abort);
        Aborts.push_back(Abort);
        Report(TEEProgressKind::Done, 100, U("Запись EEPROM завершена"), Abort);
    };
    StartTransfer();
    EXPECT_EQ(Aborts, std::vector<bool>{false});
    EXPECT_EQ(StateText(), U("Запись EEPROM завершена"));
    EXPECT_FALSE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(D->LastPort, 3);
    // Esc is EEOK now.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    EXPECT_TRUE(Form->NavEnabled());
    EXPECT_TRUE(Form->KeyPreview());
}

TEST_F(EEPromPage, CancelledQuestionBeforeReadLeavesPagePrepared)
{
    Start();
    CreateDevice(U("ППК Сценарий"));
    TDevice *Open = Form->Device();
    Open->SetModified(true);
    bool Ran = false;
    TScriptDevice::ReadScript = [&](TScriptDevice &, const TEEProgressEvent &) { Ran = true; };
    PrepareRead(U("ППК Сценарий"));
    Boxes.Answers = {mrCancel};
    QTest::mouseClick(Form->EEIO, Qt::LeftButton);
    EXPECT_EQ(TakeBoxes(), QStringList{U("Редактируемая конфигурация не была сохранена. Сохранить изменения ?")});
    EXPECT_FALSE(Ran);
    EXPECT_EQ(Form->Device(), Open);
    EXPECT_TRUE(Form->EEIO->isVisible());
    EXPECT_TRUE(Form->EECancel->isVisible());
    EXPECT_FALSE(Form->EEOK->isVisible());
    EXPECT_TRUE(Form->NavEnabled());
    EXPECT_TRUE(Form->DeviceType->isEnabled());
    ExpectViewsInsideDevice();
}

// A read whose transfer raises (the link or the handler) leaves no
// configuration open without its tree: the new one is closed, the failure is
// shown, and the page can be left and used again.
TEST_F(EEPromPage, ReadThatRaisesLeavesNoConfigurationOpen)
{
    Start();
    CreateDevice(U("ППК Сценарий"));
    PrepareRead(U("ППК Сценарий"));
    TScriptDevice::ReadScript = [&](TScriptDevice &D, const TEEProgressEvent &Report) {
        bool Abort = false;
        Report(TEEProgressKind::Start, 0, U("Инициализация"), Abort);
        Report(TEEProgressKind::Progress, 30, U("Чтение EEPROM ..."), Abort);
        // The new configuration is the open one while it is read.
        EXPECT_EQ(Form->Device(), &D);
        EXPECT_EQ(Form->ConfigTree->topLevelItemCount(), 0);
        throw Exception(U("Сбой линии"));
    };
    Boxes.Answers = {mrOk};
    StartTransfer();
    EXPECT_EQ(TakeBoxes(), QStringList{U("Сбой линии")});
    EXPECT_EQ(Form->Device(), nullptr);
    EXPECT_EQ(Form->ConfigTree->topLevelItemCount(), 0);
    EXPECT_EQ(Form->Editor(), nullptr);
    EXPECT_EQ(EditCache().Count(), 0);
    EXPECT_FALSE(Form->IOBusy());
    EXPECT_EQ(StateText(), U("Сбой линии"));
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEGauge->value(), 30);
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Form->EEOK->isVisible());
    EXPECT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    Shot(QStringLiteral("eeprom_read_raised"));

    QTest::mouseClick(Form->EEOK, Qt::LeftButton);
    EXPECT_EQ(Form->CurPage(), TMainForm::pgMenu);
    Idle();
    EXPECT_FALSE(Form->editButton->isEnabled());
    EXPECT_FALSE(Form->eewriteButton->isEnabled());

    // The next read works.
    TScriptDevice::ReadScript = [](TScriptDevice &, const TEEProgressEvent &Report) {
        bool Abort = false;
        Report(TEEProgressKind::Done, 100, U("Чтение EEPROM завершено"), Abort);
    };
    PrepareRead(U("ППК Сценарий"));
    StartTransfer();
    EXPECT_EQ(StateText(), U("Чтение EEPROM завершено"));
    EXPECT_FALSE(StateRed());
    ExpectViewsInsideDevice();
}

TEST_F(EEPromPage, WriteThatRaisesKeepsTheConfiguration)
{
    Start();
    CreateDevice(U("ППК Сценарий"));
    TDevice *Open = Form->Device();
    PrepareWrite();
    TScriptDevice::WriteScript = [](TScriptDevice &, const TEEProgressEvent &Report) {
        bool Abort = false;
        Report(TEEProgressKind::Start, 0, U("Инициализация"), Abort);
        throw ERangeError();
    };
    Boxes.Answers = {mrOk};
    StartTransfer();
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Range check error")});
    EXPECT_FALSE(Form->IOBusy());
    EXPECT_EQ(Form->Device(), Open);
    ExpectViewsInsideDevice();
    EXPECT_TRUE(StateRed());
    EXPECT_EQ(Form->EEOK->text(), QStringLiteral("OK"));
    // Not busy: the window may close.
    EXPECT_TRUE(CloseForm());
}

TEST_F(EEPromPage, IdleValidationWaitsUntilTheTransferEnds)
{
    Start();
    TScriptDevice::ValidateError = U("Ошибка сценария");
    PrepareRead(U("ППК Сценарий"));
    bool InsideChecked = false;
    TScriptDevice::ReadScript = [&](TScriptDevice &, const TEEProgressEvent &Report) {
        bool Abort = false;
        Report(TEEProgressKind::Start, 0, U("Инициализация"), Abort);
        // A tick during the transfer: the check runs when the loop is idle,
        // which the reports' pumping reaches, but it must wait.
        Form->IdleTimerTimer();
        for (int I = 1; I <= 5; ++I) {
            Report(TEEProgressKind::Progress, I * 10, U("Чтение EEPROM ..."), Abort);
            QTest::qWait(2);
        }
        EXPECT_TRUE(Form->LastError().isEmpty());
        EXPECT_TRUE(Form->ErrorMsg->toPlainText().isEmpty());
        InsideChecked = true;
        Report(TEEProgressKind::Done, 100, U("Чтение EEPROM завершено"), Abort);
    };
    StartTransfer();
    EXPECT_TRUE(InsideChecked);
    EXPECT_TRUE(Form->LastError().isEmpty());
    // Afterwards the next tick validates.
    Idle();
    EXPECT_EQ(Form->LastError(), U("Ошибка сценария"));
    EXPECT_EQ(Form->ErrorMsg->toPlainText(), U("Ошибка сценария"));
}
