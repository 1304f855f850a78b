// Lorin612 and Kavora configurations through the tree record form, the
// device base file and the EEPROM image.
#include "eu_helpers.h"
#include <QTemporaryDir>
#include <array>

namespace {

// Each test registers the two families first, so their device classes exist before a device is
// made or looked up by class ID in Reload.
class EUFamilies : public ::testing::Test {
protected:
    void SetUp() override { RegisterEUFamilies(); }
};

// Saves the whole tree into a buffer of exactly TreeSize bytes and returns those bytes, so two
// trees can be compared byte for byte.
QByteArray TreeBytes(const TCfgCell &C)
{
    TMemBuffer B(TreeSize(&C));
    SaveTree(&C, B);
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

// Reads a device back as the base file does: the class from the first four
// bytes, a new device, its default children dropped, then the tree.
std::unique_ptr<TDevice> Reload(const QByteArray &Bytes)
{
    TMemBuffer B(int32_t(Bytes.size()));
    std::copy(Bytes.begin(), Bytes.end(), B.Memory());
    // The record starts with the device class ID as a 32-bit value. It is read in place, then
    // skipped, so LoadTree starts at the tree itself.
    const int32_t ID = PeekInt(B.Memory());
    B.Skip(4);
    const TCellClass *Cls = FindDeviceClassByID(ID);
    EXPECT_NE(Cls, nullptr);
    if (!Cls)
        return nullptr;
    std::unique_ptr<TDevice> D = TDevice::Create(*Cls);
    // The children stored in the record take the place of the default ones Create adds.
    D->ClearChildren();
    LoadTree(D.get(), B);
    // Every byte must be consumed. A shorter read would mean loader and saver disagree on the
    // layout.
    EXPECT_EQ(B.Remaining(), 0);
    return D;
}

// A configuration made as the editors make it.
void Fill(TCustomEUDevice &D)
{
    D.SetName(QString::fromUtf8("Объект №1"));
    D.SetProtocol(0);
    TEURele R;
    R.Enabled = 1;
    R.OnDelay = EUReleReactTimes().Value(2);
    R.WorkTime = EUReleReactTimes().Value(29);
    R.Watch = 1;
    R.Switching = 1;
    D.SetRele(0, R);
    // Group 1 with arm type 3 and indicator 0. The entry and exit delays come from DelayTable
    // entries 5 and 13, which the image test below expects back as 32 and 240.
    TCustomEUGroup *Group =
        AddEUGroup(D, 1, 3, 0, DelayTable[5].Value, DelayTable[13].Value, QString::fromUtf8("Склад"));
    // Three zones on free connections, all with relay reaction 3. Only the first gets type 2 and
    // only the third gets attribute 1.
    for (int i = 0; i < 3; ++i)
        AddEUZone(*Group, Group->GetFreeZoneConnection(), i == 0 ? 2 : 0, i == 2 ? 1 : 0, 3,
                  QString::fromUtf8("Шлейф %1").arg(i + 1));
    TEUTMKey K;
    const uint8_t Code[6] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    std::copy(Code, Code + 6, K.Code);
    K.ArmRight = 1;
    K.DisarmRight = 1;
    K.InGroup[0] = 1;
    // Key 1 carries arm and disarm rights and belongs to group 1 (InGroup[0]), and group 1 is
    // locked.
    D.TM()->SetTM(1, K);
    D.TM()->SetTMLock(1, true);
}

TEST_F(EUFamilies, NewConfigurationsRoundTripThroughTheRecordForm)
{
    auto L = NewLorin612(QStringLiteral("L"));
    auto K = NewKVR(QStringLiteral("K"));
    Fill(*L);
    Fill(*K);
    // Mode 3 with a radio address is the Kavora state in which the key table reports 23 keys, as
    // checked at the end.
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000012345"));
    for (TCustomEUDevice *D : {static_cast<TCustomEUDevice *>(L.get()), static_cast<TCustomEUDevice *>(K.get())}) {
        SCOPED_TRACE(D->GetCaption().toStdString());
        ASSERT_NO_THROW(D->Validate());
        const QByteArray Bytes = TreeBytes(*D);
        std::unique_ptr<TDevice> Back = Reload(Bytes);
        ASSERT_NE(Back, nullptr);
        EXPECT_EQ(Back->ClassType().ClassID, D->ClassID());
        // The reloaded device must save to the very same bytes, so nothing in the record form is
        // lost or reordered.
        EXPECT_EQ(TreeBytes(*Back), Bytes);
        // Loading a tree must not leave the device marked as modified.
        EXPECT_FALSE(Back->GetModified());
        EXPECT_EQ(Back->GetCaption(), D->GetCaption());
        auto *E = dynamic_cast<TCustomEUDevice *>(Back.get());
        ASSERT_NE(E, nullptr);
        EXPECT_NO_THROW(E->Validate());
        ASSERT_EQ(E->GroupCount(), 1);
        EXPECT_EQ(E->Group(0)->ClassID(), D->Group(0)->ClassID());
        EXPECT_EQ(E->Group(0)->Zone(2)->ClassID(), D->Group(0)->Zone(2)->ClassID());
        EXPECT_EQ(E->Group(0)->Zone(2)->GetCaption(), D->Group(0)->Zone(2)->GetCaption());
        EXPECT_EQ(E->TM()->ClassID(), D->TM()->ClassID());
        EXPECT_EQ(E->TM()->MaxKeys(), D->TM()->MaxKeys());
        EXPECT_EQ(E->GetRele(0), D->GetRele(0));
    }
    // The second zone: Z1.2 with the Lorin612 units, Z2 on a Kavora panel without.
    EXPECT_EQ(L->Group(0)->Zone(1)->GetCaption(), QString::fromUtf8("Вход Z1.2Шлейф 2"));
    EXPECT_EQ(K->Group(0)->Zone(1)->GetCaption(), QString::fromUtf8("Вход Z2.Шлейф 2"));
    EXPECT_EQ(K->TM()->MaxKeys(), 23);
}

TEST_F(EUFamilies, NewConfigurationsRoundTripThroughTheImage)
{
    auto L = NewLorin612(QStringLiteral("L"));
    auto K = NewKVR(QStringLiteral("K"));
    Fill(*L);
    Fill(*K);
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000012345"));
    for (TCustomEUDevice *D : {static_cast<TCustomEUDevice *>(L.get()), static_cast<TCustomEUDevice *>(K.get())}) {
        SCOPED_TRACE(D->GetCaption().toStdString());
        // The images start zeroed so that the comparison at the end covers all 256 bytes, written
        // or not.
        std::array<uint8_t, 256> I{};
        D->EEGetData(I.data());
        // A fresh device of the same class is filled only from the image, so every later check
        // shows what the image alone carries.
        std::unique_ptr<TDevice> Back = TDevice::Create(D->ClassType());
        Back->EESetData(I.data());
        auto *E = static_cast<TCustomEUDevice *>(Back.get());
        EXPECT_NO_THROW(E->Validate());
        std::array<uint8_t, 256> J{};
        E->EEGetData(J.data());
        // Re-encoding the decoded device gives the original image, so the decode keeps every field
        // the encoder wrote.
        EXPECT_EQ(J, I);
        ASSERT_EQ(E->GroupCount(), 1);
        const TCustomEUGroup *G = E->Group(0);
        EXPECT_EQ(G->ArmType(), 3);
        EXPECT_EQ(G->EntryDelay(), 32);
        EXPECT_EQ(G->ExitDelay(), 240);
        ASSERT_EQ(G->ZoneCount(), 3);
        for (int z = 0; z < 3; ++z) {
            const TCustomEUZone *Src = D->Group(0)->Zone(z);
            // Zones are matched by connection rather than by position, since the decoded group
            // lists them in slot order, not in the order Fill added them.
            const TCustomEUZone *Z = G->ZoneByConnection(Src->Connection());
            ASSERT_NE(Z, nullptr);
            EXPECT_EQ(Z->Type(), Src->Type());
            EXPECT_EQ(Z->Attribute(), Src->Attribute());
            EXPECT_EQ(Z->RelayReaction(), Src->RelayReaction());
        }
        EXPECT_EQ(E->TM()->GetTM(1), D->TM()->GetTM(1));
        EXPECT_TRUE(E->TM()->GetTMLock(1));
        EXPECT_EQ(E->GetRele(0), D->GetRele(0));
        EXPECT_EQ(E->GetRele(1), D->GetRele(1));
    }
}

TEST_F(EUFamilies, StoredAndReloadedThroughADeviceBaseFile)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath(QStringLiteral("eu.qcf"));
    auto L = NewLorin612(QStringLiteral("L"));
    auto K = NewKVR(QStringLiteral("K"));
    Fill(*L);
    Fill(*K);
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510000012345"));
    {
        // The braces end the first library object before the second one opens the same path. With
        // index -1 the two stores become items 0 and 1 in store order, as the name checks show.
        TDeviceLibrary Lib(Path);
        Lib.StoreDevice(-1, *L);
        Lib.StoreDevice(-1, *K);
    }
    TDeviceLibrary Lib(Path);
    ASSERT_EQ(Lib.Count(), 2);
    EXPECT_EQ(Lib.Items(0).Name, QString::fromUtf8("ППК Лорин6-12: Объект №1"));
    EXPECT_EQ(Lib.Items(1).Name, QString::fromUtf8("ППК Kavora: Объект №1"));
    const TCustomEUDevice *Src[] = {L.get(), K.get()};
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<TDevice> D = Lib.LoadDevice(i);
        ASSERT_NE(D, nullptr);
        // Each loaded device must save to the same tree bytes as its source.
        EXPECT_EQ(TreeBytes(*D), TreeBytes(*Src[i]));
        EXPECT_FALSE(D->GetModified());
        EXPECT_NO_THROW(D->Validate());
    }
}

TEST_F(EUFamilies, ZoneLimitHoldsAlsoBeyondItsValue)
{
    // Fewer units than zones need (a file can hold such a tree, and the
    // device editor can take units away): no further zone is accepted.
    auto L = NewLorin612();
    // Ten zones on Conn(i / 4, i % 4) take inputs 0 to 2. Clearing the unit mask then drops the
    // limit to 8, below the count already held.
    TCustomEUGroup *G = AddEUGroup(*L, 1);
    for (int i = 0; i < 10; ++i)
        AddEUZone(*G, Conn(i / 4, i % 4));
    L->SetEUPresentMask(0);
    ASSERT_EQ(L->MaxZoneCount(), 8);
    auto Z = L->CreateZone();
    Z->SetConnection(Conn(5, 0));
    // The add is refused even though the group is already past the limit, not only when it would
    // reach it exactly.
    EXPECT_EQ(MessageOf([&] { G->AddChild(Z.get()); }), QStringLiteral("TCustomEUGroup.AddChild: TotalZoneCount reached"));
    EXPECT_EQ(L->TotalZoneCount(), 10);
    // The tree still loads as stored.
    std::unique_ptr<TDevice> Back = Reload(TreeBytes(*L));
    EXPECT_EQ(static_cast<TCustomEUDevice *>(Back.get())->TotalZoneCount(), 10);
}

} // namespace
