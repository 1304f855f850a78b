// The editors' text fields and code page 1251, the one of base files: a
// character the page has no code for can be neither typed nor pasted in (the
// field keeps its text), the page's own characters go in, and what is stored
// comes back from a base file as typed.
#include "edeu_fixture.h"
#include "common/codepage.h"
#include "configurator/editors/elorin6reg.h"
#include "model/clsreg.h"
#include "model/devlib.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include "model/lorin6.h"
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <ostream>
#include <vector>

using namespace edeu;

// Texts in failures as text.
void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// Characters with no code in 1251: a Kazakh letter and a check mark.
const QString kOutside[] = {U("Қ"), U("✓")};

// A key pressed with its text, as a keyboard layout gives it; QTest's own key
// clicks carry Latin-1 only.
void Key(QLineEdit *Edit, const QString &Text)
{
    QTest::sendKeyEvent(QTest::Press, Edit, Qt::Key_unknown, Text, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, Edit, Qt::Key_unknown, Text, Qt::NoModifier);
}

void Paste(QLineEdit *Edit, const QString &Text, bool Replace)
{
    QApplication::clipboard()->setText(Text);
    ASSERT_EQ(QApplication::clipboard()->text(), Text);
    if (Replace)
        QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    else
        QTest::keyClick(Edit, Qt::Key_End);
    QTest::keyClick(Edit, Qt::Key_V, Qt::ControlModifier);
}

// The path of child indexes from the root down to Cell.
std::vector<int32_t> PathOf(const TCfgCell *Cell)
{
    std::vector<int32_t> P;
    for (; Cell->Parent(); Cell = Cell->Parent())
        P.insert(P.begin(), Cell->Parent()->IndexOfChild(Cell));
    return P;
}

TCfgCell *At(TCfgCell *Root, const std::vector<int32_t> &Path)
{
    for (int32_t I : Path)
        Root = Root->Child(I);
    return Root;
}

void Collect(TCfgCell *Cell, std::vector<TCfgCell *> &All)
{
    All.push_back(Cell);
    for (TCfgCell *C : Cell->Children())
        Collect(C, All);
}

class EditorCodePage : public EUEditorTest {
protected:
    void SetUp() override
    {
        EUEditorTest::SetUp();
        RegisterLorin6Editors();
    }

    QLineEdit *Field(const char *Name) const
    {
        auto *E = Host->Editor->EditPanel()->findChild<QLineEdit *>(QString::fromLatin1(Name));
        EXPECT_NE(E, nullptr) << Name;
        return E;
    }
    QComboBox *List(const char *Name) const
    {
        auto *L = Host->Editor->EditPanel()->findChild<QComboBox *>(QString::fromLatin1(Name));
        EXPECT_NE(L, nullptr) << Name;
        return L;
    }
};

// A device of the family with an expansion unit on input 1, its group and
// one zone, unchanged.
std::unique_ptr<TDevice> EUDevice(const TCellClass &Cls)
{
    auto D = TDevice::Create(Cls);
    auto *EU = static_cast<TCustomEUDevice *>(D.get());
    EU->SetEUPresentMask(0x01);
    AddZone(*AddGroup(*EU, 1, 0), 0x0000, U("Окно"));
    D->SetModified(false);
    return D;
}

std::unique_ptr<TDevice> Lorin6(uint16_t Variant)
{
    auto D = TDevice::Create(TLorin6Device::StaticClass());
    static_cast<TLorin6Device *>(D.get())->SetVariant(Variant);
    D->SetModified(false);
    return D;
}

TCfgCell *FirstGroup(TDevice &D) { return static_cast<TCustomEUDevice &>(D).Group(0); }
TCfgCell *FirstZone(TDevice &D) { return static_cast<TCustomEUDevice &>(D).Group(0)->Zone(0); }

QString NameOf(const TCfgCell &C) { return C.Name(); }

} // namespace

// Every field whose text an element stores and a base file holds.
TEST_F(EditorCodePage, TextFieldsTakeOnlyWhatABaseFileHolds)
{
    using TStep = std::function<void()>;
    struct TCase {
        const char *Title;
        std::function<std::unique_ptr<TDevice>()> Make;
        // The element edited; the device itself when none.
        std::function<TCfgCell *(TDevice &)> Element;
        const char *Edit;
        // A text the field and its checks accept, and one to paste with a
        // character outside the code page.
        QString Allowed, Refused;
        std::function<QString(const TCfgCell &)> Stored;
        TStep Prepare, BeforeOK;
    };
    const auto L6 = [](const TCfgCell &C) -> const TLorin6Device & { return dynamic_cast<const TLorin6Device &>(C); };
    const QString Name = U("Обект №1");
    const QString NameRefused = U("Обект Қ✓");
    // The GSM modem: its three fields are checked together.
    const TStep Gsm = [this] {
        Type(Field("FalcomPCONumber"), QStringLiteral("+79001234567"));
        Type(Field("FalcomSMSProvider"), QStringLiteral("+79009999999"));
        Type(Field("FalcomPin"), QStringLiteral("0000"));
    };
    const TCase Cases[] = {
        {"Lorin6 device name", [] { return Lorin6(0); }, nullptr, "DeviceName", Name, NameRefused, NameOf, {}, {}},
        // Typed while the protocol uses it; stored also after it no longer
        // does, without a check.
        {"Lorin6 RS-232 station address", [] { return Lorin6(4); }, nullptr, "RS232PadAddr", Name, NameRefused,
         [L6](const TCfgCell &C) { return L6(C).PadAddress(); }, [this] { Choose(List("RS232Prot"), 1); },
         [this] { Choose(List("RS232Prot"), 0); }},
        {"Lorin6 GSM station number", [] { return Lorin6(8); }, nullptr, "FalcomPCONumber",
         QStringLiteral("+380441234567"), U("+38044Қ"), [L6](const TCfgCell &C) { return L6(C).PCONumber(); }, Gsm,
         {}},
        {"Lorin6 SMS centre", [] { return Lorin6(8); }, nullptr, "FalcomSMSProvider", QStringLiteral("+79161234567"),
         U("+7916✓"), [L6](const TCfgCell &C) { return L6(C).SMSCenter(); }, Gsm, {}},
        {"Lorin6 PIN", [] { return Lorin6(8); }, nullptr, "FalcomPin", QStringLiteral("4321"), U("12Қ4"),
         [L6](const TCfgCell &C) { return L6(C).FalcomPIN(); }, Gsm, {}},
        {"Kavora device name", [] { return EUDevice(TKVRDevice::StaticClass()); }, nullptr, "DeviceName", Name,
         NameRefused, NameOf, {}, {}},
        {"Lorin6-12 device name", [] { return EUDevice(TLorin612Device::StaticClass()); }, nullptr, "DeviceName", Name,
         NameRefused, NameOf, {}, {}},
        // Typed in the radio mode; another mode stores it unchecked.
        {"Kavora radio address", [] { return EUDevice(TKVRDevice::StaticClass()); }, nullptr, "RS232PadAddr", Name,
         NameRefused, [](const TCfgCell &C) { return dynamic_cast<const TKVRDevice &>(C).RadioAddress(); },
         [this] { Choose(List("DeviceMode"), 3); }, [this] { Choose(List("DeviceMode"), 0); }},
        {"Kavora group name", [] { return EUDevice(TKVRDevice::StaticClass()); }, FirstGroup, "GroupName", Name,
         NameRefused, NameOf, {}, {}},
        {"Lorin6-12 group name", [] { return EUDevice(TLorin612Device::StaticClass()); }, FirstGroup, "GroupName",
         Name, NameRefused, NameOf, {}, {}},
        {"Kavora zone name", [] { return EUDevice(TKVRDevice::StaticClass()); }, FirstZone, "ZoneName", Name,
         NameRefused, NameOf, {}, {}},
        {"Lorin6-12 zone name", [] { return EUDevice(TLorin612Device::StaticClass()); }, FirstZone, "ZoneName", Name,
         NameRefused, NameOf, {}, {}},
    };
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    int N = 0;
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Title);
        std::unique_ptr<TDevice> Dev = C.Make();
        TCfgCell *Cell = C.Element ? C.Element(*Dev) : Dev.get();
        Host->Show(Cell);
        F4();
        ASSERT_TRUE(Host->InEdit);
        if (C.Prepare)
            C.Prepare();
        QLineEdit *Edit = Field(C.Edit);
        ASSERT_NE(Edit, nullptr);
        ASSERT_TRUE(Edit->isEnabled());

        // Typed: the page's characters go in, others are refused one by one.
        Type(Edit, C.Allowed);
        EXPECT_EQ(Edit->text(), C.Allowed);
        for (const QString &Ch : kOutside) {
            Edit->end(false);
            Key(Edit, Ch);
            EXPECT_EQ(Edit->text(), C.Allowed) << "typed " << Ch.toStdString();
            Edit->home(false);
            Key(Edit, Ch);
            EXPECT_EQ(Edit->text(), C.Allowed) << "typed first " << Ch.toStdString();
        }
        // Pasted over the text and after it: refused as a whole.
        Paste(Edit, C.Refused, true);
        EXPECT_EQ(Edit->text(), C.Allowed) << "pasted over";
        Paste(Edit, kOutside[0], false);
        EXPECT_EQ(Edit->text(), C.Allowed) << "pasted after";
        // Pasted into the empty field: the page's characters go in.
        QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Edit, Qt::Key_Delete);
        ASSERT_EQ(Edit->text(), QString());
        Paste(Edit, C.Allowed, false);
        EXPECT_EQ(Edit->text(), C.Allowed) << "pasted";

        if (C.BeforeOK)
            C.BeforeOK();
        ASSERT_TRUE(Host->OK());
        EXPECT_TRUE(TakeBoxes().isEmpty());
        const QString Stored = C.Stored(*Cell);
        EXPECT_EQ(Stored, C.Allowed);
        EXPECT_EQ(FromCp1251(ToCp1251(Stored)), Stored);

        // Through a base file and back.
        const QString Path = Dir.filePath(QStringLiteral("base%1.qcf").arg(++N));
        TDeviceLibrary(Path).StoreDevice(-1, *Dev);
        TDeviceLibrary Lib(Path);
        ASSERT_EQ(Lib.Count(), 1);
        EXPECT_EQ(Lib.Items(0).Name, Dev->GetCaption());
        std::unique_ptr<TDevice> Back = Lib.LoadDevice(0);
        ASSERT_NE(Back, nullptr);
        EXPECT_EQ(C.Stored(*At(Back.get(), PathOf(Cell))), C.Allowed);
        DropEditors();
    }
}

// No edit box of any editor is left out: in edit mode each refuses a
// character outside the page, also one disabled for the element shown.
TEST_F(EditorCodePage, EveryEditBoxOfEveryEditorRefusesOtherCharacters)
{
    std::vector<std::unique_ptr<TDevice>> Devices;
    Devices.push_back(Lorin6(8));
    Devices.push_back(EUDevice(TKVRDevice::StaticClass()));
    Devices.push_back(EUDevice(TLorin612Device::StaticClass()));
    QStringList Editors;
    int Boxes = 0;
    for (auto &Dev : Devices) {
        std::vector<TCfgCell *> All;
        Collect(Dev.get(), All);
        for (TCfgCell *Cell : All) {
            if (!FindEditorClass(Cell->ClassID()))
                continue;
            Host->Show(Cell);
            F4();
            ASSERT_TRUE(Host->InEdit);
            const QString Ed = QString::fromLatin1(Host->Editor->EditorClass().Name);
            for (QLineEdit *Edit : Host->Editor->EditPanel()->findChildren<QLineEdit *>()) {
                SCOPED_TRACE((Ed + QLatin1Char('.') + Edit->objectName()).toStdString());
                const QString Before = Edit->text();
                Edit->selectAll();
                Edit->insert(U("Қ"));
                EXPECT_EQ(Edit->text(), Before);
                Edit->end(false);
                Edit->insert(U("✓"));
                EXPECT_EQ(Edit->text(), Before);
                ++Boxes;
            }
            Host->Cancel();
            if (!Editors.contains(Ed))
                Editors << Ed;
        }
    }
    EXPECT_TRUE(TakeBoxes().isEmpty());
    // All eight editors were reached, and their boxes.
    EXPECT_EQ(Editors.size(), 8) << Editors.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(Boxes, 30);
}
