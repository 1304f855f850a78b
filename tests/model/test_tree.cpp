/*
 * Exercises the TCfgCell tree: adding and removing children, the modified flag kept by the owning
 * device, and the binary form that SaveTree writes and LoadTree reads. A saved node is a 4-byte
 * class ID, a 4-byte byte count P of its parameter block, the parameters in TCfgPar form, then
 * each child as a node, and finally a 4-byte zero marker. LoadTree starts after the class ID and
 * builds children from class IDs registered with RegisterCellClass, which the fixture does for its
 * two test classes. TTestLeaf adds one int parameter so that values can be traced through a save
 * and a load.
 */
#include "tests/support/testutil.h"
#include "model/devlib.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

// A small family of the test's own: a device with leaves that carry a value.
class TTestLeaf : public TCfgCell {
    LORIN_CELL_CLASS
public:
    // Saved as int parameter 50; the value shows which loaded node came from which saved one.
    int32_t Value = 0;
    void SaveParams(TCfgParList &List) const override
    {
        TCfgCell::SaveParams(List);
        List.push_back(TCfgPar::CreateInt(Value, 50));
    }
    void LoadParams(const TCfgParList &List) override
    {
        // The parameter is taken by its ID 50, not by its place in the list.
        Value = TakePar(List, 50).AsInt();
        TCfgCell::LoadParams(List);
    }
    void Validate() override {}
};

class TTestDevice : public TDevice {
    LORIN_CELL_CLASS
public:
    // Cells are hidden unless told otherwise, as the leaf in ModifiedFlagLivesInTheDevice shows;
    // this device clears the flag.
    TTestDevice() { SetHidden(false); }
    int InitCount = 0;
    // Counts its calls and resets the children to a single leaf. A device from CreateNamed holds
    // that one leaf.
    void InitDefaults() override
    {
        ++InitCount;
        ClearChildren();
        AddChild(new TTestLeaf);
    }
    void Validate() override {}
    // The EE members do nothing here; EESize reports 256.
    void EESetData(const uint8_t *) override {}
    void EEGetData(uint8_t *) override {}
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t, const TEEProgressEvent &) override {}
    void EERead(int32_t, const TEEProgressEvent &) override {}
};

// Class IDs 9101 and 9102 appear in the saved bytes: 9101 as 8d 23 00 00 in DeepNestingIsRefused,
// and 9102 as the first int of a saved test device.
LORIN_DEFINE_CELL_CLASS(TTestLeaf, 9101, TCfgCell)
LORIN_DEFINE_DEVICE_CLASS(TTestDevice, 9102, TDevice, QStringLiteral("Test device"))

class TreeTest : public ::testing::Test {
protected:
    // Registration runs before each test so that LoadTree can build nodes of both classes from
    // their IDs.
    void SetUp() override
    {
        RegisterCellClass(TTestLeaf::StaticClass());
        RegisterCellClass(TTestDevice::StaticClass());
    }
};

QByteArray Saved(const TCfgCell *C)
{
    TMemBuffer B(TreeSize(C));
    SaveTree(C, B);
    EXPECT_EQ(B.Position(), B.Size());
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

std::unique_ptr<TMemBuffer> BufferOf(const QByteArray &Bytes)
{
    auto B = std::make_unique<TMemBuffer>(int32_t(Bytes.size()));
    std::memcpy(B->Memory(), Bytes.constData(), size_t(Bytes.size()));
    return B;
}
} // namespace

TEST_F(TreeTest, EmptyCellIsTwentyTwoBytes)
{
    TCfgCell C;
    // 22 bytes: class ID 1 (4), P = 10 (4), the empty name as string parameter 1 (10), and the
    // zero marker (4).
    EXPECT_EQ(TreeSize(&C), 22);
    EXPECT_EQ(Saved(&C).toHex(), QByteArray("010000000a00000004010000000100000000" "00000000"));
}

TEST_F(TreeTest, ModifiedFlagLivesInTheDevice)
{
    auto D = TDevice::CreateNamed(TTestDevice::StaticClass(), QStringLiteral("dev"));
    EXPECT_FALSE(D->GetModified());
    EXPECT_FALSE(D->Hidden());
    TCfgCell *Leaf = D->Child(0);
    EXPECT_TRUE(Leaf->Hidden());
    EXPECT_FALSE(Leaf->GetModified());
    // Marking the leaf marks the device. Setting an unchanged name leaves the flag clear, while a
    // changed name sets it.
    Leaf->SetModified(true);
    EXPECT_TRUE(D->GetModified());
    D->SetModified(false);
    Leaf->SetName(Leaf->Name());
    EXPECT_FALSE(D->GetModified());
    Leaf->SetName(QStringLiteral("x"));
    EXPECT_TRUE(D->GetModified());

    // A cell with no device keeps no flag: its SetModified has nothing to mark.
    TCfgCell Loose;
    Loose.SetModified(true);
    EXPECT_FALSE(Loose.GetModified());
}

TEST_F(TreeTest, AddAndRemoveChild)
{
    TCfgCell A(QStringLiteral("a")), B(QStringLiteral("b"));
    auto *C = new TCfgCell(QStringLiteral("c"));
    A.AddChild(C);
    EXPECT_EQ(C->Parent(), &A);
    // A child already in A cannot be added again, nor added to B while A holds it; B stays empty
    // after the refusal.
    EXPECT_EQ(MessageOf([&] { A.AddChild(C); }), QStringLiteral("cell is already in list"));
    EXPECT_FALSE(MessageOf([&] { B.AddChild(C); }).isEmpty());
    EXPECT_EQ(B.ChildCount(), 0);
    EXPECT_EQ(MessageOf([&] { B.RemoveChild(C); }), QStringLiteral("no such cell in list"));
    A.RemoveChild(C);
    EXPECT_EQ(C->Parent(), nullptr);
    EXPECT_EQ(A.ChildCount(), 0);
    B.AddChild(C);
    EXPECT_EQ(B.Child(0)->Name(), QStringLiteral("c"));
    EXPECT_EQ(MessageOf([&] { B.Child(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(MessageOf([&] { B.Child(-1); }), QStringLiteral("List index out of bounds (-1)"));
}

TEST_F(TreeTest, SaveAndLoadRoundTrip)
{
    auto D = TDevice::CreateNamed(TTestDevice::StaticClass(), QString::fromUtf8("Объект №1"));
    D->SetText2(QStringLiteral("t2"));
    static_cast<TTestLeaf *>(D->Child(0))->Value = -77;
    auto *Extra = new TTestLeaf;
    Extra->Value = 5;
    D->Child(0)->AddChild(Extra);
    const QByteArray Bytes = Saved(D.get());

    auto Buf = BufferOf(Bytes);
    // The first int is the device's class ID. LoadTree reads from just after it, hence the Skip.
    EXPECT_EQ(PeekInt(Buf->Memory()), 9102);
    Buf->Skip(4);
    auto L = TDevice::Create(TTestDevice::StaticClass());
    // Drops the children that Create may have made, so that only loaded children are counted.
    L->ClearChildren();
    LoadTree(L.get(), *Buf);
    EXPECT_EQ(Buf->Position(), Bytes.size());
    EXPECT_FALSE(L->GetModified());
    EXPECT_EQ(L->Name(), QString::fromUtf8("Объект №1"));
    EXPECT_EQ(L->Text2(), QStringLiteral("t2"));
    ASSERT_EQ(L->ChildCount(), 1);
    EXPECT_EQ(static_cast<TTestLeaf *>(L->Child(0))->Value, -77);
    ASSERT_EQ(L->Child(0)->ChildCount(), 1);
    EXPECT_EQ(static_cast<TTestLeaf *>(L->Child(0)->Child(0))->Value, 5);
    EXPECT_EQ(Saved(L.get()), Bytes);
}

TEST_F(TreeTest, LoadRefusesDamagedNodes)
{
    // Body of a node after its class ID.
    struct Case {
        QByteArray Body;
        QString Message;
    } Cases[] = {
        // No parameter 1.
        {QByteArray::fromHex("0a000000" "04020000000100000000" "00000000"),
         QStringLiteral("TCfgCell.TakePar: parameter 1 not found")},
        // A child of an unknown class, of an abstract class, and of TCfgCell itself.
        {QByteArray::fromHex("0a000000" "04010000000100000000" "39300000"), QString()},
        {QByteArray::fromHex("0a000000" "04010000000100000000" "02000000"), QString()},
        {QByteArray::fromHex("0a000000" "04010000000100000000" "01000000"), QString()},
        // P larger than the data, negative P, missing end marker.
        {QByteArray::fromHex("ff000000" "04010000000100000000"), QString::fromUtf8("Ошибка : Позииционирование за границы буфера")},
        {QByteArray::fromHex("ffffffff" "04010000000100000000"), QString::fromUtf8("Ошибка : Позииционирование за границы буфера")},
        {QByteArray::fromHex("0a000000" "04010000000100000000" "0000"), QString::fromUtf8("Ошибка : Позииционирование за границы буфера")},
    };
    // Each body is read from P on. The first names its only parameter with ID 2, so parameter 1 is
    // missing. The next three name child classes 12345, 2 and 1. The last three have P 255, P -1,
    // and only two bytes where the end marker goes. The child cases check only that some error is
    // raised.
    for (const Case &C : Cases) {
        auto Buf = BufferOf(C.Body);
        TCfgCell Cell;
        const QString M = MessageOf([&] { LoadTree(&Cell, *Buf); });
        EXPECT_FALSE(M.isEmpty()) << C.Body.toHex().constData();
        if (!C.Message.isEmpty()) {
            EXPECT_EQ(M, C.Message);
        }
    }
}

TEST_F(TreeTest, LoadKeepsUnknownParametersOutAndFirstDuplicateWins)
{
    // Name "A" twice ("A" then "B") and an extra parameter 77.
    const QByteArray Body = QByteArray::fromHex("20000000"
                                                "0401000000020000004100"
                                                "0401000000020000004200"
                                                "014d0000000100000009"
                                                "00000000");
    auto Buf = BufferOf(Body);
    TCfgCell Cell;
    // P = 32 covers two 11-byte names and a 10-byte byte parameter with ID 77. The first name is
    // kept, and the unknown parameter does not stop the load.
    LoadTree(&Cell, *Buf);
    EXPECT_EQ(Cell.Name(), QStringLiteral("A"));
}

TEST_F(TreeTest, DeepNestingIsRefused)
{
    // Params is a TTestLeaf body: P = 23, made of an empty name (10 bytes) and parameter 50 = 5
    // (13 bytes). Each copy after class ID 9101 opens a leaf inside the one before, and the zero
    // markers then close all of them and the root, 101 in total.
    const QByteArray Params = QByteArray::fromHex("17000000" "04010000000100000000" "03320000000400000005000000");
    QByteArray All = QByteArray::fromHex("0a000000" "04010000000100000000");
    for (int I = 0; I < 100; ++I)
        All += QByteArray::fromHex("8d230000") + Params; // a leaf inside the previous one
    All += QByteArray(4 * 101, 0);
    auto Buf = BufferOf(All);
    TCfgCell Cell;
    EXPECT_EQ(MessageOf([&] { LoadTree(&Cell, *Buf); }), QStringLiteral("TCfgCell.LoadTree: tree too deep"));

    // Ten levels are fine.
    QByteArray Ten = QByteArray::fromHex("0a000000" "04010000000100000000");
    for (int I = 0; I < 10; ++I)
        Ten += QByteArray::fromHex("8d230000") + Params;
    Ten += QByteArray(4 * 11, 0);
    auto Buf2 = BufferOf(Ten);
    TCfgCell Cell2;
    LoadTree(&Cell2, *Buf2);
    // Ten levels load in full: every byte is consumed and the second level down holds the value 5.
    EXPECT_EQ(Buf2->Position(), Ten.size());
    EXPECT_EQ(static_cast<TTestLeaf *>(Cell2.Child(0)->Child(0))->Value, 5);
}
