// The main window: start with and without a settings file, the recent list,
// the key map, the page-switch lock, the idle validation and exit.
#include "conf_fixture.h"
#include "common/utext.h"
#include "widgets/pagecontrol.h"
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

namespace {
QStringList Children(const QTreeWidgetItem *N)
{
    QStringList L;
    for (int I = 0; N && I < N->childCount(); ++I)
        L << N->child(I)->text(0);
    return L;
}

struct TCwd {
    QString Old = QDir::currentPath();
    explicit TCwd(const QString &Dir) { QDir::setCurrent(Dir); }
    ~TCwd() { QDir::setCurrent(Old); }
};
} // namespace

using MainWindow = TConfTest;

TEST_F(MainWindow, StartsWithoutSettingsFileOnTheMenuPage)
{
    ASSERT_FALSE(QFile::exists(TMainForm::SettingsFileName()));
    EXPECT_EQ(TMainForm::SettingsFileName(), Xdg.path() + QStringLiteral("/lorin.ini"));
    TMainForm &F = Start();
    EXPECT_EQ(F.windowTitle(), U("Программа конфигурирования и программирования приборов \"Норвейн\""));
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
    ASSERT_EQ(F.PageList->count(), 7);
    const char *const Tabs[] = {"Меню", "База приборов", "Конфигурация", "EEPROM", "Карточка прибора", "О программе",
                                "EEPROM view"};
    for (int I = 0; I < 7; ++I)
        EXPECT_EQ(F.PageList->tabText(I), U(Tabs[I]));
    EXPECT_FALSE(F.PageList->isTabVisible(TMainForm::pgEEPROM));
    EXPECT_FALSE(F.DebugMode());
    EXPECT_EQ(F.ComPort->currentIndex(), 0);
    EXPECT_EQ(F.ComPort->currentText(), QStringLiteral("COM1"));
    EXPECT_FALSE(F.AboutImage->pixmap().isNull());
    EXPECT_EQ(F.AboutImage->pixmap().size(), F.Logo->pixmap().size());

    // The device base tree: the families under the templates, an empty
    // recent root.
    ASSERT_EQ(F.devBase->topLevelItemCount(), 2);
    QTreeWidgetItem *T = F.devBase->topLevelItem(0);
    QTreeWidgetItem *R = F.devBase->topLevelItem(1);
    EXPECT_EQ(T->text(0), U("Шаблоны приборов"));
    EXPECT_EQ(TMainForm::NodeKind(T), TMainForm::nkTemplates);
    EXPECT_EQ(R->text(0), U("Ранее открытые приборы"));
    EXPECT_EQ(TMainForm::NodeKind(R), TMainForm::nkRecent);
    EXPECT_EQ(R->childCount(), 0);
    std::vector<const TCellClass *> Classes;
    ListDeviceClasses(Classes);
    QStringList Families;
    for (const TCellClass *C : Classes)
        Families << C->DeviceTypeName();
    ASSERT_GE(Families.size(), 3);
    EXPECT_EQ(Families.mid(0, 3), (QStringList{U("ППК Лорин6"), U("ППК Лорин6-12"), U("ППК Kavora")}));
    EXPECT_EQ(Children(T), Families);
    QStringList Types;
    for (int I = 0; I < F.DeviceType->count(); ++I)
        Types << F.DeviceType->itemText(I);
    EXPECT_EQ(Types, Families);
    EXPECT_EQ(F.DeviceType->currentIndex(), 0);

    // Until the first tick every menu button is enabled; then only those
    // that need no configuration.
    for (QPushButton *B : {F.newButton, F.saveButton, F.loadButton, F.editButton, F.eereadButton, F.eewriteButton,
                           F.cardButton, F.exitButton})
        EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
    Idle();
    for (QPushButton *B : {F.saveButton, F.editButton, F.eewriteButton, F.cardButton})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
    for (QPushButton *B : {F.newButton, F.loadButton, F.eereadButton, F.exitButton})
        EXPECT_TRUE(B->isEnabled()) << B->objectName().toStdString();
    EXPECT_TRUE(F.ErrorMsg->toPlainText().isEmpty());

    DestroyForm();
    EXPECT_EQ(IniValue(QStringLiteral("Config/COMPort")), QStringLiteral("1"));
    EXPECT_TRUE(IniKeys(QStringLiteral("Recent")).isEmpty());
}

TEST_F(MainWindow, ComPortSettingIsReadAndWrittenBack)
{
    struct TCase {
        const char *Ini;
        int Index;
        const char *Written;
    };
    const TCase Cases[] = {{"[Config]\n", 0, "1"},         {"[Config]\nCOMPort=0\n", -1, "0"},
                           {"[Config]\nCOMPort=5\n", -1, "0"}, {"[Config]\nCOMPort=3\n", 2, "3"},
                           {"[Config]\nCOMPort=4\n", 3, "4"},  {"[Config]\nCOMPort=x\n", 0, "1"}};
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Ini);
        WriteIni(QString::fromUtf8(C.Ini));
        TMainForm &F = Start();
        EXPECT_EQ(F.ComPort->currentIndex(), C.Index);
        DestroyForm();
        EXPECT_EQ(IniValue(QStringLiteral("Config/COMPort")), QString::fromUtf8(C.Written));
    }
}

TEST_F(MainWindow, RecentListStopsAtTheFirstMissingKey)
{
    const QString A = DataPath(QStringLiteral("a.qcf"));
    const QString B = DataPath(QStringLiteral("b.qcf"));
    const QString C = DataPath(QStringLiteral("c.qcf"));
    MakeBase(A, {U("Первый")});
    MakeBase(B, {U("Второй"), U("Третий")});
    MakeBase(C, {U("Четвёртый")});
    WriteIni(QStringLiteral("[Recent]\n1=%1\n2=%2\n4=%3\n").arg(A, B, C));
    TMainForm &F = Start();
    QTreeWidgetItem *R = F.devBase->topLevelItem(1);
    EXPECT_EQ(Children(R), (QStringList{A, B}));
    EXPECT_EQ(Children(R->child(1)), (QStringList{U("Второй"), U("Третий")}));
    EXPECT_EQ(TMainForm::NodeKind(R->child(1)->child(0)), TMainForm::nkEntry);
    // The base of templates is an open base file too.
    EXPECT_EQ(F.LibList().size(), 3u);
    DestroyForm();
    EXPECT_EQ(IniKeys(QStringLiteral("Recent")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(IniValue(QStringLiteral("Recent/1")), A);
    EXPECT_EQ(IniValue(QStringLiteral("Recent/2")), B);
}

TEST_F(MainWindow, MissingAndDamagedRecentFilesDropOut)
{
    const QString Missing = DataPath(QStringLiteral("missing.qcf"));
    const QString Bad = DataPath(QStringLiteral("bad.qcf"));
    const QString Good = DataPath(QStringLiteral("good.qcf"));
    {
        QFile F(Bad);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("XXXX\x04\x00", 6);
    }
    MakeBase(Good, {U("Прибор")});
    WriteIni(QStringLiteral("[Recent]\n1=%1\n2=%2\n3=%3\n").arg(Missing, Bad, Good));
    Boxes.Answers = {mrOk};
    TMainForm &F = Start();
    // The damaged file is reported in the system box "Ошибка"; start-up went
    // on with the next entry.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_TRUE(Boxes.Shown[0].System);
    EXPECT_EQ(Boxes.Shown[0].Caption, U("Ошибка"));
    EXPECT_EQ(Boxes.Shown[0].Text, U("Неправильный формат файла ") + Bad);
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{Good});
    DestroyForm();
    EXPECT_EQ(IniKeys(QStringLiteral("Recent")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(IniValue(QStringLiteral("Recent/1")), Good);
}

TEST_F(MainWindow, ADamagedBaseOfTemplatesIsReportedAndStartGoesOn)
{
    const QString Templates = ExeDir.path() + QStringLiteral("/newdev.qcf");
    {
        QFile F(Templates);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("QCFX\x04\x00", 6);
    }
    const QString Good = DataPath(QStringLiteral("good.qcf"));
    MakeBase(Good, {U("Прибор")});
    WriteIni(QStringLiteral("[Recent]\n1=%1\n").arg(Good));
    Boxes.Answers = {mrOk};
    TMainForm &F = Start();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Caption, U("Ошибка"));
    EXPECT_EQ(Boxes.Shown[0].Text, U("Неправильный формат файла ") + Templates);
    std::vector<const TCellClass *> Classes;
    ListDeviceClasses(Classes);
    EXPECT_EQ(F.devBase->topLevelItem(0)->childCount(), int(Classes.size()));
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{Good});
}

TEST_F(MainWindow, DriveRuleOfTheRecentList)
{
    TCwd Cwd(Data.path());
    MakeBase(QStringLiteral("Abase.qcf"), {U("На дискете")});
    const QString CBase = DataPath(QStringLiteral("Cbase.qcf"));
    MakeBase(CBase, {U("На диске")});
    WriteIni(QStringLiteral("[Recent]\n1=Abase.qcf\n2=%1\n").arg(CBase));
    {
        // The program elsewhere: an entry "on drive A" is skipped although
        // the file exists.
        TMainForm &F = Start();
        EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{CBase});
        DestroyForm();
    }
    WriteIni(QStringLiteral("[Recent]\n1=Abase.qcf\n2=%1\n").arg(CBase));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Aprog")));
    {
        // The program "on drive A": only entries on that drive.
        TMainForm &F = Start(QStringLiteral("Aprog"));
        EXPECT_EQ(F.ExeDir(), QStringLiteral("Aprog/"));
        EXPECT_EQ(Children(F.devBase->topLevelItem(1)), QStringList{QStringLiteral("Abase.qcf")});
        DestroyForm();
    }
}

TEST_F(MainWindow, TwelveBaseFilesGiveTenRecentEntries)
{
    TMainForm &F = Start();
    QStringList Paths;
    for (int I = 1; I <= 12; ++I) {
        const QString P = DataPath(QStringLiteral("base%1.qcf").arg(I, 2, 10, QLatin1Char('0')));
        MakeBase(P, {QStringLiteral("dev%1").arg(I)});
        Paths << P;
        Boxes.Files.push_back(P);
        F.devFile->click();
    }
    EXPECT_EQ(Children(F.devBase->topLevelItem(1)), Paths);
    EXPECT_EQ(Boxes.DialogTitles.front(), U("Выберите файл базы приборов"));
    DestroyForm();
    QStringList Keys = IniKeys(QStringLiteral("Recent"));
    std::sort(Keys.begin(), Keys.end(), [](const QString &A, const QString &B) { return A.toInt() < B.toInt(); });
    ASSERT_EQ(Keys.size(), 10);
    for (int I = 1; I <= 10; ++I) {
        EXPECT_EQ(Keys[I - 1], QString::number(I));
        EXPECT_EQ(IniValue(QStringLiteral("Recent/%1").arg(I)), Paths[I - 1]);
    }
    // Read back at the next start: the ten in their order.
    TMainForm &G = Start();
    EXPECT_EQ(Children(G.devBase->topLevelItem(1)), Paths.mid(0, 10));
}

TEST_F(MainWindow, KeyMapOnTheMenuAndAboutPages)
{
    TMainForm &F = Start();
    Key(Qt::Key_F1);
    EXPECT_EQ(F.CurPage(), TMainForm::pgAbout);
    Key(Qt::Key_X);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);

    // Ctrl+E toggles debug mode and its tab; twice returns to the start.
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(F.DebugMode());
    EXPECT_TRUE(F.PageList->isTabVisible(TMainForm::pgEEPROM));
    Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(F.DebugMode());
    EXPECT_FALSE(F.PageList->isTabVisible(TMainForm::pgEEPROM));

    // On the about page Ctrl+E toggles, a plain E leaves.
    F.SetCurPage(TMainForm::pgAbout);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(F.DebugMode());
    EXPECT_EQ(F.CurPage(), TMainForm::pgAbout);
    Key(Qt::Key_E);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
    EXPECT_TRUE(F.DebugMode());
    // The same key on the Russian layout (У).
    Key(0x0423, Qt::ControlModifier);
    EXPECT_FALSE(F.DebugMode());
    // A modifier alone does not leave the about page.
    F.SetCurPage(TMainForm::pgAbout);
    Key(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgAbout);
    Key(Qt::Key_Escape);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);

    // Ctrl+N and Ctrl+Т: the device base in the new view.
    for (int K : {int(Qt::Key_N), 0x0422}) {
        F.SetCurPage(TMainForm::pgMenu);
        F.devBase->setCurrentItem(F.devBase->topLevelItem(1));
        Key(K, Qt::ControlModifier);
        EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
        EXPECT_EQ(F.devBase->currentItem(), F.devBase->topLevelItem(0)->child(0));
        EXPECT_TRUE(F.devCreate->isEnabled());
        EXPECT_EQ(F.PageDefaultButton(TMainForm::pgDevBase), F.devCreate);
    }
    // Only on the menu page.
    Key(Qt::Key_F1);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    // Esc is the page's cancel button.
    Key(Qt::Key_Escape);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);

    // F3 and F5 run their commands.
    Key(Qt::Key_F3);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    F.SetCurPage(TMainForm::pgMenu);
    Key(Qt::Key_F5);
    EXPECT_EQ(F.CurPage(), TMainForm::pgEEIO);

    // Esc leaves the configuration, card and EEPROM view pages.
    for (int P : {int(TMainForm::pgEdit), int(TMainForm::pgDevCard), int(TMainForm::pgEEPROM)}) {
        F.SetDebugMode(true);
        F.SetCurPage(P);
        Key(Qt::Key_Escape);
        EXPECT_EQ(F.CurPage(), TMainForm::pgMenu) << P;
    }
    // On the menu page Esc is `exit`, which asks.
    Boxes.Answers = {mrNo};
    Key(Qt::Key_Escape);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Выйти из программы ?"));
    EXPECT_EQ(Boxes.Shown[0].Caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(Boxes.Shown[0].Buttons, unsigned(mbYes | mbNo));
    EXPECT_TRUE(F.isVisible());
}

TEST_F(MainWindow, FunctionKeysIgnoreTheButtonsState)
{
    TMainForm &F = Start();
    CreateTestDevice();
    ASSERT_NE(F.Device(), nullptr);
    static_cast<TTestDevice *>(F.Device())->SetError(U("Неверно"));
    Idle();
    ASSERT_FALSE(F.saveButton->isEnabled());
    F.SetCurPage(TMainForm::pgMenu);
    // F2 opens the save dialog although `save` is disabled.
    Boxes.Files = {QString()};
    Key(Qt::Key_F2);
    ASSERT_EQ(Boxes.DialogTitles.size(), 1u);
    EXPECT_EQ(Boxes.DialogTitles[0], U("Сохранить в базе приборов"));
    // F6 makes its own test: an invalid configuration is not written.
    Key(Qt::Key_F6);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
    // F4 shows the open configuration.
    Key(Qt::Key_F4);
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
}

TEST_F(MainWindow, AKeyWhoseCommandFailsRunsItOnce)
{
    // Saving into a base file that may not be written raises; the key that
    // asked for the save is used all the same and is not run again by the
    // widgets above the focused one.
    const QString ReadOnly = U("Библиотека предназначена только для чтения");
    const QString Base = DataPath(QStringLiteral("locked.qcf"));
    MakeBase(Base, {U("Старый")});
    if (!MakeUnwritable(Base))
        GTEST_SKIP() << "no way to make a file unwritable here";
    // Writable again however the test ends, so that its folder can go.
    const struct TUnlock {
        QString Path;
        ~TUnlock() { MakeWritable(Path); }
    } Unlock{Base};
    struct TCase {
        const char *Name;
        int Key;
        std::deque<int> Answers;
        QStringList Shown;
    };
    const TCase Cases[] = {
        {"F2", Qt::Key_F2, {mrOk}, {ReadOnly}},
        {"F3, Yes", Qt::Key_F3, {mrYes, mrOk},
         {U("Редактируемая конфигурация не была сохранена. Сохранить изменения ?"), ReadOnly}},
    };
    TMainForm &F = Start();
    CreateTestDevice();
    TDevice *D = F.Device();
    ASSERT_NE(D, nullptr);
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        D->SetName(U("Новый"));
        D->SetModified(true);
        F.SetCurPage(TMainForm::pgMenu);
        // The key starts at a button of the page, as after Tab.
        F.saveButton->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), F.saveButton);
        Boxes.Answers = C.Answers;
        Boxes.Files = {Base};
        Boxes.DialogTitles.clear();
        Key(C.Key);
        ASSERT_EQ(Boxes.DialogTitles.size(), 1u);
        EXPECT_EQ(Boxes.DialogTitles[0], U("Сохранить в базе приборов"));
        EXPECT_EQ(TakeBoxes(), C.Shown);
        EXPECT_EQ(Boxes.Unexpected, 0);
        // The command that asked is abandoned: the configuration stays open
        // and unsaved, and the page does not change.
        EXPECT_EQ(F.Device(), D);
        EXPECT_TRUE(F.IsModified());
        EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
    }
    MakeWritable(Base);
    TDeviceLibrary L(Base);
    EXPECT_EQ(L.Count(), 1);
}

TEST_F(MainWindow, PageSwitchLock)
{
    TMainForm &F = Start();
    TPageTabBar *Bar = F.PageList->PageTabBar();

    // A page selected in code runs no entry action; a tab click does.
    F.devFile->setEnabled(false);
    F.SetCurPage(TMainForm::pgDevBase);
    EXPECT_FALSE(F.devFile->isEnabled());
    F.SetCurPage(TMainForm::pgMenu);
    ClickTab(TMainForm::pgDevBase);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    EXPECT_TRUE(F.devFile->isEnabled());
    EXPECT_TRUE(F.NavEnabled());

    // Locked: no tab click, wheel, arrow key, Ctrl+Tab or Ctrl+PgDn gets past.
    F.SetNavEnabled(false);
    ClickTab(TMainForm::pgEdit);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    {
        QWheelEvent W(Bar->tabRect(1).center(), Bar->mapToGlobal(Bar->tabRect(1).center()), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Bar, &W);
    }
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    Bar->setFocus();
    QTest::keyClick(Bar, Qt::Key_Right);
    QTest::keyClick(Bar, Qt::Key_Left);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(F.PageList, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    F.SetNavEnabled(true);

    // Open: the same ways change the page.
    {
        QWheelEvent W(Bar->tabRect(1).center(), Bar->mapToGlobal(Bar->tabRect(1).center()), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Bar, &W);
    }
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);
    Bar->setFocus();
    QTest::keyClick(Bar, Qt::Key_Left);
    EXPECT_EQ(F.CurPage(), TMainForm::pgDevBase);
    QTest::keyClick(F.PageList, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgEdit);

    // Ctrl+Tab walks the visible tabs with wrap-around.
    F.SetCurPage(TMainForm::pgAbout);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
    Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgAbout);
    F.SetDebugMode(true);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgEEPROM);
    Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
}

TEST_F(MainWindow, IdleValidationMemo)
{
    TMainForm &F = Start();
    CreateTestDevice();
    auto *D = static_cast<TTestDevice *>(F.Device());
    ASSERT_NE(D, nullptr);
    const QColor Normal = QApplication::palette().color(QPalette::Base);

    Idle();
    EXPECT_TRUE(F.ErrorMsg->toPlainText().isEmpty());
    EXPECT_TRUE(F.saveButton->isEnabled());
    EXPECT_TRUE(F.editButton->isEnabled());

    D->SetError(U("Группа 1 не содержит шлейфов"));
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), U("Группа 1 не содержит шлейфов"));
    EXPECT_EQ(F.ErrorMsg->palette().color(QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(F.LastError(), U("Группа 1 не содержит шлейфов"));
    EXPECT_FALSE(F.saveButton->isEnabled());
    EXPECT_FALSE(F.eewriteButton->isEnabled());
    EXPECT_FALSE(F.cardButton->isEnabled());
    EXPECT_TRUE(F.editButton->isEnabled());

    // An unchanged message is not written again.
    F.ErrorMsg->setPlainText(QStringLiteral("x"));
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), QStringLiteral("x"));

    // A long message is shown whole.
    const QString Long = QString(300, QChar(0x0416)) + QStringLiteral("end");
    D->SetError(Long);
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), Long);

    // The idle check never runs inside a modal dialog.
    D->SetError(QString());
    {
        QDialog Dlg(&F);
        bool Checked = false;
        QTimer::singleShot(0, &Dlg, [&] {
            F.IdleTimerTimer();
            QTest::qWait(5);
            Checked = F.ErrorMsg->toPlainText() == Long;
            Dlg.reject();
        });
        Dlg.exec();
        EXPECT_TRUE(Checked);
    }

    // Fixed: "Нет ошибок" in the window colour, once.
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), U("Нет ошибок"));
    EXPECT_EQ(F.ErrorMsg->palette().color(QPalette::Base), Normal);
    EXPECT_TRUE(F.LastError().isEmpty());
    EXPECT_TRUE(F.saveButton->isEnabled());
    F.ErrorMsg->setPlainText(QStringLiteral("y"));
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), QStringLiteral("y"));

    // Closing after a failure also ends in "Нет ошибок".
    D->SetError(U("Ошибка"));
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), U("Ошибка"));
    F.CloseDevice();
    Idle();
    EXPECT_EQ(F.ErrorMsg->toPlainText(), U("Нет ошибок"));
    EXPECT_FALSE(F.editButton->isEnabled());
}

TEST_F(MainWindow, ExitAsksOnlyWithoutUnsavedChanges)
{
    {
        TMainForm &F = Start();
        Boxes.Answers = {mrNo};
        F.exitButton->click();
        EXPECT_TRUE(F.isVisible());
        Boxes.Answers = {mrYes};
        F.exitButton->click();
        EXPECT_FALSE(F.isVisible());
        EXPECT_EQ(TakeBoxes(), (QStringList{U("Выйти из программы ?"), U("Выйти из программы ?")}));
        DestroyForm();
    }
    {
        // Unsaved changes: `exit` closes and the close query asks.
        TMainForm &F = Start();
        CreateTestDevice();
        F.Device()->SetModified(true);
        Boxes.Answers = {mrNo};
        F.exitButton->click();
        EXPECT_EQ(TakeBoxes(), QStringList{U("Редактируемая конфигурация не была сохранена. Сохранить изменения ?")});
        EXPECT_FALSE(F.isVisible());
        EXPECT_EQ(F.Device(), nullptr);
    }
}

TEST_F(MainWindow, LogoAndAboutPageClicks)
{
    TMainForm &F = Start();
    QTest::mouseClick(F.Logo, Qt::LeftButton);
    EXPECT_EQ(F.CurPage(), TMainForm::pgAbout);
    QTest::mouseClick(F.AboutImage, Qt::LeftButton);
    EXPECT_EQ(F.CurPage(), TMainForm::pgMenu);
}
