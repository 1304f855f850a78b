// The main window: components, start, pages and their lock, the key map, the
// idle validation, the menu commands, the settings file and closing.
#include "configurator/mainform.h"
#include "report/qrpreview.h"
#include "common/checked.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "configurator/jpegdec.h"
#include "widgets/msgbox.h"
#include "widgets/pagecontrol.h"
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

// The resources live in this static library: they must be registered by hand
// (outside any namespace).
static void InitLorinResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper stays at file scope and
    // LoadLogo calls it.
    Q_INIT_RESOURCE(lorin);
}

namespace {
constexpr int kWidth = 800;
constexpr int kHeight = 560;

// The logo is stored with the window as a JPEG of its own.
QPixmap LoadLogo()
{
    InitLorinResources();
    // If the resource cannot be opened, Data stays empty and DecodeJpeg throws EJPEG, so a missing
    // logo stops the window from being built instead of leaving the label blank.
    QFile F(QStringLiteral(":/lorin/logo.jpg"));
    QByteArray Data;
    if (F.open(QIODevice::ReadOnly))
        Data = F.readAll();
    return QPixmap::fromImage(DecodeJpeg(Data));
}

QPushButton *MakeButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *B = new QPushButton(Caption, Parent);
    B->setObjectName(QString::fromLatin1(Name));
    // With auto-default off, no button makes itself the default when it gains focus; Enter is
    // handled only by DialogKey.
    B->setAutoDefault(false);
    return B;
}

QLabel *MakeLabel(QWidget *Parent, const QString &Caption, const char *Name = nullptr)
{
    auto *L = new QLabel(Caption, Parent);
    if (Name)
        L->setObjectName(QString::fromLatin1(Name));
    return L;
}

bool IsModifierKey(int Key)
{
    switch (Key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// A letter of the key map, also on the Russian layout, where the same key
// gives the Cyrillic letter (N is Т, E is У, S is Ы).
bool IsLetter(int Key, char Latin)
{
    // The Latin check compares with the upper-case character code, which is what QKeyEvent::key()
    // reports for letter keys whatever the Shift state.
    if (Key == Latin)
        return true;
    switch (Latin) {
    case 'N':
        return Key == 0x0422 || Key == 0x0442;
    case 'E':
        return Key == 0x0423 || Key == 0x0443;
    case 'S':
        return Key == 0x042B || Key == 0x044B;
    default:
        return false;
    }
}

// These are the only modifiers the key handlers look at; a key pressed with Meta or a keypad flag
// is judged as if that modifier were not held.
constexpr Qt::KeyboardModifiers kShiftState = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
} // namespace

TMainForm::TMainForm(const QString &ExeDir, QWidget *Parent) : QWidget(Parent)
{
    // An empty ExeDir falls back to the folder of the running executable; ReadSettings later takes
    // the first character of FExeDir as the drive.
    QString Dir = ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() : ExeDir;
    // The program's folder up to and including its last separator.
    if (!Dir.endsWith(QLatin1Char('/')))
        Dir += QLatin1Char('/');
    FExeDir = Dir;
    // The editor host is set before any page exists, so editors created while the components are
    // built can already find this window.
    SetEditorHost(this);
    CreateComponents();
    // The filter is installed on the application, so it sees key and mouse events for every
    // widget; eventFilter itself narrows them to this window.
    qApp->installEventFilter(this);
    // FormCreate needs the components: it copies the logo pixmap, fills DeviceType and starts
    // IdleTimer.
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

// ---------------------------------------------------------------------------
// Components

void TMainForm::CreateComponents()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(U("Программа конфигурирования и программирования приборов \"Норвейн\""));
    // A fixed border: it can be minimised but neither resized nor maximised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Together with the window flags above, the fixed size is what makes the border fixed.
    setFixedSize(kWidth, kHeight);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    PageList = new TPageControl(this);
    PageList->setObjectName(QStringLiteral("PageList"));
    Layout->addWidget(PageList);
    // The tab bar asks this callback before it changes page; a false result refuses the change
    // while PageListChange is still running.
    PageList->PageTabBar()->OnChanging = [this] { return PageListChanging(); };
    GuardedConnect(PageList->PageTabBar(), &TPageTabBar::UserChanged, this, &TMainForm::PageListChange);

    struct TPage {
        const char *Name;
        const char *Caption;
        void (TMainForm::*Create)(QWidget *);
    };
    // Each page's tab index is its position in this table, and the table has PageCount entries,
    // the same size as the default and cancel button arrays that are indexed by page.
    static const TPage Pages[PageCount] = {{"MenuPage", "Меню", &TMainForm::CreateMenuPage},
                                           {"DevBasePage", "База приборов", &TMainForm::CreateDevBasePage},
                                           {"EditPage", "Конфигурация", &TMainForm::CreateEditPage},
                                           {"EEIOPage", "EEPROM", &TMainForm::CreateEEIOPage},
                                           {"DevCardPage", "Карточка прибора", &TMainForm::CreateDevCardPage},
                                           {"AboutPage", "О программе", &TMainForm::CreateAboutPage},
                                           {"EEPROMPage", "EEPROM view", &TMainForm::CreateEEPROMPage}};
    for (const TPage &P : Pages) {
        auto *W = new QWidget;
        W->setObjectName(QString::fromLatin1(P.Name));
        (this->*P.Create)(W);
        PageList->addTab(W, U(P.Caption));
    }

    IdleTimer = new QTimer(this);
    IdleTimer->setObjectName(QStringLiteral("IdleTimer"));
    // Every 300 ms the timer marks that idle validation is due; the work itself is done later by
    // AppIdle.
    IdleTimer->setInterval(300);
    GuardedConnect(IdleTimer, &QTimer::timeout, this, &TMainForm::IdleTimerTimer);
}

void TMainForm::CreateMenuPage(QWidget *Page)
{
    auto *L = new QHBoxLayout(Page);
    L->setContentsMargins(40, 30, 40, 30);
    Logo = new QLabel(Page);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setPixmap(LoadLogo());
    Logo->setFrameShape(QFrame::Box);
    Logo->setCursor(Qt::PointingHandCursor);
    L->addStretch(1);
    L->addWidget(Logo, 0, Qt::AlignVCenter);
    L->addSpacing(50);

    auto *Col = new QVBoxLayout;
    Col->setSpacing(8);
    Col->addStretch(1);
    struct TBtn {
        const char *Name;
        const char *Caption;
        QPushButton *TMainForm::*Field;
        void (TMainForm::*Handler)();
    };
    // Each entry names the button, its caption, the field that will hold it and its click handler;
    // the function keys in the captions are handled separately by FormKeyDown on the menu page.
    static const TBtn Buttons[] = {{"new", "Новый (Ctrl+N)", &TMainForm::newButton, &TMainForm::newClick},
                                   {"save", "Сохранить (F2)", &TMainForm::saveButton, &TMainForm::saveClick},
                                   {"load", "Загрузить (F3)", &TMainForm::loadButton, &TMainForm::loadClick},
                                   {"edit", "Редактирование (F4)", &TMainForm::editButton, &TMainForm::editClick},
                                   {"eeread", "Чтение EEPROM (F5)", &TMainForm::eereadButton, &TMainForm::eereadClick},
                                   {"eewrite", "Запись EEPROM (F6)", &TMainForm::eewriteButton,
                                    &TMainForm::eewriteClick},
                                   {"card", "Карточка прибора (F7)", &TMainForm::cardButton, &TMainForm::cardClick},
                                   {"exit", "Выход (ESC)", &TMainForm::exitButton, &TMainForm::exitClick}};
    for (const TBtn &B : Buttons) {
        QPushButton *P = MakeButton(Page, B.Name, U(B.Caption));
        P->setFixedSize(230, 32);
        // The button is stored through the pointer to member, so newButton, saveButton and the
        // others are set once this loop has run.
        this->*B.Field = P;
        GuardedConnect(P, &QPushButton::clicked, this, B.Handler);
        Col->addWidget(P);
    }
    Col->addStretch(1);
    L->addLayout(Col);
    L->addStretch(1);
    // The menu page has a cancel button but no default one, so Escape clicks Exit and Enter does
    // nothing unless a button has focus.
    FCancelButtons[pgMenu] = exitButton;
}

void TMainForm::CreateDevBasePage(QWidget *Page)
{
    auto *L = new QVBoxLayout(Page);
    L->addWidget(MakeLabel(Page, U("Список конфигураций")));
    auto *Row = new QHBoxLayout;
    devBase = new QTreeWidget(Page);
    devBase->setObjectName(QStringLiteral("devBase"));
    devBase->setHeaderHidden(true);
    devBase->setColumnCount(1);
    devBase->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devBase->setSelectionMode(QAbstractItemView::SingleSelection);
    devBase->setMouseTracking(true);
    // Every node is one line of text in the tree's font. Told so, the view
    // lays out a base file of tens of thousands of entries without asking
    // each of them for its height.
    devBase->setUniformRowHeights(true);
    Row->addWidget(devBase, 1);

    auto *Col = new QVBoxLayout;
    devCreate = MakeButton(Page, "devCreate", U("Создать"));
    devOpen = MakeButton(Page, "devOpen", U("Открыть"));
    devDelete = MakeButton(Page, "devDelete", U("Удалить"));
    devCancel = MakeButton(Page, "devCancel", U("Отмена"));
    devFile = MakeButton(Page, "devFile", U("Файл ..."));
    for (QPushButton *B : {devCreate, devOpen, devDelete, devCancel, devFile})
        B->setFixedWidth(120);
    Col->addWidget(devCreate);
    Col->addWidget(devOpen);
    Col->addWidget(devDelete);
    Col->addSpacing(16);
    Col->addWidget(devFile);
    Col->addStretch(1);
    Col->addWidget(devCancel);
    Row->addLayout(Col);
    L->addLayout(Row, 1);
    FCancelButtons[pgDevBase] = devCancel;

    GuardedConnect(devCreate, &QPushButton::clicked, this, &TMainForm::devCreateClick);
    GuardedConnect(devOpen, &QPushButton::clicked, this, &TMainForm::devOpenClick);
    GuardedConnect(devDelete, &QPushButton::clicked, this, &TMainForm::devDeleteClick);
    GuardedConnect(devCancel, &QPushButton::clicked, this, &TMainForm::devCancelClick);
    GuardedConnect(devFile, &QPushButton::clicked, this, &TMainForm::devFileClick);
    GuardedConnect(devBase, &QTreeWidget::currentItemChanged, this, &TMainForm::devBaseChange);
    GuardedConnect(devBase, &QTreeWidget::itemDoubleClicked, this, &TMainForm::devBaseDblClick);
}

void TMainForm::CreateEditPage(QWidget *Page)
{
    auto *L = new QHBoxLayout(Page);
    auto *Left = new QVBoxLayout;
    Left->addWidget(MakeLabel(Page, U("Конфигурация прибора")));
    ConfigTree = new QTreeWidget(Page);
    ConfigTree->setObjectName(QStringLiteral("ConfigTree"));
    ConfigTree->setHeaderHidden(true);
    ConfigTree->setColumnCount(1);
    ConfigTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ConfigTree->setSelectionMode(QAbstractItemView::SingleSelection);
    ConfigTree->setFixedWidth(240);
    // Captions are often wider than the tree (a group with both delays, a
    // zone with its name): the column takes the width of the widest one,
    // whole, and the tree scrolls sideways to it.
    ConfigTree->setTextElideMode(Qt::ElideNone);
    ConfigTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ConfigTree->header()->setStretchLastSection(false);
    // Sizing the only column to its contents, with no stretch, is what makes the horizontal scroll
    // bar appear for wide captions.
    ConfigTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Left->addWidget(ConfigTree, 1);
    ErrorMsg = new QPlainTextEdit(Page);
    ErrorMsg->setObjectName(QStringLiteral("ErrorMsg"));
    ErrorMsg->setReadOnly(true);
    ErrorMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ErrorMsg->setFocusPolicy(Qt::NoFocus);
    ErrorMsg->setFixedSize(240, 90);
    Left->addWidget(ErrorMsg);
    L->addLayout(Left);

    auto *Right = new QVBoxLayout;
    EditorContainer = new QFrame(Page);
    EditorContainer->setObjectName(QStringLiteral("EditorContainer"));
    EditorContainer->setFrameShape(QFrame::NoFrame);
    {
        // Hidden while no editor is docked, without moving anything.
        QSizePolicy P = EditorContainer->sizePolicy();
        P.setRetainSizeWhenHidden(true);
        EditorContainer->setSizePolicy(P);
    }
    Right->addWidget(EditorContainer, 1);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    OKButton = MakeButton(Page, "OKButton", QStringLiteral("OK"));
    CancelButton = MakeButton(Page, "CancelButton", U("Отмена"));
    for (QPushButton *B : {OKButton, CancelButton}) {
        B->setFixedWidth(100);
        // Hidden outside edit mode, but keeping their place.
        QSizePolicy P = B->sizePolicy();
        P.setRetainSizeWhenHidden(true);
        B->setSizePolicy(P);
        B->hide();
        Buttons->addWidget(B);
    }
    Right->addLayout(Buttons);
    L->addLayout(Right, 1);

    GuardedConnect(OKButton, &QPushButton::clicked, this, &TMainForm::OKButtonClick);
    GuardedConnect(CancelButton, &QPushButton::clicked, this, &TMainForm::CancelButtonClick);
    GuardedConnect(ConfigTree, &QTreeWidget::currentItemChanged, this, &TMainForm::ConfigTreeChange);
}

void TMainForm::CreateEEIOPage(QWidget *Page)
{
    auto *Outer = new QHBoxLayout(Page);
    auto *Box = new QWidget(Page);
    Box->setFixedWidth(560);
    auto *L = new QVBoxLayout(Box);
    L->setSpacing(10);
    L->addStretch(1);
    EEOpType = new QLabel(Box);
    EEOpType->setObjectName(QStringLiteral("EEOpType"));
    EEOpType->setFrameStyle(QFrame::Panel | QFrame::Raised);
    EEOpType->setAlignment(Qt::AlignCenter);
    EEOpType->setMinimumHeight(36);
    QFont F = EEOpType->font();
    F.setBold(true);
    F.setPointSizeF(F.pointSizeF() * 1.3);
    EEOpType->setFont(F);
    L->addWidget(EEOpType);

    auto *Grid = new QGridLayout;
    ComPortLabel = MakeLabel(Box, U("Порт"), "ComPortLabel");
    ComPort = new QComboBox(Box);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    // ReadSettings and SaveSettings map index i of this list to port number i+1, so the list order
    // sets the stored port numbers 1..4.
    ComPort->addItems({QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")});
    ComPortLabel->setBuddy(ComPort);
    Label3 = MakeLabel(Box, U("Тип прибора"), "Label3");
    DeviceType = new QComboBox(Box);
    DeviceType->setObjectName(QStringLiteral("DeviceType"));
    Label3->setBuddy(DeviceType);
    Grid->addWidget(ComPortLabel, 0, 0);
    Grid->addWidget(ComPort, 0, 1);
    Grid->addWidget(Label3, 1, 0);
    Grid->addWidget(DeviceType, 1, 1);
    Grid->setColumnStretch(1, 1);
    L->addLayout(Grid);

    EEIOState = new QLabel(Box);
    EEIOState->setObjectName(QStringLiteral("EEIOState"));
    EEIOState->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    EEIOState->setAutoFillBackground(true);
    EEIOState->setWordWrap(true);
    EEIOState->setMargin(3);
    // Room for a failure text of two lines without the page moving.
    EEIOState->setMinimumHeight(2 * EEIOState->fontMetrics().lineSpacing() + 12);
    L->addWidget(EEIOState);

    GaugeContainer = new QFrame(Box);
    GaugeContainer->setObjectName(QStringLiteral("GaugeContainer"));
    GaugeContainer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *GL = new QVBoxLayout(GaugeContainer);
    GL->setContentsMargins(2, 2, 2, 2);
    EEGauge = new QProgressBar(GaugeContainer);
    EEGauge->setObjectName(QStringLiteral("EEGauge"));
    EEGauge->setRange(0, 100);
    EEGauge->setValue(0);
    {
        // Navy on the button face.
        QPalette P = EEGauge->palette();
        P.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
        P.setColor(QPalette::HighlightedText, Qt::white);
        P.setColor(QPalette::Base, P.color(QPalette::Button));
        EEGauge->setPalette(P);
    }
    GL->addWidget(EEGauge);
    L->addWidget(GaugeContainer);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    EEIO = MakeButton(Box, "EEIO", U("Начать чтение"));
    EECancel = MakeButton(Box, "EECancel", U("Отмена"));
    EEOK = MakeButton(Box, "EEOK", QStringLiteral("OK"));
    for (QPushButton *B : {EEIO, EECancel, EEOK}) {
        B->setFixedWidth(120);
        Buttons->addWidget(B);
    }
    EEOK->hide();
    L->addLayout(Buttons);
    L->addStretch(1);
    Outer->addStretch(1);
    Outer->addWidget(Box);
    Outer->addStretch(1);
    // Enter on this page starts the transfer and Escape cancels it, through DialogKey.
    FDefaultButtons[pgEEIO] = EEIO;
    FCancelButtons[pgEEIO] = EECancel;

    GuardedConnect(EEIO, &QPushButton::clicked, this, &TMainForm::EEIOClick);
    GuardedConnect(EECancel, &QPushButton::clicked, this, &TMainForm::EECancelClick);
    GuardedConnect(EEOK, &QPushButton::clicked, this, &TMainForm::EEOKClick);
}

void TMainForm::CreateDevCardPage(QWidget *Page)
{
    auto *L = new QVBoxLayout(Page);
    auto *Bar = new QHBoxLayout;
    CardTypeLabel = MakeLabel(Page, U("Карточка"), "CardTypeLabel");
    CardType = new QComboBox(Page);
    CardType->setObjectName(QStringLiteral("CardType"));
    CardType->setMinimumWidth(200);
    CardTypeLabel->setBuddy(CardType);
    CardZoom = new QComboBox(Page);
    CardZoom->setObjectName(QStringLiteral("CardZoom"));
    CardZoom->setMinimumWidth(170);
    CardPrinterSetup = MakeButton(Page, "CardPrinterSetup", U("Настройки принтера"));
    CardPrint = MakeButton(Page, "CardPrint", U("Печать"));
    Bar->addWidget(CardTypeLabel);
    Bar->addWidget(CardType);
    Bar->addWidget(CardZoom);
    Bar->addWidget(CardPrinterSetup);
    Bar->addWidget(CardPrint);
    Bar->addStretch(1);
    L->addLayout(Bar);
    CardPreview = new TQRPreview(Page);
    CardPreview->setObjectName(QStringLiteral("CardPreview"));
    L->addWidget(CardPreview, 1);

    GuardedConnect(CardType, &QComboBox::activated, this, &TMainForm::CardTypeChange);
    GuardedConnect(CardZoom, &QComboBox::activated, this, &TMainForm::CardZoomChange);
    GuardedConnect(CardPrinterSetup, &QPushButton::clicked, this, &TMainForm::CardPrinterSetupClick);
    GuardedConnect(CardPrint, &QPushButton::clicked, this, &TMainForm::CardPrintClick);
}

void TMainForm::CreateAboutPage(QWidget *Page)
{
    auto *L = new QHBoxLayout(Page);
    L->setContentsMargins(40, 30, 40, 30);
    AboutImage = new QLabel(Page);
    AboutImage->setObjectName(QStringLiteral("AboutImage"));
    AboutImage->setFrameShape(QFrame::Box);
    L->addStretch(1);
    L->addWidget(AboutImage, 0, Qt::AlignVCenter);
    L->addSpacing(30);
    auto *Col = new QVBoxLayout;
    Col->addStretch(1);
    const char *const Lines[] = {"Программа конфигурирования и программирования ",
                                 "приборов приемо-контрольных Лорин6",
                                 "Версия 3.5",
                                 "",
                                 "Разработчик и изготовитель: \"Норвейн\"",
                                 "Техническая поддержка: отдел сервиса \"Норвейн\""};
    for (const char *Line : Lines) {
        QLabel *Lab = MakeLabel(Page, U(Line));
        Lab->setProperty("lorinAboutPanel", true);
        Col->addWidget(Lab);
    }
    Col->addStretch(1);
    L->addLayout(Col);
    L->addStretch(1);
    AboutImage->setProperty("lorinAboutPanel", true);
}

void TMainForm::CreateEEPROMPage(QWidget *Page)
{
    auto *L = new QVBoxLayout(Page);
    L->setContentsMargins(0, 0, 0, 0);
    EEDump = new QPlainTextEdit(Page);
    EEDump->setObjectName(QStringLiteral("EEDump"));
    EEDump->setReadOnly(true);
    EEDump->setFrameShape(QFrame::NoFrame);
    EEDump->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette P = EEDump->palette();
    P.setColor(QPalette::Base, P.color(QPalette::Button));
    EEDump->setPalette(P);
    L->addWidget(EEDump);
}

QFileDialog *TMainForm::OpenDialog()
{
    // The dialog is created on first use and then reused, so the folder and filter chosen last
    // time stay selected.
    if (!FOpenDialog) {
        FOpenDialog = new QFileDialog(this, U("Выберите файл базы приборов"));
        FOpenDialog->setObjectName(QStringLiteral("OpenDialog"));
        FOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
        FOpenDialog->setNameFilters({U("База приборов (*.QCF)"), U("Все файлы (*)")});
        FOpenDialog->setDefaultSuffix(QStringLiteral("QCF"));
    }
    return FOpenDialog;
}

QFileDialog *TMainForm::SaveDialog()
{
    if (!FSaveDialog) {
        // TFileDialog is used here for its create prompt, which the plain QFileDialog used for the
        // open dialog does not have.
        auto *D = new TFileDialog(this, U("Сохранить в базе приборов"));
        D->SetCreatePrompt(true);
        FSaveDialog = D;
        FSaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        FSaveDialog->setOption(QFileDialog::DontUseNativeDialog);
        FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        FSaveDialog->setFileMode(QFileDialog::AnyFile);
        // Saving into an existing base is the point: no overwrite question.
        FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
        FSaveDialog->setNameFilters({U("База приборов (*.QCF)"), U("Все файлы (*)")});
        FSaveDialog->setDefaultSuffix(QStringLiteral("QCF"));
    }
    return FSaveDialog;
}

QFileDialog *TMainForm::SaveBinDialog()
{
    if (!FSaveBinDialog) {
        FSaveBinDialog = new QFileDialog(this, U("Сохранение файла кофигурации"));
        FSaveBinDialog->setObjectName(QStringLiteral("SaveBinDialog"));
        FSaveBinDialog->setOption(QFileDialog::DontUseNativeDialog);
        FSaveBinDialog->setAcceptMode(QFileDialog::AcceptSave);
        FSaveBinDialog->setFileMode(QFileDialog::AnyFile);
        FSaveBinDialog->setNameFilters({U("BIN файлы (*.BIN)"), U("Все файлы (*)")});
        FSaveBinDialog->setDefaultSuffix(QStringLiteral("BIN"));
    }
    return FSaveBinDialog;
}

// ---------------------------------------------------------------------------
// Start

void TMainForm::FormCreate()
{
    // The editor, device and report start empty; CloseDevice and CloseReport treat empty as
    // nothing to close.
    FEditor = nullptr;
    FDevice.reset();
    FReport = nullptr;
    FDebugMode = false;
    // The EEPROM view tab stays hidden until SetDebugMode turns it on.
    PageList->setTabVisible(pgEEPROM, false);
    FIdleTick = false;
    // The About page shows the same picture as the menu page, so CreateMenuPage must already have
    // loaded it.
    AboutImage->setPixmap(Logo->pixmap());
    FLastError.clear();
    FNavEnabled = true;
    IdleTimer->start();

    InitDevBase();

    std::vector<const TCellClass *> Classes;
    ListDeviceClasses(Classes);
    DeviceType->clear();
    for (const TCellClass *C : Classes)
        DeviceType->addItem(C->DeviceTypeName(), QVariant::fromValue(quintptr(C)));
    // With no classes registered the list is left with no selection.
    DeviceType->setCurrentIndex(DeviceType->count() > 0 ? 0 : -1);

    SetCurPage(pgMenu);

    // Centred on the screen.
    if (QScreen *S = screen())
        move(S->availableGeometry().center() - rect().center());
}

QString TMainForm::SettingsFileName()
{
    // XDG: a relative XDG_CONFIG_HOME is ignored.
    QString Dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With the variable unset or relative, the file is ~/.config/lorin.ini.
    if (Dir.isEmpty() || QDir::isRelativePath(Dir))
        Dir = QDir::homePath() + QStringLiteral("/.config");
    return Dir + QStringLiteral("/lorin.ini");
}

void TMainForm::ReadSettings()
{
    QSettings S(SettingsFileName(), QSettings::IniFormat);
    // A missing or non-numeric value reads as port 1.
    const int Port = StrToIntDef(S.value(QStringLiteral("Config/COMPort"), QStringLiteral("1")).toString(), 1);
    // A stored number outside 1..4 leaves the port list with no selection.
    ComPort->setCurrentIndex(Port >= 1 && Port <= 4 ? Port - 1 : -1);

    // The drive rule: a program started from a floppy uses only the base
    // files on that floppy; otherwise floppy entries are skipped.
    const QChar ExeDrive = FExeDir.isEmpty() ? QChar() : FExeDir.at(0);
    const bool ExeOnFloppy = ExeDrive == QLatin1Char('A') || ExeDrive == QLatin1Char('B');
    // Entries are read as Recent/1, Recent/2 and so on, and the first missing or empty one ends
    // the list; SaveSettings writes them numbered without gaps for this reason.
    for (int N = 1;; ++N) {
        const QString Path = S.value(QStringLiteral("Recent/%1").arg(N)).toString();
        if (Path.isEmpty())
            break;
        // Path is known not to be empty here, so its first character, the drive letter, can be
        // read.
        const QChar Drive = Path.at(0);
        if (ExeOnFloppy) {
            if (Drive != ExeDrive)
                continue;
        } else if (Drive == QLatin1Char('A') || Drive == QLatin1Char('B')) {
            continue;
        }
        const QFileInfo Info(Path);
        // Entries whose file no longer exists, or that name a folder, are skipped without a
        // message.
        if (!Info.exists() || Info.isDir())
            continue;
        try {
            // Each file is loaded on its own, so one that fails shows its message and the rest of
            // the list is still read.
            AddLibrary(Path, nkRecent, true);
        } catch (const DevLibReadException &E) {
            SystemMessageBox(ExceptionMessage(E), U("Ошибка"));
            // A disk that failed to read may read again: such a file keeps
            // its place. A damaged one drops out.
            KeepUnreadLibrary(Path);
        } catch (const std::exception &E) {
            SystemMessageBox(ExceptionMessage(E), U("Ошибка"));
        }
    }
}

void TMainForm::SaveSettings()
{
    const QString Name = SettingsFileName();
    // The settings folder is created first, since QSettings would not write into a folder that
    // does not exist.
    QDir().mkpath(QFileInfo(Name).absolutePath());
    {
        QSettings S(Name, QSettings::IniFormat);
        S.setValue(QStringLiteral("Config/COMPort"), ComPort->currentIndex() + 1);
        // The old recent list is removed whole, so entries beyond the new count do not survive.
        S.remove(QStringLiteral("Recent"));
        int N = 0;
        // Only file nodes count, at most 10 of them, in tree order; for example, three file nodes
        // are written as Recent/1 to Recent/3.
        for (QTreeWidgetItemIterator It(devBase); *It && N < 10; ++It)
            if (NodeKind(*It) == nkFile)
                S.setValue(QStringLiteral("Recent/%1").arg(++N), NodeName(*It));
        S.sync();
    }
    // The library list is cleared after saving, since its file names were taken from the tree
    // above.
    FLibList.clear();
}

// ---------------------------------------------------------------------------
// Pages

void TMainForm::SetCurPage(int Index)
{
    PageList->setCurrentIndex(Index);
}

int TMainForm::CurPage() const
{
    return PageList->currentIndex();
}

void TMainForm::SetDebugMode(bool On)
{
    // Setting the same mode again does nothing.
    if (On == FDebugMode)
        return;
    FDebugMode = On;
    PageList->setTabVisible(pgEEPROM, On);
}

bool TMainForm::PageListChanging()
{
    return FNavEnabled;
}

void TMainForm::PageListChange()
{
    // FNavEnabled guards against a page change while this one is still setting up a page: a nested
    // call returns here, and PageListChanging refuses tab clicks meanwhile.
    if (!FNavEnabled)
        return;
    FNavEnabled = false;
    // If any step throws, the flag is restored before the exception goes on; otherwise navigation
    // would stay locked for good.
    try {
        const int Page = CurPage();
        if (Page == pgEEIO)
            SetEEMode(true);
        if (Page != pgDevCard)
            CloseReport();
        if (Page == pgDevBase) {
            RefreshDevBase();
            UpdateDevBaseButtons();
        }
        if (Page == pgEEPROM)
            ShowEEPROMDump();
        if (Page == pgDevCard)
            PrepareCardPage();
    } catch (...) {
        FNavEnabled = true;
        throw;
    }
    FNavEnabled = true;
}

void TMainForm::SetDefaultButton(int Page, QPushButton *Button)
{
    if (Page < 0 || Page >= PageCount)
        return;
    // The previous default button loses its flag first, so at most one button on each page is the
    // default.
    if (FDefaultButtons[size_t(Page)])
        FDefaultButtons[size_t(Page)]->setDefault(false);
    FDefaultButtons[size_t(Page)] = Button;
    if (Button)
        Button->setDefault(true);
}

void TMainForm::SetCancelButton(int Page, QPushButton *Button)
{
    if (Page >= 0 && Page < PageCount)
        FCancelButtons[size_t(Page)] = Button;
}

QPushButton *TMainForm::PageDefaultButton(int Page) const
{
    return Page >= 0 && Page < PageCount ? FDefaultButtons[size_t(Page)] : nullptr;
}

QPushButton *TMainForm::PageCancelButton(int Page) const
{
    return Page >= 0 && Page < PageCount ? FCancelButtons[size_t(Page)] : nullptr;
}

// ---------------------------------------------------------------------------
// Keyboard

bool TMainForm::InWindow(QObject *Obj) const
{
    auto *W = qobject_cast<QWidget *>(Obj);
    // Only widgets whose top-level window is this form are handled; keys and clicks meant for
    // other windows pass through the application-wide filter unchanged.
    if (!W || W->window() != this)
        return false;
    // Keys of a modal box or an open popup (a drop-down list, a menu) are
    // theirs.
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
}

bool TMainForm::DialogKey(QObject *Receiver, int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Receiver);
    // A key with Shift, Ctrl or Alt held is never a dialog key, so a combination such as
    // Ctrl+Enter goes on to the other handlers.
    if (Shift & kShiftState)
        return false;
    // A button counts only when it would be visible with this form shown and is enabled, so a
    // hidden OK or a disabled Cancel does not react to Enter or Escape.
    const auto Usable = [this](QPushButton *B) { return B && B->isVisibleTo(this) && B->isEnabled(); };
    const int Page = CurPage();
    if (Key == Qt::Key_Escape) {
        QPushButton *B = PageCancelButton(Page);
        if (!Usable(B))
            return false;
        B->click();
        return true;
    }
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        QWidget *Focus = QApplication::focusWidget();
        // A focused button takes Enter itself; a text editor wants it.
        if (auto *FB = qobject_cast<QPushButton *>(Focus); FB && FB->window() == this && Usable(FB)) {
            FB->click();
            return true;
        }
        // An editable plain-text editor keeps Enter for a new line; read-only ones such as
        // ErrorMsg do not.
        if (auto *PT = qobject_cast<QPlainTextEdit *>(Focus); PT && !PT->isReadOnly())
            return false;
        QPushButton *B = PageDefaultButton(Page);
        if (!Usable(B))
            return false;
        B->click();
        return true;
    }
    return false;
}

bool TMainForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    const Qt::KeyboardModifiers Mods = Shift & kShiftState;
    const int Page = CurPage();
    // On the About page any plain key other than a modifier returns to the menu, so pressing Shift
    // alone does not leave the page.
    if (Page == pgAbout && Mods == Qt::NoModifier && Key != 0 && Key != Qt::Key_unknown && !IsModifierKey(Key)) {
        SetCurPage(pgMenu);
        return true;
    }
    if (Page == pgMenu) {
        switch (Key) {
        case Qt::Key_F1:
            SetCurPage(pgAbout);
            return true;
        case Qt::Key_F2:
            saveClick();
            return true;
        case Qt::Key_F3:
            loadClick();
            return true;
        case Qt::Key_F4:
            editClick();
            return true;
        case Qt::Key_F5:
            eereadClick();
            return true;
        case Qt::Key_F6:
            eewriteClick();
            return true;
        case Qt::Key_F7:
            cardClick();
            return true;
        default:
            break;
        }
        // Ctrl+N works with Shift or Alt held as well, since only the Ctrl bit is tested.
        if ((Mods & Qt::ControlModifier) && IsLetter(Key, 'N')) {
            newClick();
            return true;
        }
    }
    // Ctrl+E works on every page and shows or hides the EEPROM view tab.
    if ((Mods & Qt::ControlModifier) && IsLetter(Key, 'E')) {
        SetDebugMode(!FDebugMode);
        return true;
    }
    // On the configuration page Escape returns to the menu only while no edit is in progress;
    // during an edit it is left to the editor.
    if (Key == Qt::Key_Escape &&
        ((Page == pgEdit && !(FEditor && FEditor->Editing())) || Page == pgDevCard || Page == pgEEPROM)) {
        SetCurPage(pgMenu);
        return true;
    }
    // On the EEPROM view, S saves the image and 0 reloads the configuration from it, whatever
    // modifiers are held.
    if (Page == pgEEPROM && IsLetter(Key, 'S')) {
        SaveEEPROMAsBin();
        return true;
    }
    if (Page == pgEEPROM && Key == Qt::Key_0) {
        ReloadFromEEPROMImage();
        return true;
    }
    return false;
}

bool TMainForm::eventFilter(QObject *Obj, QEvent *E)
{
    // After FormDestroy the filter may still be called while the application winds down; it then
    // lets every event through.
    if (FDestroyed)
        return false;
    const QEvent::Type T = E->type();
    if (T == QEvent::KeyPress) {
        if (!InWindow(Obj))
            return false;
        auto *K = static_cast<QKeyEvent *>(E);
        const int Key = K->key();
        const Qt::KeyboardModifiers Mods = K->modifiers();
        bool Used = false;
        Guarded([&] {
            try {
                // Ctrl+Tab and Ctrl+Shift+Tab: as a tab click, through the lock.
                if ((Mods & Qt::ControlModifier) && !(Mods & Qt::AltModifier) &&
                    (Key == Qt::Key_Tab || Key == Qt::Key_Backtab)) {
                    // Page changes by keyboard go through the same tab bar as a click, so the lock
                    // in PageListChanging applies to them too.
                    PageList->SelectNextPage(Key == Qt::Key_Tab && !(Mods & Qt::ShiftModifier));
                    Used = true;
                    return;
                }
                if (DialogKey(Obj, Key, Mods)) {
                    Used = true;
                    return;
                }
                // FormKeyDown runs only when key preview is on, and only after dialog keys, so
                // Escape clicks a page's cancel button before it is taken as a return to the menu.
                if (FKeyPreview && FormKeyDown(Key, Mods)) {
                    Used = true;
                    return;
                }
                // Tree keys come last, after the form's own shortcuts have been given the chance
                // to take them.
                if (Obj == ConfigTree)
                    Used = ConfigTreeKeyDown(Key, Mods);
            } catch (...) {
                // Only the command of a key that matched raises: the key is
                // used, its command abandoned and the message shown once.
                // Left unaccepted, Qt would hand it to every parent of the
                // receiver and this filter would run the command again at
                // each of them.
                Used = true;
                throw;
            }
        });
        if (Used) {
            E->accept();
            return true;
        }
        // Unused keys go on to their receiver as usual.
        return false;
    }
    if (T == QEvent::MouseButtonPress || T == QEvent::MouseButtonDblClick) {
        if (!InWindow(Obj))
            return false;
        auto *M = static_cast<QMouseEvent *>(E);
        // A disabled tree (edit mode) gets no clicks; filters see them anyway.
        if (T == QEvent::MouseButtonPress && Obj == ConfigTree->viewport() && M->button() == Qt::RightButton &&
            ConfigTree->isEnabled()) {
            const QPoint Pos = M->position().toPoint();
            Guarded([&] { ConfigTreeMouseDown(M->button(), Pos); });
            return true;
        }
        if (M->button() == Qt::LeftButton && T == QEvent::MouseButtonPress) {
            if (Obj == Logo) {
                Guarded([this] { LogoClick(); });
                return true;
            }
            // The property marks the About page's labels and image, so a click anywhere on that
            // panel returns to the menu.
            if (Obj->property("lorinAboutPanel").toBool()) {
                Guarded([this] { PanelClick(); });
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Idle validation

void TMainForm::IdleTimerTimer()
{
    // The tick is set on every timer shot, even when an idle run is already queued, so it is never
    // lost.
    FIdleTick = true;
    // At most one idle run is queued at a time; shots that come while one is waiting only set the
    // tick again.
    if (FIdleQueued)
        return;
    FIdleQueued = true;
    // Runs once the event loop has nothing else to do.
    QTimer::singleShot(0, this, [this] {
        FIdleQueued = false;
        AppIdle();
    });
}

void TMainForm::AppIdle()
{
    // The tick is cleared only by a completed run, so a check skipped here or below is done on the
    // next chance.
    if (!FIdleTick || FDestroyed)
        return;
    // Never inside a handler's nested loop: a modal box or dialog, a popup
    // menu, a running transfer. The flag stays for the next chance.
    if (GuardDepth() > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget() || FIOBusy)
        return;
    Guarded([this] {
        const bool Open = FDevice != nullptr;
        const bool Ok = ValidateDevice();
        // Save, write and card need an open configuration that passes validation; edit needs only
        // an open one.
        saveButton->setEnabled(Ok && Open);
        eewriteButton->setEnabled(Ok && Open);
        cardButton->setEnabled(Ok && Open);
        editButton->setEnabled(Open);
        // The tick is cleared last, after all four buttons are set.
        FIdleTick = false;
    });
}

bool TMainForm::ValidateDevice()
{
    // The error box is scrolled to the top on every check, even when its text stays the same.
    ErrorMsg->moveCursor(QTextCursor::Start);
    ErrorMsg->verticalScrollBar()->setValue(0);
    bool Result = true;
    if (FDevice) {
        QString Msg;
        try {
            FDevice->Validate();
        } catch (const std::exception &E) {
            Result = false;
            Msg = ExceptionMessage(E);
        }
        // The text and the red background are set only when the message differs from the one
        // shown; the same error seen again changes nothing.
        if (!Result && Msg != FLastError) {
            ErrorMsg->setPlainText(Msg);
            ErrorMsg->verticalScrollBar()->setValue(0);
            QPalette P = ErrorMsg->palette();
            P.setColor(QPalette::Base, Qt::red);
            ErrorMsg->setPalette(P);
            FLastError = Msg;
        }
    }
    // A non-empty FLastError means an error is on show. With no error on show and none found,
    // nothing changes, so "Нет ошибок" appears only after an error has been cleared.
    if (Result && !FLastError.isEmpty()) {
        ErrorMsg->setPlainText(QString::fromUtf8("Нет ошибок"));
        QPalette P = ErrorMsg->palette();
        P.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        ErrorMsg->setPalette(P);
        FLastError.clear();
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Menu commands

void TMainForm::newClick()
{
    ShowDevBase(TDevBaseView::New);
}

void TMainForm::saveClick()
{
    if (FDevice)
        SaveToFile();
}

void TMainForm::loadClick()
{
    // QuerySaveChanges returning true cancels the load; with no changes the question is not asked
    // at all.
    if (IsModified() && QuerySaveChanges())
        return;
    CloseDevice();
    ShowDevBase(TDevBaseView::Load);
}

void TMainForm::editClick()
{
    if (FDevice)
        SetCurPage(pgEdit);
}

void TMainForm::eereadClick()
{
    SetCurPage(pgEEIO);
    SetEEMode(true);
}

void TMainForm::eewriteClick()
{
    // Writing starts only when the configuration validates at that moment, without waiting for the
    // idle check.
    if (FDevice && ValidateDevice()) {
        SetCurPage(pgEEIO);
        SetEEMode(false);
    }
}

void TMainForm::cardClick()
{
    SetCurPage(pgDevCard);
    PrepareCardPage();
}

void TMainForm::exitClick()
{
    // With unsaved changes the window is closed right away, and closeEvent then asks about saving
    // through FormCloseQuery; only an unmodified configuration gets the plain exit question.
    if (IsModified()) {
        close();
        return;
    }
    if (MessageDlg(U("Выйти из программы ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        close();
}

void TMainForm::LogoClick()
{
    SetCurPage(pgAbout);
}

void TMainForm::PanelClick()
{
    SetCurPage(pgMenu);
}

// ---------------------------------------------------------------------------
// The open configuration

bool TMainForm::IsModified() const
{
    return FDevice && FDevice->GetModified();
}

void TMainForm::CloseDevice()
{
    if (!FDevice)
        return;
    // The editors show elements of the configuration: they go first, each
    // cancelling an edit in progress and giving its panel back.
    FEditor = nullptr;
    EditCache().Clear();
    ClearConfigTree();
    CloseReport();
    FDevice.reset();
}

void TMainForm::OpenDevice(std::unique_ptr<TDevice> Device)
{
    // The previous configuration, with its editors, tree and report, is released before the new
    // one takes its place.
    CloseDevice();
    FDevice = std::move(Device);
    ShowDevice();
}

// ---------------------------------------------------------------------------
// Closing

void TMainForm::closeEvent(QCloseEvent *E)
{
    bool Close = false;
    Guarded([&] {
        // FormClose runs only when the query agrees; otherwise the event is ignored and the window
        // stays open.
        if (FormCloseQuery()) {
            Close = true;
            FormClose();
        }
    });
    if (Close)
        E->accept();
    else
        E->ignore();
}

bool TMainForm::FormCloseQuery()
{
    // While a transfer is running the window refuses to close.
    if (FIOBusy)
        return false;
    // A true answer from QuerySaveChanges keeps the window open; the configuration is then not
    // closed here.
    if (IsModified())
        return !QuerySaveChanges();
    CloseDevice();
    return true;
}

void TMainForm::FormClose()
{
    CloseReport();
    CloseDevice();
}

void TMainForm::FormDestroy()
{
    // FDestroyed makes this run only once and tells eventFilter and AppIdle to do nothing from now
    // on.
    if (FDestroyed)
        return;
    FDestroyed = true;
    // The filter and the timer are stopped first, so no event or idle check reaches a form being
    // torn down.
    qApp->removeEventFilter(this);
    IdleTimer->stop();
    // A window freed without being closed still lets its editors go before
    // the configuration they show.
    try {
        CloseReport();
        CloseDevice();
    } catch (...) {
    }
    // Settings are saved even if closing the configuration failed; errors here are swallowed,
    // since this runs from the destructor.
    try {
        SaveSettings();
    } catch (...) {
    }
    FLibList.clear();
    // The host is cleared only if it is still this window, so a host set later by another window
    // is left alone.
    if (EditorHost() == this)
        SetEditorHost(nullptr);
}
