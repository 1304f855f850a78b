#pragma once
// The configurator's main window: a page control with the menu, the device
// base, the configuration with its docked editor, the EEPROM transfer, the
// device card, the about page and (in debug mode) the EEPROM view. It owns
// the open configuration and the open device base files.
//
// The window's own work is in mainform.cpp (start, pages and their lock, the
// key map, idle validation, menu commands, settings, closing); the device
// base page in mainform_devbase.cpp; the configuration page in
// mainform_config.cpp; the EEPROM pages in mainform_eeprom.cpp; the card page
// in mainform_card.cpp.
#include "configurator/editors/edtempl.h"
#include "model/devlib.h"
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TPageControl;
class TreportBase;
class TQRPreview;

class TMainForm : public QWidget, public TEditorHost {
    Q_OBJECT
public:
    // Pages, by index.
    enum : int { pgMenu = 0, pgDevBase = 1, pgEdit = 2, pgEEIO = 3, pgDevCard = 4, pgAbout = 5, pgEEPROM = 6 };
    static constexpr int PageCount = 7;
    // Kinds of the device base tree's nodes.
    enum : int { nkTemplates = 1, nkRecent = 2, nkFile = 3, nkFamily = 4, nkTemplate = 5, nkEntry = 6 };
    enum class TDevBaseView { New, Load };

    // ExeDir: the program's folder, where the base of templates lives; empty
    // means the folder of the running program.
    explicit TMainForm(const QString &ExeDir = QString(), QWidget *Parent = nullptr);
    ~TMainForm() override;

    // -- The window (shared by the pages) --
    // Makes a page active without its entry actions.
    void SetCurPage(int Index);
    int CurPage() const;
    void SetDebugMode(bool On);
    bool DebugMode() const { return FDebugMode; }
    bool IsModified() const;
    // Validates the open configuration and updates the error memo; true when
    // valid or when none is open.
    bool ValidateDevice();
    void CloseDevice();
    // The question on unsaved changes; true means cancel.
    bool QuerySaveChanges();
    TDevice *Device() const { return FDevice.get(); }
    TfrmClassEditTemplate *Editor() const { return FEditor; }
    const std::vector<std::unique_ptr<TDeviceLibrary>> &LibList() const { return FLibList; }
    const QString &ExeDir() const { return FExeDir; }
    const QString &LastError() const { return FLastError; }
    bool NavEnabled() const { return FNavEnabled; }
    void SetNavEnabled(bool On) { FNavEnabled = On; }
    // The window's keyboard preview: while it is off the key map is inactive.
    bool KeyPreview() const { return FKeyPreview; }
    bool IOBusy() const { return FIOBusy; }
    // The buttons that take Enter and Esc on a page (none: nullptr).
    void SetDefaultButton(int Page, QPushButton *Button);
    void SetCancelButton(int Page, QPushButton *Button);
    QPushButton *PageDefaultButton(int Page) const;
    QPushButton *PageCancelButton(int Page) const;

    // -- Menu commands and the window's handlers --
    void newClick();
    void saveClick();
    void loadClick();
    void editClick();
    void eereadClick();
    void eewriteClick();
    void cardClick();
    void exitClick();
    void LogoClick();
    void PanelClick();
    void IdleTimerTimer();
    void AppIdle();
    // The key map; true when the key was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    bool PageListChanging();
    void PageListChange();

    // -- Device base page --
    void InitDevBase();
    void AddLibrary(const QString &FileName, int ParentKind, bool AsFile);
    TDeviceLibrary *FindLibrary(const QString &FileName) const;
    static QTreeWidgetItem *FindNodeByData(QTreeWidget *Tree, int Kind);
    static int NodeKind(const QTreeWidgetItem *Node);
    // The name a node stands for (an entry's, a base file's): its text,
    // unless that shows the name's line breaks as marks.
    static QString NodeName(const QTreeWidgetItem *Node);
    void ShowDevBase(TDevBaseView View);
    // Lists again every open base file as it is now, and opens those that
    // could not be read at start.
    void RefreshDevBase();
    // A recent base file that could not be read at start keeps its place in
    // the list, without entries, until it can.
    void KeepUnreadLibrary(const QString &FileName);
    void UpdateDevBaseButtons();
    void OpenDeviceFromLibrary(const QString &Name, const QString &FileName);
    // Saves the open configuration into a base file; true means cancel.
    bool SaveToFile();
    void devBaseChange();
    void devBaseDblClick();
    void devCreateClick();
    void devOpenClick();
    void devDeleteClick();
    void devFileClick();
    void devCancelClick();

    // -- Configuration page --
    void BuildConfigTree(TDevice *Device);
    void AddCellChildren(QTreeWidgetItem *ParentNode, TCfgCell *Cell);
    void ClearConfigTree();
    void RefreshConfigTree() override;
    void ShowEditorFor(TCfgCell *Cell);
    // The display sequence of a newly opened configuration.
    void ShowDevice();
    void BeginEdit() override;
    void EndEdit() override;
    static TCfgCell *NodeCell(const QTreeWidgetItem *Node);
    void ConfigTreeChange();
    void ConfigTreeMouseDown(Qt::MouseButton Button, const QPoint &Pos);
    bool ConfigTreeKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void OKButtonClick();
    void CancelButtonClick();

    // -- EEPROM pages --
    void SetEEMode(bool Read);
    void EEIOClick();
    void EEProgress(TEEProgressKind Kind, int32_t Percent, const QString &Msg, bool &Abort);
    void EEOKClick();
    void EECancelClick();
    void ShowEEPROMDump();
    void SaveEEPROMAsBin();
    void ReloadFromEEPROMImage();

    // -- Card page --
    void PrepareCardPage();
    void CardTypeChange();
    void CardZoomChange();
    void CardPrinterSetupClick();
    void CardPrintClick();
    void CloseReport();
    TQRPreview *CardPreviewControl() const;

    // The file of the settings: lorin.ini in $XDG_CONFIG_HOME (default
    // ~/.config).
    static QString SettingsFileName();

protected:
    void closeEvent(QCloseEvent *E) override;
    bool eventFilter(QObject *Obj, QEvent *E) override;

private:
    void CreateComponents();
    void CreateMenuPage(QWidget *Page);
    void CreateDevBasePage(QWidget *Page);
    void CreateEditPage(QWidget *Page);
    void CreateEEIOPage(QWidget *Page);
    void CreateDevCardPage(QWidget *Page);
    void CreateAboutPage(QWidget *Page);
    void CreateEEPROMPage(QWidget *Page);
    QFileDialog *OpenDialog();
    QFileDialog *SaveDialog();
    QFileDialog *SaveBinDialog();

    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void ReadSettings();
    void SaveSettings();
    bool DialogKey(QObject *Receiver, int Key, Qt::KeyboardModifiers Shift);
    bool InWindow(QObject *Obj) const;
    // Makes Device the open configuration (the previous one is closed first)
    // and shows it.
    void OpenDevice(std::unique_ptr<TDevice> Device);

public:
    // -- Components (objectName as the component name) --
    TPageControl *PageList = nullptr;
    QTimer *IdleTimer = nullptr;
    // Menu
    QLabel *Logo = nullptr;
    QPushButton *newButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *loadButton = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *eereadButton = nullptr;
    QPushButton *eewriteButton = nullptr;
    QPushButton *cardButton = nullptr;
    QPushButton *exitButton = nullptr;
    // Device base
    QTreeWidget *devBase = nullptr;
    QPushButton *devCreate = nullptr;
    QPushButton *devOpen = nullptr;
    QPushButton *devDelete = nullptr;
    QPushButton *devCancel = nullptr;
    QPushButton *devFile = nullptr;
    // Configuration
    QTreeWidget *ConfigTree = nullptr;
    QPlainTextEdit *ErrorMsg = nullptr;
    QFrame *EditorContainer = nullptr;
    QPushButton *OKButton = nullptr;
    QPushButton *CancelButton = nullptr;
    // EEPROM
    QLabel *EEOpType = nullptr;
    QLabel *ComPortLabel = nullptr;
    QComboBox *ComPort = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *DeviceType = nullptr;
    QPushButton *EEIO = nullptr;
    QPushButton *EECancel = nullptr;
    QLabel *EEIOState = nullptr;
    QFrame *GaugeContainer = nullptr;
    QProgressBar *EEGauge = nullptr;
    QPushButton *EEOK = nullptr;
    // Card
    QLabel *CardTypeLabel = nullptr;
    QComboBox *CardType = nullptr;
    QComboBox *CardZoom = nullptr;
    QPushButton *CardPrinterSetup = nullptr;
    QPushButton *CardPrint = nullptr;
    QScrollArea *CardPreview = nullptr;
    // About
    QLabel *AboutImage = nullptr;
    // EEPROM view
    QPlainTextEdit *EEDump = nullptr;

private:
    QFileDialog *FOpenDialog = nullptr;
    QFileDialog *FSaveDialog = nullptr;
    QFileDialog *FSaveBinDialog = nullptr;

    TfrmClassEditTemplate *FEditor = nullptr;
    std::unique_ptr<TDevice> FDevice;
    std::vector<std::unique_ptr<TDeviceLibrary>> FLibList;
    bool FCancelIO = false;
    bool FIOBusy = false;
    bool FDebugMode = false;
    QString FLastError;
    bool FIdleTick = false;
    bool FIdleQueued = false;
    TreportBase *FReport = nullptr;
    QString FExeDir;
    bool FNavEnabled = true;
    bool FKeyPreview = true;
    std::array<QPushButton *, PageCount> FDefaultButtons{};
    std::array<QPushButton *, PageCount> FCancelButtons{};
    bool FDestroyed = false;
};

// Expands (or collapses) a node together with its whole subtree.
void ExpandSubtree(QTreeWidgetItem *Node, bool Expand = true);
