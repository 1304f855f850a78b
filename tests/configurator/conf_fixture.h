#pragma once
// Shared set-up of the configurator's GUI tests: settings in a temporary
// XDG_CONFIG_HOME, a temporary program folder, message boxes and file
// dialogs answered by the test, and a small device family with editors of the
// test suite's own.
#include "configurator/editors/edtempl.h"
#include "configurator/mainform.h"
#include "widgets/msgbox.h"
#include "model/devlib.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

// ---------------------------------------------------------------------------
// A device family of the tests: "ППК Тест" (900) with shown cells (901) and a
// hidden cell (902). Its validation fails with the device's Error text.

class TTestCell : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TTestCell();
    explicit TTestCell(const QString &Name);
    void Validate() override {}
};

class TTestHidden : public TCfgCell {
    LORIN_CELL_CLASS
public:
    TTestHidden() = default;
    void Validate() override {}
};

class TTestDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    TTestDevice();
    const QString &Error() const { return FError; }
    void SetError(const QString &E);

    void Validate() override;
    void SaveParams(TCfgParList &List) const override;
    void LoadParams(const TCfgParList &List) override;
    void InitDefaults() override;
    void EESetData(const uint8_t *) override {}
    void EEGetData(uint8_t *Image) override;
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t, const TEEProgressEvent &) override {}
    void EERead(int32_t, const TEEProgressEvent &) override {}

private:
    QString FError;
};

// The editors of the tests: one for the cells (901), one for the device (900)
// and for the Lorin6 elements (102-105) as long as no other editor takes them.
class TfrmTestEditorBase : public TfrmClassEditTemplate {
    LORIN_EDITOR_CLASS
public:
    explicit TfrmTestEditorBase(QWidget *Owner);

    QWidget *Panel = nullptr;
    QLabel *NameLabel = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edError = nullptr;
    QCheckBox *cbFlag = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;
    QAction *PopupDelete = nullptr;
    QAction *PopupAdd = nullptr;
    int Loads = 0;
    int Popups = 0;

    static int Instances;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;
};

class TfrmTestCellEditor : public TfrmTestEditorBase {
    LORIN_EDITOR_CLASS
public:
    using TfrmTestEditorBase::TfrmTestEditorBase;
};

class TfrmTestDeviceEditor : public TfrmTestEditorBase {
    LORIN_EDITOR_CLASS
public:
    using TfrmTestEditorBase::TfrmTestEditorBase;
};

void RegisterTestClasses();

// Makes a file unwritable, also for root (the immutable flag); false when the
// system allows neither. MakeWritable undoes it.
bool MakeUnwritable(const QString &Path);
void MakeWritable(const QString &Path);
QByteArray FileBytes(const QString &Path);

// ---------------------------------------------------------------------------
// The real modal windows that a command opens (file dialogs, message boxes
// with no box hook set), answered in order, each by a step of its own (keys
// only); the text of each message box is noted.

class TModalKeys {
public:
    using TStep = std::function<void(QWidget *)>;
    explicit TModalKeys(std::deque<TStep> Steps);
    QStringList Texts;
    bool Done() const { return FSteps.empty(); }

    // A key to the window's focused widget.
    static TStep Press(Qt::Key K);
    // A file name typed into the file dialog, then Enter.
    static TStep TypeFile(const QString &Path);

private:
    void Tick();

    std::deque<TStep> FSteps;
    QPointer<QWidget> FLast;
    QTimer FTimer;
};

// ---------------------------------------------------------------------------
// Boxes and dialogs answered by the test.

struct TBoxRecorder {
    std::vector<TMsgBoxRequest> Shown;
    std::deque<int> Answers;
    // Runs while a box is "shown", before it is answered.
    std::function<void(const TMsgBoxRequest &)> OnShow;
    // File names for the file dialogs in order; an empty name cancels.
    QStringList Files;
    std::vector<QString> DialogTitles;
    int Unexpected = 0;
};

class TConfTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates and shows the main window (program folder: ExeDir).
    TMainForm &Start(const QString &ExeDirOverride = QString());
    // Closes the window as the user does (the close query asks); true when it
    // closed.
    bool CloseForm();
    // Frees the window, which writes the settings file.
    void DestroyForm();
    // One idle tick: the timer sets the flag and the check runs once the
    // event loop is idle.
    void Idle();
    void Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier);
    void ClickTab(int Index);

    void WriteIni(const QString &Text);
    QString IniValue(const QString &Key) const;
    QStringList IniKeys(const QString &Group) const;

    QString DataPath(const QString &Name) const;
    // A base file holding test devices with the given names.
    void MakeBase(const QString &Path, const QStringList &Names);
    std::unique_ptr<TDevice> NewTestDevice(const QString &Name, const QString &Error = QString());
    // The open configuration becomes a new test device (as "Создать" does).
    void CreateTestDevice();
    QTreeWidgetItem *FindDevNode(const QString &Text, int Kind = 0) const;
    // Texts of the boxes shown since the last call.
    QStringList TakeBoxes();

    QTemporaryDir Xdg;
    QTemporaryDir ExeDir;
    QTemporaryDir Data;
    TBoxRecorder Boxes;
    std::unique_ptr<TMainForm> Form;
    QByteArray OldXdg;
    bool HadXdg = false;
};
