/*
 * Supplies a script-driven device family and helpers for the EEPROM read and write tests.
 * TScriptDevice keeps its behaviour in static members. The read and write scripts run inside
 * EERead and EEWrite, and flags make encoding, decoding or validation fail. ResetScripts clears
 * all of them, and TEEPTest calls it in SetUp and TearDown so that nothing carries over between
 * tests. TEEPTest extends TConfTest with steps through the main window and with checks that every
 * view refers to cells of the current device.
 */
#include "eep_fixture.h"
#include "common/utext.h"
#include "configurator/editors/edcache.h"
#include "model/deveu.h"
#include "model/lorin6.h"
#include "tests/support/eutree.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------
// Script device

LORIN_DEFINE_DEVICE_CLASS(TScriptDevice, 950, TDevice, QString::fromUtf8("ППК Сценарий"))

TScriptDevice::TScript TScriptDevice::ReadScript;
TScriptDevice::TScript TScriptDevice::WriteScript;
bool TScriptDevice::FailEncode = false;
bool TScriptDevice::FailDecode = false;
QString TScriptDevice::ValidateError;

void TScriptDevice::ResetScripts()
{
    ReadScript = nullptr;
    WriteScript = nullptr;
    FailEncode = false;
    FailDecode = false;
    ValidateError.clear();
}

TScriptDevice::TScriptDevice() { FHidden = false; }

void TScriptDevice::Validate()
{
    // An empty ValidateError lets validation pass; any other text is thrown as the refusal.
    if (!ValidateError.isEmpty())
        throw Exception(ValidateError);
}

void TScriptDevice::InitDefaults()
{
    ClearChildren();
    AddChild(new TTestCell(U("Элемент")));
}

void TScriptDevice::EESetData(const uint8_t *Image)
{
    // Unless FailDecode is set, the first Decoded.size() bytes of the image are copied into
    // Decoded.
    if (FailDecode)
        throw Exception(U("Сбой декодирования"));
    std::copy(Image, Image + Decoded.size(), Decoded.begin());
}

void TScriptDevice::EEGetData(uint8_t *Image)
{
    // FailEncode makes encoding throw a range error. Otherwise each of the 256 bytes is a fixed
    // function of its index, so any two images of this device match.
    if (FailEncode)
        throw ERangeError();
    for (int I = 0; I < 256; ++I)
        Image[I] = uint8_t(I * 7 + 3);
}

void TScriptDevice::EEWrite(int32_t Port, const TEEProgressEvent &OnProgress)
{
    // The port is recorded before the script runs; with no script the transfer does nothing else
    // and returns.
    LastPort = Port;
    if (WriteScript)
        WriteScript(*this, OnProgress);
}

void TScriptDevice::EERead(int32_t Port, const TEEProgressEvent &OnProgress)
{
    LastPort = Port;
    if (ReadScript)
        ReadScript(*this, OnProgress);
}

// ---------------------------------------------------------------------------
// Test editor

LORIN_DEFINE_EDITOR_CLASS(TfrmEEPTestEditor, TfrmClassEditTemplate,
                          [](int32_t ID) { return (ID >= 106 && ID <= 117) || ID == 950; })

TfrmEEPTestEditor::TfrmEEPTestEditor(QWidget *Owner) : TfrmClassEditTemplate(Owner)
{
    auto *Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("EditPanel"));
    auto *L = new QVBoxLayout(Panel);
    Caption = new QLabel(Panel);
    Caption->setObjectName(QStringLiteral("Caption"));
    L->addWidget(Caption);
    L->addStretch(1);
    SetEditPanel(Panel);
}

void TfrmEEPTestEditor::LoadFromCell(TCfgCell *Cell)
{
    Caption->setText(Cell ? Cell->GetCaption() : QString());
}

void RegisterEEPTestClasses()
{
    RegisterCellClass(TScriptDevice::StaticClass());
    RegisterEditorClass(TfrmEEPTestEditor::StaticClass());
}

// ---------------------------------------------------------------------------
// Helpers

bool AddGroupWithZones(TDevice *Device)
{
    auto *D = dynamic_cast<TCustomEUDevice *>(Device);
    if (!D)
        return false;
    TCustomEUGroup *G = AddEUGroup(*D, 1, 1); // arm type 1, by key: no Set zone needed
    for (int Input = 0; Input < 2; ++Input)
        AddEUZone(*G, MakeZoneConnection(Input, 0, false));
    D->SetModified(true);
    return true;
}

bool AddLorin6Zones(TDevice *Device)
{
    auto *D = dynamic_cast<TLorin6Device *>(Device);
    if (!D)
        return false;
    // Both tactics get one zone per group, automated (1) first, with numbers counted from 0 within
    // each tactic: a tactic with 3 groups gets zones 0, 1 and 2. A missing tactic returns false,
    // possibly after the first tactic was already filled.
    for (int32_t Automated : {1, 0}) {
        TLorin6Tactic *T = D->TacticByKind(Automated);
        if (!T)
            return false;
        uint16_t Input = 0;
        for (int32_t g = 0; g < T->GroupCount(); ++g) {
            auto Z = std::make_unique<TLorin6Zone>();
            Z->SetNumber(Input++);
            T->Group(g)->AddChild(Z.get());
            // The zone stays held by the unique_ptr until AddChild returns, so a throw frees it
            // here.
            Z.release();
        }
    }
    D->SetModified(true);
    return true;
}

TSimPanel::TMemory ImageOf(TDevice &Device)
{
    TSimPanel::TMemory M{};
    EXPECT_EQ(Device.EESize(), M.size());
    // On a size mismatch the test fails and the image stays zero-filled.
    if (Device.EESize() == M.size())
        Device.EEGetData(M.data());
    return M;
}

std::vector<const TCfgCell *> TreeCells(const TCfgCell *Root)
{
    std::vector<const TCfgCell *> Cells;
    if (!Root)
        return Cells;
    Cells.push_back(Root);
    // Breadth-first over a growing vector, with the root first; indices are used rather than
    // iterators because push_back may reallocate.
    for (size_t I = 0; I < Cells.size(); ++I)
        for (const TCfgCell *C : Cells[I]->Children())
            Cells.push_back(C);
    return Cells;
}

TPoller::TPoller(std::function<bool()> Fn) : FTimer(std::make_unique<QTimer>()), FFn(std::move(Fn))
{
    // Due at every pass of the event loop, so also at every report.
    FTimer->setInterval(0);
    // FDone stops further calls once Fn has returned true, even if a timeout is already queued.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (FDone)
            return;
        FDone = FFn();
        if (FDone)
            FTimer->stop();
    });
    FTimer->start();
}

TPoller::~TPoller()
{
    FTimer->stop();
}

// ---------------------------------------------------------------------------
// Fixture

void TEEPTest::SetUp()
{
    TConfTest::SetUp();
    RegisterEEPTestClasses();
    TScriptDevice::ResetScripts();
}

void TEEPTest::TearDown()
{
    TConfTest::TearDown();
    TScriptDevice::ResetScripts();
}

void TEEPTest::CreateDevice(const QString &TypeName)
{
    // The family is picked in the base's New view and created with the create button; the
    // assertions check that the window then holds a device of exactly that type.
    Form->ShowDevBase(TMainForm::TDevBaseView::New);
    QTreeWidgetItem *N = FindDevNode(TypeName, TMainForm::nkFamily);
    ASSERT_NE(N, nullptr) << TypeName.toStdString();
    Form->devBase->setCurrentItem(N);
    QTest::mouseClick(Form->devCreate, Qt::LeftButton);
    ASSERT_NE(Form->Device(), nullptr);
    ASSERT_EQ(Form->Device()->DeviceTypeName(), TypeName);
}

void TEEPTest::PrepareWrite()
{
    Form->SetCurPage(TMainForm::pgMenu);
    // One idle tick lets the window's idle check update the write button before it is asserted; a
    // failure prints the window's last error.
    Idle();
    ASSERT_TRUE(Form->eewriteButton->isEnabled()) << Form->LastError().toStdString();
    QTest::mouseClick(Form->eewriteButton, Qt::LeftButton);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    ASSERT_EQ(Form->EEIO->text(), U("Начать запись"));
}

void TEEPTest::PrepareRead(const QString &TypeName)
{
    Form->SetCurPage(TMainForm::pgMenu);
    QTest::mouseClick(Form->eereadButton, Qt::LeftButton);
    ASSERT_EQ(Form->CurPage(), TMainForm::pgEEIO);
    ASSERT_EQ(Form->EEIO->text(), U("Начать чтение"));
    // The type is chosen in the read page's list after that page is open, and must be listed under
    // exactly that text.
    ASSERT_TRUE(SelectDeviceType(TypeName)) << TypeName.toStdString();
}

void TEEPTest::StartTransfer()
{
    ASSERT_TRUE(Form->EEIO->isVisible());
    QTest::mouseClick(Form->EEIO, Qt::LeftButton);
    // The transfer must have finished by the time the click returns.
    ASSERT_FALSE(Form->IOBusy());
}

bool TEEPTest::SelectDeviceType(const QString &TypeName)
{
    const int I = Form->DeviceType->findText(TypeName);
    if (I < 0)
        return false;
    Form->DeviceType->setCurrentIndex(I);
    return true;
}

void TEEPTest::Shot(const QString &Name)
{
    // Screenshots are saved only when LORIN_SHOTS names a folder, which is created when missing.
    const QString Dir = qEnvironmentVariable("LORIN_SHOTS");
    if (Dir.isEmpty())
        return;
    QDir().mkpath(Dir);
    EXPECT_TRUE(Form->grab().save(Dir + QLatin1Char('/') + Name + QStringLiteral(".png")));
}

QString TEEPTest::StateText() const
{
    return Form->EEIOState->text();
}

bool TEEPTest::StateRed() const
{
    // The state line counts as red only when its Window palette colour is exactly Qt::red.
    return Form->EEIOState->palette().color(QPalette::Window) == QColor(Qt::red);
}

void TEEPTest::ExpectViewsInsideDevice()
{
    ASSERT_NE(Form->Device(), nullptr);
    const std::vector<const TCfgCell *> Cells = TreeCells(Form->Device());
    const auto Inside = [&Cells](const TCfgCell *C) { return std::find(Cells.begin(), Cells.end(), C) != Cells.end(); };
    int Nodes = 0;
    // Each tree node must point into the device's own cell tree and show that cell's caption; the
    // node count makes an empty tree fail.
    for (QTreeWidgetItemIterator It(Form->ConfigTree); *It; ++It, ++Nodes) {
        const TCfgCell *C = TMainForm::NodeCell(*It);
        EXPECT_TRUE(Inside(C)) << "node " << (*It)->text(0).toStdString();
        if (Inside(C)) {
            EXPECT_EQ((*It)->text(0), C->GetCaption());
        }
    }
    EXPECT_GT(Nodes, 0);
    ASSERT_NE(Form->ConfigTree->topLevelItem(0), nullptr);
    EXPECT_EQ(TMainForm::NodeCell(Form->ConfigTree->topLevelItem(0)), Form->Device());
    ASSERT_NE(Form->Editor(), nullptr);
    EXPECT_TRUE(Inside(Form->Editor()->Cell()));
    for (int32_t I = 0; I < EditCache().Count(); ++I)
        if (const TCfgCell *C = EditCache().Editor(I)->Cell()) {
            EXPECT_TRUE(Inside(C)) << "cached editor " << I;
        }
}
