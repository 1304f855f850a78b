// Expansion-unit panel model: addresses, defaults, limits, setters, child
// rules, lookups, captions, tables and parameters of both families.
#include "eu_helpers.h"
#include "record_testutil.h"
#include "common/checked.h"
#include "model/lorin6.h"
#include <algorithm>
#include <functional>

namespace {

// Fixture for every test here: SetUp registers the expansion-unit families first, and registering
// again is harmless because a repeat adds no classes.
class EUModel : public ::testing::Test {
protected:
    void SetUp() override { RegisterEUFamilies(); }
};

// A family of its own over the bases, to reach the base rules that the two
// real families' own checks stand in front of.
class TTestEUDevice : public TCustomEUDevice {
public:
    // A test family with small fixed limits: four zones, two groups, nine inputs and two units.
    // Its groups and zones are the plain base classes, so AddChild and RemoveChild run the base
    // checks with no family check in front of them.
    void InitDefaults() override {}
    int32_t MaxZoneCount() const override { return 4; }
    int32_t AvailableGroupCount() const override { return 2; }
    int32_t MaxInputCount() const override { return 9; }
    int32_t MaxGroupCount() const override { return 2; }
    int32_t EUCount() const override { return 2; }
    std::unique_ptr<TCustomEUGroup> CreateGroup() const override { return std::make_unique<TCustomEUGroup>(); }
    std::unique_ptr<TCustomEUZone> CreateZone() const override { return std::make_unique<TCustomEUZone>(); }
};

// MakeZoneConnection packs the input into the high byte and the sub-input into the low byte. The
// Set flag gives 0x8000 whatever the input and sub-input are, so (5, 2, true) gives 0x8000. The
// input is masked to 7 bits, so 129 becomes 1 and gives 0x0100. Bit 15 is left for the Set flag.
TEST_F(EUModel, ZoneConnectionAddresses)
{
    struct Case {
        int In, Sub;
        bool Set;
        uint16_t C;
    } Cases[] = {
        {0, 0, false, 0x0000}, {2, 1, false, 0x0201}, {7, 3, false, 0x0703}, {6, 0, false, 0x0600},
        {5, 2, true, 0x8000},  {129, 0, false, 0x0100}, // the input keeps 7 bits
        {127, 255, false, 0x7FFF},
    };
    for (const Case &C : Cases) {
        EXPECT_EQ(MakeZoneConnection(C.In, C.Sub, C.Set), C.C) << C.In << "/" << C.Sub;
    }
    // A sub-input outside the byte range, above 255 or negative, is refused with ERangeError and
    // is not masked.
    EXPECT_THROW(MakeZoneConnection(0, 70000, false), ERangeError);
    EXPECT_THROW(MakeZoneConnection(0, -1, false), ERangeError);

    // The zone reads its connection back the same way: InputOf from the high byte and SubInputOf
    // from the low byte. The Set address 0x8000 reports input 0 and sub-input 0, so IsSetInput is
    // the only way to tell it apart from Z1.
    TKVRZone Z;
    Z.SetConnection(0x0302);
    EXPECT_EQ(Z.InputOf(), 3);
    EXPECT_EQ(Z.SubInputOf(), 2);
    EXPECT_FALSE(Z.IsSetInput());
    Z.SetConnection(0x8000);
    EXPECT_TRUE(Z.IsSetInput());
    EXPECT_EQ(Z.InputOf(), 0);
    EXPECT_EQ(Z.SubInputOf(), 0);
}

TEST_F(EUModel, RegistrationClassesAndTemplates)
{
    // Cells is a reference to the live registry list, so it would show any classes that the second
    // registration added.
    const auto &Cells = ClassRegistry().CellClasses();
    const size_t Before = Cells.size();
    RegisterEUFamilies(); // a second time changes nothing
    EXPECT_EQ(Cells.size(), Before);

    struct Case {
        int32_t ID;
        const char *Name;
        bool Creatable;
    } Cases[] = {
        {106, "TCustomEUZone", true},   {107, "TCustomEUGroup", false}, {108, "TCustomEUTM", true},
        {109, "TCustomEUDevice", false}, {110, "TKVRZone", true},       {111, "TKVRGroup", true},
        {112, "TKVRTM", true},           {113, "TKVRDevice", true},     {114, "TLorin612Zone", true},
        {115, "TLorin612Group", true},   {116, "TLorin612TM", true},    {117, "TLorin612Device", true},
    };
    // Each ID from 106 to 117 must resolve to its class name. The two bases TCustomEUGroup and
    // TCustomEUDevice have no factory, so nothing can create them from a stored file.
    for (const Case &C : Cases) {
        const TCellClass *Cls = FindClassByID(C.ID);
        ASSERT_NE(Cls, nullptr) << C.ID;
        EXPECT_STREQ(Cls->Name, C.Name);
        EXPECT_EQ(bool(Cls->Factory), C.Creatable) << C.Name;
    }
    // Registration order: the bases, then Lorin612, then Kavora.
    auto Pos = [&](int32_t ID) {
        // Gives a class's index in registration order. A class that is missing would yield the
        // list size and break the ordering check.
        return std::find(Cells.begin(), Cells.end(), FindClassByID(ID)) - Cells.begin();
    };
    const int32_t Order[] = {106, 107, 108, 109, 114, 115, 116, 117, 110, 111, 112, 113};
    for (size_t i = 1; i < std::size(Order); ++i)
        EXPECT_LT(Pos(Order[i - 1]), Pos(Order[i])) << Order[i];

    // Only the two real device classes are listed at these IDs, Lorin612 first and then Kavora.
    // The base device 109 is not among them.
    std::vector<const TCellClass *> Devs;
    ListDeviceClasses(Devs);
    std::vector<int32_t> IDs;
    for (const TCellClass *C : Devs)
        if (C->ClassID >= 106)
            IDs.push_back(C->ClassID);
    EXPECT_EQ(IDs, (std::vector<int32_t>{117, 113}));
    EXPECT_EQ(FindDeviceClassByID(117), &TLorin612Device::StaticClass());
    // 110 is a zone class, so the device-only lookup returns null for it.
    EXPECT_EQ(FindDeviceClassByID(110), nullptr);
    EXPECT_EQ(NewLorin612()->DeviceTypeName(), QString::fromUtf8("ППК Лорин6-12"));
    EXPECT_EQ(NewKVR()->DeviceTypeName(), QString::fromUtf8("ППК Kavora"));
}

TEST_F(EUModel, NewDevicesAndElementDefaults)
{
    // A new Lorin612 device has one child, its key table, and TM() returns that child. Its groups
    // start empty, all six units are present (0x3F), and the new device is not marked as modified.
    auto L = NewLorin612(QStringLiteral("L"));
    ASSERT_EQ(L->ChildCount(), 1);
    EXPECT_NE(dynamic_cast<TLorin612TM *>(L->Child(0)), nullptr);
    EXPECT_EQ(L->TM(), L->Child(0));
    EXPECT_EQ(L->GroupCount(), 0);
    EXPECT_EQ(L->EUPresentMask(), 0x3F);
    EXPECT_EQ(L->Protocol(), 0);
    EXPECT_FALSE(L->GetModified());
    EXPECT_FALSE(L->Hidden());
    EXPECT_FALSE(L->TM()->Hidden());
    // Both relays start enabled, and every other relay field keeps the default of TEURele.
    for (int i = 0; i < 2; ++i) {
        TEURele Expected;
        Expected.Enabled = 1;
        EXPECT_EQ(L->GetRele(i), Expected);
    }

    // A new Kavora device starts with no units present, so only one group is available, as
    // FamilyLimits shows for mask 0.
    auto K = NewKVR();
    ASSERT_EQ(K->ChildCount(), 1);
    EXPECT_NE(dynamic_cast<TKVRTM *>(K->Child(0)), nullptr);
    EXPECT_EQ(K->EUPresentMask(), 0);
    EXPECT_EQ(K->Mode(), 0);
    EXPECT_EQ(K->ZoneInformativity(), 0);
    EXPECT_TRUE(K->RadioAddress().isEmpty());
    EXPECT_EQ(K->AvailableGroupCount(), 1);

    // CreateZone returns a zone of the device's own family that is not attached to anything yet.
    // Its relay reaction starts at 3, not 0.
    auto Z = K->CreateZone();
    EXPECT_NE(dynamic_cast<TKVRZone *>(Z.get()), nullptr);
    EXPECT_EQ(Z->Parent(), nullptr);
    EXPECT_EQ(Z->Connection(), 0);
    EXPECT_EQ(Z->Type(), 0);
    EXPECT_EQ(Z->RelayReaction(), 3);
    EXPECT_EQ(Z->Attribute(), 0);
    EXPECT_FALSE(Z->Hidden());
    auto G = L->CreateGroup();
    EXPECT_NE(dynamic_cast<TLorin612Group *>(G.get()), nullptr);
    EXPECT_EQ(G->Number() + G->ArmType() + G->EntryDelay() + G->ExitDelay() + G->Indicator(), 0);
    EXPECT_FALSE(G->Hidden());
    EXPECT_NE(dynamic_cast<TLorin612Zone *>(L->CreateZone().get()), nullptr);
    EXPECT_NE(dynamic_cast<TKVRGroup *>(K->CreateGroup().get()), nullptr);

    // The plain key table that the key table editor works on.
    TCustomEUTM T;
    EXPECT_EQ(T.MaxKeys(), 24);
    EXPECT_EQ(T.GetTM(24), TEUTMKey());
    EXPECT_FALSE(T.GetTMLock(8));
    EXPECT_EQ(T.GetCaption(), QStringLiteral("Touch Memory"));
}

// The present units are the mask bits below EUCount; a family of more than
// eight units (none exists) cannot ask for unit 8 and gets GetEUPresent's
// error.
TEST_F(EUModel, PresentUnitsFollowTheFamilySize)
{
    // Lets each case choose the unit count through EUCount while keeping the other test limits.
    struct TSizedEUDevice : TTestEUDevice {
        int32_t Units = 0;
        int32_t EUCount() const override { return Units; }
    };
    // The count is the number of set mask bits below Units. For example, Units 5 with 0x3A (bits
    // 1, 3, 4 and 5) counts bits 1, 3 and 4, which gives 3. Units 8 with 0x81 counts bits 0 and 7,
    // which gives 2.
    const struct {
        int32_t Units;
        uint8_t Mask;
        int32_t Present;
    } Cases[] = {{0, 0xFF, 0}, {1, 0xFE, 0}, {1, 0x01, 1}, {2, 0xFF, 2}, {5, 0x3A, 3}, {8, 0xFF, 8}, {8, 0x81, 2}};
    for (const auto &C : Cases) {
        TSizedEUDevice D;
        D.Units = C.Units;
        D.SetEUPresentMask(C.Mask);
        EXPECT_EQ(D.EUPresentCount(), C.Present) << C.Units << " " << int(C.Mask);
    }
    // With nine units the count asks about unit 8, and GetEUPresent refuses it even though only
    // bit 0 of the mask is set.
    TSizedEUDevice Nine;
    Nine.Units = 9;
    Nine.SetEUPresentMask(0x01);
    EXPECT_EQ(MessageOf([&] { Nine.EUPresentCount(); }),
              QStringLiteral("TCustomEUDevice.GetEUPresent: invalid EU number"));
}

// The table fits these formulas. Kavora allows 9 + 3·n zones and min(n + 1, 8) groups, so mask
// 0x07 (n = 3) gives 18 and 4. Lorin612 allows 8 + 3·n zones and n groups, so 0x05 gives 14 and 2.
// For Lorin612, bits 6 and 7 (0xC0) lie past its six units and count for nothing.
TEST_F(EUModel, FamilyLimits)
{
    struct Case {
        bool Kavora;
        uint8_t Mask;
        int32_t MaxZones, Available, EUPresent;
    } Cases[] = {
        {true, 0xFF, 33, 8, 8}, {true, 0x00, 9, 1, 0},  {true, 0x07, 18, 4, 3},   {true, 0x7F, 30, 8, 7},
        {false, 0x3F, 26, 6, 6}, {false, 0x00, 8, 0, 0}, {false, 0xC0, 8, 0, 0}, {false, 0x05, 14, 2, 2},
    };
    for (const Case &C : Cases) {
        std::unique_ptr<TCustomEUDevice> D;
        if (C.Kavora)
            D = NewKVR();
        else
            D = NewLorin612();
        D->SetEUPresentMask(C.Mask);
        SCOPED_TRACE(testing::Message() << (C.Kavora ? "Kavora " : "Lorin612 ") << int(C.Mask));
        EXPECT_EQ(D->EUPresentCount(), C.EUPresent);
        EXPECT_EQ(D->MaxZoneCount(), C.MaxZones);
        EXPECT_EQ(D->AvailableGroupCount(), C.Available);
        // The family constants do not depend on the mask. Both families report an EESize of 256.
        EXPECT_EQ(D->EUCount(), C.Kavora ? 8 : 6);
        EXPECT_EQ(D->MaxGroupCount(), C.Kavora ? 8 : 6);
        EXPECT_EQ(D->MaxInputCount(), C.Kavora ? 33 : 26);
        EXPECT_EQ(D->EESize(), 256);
    }
}

TEST_F(EUModel, ExpansionUnitPresence)
{
    // The default Lorin612 mask includes unit 5. Even with 0xFF, units 6 and 7 read absent because
    // the family has only six units.
    auto L = NewLorin612();
    EXPECT_TRUE(L->GetEUPresent(5));
    L->SetEUPresentMask(0xFF);
    EXPECT_FALSE(L->GetEUPresent(6)); // S1 and S2 never carry a unit
    EXPECT_FALSE(L->GetEUPresent(7));
    // Unit numbers outside 0..7 are errors for GetEUPresent. SetEUPresent is stricter and also
    // refuses 6, which is past this family's own units.
    EXPECT_EQ(MessageOf([&] { L->GetEUPresent(8); }), QStringLiteral("TCustomEUDevice.GetEUPresent: invalid EU number"));
    EXPECT_EQ(MessageOf([&] { L->GetEUPresent(-1); }), QStringLiteral("TCustomEUDevice.GetEUPresent: invalid EU number"));
    EXPECT_EQ(MessageOf([&] { L->SetEUPresent(6, true); }),
              QStringLiteral("TCustomEUDevice.SetEUPresent: invalid EU number"));

    // SetEUPresent sets or clears one bit: units 7 and 2 give 0x84, and clearing 7 leaves 0x04.
    // Unlike SetEUPresentMask, it never marks the device as modified.
    auto K = NewKVR();
    K->SetEUPresent(7, true);
    K->SetEUPresent(2, true);
    EXPECT_EQ(K->EUPresentMask(), 0x84);
    EXPECT_FALSE(K->GetModified()); // never marks
    K->SetEUPresent(7, false);
    EXPECT_EQ(K->EUPresentMask(), 0x04);
    EXPECT_TRUE(K->GetEUPresent(2));
    EXPECT_FALSE(K->GetEUPresent(7));
    EXPECT_FALSE(K->GetModified());
}

TEST_F(EUModel, SettersMarkOnlyOnChange)
{
    auto K = NewKVR();
    // A Kavora group numbered 1 holding one zone at connection 0. The device's modified flag is
    // read for changes made anywhere in this tree.
    TCustomEUGroup *G = AddEUGroup(*K, 1);
    TCustomEUZone *Z = AddEUZone(*G, 0);
    TCustomEUTM *T = K->TM();
    K->SetModified(false);

    // Same passes each setter the value already stored: the defaults, or the number 1 that
    // AddEUGroup gave. Changed passes a new value. The setters must mark only when the value
    // really changes.
    struct Case {
        const char *Name;
        std::function<void()> Same, Changed;
    } Cases[] = {
        {"SetConnection", [&] { Z->SetConnection(0); }, [&] { Z->SetConnection(0x0100); }},
        {"SetType", [&] { Z->SetType(0); }, [&] { Z->SetType(1); }},
        {"SetRelayReaction", [&] { Z->SetRelayReaction(3); }, [&] { Z->SetRelayReaction(1); }},
        {"SetAttribute", [&] { Z->SetAttribute(0); }, [&] { Z->SetAttribute(2); }},
        {"SetNumber", [&] { G->SetNumber(1); }, [&] { G->SetNumber(2); }},
        {"SetArmType", [&] { G->SetArmType(0); }, [&] { G->SetArmType(3); }},
        {"SetEntryDelay", [&] { G->SetEntryDelay(0); }, [&] { G->SetEntryDelay(8); }},
        {"SetExitDelay", [&] { G->SetExitDelay(0); }, [&] { G->SetExitDelay(8); }},
        {"SetIndicator", [&] { G->SetIndicator(0); }, [&] { G->SetIndicator(8); }},
        {"SetProtocol", [&] { K->SetProtocol(0); }, [&] { K->SetProtocol(1); }},
        {"SetEUPresentMask", [&] { K->SetEUPresentMask(0); }, [&] { K->SetEUPresentMask(1); }},
        {"SetMode", [&] { K->SetMode(0); }, [&] { K->SetMode(3); }},
        {"SetRadioAddress", [&] { K->SetRadioAddress(QString()); }, [&] { K->SetRadioAddress(QStringLiteral("1")); }},
        {"SetName", [&] { Z->SetName(QString()); }, [&] { Z->SetName(QStringLiteral("x")); }},
    };
    // The cases run in order on the same cells, so each Changed value is still in place after the
    // loop, as the three checks below confirm.
    for (const Case &C : Cases) {
        K->SetModified(false);
        C.Same();
        EXPECT_FALSE(K->GetModified()) << C.Name;
        C.Changed();
        EXPECT_TRUE(K->GetModified()) << C.Name;
    }
    EXPECT_EQ(Z->Connection(), 0x0100);
    EXPECT_EQ(G->Indicator(), 8);
    EXPECT_EQ(K->Mode(), 3);

    // These always mark, also with the stored value.
    const std::function<void()> Always[] = {
        [&] { T->SetTM(24, T->GetTM(24)); },
        [&] { T->SetTMLock(1, T->GetTMLock(1)); },
        [&] { K->SetRele(1, K->GetRele(1)); },
    };
    for (const auto &F : Always) {
        K->SetModified(false);
        F();
        EXPECT_TRUE(K->GetModified());
    }
}

TEST_F(EUModel, KeyTableAccessAndIndexErrors)
{
    // Mode 3 lowers MaxKeys to 23. SetTM and GetTM still accept slot 24, because their index check
    // covers 1..24 and not MaxKeys.
    auto K = NewKVR();
    TCustomEUTM *T = K->TM();
    K->SetMode(3);
    EXPECT_EQ(T->MaxKeys(), 23);
    TEUTMKey Key;
    Key.Code[0] = 0x12;
    Key.Code[5] = 0xAB;
    Key.Master = 1;
    Key.InGroup[7] = 1;
    T->SetTM(24, Key); // beyond MaxKeys, still stored
    EXPECT_EQ(T->GetTM(24), Key);
    T->SetTMLock(8, true);
    EXPECT_TRUE(T->GetTMLock(8));
    EXPECT_FALSE(T->GetTMLock(7));
    K->SetMode(0);
    EXPECT_EQ(T->MaxKeys(), 24);

    // A Kavora key table with no device behind it falls back to all 24 slots.
    TKVRTM Loose; // no device: all slots
    EXPECT_EQ(Loose.MaxKeys(), 24);
    EXPECT_EQ(NewLorin612()->TM()->MaxKeys(), 24);

    // The valid ranges are key slots 1..24, locks 1..8 and relays 0..1. Each method names itself
    // in its error text.
    struct Case {
        std::function<void()> F;
        const char *Msg;
    } Cases[] = {
        {[&] { T->GetTM(0); }, "TCustomEUTM.GetTM: Index out of range"},
        {[&] { T->GetTM(25); }, "TCustomEUTM.GetTM: Index out of range"},
        {[&] { T->SetTM(0, Key); }, "TCustomEUTM.SetTM: Index out of range"},
        {[&] { T->SetTM(25, Key); }, "TCustomEUTM.SetTM: Index out of range"},
        {[&] { T->GetTMLock(0); }, "TCustomEUTM.GetTMLock: Index out of range"},
        {[&] { T->GetTMLock(9); }, "TCustomEUTM.GetTMLock: Index out of range"},
        {[&] { T->SetTMLock(0, true); }, "TCustomEUTM.SetTMLock: Index out of range"},
        {[&] { T->SetTMLock(9, true); }, "TCustomEUTM.SetTMLock: Index out of range"},
        {[&] { K->GetRele(2); }, "TCustomEUDevice.GetRele: Index out of range"},
        {[&] { K->GetRele(-1); }, "TCustomEUDevice.GetRele: Index out of range"},
        {[&] { K->SetRele(2, TEURele()); }, "TCustomEUDevice.SetRele: Index out of range"},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(MessageOf(C.F), QString::fromLatin1(C.Msg));

    TEURele R;
    R.Enabled = 1;
    R.OnDelay = 10;
    R.WorkTime = 118;
    R.Watch = 1;
    R.Special = 1;
    R.Switching = 4;
    // A relay round-trips with every field. Relay 0 keeps its defaults, so it differs.
    K->SetRele(1, R);
    EXPECT_EQ(K->GetRele(1), R);
    EXPECT_NE(K->GetRele(0), R);
}

// Each refusal: the message, and the tree and the cell as they were.
TEST_F(EUModel, ChildRefusals)
{
    // Shared fixtures: one group numbered 1 in each family, a Lorin612 zone at Z1.1, and a
    // test-family device with units 0 and 1 and group 1. The messages show which check fires
    // first. For example, a second TKVRTM passes the Kavora type check and is then refused by the
    // base device as a duplicate key table.
    auto L = NewLorin612();
    auto K = NewKVR();
    TCustomEUGroup *LG = AddEUGroup(*L, 1);
    TCustomEUGroup *KG = AddEUGroup(*K, 1);
    TCustomEUZone *LZ = AddEUZone(*LG, Conn(0, 0));
    TTestEUDevice Base;
    Base.SetEUPresentMask(0x03);
    TCustomEUGroup *BG = AddEUGroup(Base, 1);

    struct Case {
        const char *What;
        TCfgCell *Parent;
        // Removing a zone that has the same address as LZ but is a different object passes the
        // group's address check. The underlying list then fails with its own message.
        std::function<TCfgCell *()> Make; // the cell offered; owned by the test
        bool Remove;
        const char *Msg;
    } Cases[] = {
        {"zone add", LZ, [&] { return L->CreateZone().release(); }, false,
         "TCustomEUZone.AddChild: Does not support childs"},
        {"zone remove", LZ, [&] { return L->CreateZone().release(); }, true,
         "TCustomEUZone.RemoveChild: Does not support childs"},
        {"key table add", L->TM(), [&] { return L->CreateZone().release(); }, false,
         "TCustomEUTM.AddChild: Does not support childs"},
        {"key table remove", L->TM(), [&] { return L->CreateZone().release(); }, true,
         "TCustomEUTM.RemoveChild: Does not support childs"},
        {"Lorin612 group, Kavora zone", LG, [&] { return K->CreateZone().release(); }, false,
         "TLorin612Group.AddChild: Can add only TLorin612Zones"},
        {"Lorin612 group, remove Kavora zone", LG, [&] { return K->CreateZone().release(); }, true,
         "TLorin612Group.RemoveChild: Can remove only TLorin612Zones"},
        {"Kavora group, Lorin612 zone", KG, [&] { return L->CreateZone().release(); }, false,
         "TKVRGroup.AddChild: Can add only TKVRZones"},
        {"Kavora group, remove Lorin612 zone", KG, [&] { return L->CreateZone().release(); }, true,
         "TKVRGroup.RemoveChild: Can remove only TKVRZones"},
        {"Lorin612 device, Kavora group", L.get(), [&] { return K->CreateGroup().release(); }, false,
         "TLorin612Device.AddChild: Operates only TLorin612Group or TLorin612TM"},
        {"Lorin612 device, Kavora key table", L.get(), [&] { return new TKVRTM; }, false,
         "TLorin612Device.AddChild: Operates only TLorin612Group or TLorin612TM"},
        {"Lorin612 device, remove zone", L.get(), [&] { return L->CreateZone().release(); }, true,
         "TLorin612Device.RemoveChild: Operates only TLorin612Group or TLorin612TM"},
        {"Kavora device, plain key table", K.get(), [&] { return new TCustomEUTM; }, false,
         "TKVRDevice.AddChild: Operates only TKVRGroup or TKVRTM"},
        {"Kavora device, remove Lorin612 group", K.get(), [&] { return L->CreateGroup().release(); }, true,
         "TKVRDevice.RemoveChild: Operates only TKVRGroup or TKVRTM"},
        {"Kavora device, second key table", K.get(), [&] { return new TKVRTM; }, false,
         "TCustomEUDevice.AddChild: TM is already present"},
        {"Kavora device, same group number", K.get(),
         [&] {
             auto G = K->CreateGroup();
             G->SetNumber(1);
             return G.release();
         },
         false, "TCustomEUDevice.AddChild: The same group is present"},
        {"Kavora device, foreign key table", K.get(), [&] { return new TKVRTM; }, true,
         "TCustomEUDevice.RemoveChild: Invalid object reference"},
        {"Kavora device, group not present", K.get(),
         [&] {
             auto G = K->CreateGroup();
             G->SetNumber(2);
             return G.release();
         },
         true, "TCustomEUDevice.RemoveChild: No group present"},
        {"Lorin612 group, same zone", LG,
         [&] {
             auto Z = L->CreateZone();
             Z->SetConnection(Conn(0, 0));
             return Z.release();
         },
         false, "TCustomEUGroup.AddChild: The same zone is present"},
        {"Lorin612 group, zone not present", LG,
         [&] {
             auto Z = L->CreateZone();
             Z->SetConnection(Conn(1, 0));
             return Z.release();
         },
         true, "TCustomEUGroup.RemoveChild: No zone present"},
        {"Lorin612 group, zone with a used address that is not its own", LG,
         [&] {
             auto Z = L->CreateZone();
             Z->SetConnection(Conn(0, 0));
             return Z.release();
         },
         true, "no such cell in list"},
        {"base group, key table", BG, [&] { return new TCustomEUTM; }, false,
         "TCustomEUGroup.AddChild: Can add only TCustomEUZone objects"},
        {"base group, remove key table", BG, [&] { return new TCustomEUTM; }, true,
         "TCustomEUGroup.RemoveChild: Can remove only TCustomEUZone objects"},
        {"base group, remove from empty", BG, [&] { return new TCustomEUZone; }, true,
         "TCustomEUGroup.RemoveChild: No zones defined for this group"},
        {"base device, plain cell", &Base, [&] { return new TCfgCell; }, false,
         "TCustomEUDevice.AddChild: Can add only TCustomEUGroup or TCustomEUTM objects"},
        {"base device, remove plain cell", &Base, [&] { return new TCfgCell; }, true,
         "TCustomEUDevice.RemoveChild: Can remove only TCustomEUGroup or TCustomEUTM objects"},
    };
    // Sums the children of every parent that the cases touch, so any partial add or remove shows
    // up as a change.
    auto Count = [&] {
        return L->ChildCount() + LG->ChildCount() + K->ChildCount() + KG->ChildCount() + Base.ChildCount() +
               BG->ChildCount();
    };
    const int Before = Count();
    for (const Case &C : Cases) {
        // The offered cell is always freshly made and detached. A refusal must leave it detached,
        // and the unique_ptr frees it at the end of the iteration.
        std::unique_ptr<TCfgCell> Cell(C.Make());
        const QString Msg = MessageOf([&] {
            if (C.Remove)
                C.Parent->RemoveChild(Cell.get());
            else
                C.Parent->AddChild(Cell.get());
        });
        EXPECT_EQ(Msg, QString::fromLatin1(C.Msg)) << C.What;
        EXPECT_EQ(Cell->Parent(), nullptr) << C.What;
        EXPECT_EQ(Count(), Before) << C.What;
    }

    // A base device without groups.
    TTestEUDevice Empty;
    auto G = std::make_unique<TCustomEUGroup>();
    EXPECT_EQ(MessageOf([&] { Empty.RemoveChild(G.get()); }), QStringLiteral("TCustomEUDevice.RemoveChild: No groups defined"));
    // A group outside a device takes no zones.
    auto Z = K->CreateZone();
    EXPECT_EQ(MessageOf([&] { G->AddChild(Z.get()); }),
              QStringLiteral("TCustomEUGroup.Device: the group does not belong to a device"));
    EXPECT_EQ(Z->Parent(), nullptr);
}

// Elements that are no zones (a damaged file may hang any element below a
// group) do not count toward the device's zone limit.
TEST_F(EUModel, ZoneLimitCountsOnlyZones)
{
    // With no units Lorin612 allows 8 zones. Seven real zones plus three TLorin6Zone cells, hung
    // through the base AddChild past the group's type check, give ten children but a zone total of
    // 7.
    auto L = NewLorin612();
    L->SetEUPresentMask(0); // at most 8 zones
    TCustomEUGroup *G = AddEUGroup(*L, 1);
    for (int i = 0; i < 7; ++i)
        AddEUZone(*G, Conn(i, 0));
    for (uint16_t n = 0; n < 3; ++n) {
        auto Other = std::make_unique<TLorin6Zone>();
        Other->SetNumber(n);
        G->TCfgCell::AddChild(Other.get()); // past the group's own rules
        Other.release();
    }
    ASSERT_EQ(G->ChildCount(), 10);
    EXPECT_EQ(L->TotalZoneCount(), 7);
    // The eighth real zone reaches the limit, so the ninth is refused even though its address Z7.2
    // is free.
    AddEUZone(*G, Conn(7, 0));
    EXPECT_EQ(L->TotalZoneCount(), 8);
    auto Z = L->CreateZone();
    Z->SetConnection(Conn(6, 1));
    EXPECT_EQ(MessageOf([&] { G->AddChild(Z.get()); }), QStringLiteral("TCustomEUGroup.AddChild: TotalZoneCount reached"));
    EXPECT_EQ(L->TotalZoneCount(), 8);
}

TEST_F(EUModel, GroupAndZoneLimits)
{
    // Lorin612 without units: at most 8 zones over all groups, six groups.
    auto L = NewLorin612();
    // Six groups fill MaxGroupCount, so a seventh group with a new number is refused.
    L->SetEUPresentMask(0);
    for (uint16_t n = 1; n <= 6; ++n)
        AddEUGroup(*L, n);
    {
        auto G = L->CreateGroup();
        G->SetNumber(7);
        EXPECT_EQ(MessageOf([&] { L->AddChild(G.get()); }), QStringLiteral("TCustomEUDevice.AddChild: MaxGroupCount reached"));
    }
    // Eight zones in group 0 reach the device limit of 8 + 3·0. An empty group is then refused
    // too, because the limit counts every group.
    for (int i = 0; i < 8; ++i)
        AddEUZone(*L->Group(0), Conn(i, 0));
    EXPECT_EQ(L->TotalZoneCount(), 8);
    // Refused even for an empty group once the device total is reached.
    auto Z = L->CreateZone();
    Z->SetConnection(Conn(5, 1));
    EXPECT_EQ(MessageOf([&] { L->Group(3)->AddChild(Z.get()); }), QStringLiteral("TCustomEUGroup.AddChild: TotalZoneCount reached"));
    EXPECT_EQ(L->Group(3)->ZoneCount(), 0);

    // The same input in two groups is accepted here (the validation rejects it).
    auto K = NewKVR();
    // The same address Conn(3, 0) is accepted in two groups. The device-wide lookup returns the
    // zone of the first group, and each group's own lookup finds only its own zone.
    TCustomEUGroup *A = AddEUGroup(*K, 1);
    TCustomEUGroup *B = AddEUGroup(*K, 2);
    TCustomEUZone *ZA = AddEUZone(*A, Conn(3, 0));
    TCustomEUZone *ZB = AddEUZone(*B, Conn(3, 0));
    EXPECT_EQ(K->ZoneByConnection(Conn(3, 0)), ZA);
    EXPECT_EQ(B->ZoneByConnection(Conn(3, 0)), ZB);

    // Removing gives the element back, detached and whole.
    B->RemoveChild(ZB);
    std::unique_ptr<TCfgCell> Owned(ZB);
    EXPECT_EQ(ZB->Parent(), nullptr);
    EXPECT_EQ(B->ZoneCount(), 0);
    K->RemoveChild(B);
    std::unique_ptr<TCfgCell> OwnedG(B);
    EXPECT_EQ(K->GroupCount(), 1);
    TCustomEUTM *T = K->TM();
    K->RemoveChild(T);
    std::unique_ptr<TCfgCell> OwnedT(T);
    EXPECT_EQ(K->TM(), nullptr);
    K->AddChild(OwnedT.release());
    EXPECT_EQ(K->TM(), T);
}

TEST_F(EUModel, Lookups)
{
    // AddEUGroup's third and fourth arguments are the arm type and the indicator, so G1 gets
    // indicator 4 and G2 gets indicator 5. Z3 sits on the Set input.
    auto K = NewKVR();
    K->SetEUPresentMask(0xFF);
    TCustomEUGroup *G1 = AddEUGroup(*K, 1, 0, 4);
    TCustomEUGroup *G2 = AddEUGroup(*K, 2, 0, 5);
    TCustomEUZone *Z1 = AddEUZone(*G1, Conn(0, 1));
    TCustomEUZone *Z2 = AddEUZone(*G2, Conn(0, 2));
    TCustomEUZone *Z3 = AddEUZone(*G2, 0x8000);

    EXPECT_EQ(K->GroupCount(), 2);
    EXPECT_EQ(K->Group(0), G1); // the key table, first child, is skipped
    EXPECT_EQ(K->Group(1), G2);
    // Group indexes only groups and returns null past either end. Zone throws EListError instead.
    EXPECT_EQ(K->Group(2), nullptr);
    EXPECT_EQ(K->Group(-1), nullptr);
    EXPECT_EQ(K->TotalZoneCount(), 3);
    EXPECT_EQ(G2->ZoneCount(), 2);
    EXPECT_EQ(G2->Zone(0), Z2);
    EXPECT_EQ(G2->Zone(1), Z3);
    EXPECT_THROW(G2->Zone(2), EListError);
    EXPECT_THROW(G2->Zone(-1), EListError);
    EXPECT_EQ(K->ZoneByConnection(Conn(0, 1)), Z1);
    EXPECT_EQ(K->ZoneByConnection(0x8000), Z3);
    EXPECT_EQ(K->ZoneByConnection(Conn(0, 3)), nullptr);
    // A group's lookup searches only its own zones, while the device's lookup searches every
    // group.
    EXPECT_EQ(G1->ZoneByConnection(Conn(0, 2)), nullptr);
    EXPECT_EQ(K->GroupByNumber(2), G2);
    EXPECT_EQ(K->GroupByNumber(3), nullptr);
    EXPECT_EQ(K->GroupByIndicator(4), G1);
    EXPECT_EQ(K->GroupByIndicator(0), nullptr);
    EXPECT_EQ(Z1->Device().GroupCount(), 2);
    // With several matches the last in list order.
    G2->SetNumber(1);
    G2->SetIndicator(4);
    EXPECT_EQ(K->GroupByNumber(1), G2);
    EXPECT_EQ(K->GroupByIndicator(4), G2);
}

TEST_F(EUModel, FreeZoneConnection)
{
    // Unit on Z1 only, zones on Z1.1 and Z1.3: Z1.2; with Z1.1..Z1.4: Z2.
    {
        auto K = NewKVR();
        // The unit on Z1 gives input 0 four sub-inputs. Z1.1 is taken in G and Z1.3 in H, so the
        // search, which covers every group, offers the first free one, Z1.2 (0x0001). Once all
        // four sub-inputs are used it moves to input 1 sub-input 0, 0x0100.
        K->SetEUPresentMask(0x01);
        TCustomEUGroup *G = AddEUGroup(*K, 1);
        TCustomEUGroup *H = AddEUGroup(*K, 2);
        AddEUZone(*G, Conn(0, 0));
        AddEUZone(*H, Conn(0, 2)); // the search covers the whole device
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x0001);
        AddEUZone(*G, Conn(0, 1));
        AddEUZone(*G, Conn(0, 3));
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x0100);
    }
    // Kavora without units: Z1..Z8, then the Set input, then the error.
    {
        auto K = NewKVR();
        TCustomEUGroup *G = AddEUGroup(*K, 1);
        // With no units each input Z1..Z8 offers only sub-input 0. After those comes the Set
        // address 0x8000, which makes 9 candidates, equal to the zone limit. After that the search
        // fails.
        for (int i = 0; i < 8; ++i) {
            const uint16_t C = G->GetFreeZoneConnection();
            EXPECT_EQ(C, Conn(i, 0));
            AddEUZone(*G, C);
        }
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x8000);
        AddEUZone(*G, 0x8000);
        EXPECT_EQ(MessageOf([&] { G->GetFreeZoneConnection(); }),
                  QStringLiteral("TCustomEUGroup.GetFreeZoneConnection : no free zone found"));
    }
    // Lorin612 with all units and all 24 sub-inputs used: S1, S2, error.
    {
        auto L = NewLorin612();
        TCustomEUGroup *G = AddEUGroup(*L, 1);
        // With six units, inputs 0..5 give 6 × 4 = 24 candidates in order, for example i = 5 gives
        // Conn(1, 1). Then come S1 (0x0600) and S2 (0x0700), which makes 26, the MaxInputCount of
        // Lorin612.
        for (int i = 0; i < 24; ++i) {
            const uint16_t C = G->GetFreeZoneConnection();
            EXPECT_EQ(C, Conn(i / 4, i % 4));
            AddEUZone(*G, C);
        }
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x0600);
        AddEUZone(*G, 0x0600);
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x0700);
        AddEUZone(*G, 0x0700);
        EXPECT_EQ(MessageOf([&] { G->GetFreeZoneConnection(); }),
                  QStringLiteral("TCustomEUGroup.GetFreeZoneConnection : no free zone found"));
        // S1 is offered again once its zone is gone.
        TCustomEUZone *S1 = L->ZoneByConnection(0x0600);
        G->RemoveChild(S1);
        delete S1;
        EXPECT_EQ(G->GetFreeZoneConnection(), 0x0600);
    }
    // A group outside a device.
    TLorin612Group Loose;
    EXPECT_EQ(MessageOf([&] { Loose.GetFreeZoneConnection(); }),
              QStringLiteral("TCustomEUGroup.Device: the group does not belong to a device"));
    TKVRGroup LooseK;
    EXPECT_EQ(MessageOf([&] { LooseK.GetFreeZoneConnection(); }),
              QStringLiteral("TCustomEUGroup.Device: the group does not belong to a device"));
}

// Only a zone of exactly the candidate address takes it: the Set input bit,
// a sub-input beyond 3 or a sub-input on an input without a unit leave the
// candidates of that input free.
TEST_F(EUModel, FreeZoneConnectionIgnoresAddressesThatAreNoCandidates)
{
    auto K = NewKVR();
    TCustomEUGroup *G = AddEUGroup(*K, 1);
    // None of these addresses is a candidate. 0x8100 is the Set bit with input 1, 0x0004 and
    // 0x0104 have sub-input 4, 0x0001 is a sub-input on an input with no unit, and 0x01FF is out
    // of range. So Z1 (0x0000) stays free, and after it Z2 (0x0100).
    for (uint16_t C : {uint16_t(0x8000), uint16_t(0x8100), uint16_t(0x0004), uint16_t(0x0104), uint16_t(0x0001),
                       uint16_t(0x01FF)})
        AddEUZone(*G, C);
    EXPECT_EQ(G->GetFreeZoneConnection(), 0x0000);
    AddEUZone(*G, 0x0000);
    EXPECT_EQ(G->GetFreeZoneConnection(), 0x0100);
    // With a unit on Z1 its sub-input 2 is taken, 3 is the next.
    K->SetEUPresentMask(0x01);
    EXPECT_EQ(G->GetFreeZoneConnection(), 0x0002);
}

TEST_F(EUModel, FreeZoneConnectionInForeignDevice)
{
    // A Kavora group that a file put below a Lorin612 device.
    auto K = NewKVR();
    AddEUGroup(*K, 1);
    // Saves a Kavora tree holding one group, then loads it from offset 4 of the buffer into a
    // Lorin612 device whose default children were cleared, so the loaded group ends up under the
    // other family's device.
    TMemBuffer Buf(TreeSize(K.get()));
    SaveTree(K.get(), Buf);
    Buf.SetPosition(4);
    auto L = NewLorin612();
    L->ClearChildren();
    LoadTree(L.get(), Buf);
    ASSERT_EQ(L->GroupCount(), 1);
    ASSERT_NE(dynamic_cast<TKVRGroup *>(L->Group(0)), nullptr);
    // The Kavora group's search needs a Kavora device and fails with the typecast error under a
    // Lorin612 device.
    EXPECT_EQ(MessageOf([&] { L->Group(0)->GetFreeZoneConnection(); }), QStringLiteral("Invalid class typecast"));
}

TEST_F(EUModel, ZoneCaptions)
{
    auto K = NewKVR();
    // Both devices have a unit only on Z3 (input 2), so only Z3 addresses show a sub-input number.
    // 0x0201 shows as Z3.2, while 0x0400 shows Z5. with nothing after the dot.
    K->SetEUPresentMask(0x04); // a unit on Z3
    TCustomEUGroup *G = AddEUGroup(*K, 1);
    auto L = NewLorin612();
    L->SetEUPresentMask(0x04);
    TCustomEUGroup *LG = AddEUGroup(*L, 1);
    struct Case {
        TCustomEUGroup *Group;
        uint16_t C, Type, Attr;
        const char *Name, *Caption;
    } Cases[] = {
        {G, 0x0201, 0, 1, "Окно", "Вход Z3.2  (24ч.) Окно"},
        {G, 0x0400, 0, 0, "Дверь", "Вход Z5.Дверь"},
        {G, 0x0000, 1, 2, "A", "Вход Z1. (Точка) A"},
        {G, 0x0100, 0, 3, "", "Вход Z2. (Путь) "},
        {G, 0x0203, 2, 1, "Ключ", "Вход Z3.4  (Set)"},
        {G, 0x8000, 0, 1, "Имя", "Вход Set ППК"},
        {G, 0x0700, 2, 0, "", "Вход Z8. (Set)"},
        {LG, 0x0600, 0, 1, "Окно", "Вход S1. (24ч.) Окно"},
        {LG, 0x0700, 2, 0, "Окно", "Вход S2. (Set)"},
        {LG, 0x0200, 0, 0, "Окно", "Вход Z3.1Окно"},
        {LG, 0x0203, 0, 2, "Б", "Вход Z3.4 (Точка) Б"},
        {LG, 0x0500, 0, 0, "В", "Вход Z6.В"},
    };
    for (const Case &C : Cases) {
        TCustomEUZone *Z = AddEUZone(*C.Group, C.C, C.Type, C.Attr, 3, QString::fromUtf8(C.Name));
        EXPECT_EQ(Z->GetCaption(), QString::fromUtf8(C.Caption));
    }
    // Attribute 4 is past the four attribute suffixes, so building the caption raises ERangeError.
    TCustomEUZone *Bad = AddEUZone(*G, 0x0300, 0, 4);
    EXPECT_THROW(Bad->GetCaption(), ERangeError);
    TCustomEUZone *BadL = AddEUZone(*LG, 0x0300, 0, 4);
    EXPECT_THROW(BadL->GetCaption(), ERangeError);

    // A zone needs its group to build a caption, so a zone that is not attached fails.
    TKVRZone Loose;
    EXPECT_EQ(MessageOf([&] { Loose.GetCaption(); }),
              QStringLiteral("TCustomEUZone.Group: the zone does not belong to a group"));
    TLorin612Zone LooseL;
    EXPECT_EQ(MessageOf([&] { LooseL.GetCaption(); }),
              QStringLiteral("TCustomEUZone.Group: the zone does not belong to a group"));
}

TEST_F(EUModel, GroupDeviceAndKeyTableCaptions)
{
    auto K = NewKVR(QStringLiteral("Склад"));
    struct Case {
        uint16_t Number, Arm, Entry, Exit;
        const char *Caption;
    } Cases[] = {
        {2, 3, 8, 240, "Группа 2. (Set или TM, 6 сек.,4 мин.)"},
        {1, 0, 0, 32, "Группа 1. (Set, 0,30 сек.)"},
        {3, 1, 152, 4, "Группа 3. (TM, 2.5 мин,0)"},
        {4, 2, 212, 92, "Группа 4. (Set и TM, 3.5 мин,1.5 мин.)"},
    };
    for (const Case &C : Cases) {
        // The arguments are number, arm type, indicator (0), entry delay and exit delay. Delays
        // show with their DelayTable caption: 8 is 6 seconds and 240 is 4 minutes. A delay of 0,
        // or 4, which is not in the table, shows as 0.
        TCustomEUGroup *G = AddEUGroup(*K, C.Number, C.Arm, 0, C.Entry, C.Exit);
        EXPECT_EQ(G->GetCaption(), QString::fromUtf8(C.Caption));
    }
    // Arm type 4 is past the four arm names, so the caption raises ERangeError.
    K->Group(0)->SetArmType(4);
    EXPECT_THROW(K->Group(0)->GetCaption(), ERangeError);
    EXPECT_EQ(K->GetCaption(), QString::fromUtf8("ППК Kavora: Склад"));
    EXPECT_EQ(NewLorin612(QStringLiteral("A"))->GetCaption(), QString::fromUtf8("ППК Лорин6-12: A"));
    EXPECT_EQ(K->TM()->GetCaption(), QStringLiteral("Touch Memory"));
}

TEST_F(EUModel, ValueTables)
{
    EXPECT_EQ(EUZoneTypeNames(), (QStringList{QString::fromUtf8("Обычный"), QString::fromUtf8("Обрыв-Норма"), "Set"}));
    EXPECT_EQ(EUArmTypeNames(), (QStringList{"Set", "TM", QString::fromUtf8("Set и TM"), QString::fromUtf8("Set или TM")}));
    EXPECT_EQ(EUZoneAttributeNames().size(), 4);
    EXPECT_EQ(EUZoneAttributeNames()[2], QString::fromUtf8("Точка входа/Путь выхода"));
    EXPECT_EQ(EUZoneAttributeSuffix(0), QString());
    EXPECT_EQ(EUZoneAttributeSuffix(3), QString::fromUtf8(" (Путь) "));
    EXPECT_THROW(EUZoneAttributeSuffix(4), ERangeError);
    EXPECT_EQ(EUIndicatorNames().size(), 9);
    EXPECT_EQ(EUIndicatorNames()[0], QString::fromUtf8("УР 1"));
    EXPECT_EQ(EUIndicatorNames()[8], QString::fromUtf8("LED ППК"));
    EXPECT_EQ(EUProtocolNames()[1], QString::fromUtf8("АИУС \"Ольха\""));
    EXPECT_EQ(EUSwitchingNames(), (QStringList{"0.5 c", "1 c", "2 c", "4 c", QString::fromUtf8("(нет)")}));
    EXPECT_EQ(KVRModeNames().size(), 4);
    EXPECT_EQ(KVRModeNames()[3], QString::fromUtf8("Радио \"Финсигнал\""));
    EXPECT_EQ(KVRZoneInformativityNames(), QStringList{QString::fromUtf8("КЗ, Норма, Обрыв")});
    const uint16_t Delays[] = {0, 8, 12, 16, 20, 32, 48, 60, 92, 120, 152, 180, 212, 240};
    // The delay values are the table's stored values in its order, and each has its own caption.
    for (int i = 0; i < DelayTable.Count(); ++i)
        EXPECT_EQ(DelayTable[i].Value, Delays[i]);
    EXPECT_EQ(DelayTable[0].Caption, QString::fromUtf8("(нет)"));
    EXPECT_EQ(DelayTable[10].Caption, QString::fromUtf8("2.5 мин"));

    // The relay reaction table has 30 entries with values 0..118. IndexOf returns 0 for a value it
    // does not hold, such as 7, which is the same result as for the real value 0 at index 0.
    const TCustomEUReleReactTime &R = EUReleReactTimes();
    EXPECT_EQ(R.Count(), 30);
    EXPECT_EQ(R.Value(0), 0);
    EXPECT_EQ(R.Value(1), 6);
    EXPECT_EQ(R.Value(29), 118);
    EXPECT_EQ(R.Text(0), QString::fromUtf8("(нет)"));
    EXPECT_EQ(R.Text(2), QStringLiteral("10"));
    EXPECT_EQ(R.IndexOf(118), 29);
    EXPECT_EQ(R.IndexOf(0), 0);
    EXPECT_EQ(R.IndexOf(7), 0);
    EXPECT_THROW(R.Value(30), ERangeError);
    EXPECT_THROW(R.Value(-1), ERangeError);
}

TEST_F(EUModel, DelaysAndRelayTimesAreThoseOfTheLorin6Panel)
{
    // All 14 delays, each as caption and stored value.
    const std::pair<const char *, uint16_t> Delays[] = {
        {"(нет)", 0},    {"6 сек.", 8},     {"10 сек.", 12},  {"14 сек.", 16},   {"18 сек.", 20},
        {"30 сек.", 32}, {"46 сек.", 48},   {"1 мин.", 60},   {"1.5 мин.", 92},  {"2 мин.", 120},
        {"2.5 мин", 152}, {"3 мин.", 180},  {"3.5 мин", 212}, {"4 мин.", 240},
    };
    ASSERT_EQ(DelayTable.Count(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(DelayTable[i].Caption, QString::fromUtf8(Delays[i].first)) << i;
        EXPECT_EQ(DelayTable[i].Value, Delays[i].second) << i;
    }
    // The relay time list is the start of the Lorin6 on-time list.
    const TCustomEUReleReactTime &R = EUReleReactTimes();
    // Every entry of the relay table matches the same index of ReleReactTimes in value and text.
    // IndexOf maps each value back to its index.
    for (int32_t i = 0; i < R.Count(); ++i) {
        EXPECT_EQ(R.Value(i), ReleReactTimes.Value(i)) << i;
        EXPECT_EQ(R.Text(i), ReleReactTimes.Text(i)) << i;
        EXPECT_EQ(R.IndexOf(ReleReactTimes.Value(i)), i) << i;
    }
    // The next Lorin6 value is outside this 30-entry table, so IndexOf falls back to 0 and Text at
    // Count raises a range error.
    EXPECT_EQ(R.IndexOf(ReleReactTimes.Value(R.Count())), 0);
    EXPECT_EQ(MessageOf([&] { R.Text(R.Count()); }), QStringLiteral("Range check error"));
}

// Parameter lists in save order.
std::vector<int32_t> ParIDs(const TCfgCell &C)
{
    // Saves C's parameters into a fresh list and returns their IDs in save order.
    TCfgParList L;
    C.SaveParams(L);
    std::vector<int32_t> R;
    for (const auto &P : L)
        R.push_back(P->ID());
    return R;
}

TEST_F(EUModel, ParameterLists)
{
    auto K = NewKVR();
    TCustomEUGroup *G = AddEUGroup(*K, 1);
    TCustomEUZone *Z = AddEUZone(*G, 0);
    // Every cell saves ID 1 first. Devices also save 3 and 4, and the Kavora list is the Lorin612
    // device list followed by 1400..1402.
    EXPECT_EQ(ParIDs(*Z), (std::vector<int32_t>{1, 1000, 1001, 1002, 1003}));
    EXPECT_EQ(ParIDs(*G), (std::vector<int32_t>{1, 1100, 1101, 1102, 1103, 1104}));
    EXPECT_EQ(ParIDs(*K->TM()), (std::vector<int32_t>{1, 1200, 1201}));
    EXPECT_EQ(ParIDs(*NewLorin612()), (std::vector<int32_t>{1, 3, 4, 1300, 1301, 1302}));
    EXPECT_EQ(ParIDs(*K), (std::vector<int32_t>{1, 3, 4, 1300, 1301, 1302, 1400, 1401, 1402}));
}

TEST_F(EUModel, BinaryParameterLayouts)
{
    // Relay 1 uses distinct two-byte values so that the byte order can be seen in the saved block.
    auto L = NewLorin612();
    TEURele R;
    R.Enabled = 1;
    R.OnDelay = 0x0102;
    R.WorkTime = 0x0304;
    R.Watch = 1;
    R.Special = 0;
    R.Switching = 0x0506;
    L->SetRele(1, R);
    TEUTMKey Key;
    for (int i = 0; i < 6; ++i)
        Key.Code[i] = uint8_t(0xA0 + i);
    Key.Master = 1;
    Key.ReadAtPowerUp = 0;
    Key.ArmRight = 1;
    Key.DisarmRight = 0;
    Key.InGroup[2] = 1;
    L->TM()->SetTM(2, Key);
    L->TM()->SetTMLock(3, true);

    TCfgParList P;
    L->SaveParams(P);
    const TCfgPar &Rele = TCfgCell::TakePar(P, 1302);
    ASSERT_EQ(Rele.Size(), 18);
    // Each relay takes 9 bytes: Enabled, OnDelay as a word with the low byte first, WorkTime the
    // same way, Watch, Special, and Switching as a word, so 0x0102 is stored as 02 01. Relay 0
    // keeps its default (enabled, all else zero) in bytes 0..8, and relay 1 fills bytes 9..17.
    const uint8_t ExpRele[18] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x01, 0x04, 0x03, 1, 0, 0x06, 0x05};
    EXPECT_EQ(std::vector<uint8_t>(Rele.Data(), Rele.Data() + 18), std::vector<uint8_t>(ExpRele, ExpRele + 18));
    // Parameter 1301 holds the present-unit mask, still the default 0x3F.
    EXPECT_EQ(TCfgCell::TakePar(P, 1301).AsWord(), 0x3F);

    TCfgParList TP;
    L->TM()->SaveParams(TP);
    const TCfgPar &Keys = TCfgCell::TakePar(TP, 1200);
    // The key block is 24 slots × 18 bytes = 432, and slot N starts at (N − 1) × 18, so slot 2 is
    // bytes 18..35. Each slot holds six code bytes, the four rights bytes, and eight InGroup
    // bytes, where InGroup[2] is byte 12.
    ASSERT_EQ(Keys.Size(), 432);
    const uint8_t ExpKey[18] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(Keys.Data() + 18, Keys.Data() + 36), std::vector<uint8_t>(ExpKey, ExpKey + 18));
    EXPECT_EQ(Keys.Data()[0], 0);
    const TCfgPar &Locks = TCfgCell::TakePar(TP, 1201);
    // One byte per lock, with lock N at byte N − 1, so lock 3 is byte 2.
    ASSERT_EQ(Locks.Size(), 8);
    EXPECT_EQ(Locks.Data()[2], 1);
    EXPECT_EQ(Locks.Data()[0], 0);
}

// Replaces parameter ID of List with Par.
void Replace(TCfgParList &List, std::unique_ptr<TCfgPar> Par)
{
    // Swaps the list entry that has Par's ID for Par. If no entry has that ID the current test
    // fails.
    for (auto &P : List)
        if (P->ID() == Par->ID()) {
            P = std::move(Par);
            return;
        }
    FAIL() << "no parameter " << Par->ID();
}

TEST_F(EUModel, LoadingParameters)
{
    // A stored mask word of 013Fh loads as 3Fh, without marking.
    auto Src = NewKVR(QStringLiteral("N"));
    Src->SetMode(3);
    Src->SetRadioAddress(QStringLiteral("25510123456789"));
    Src->SetProtocol(1);
    TCfgParList P;
    Src->SaveParams(P);
    Replace(P, TCfgPar::CreateWord(0x013F, 1301));
    Replace(P, TCfgPar::CreateWord(2, 1400));
    auto K = NewKVR();
    K->LoadParams(P);
    EXPECT_EQ(K->EUPresentMask(), 0x3F);
    EXPECT_EQ(K->ZoneInformativity(), 2);
    EXPECT_EQ(K->Mode(), 3);
    EXPECT_EQ(K->RadioAddress(), QStringLiteral("25510123456789"));
    EXPECT_EQ(K->Protocol(), 1);
    EXPECT_EQ(K->Name(), QStringLiteral("N"));
    EXPECT_FALSE(K->GetModified());

    // Every listed parameter is required.
    struct Case {
        std::function<std::unique_ptr<TCfgCell>()> Make;
        std::vector<int32_t> IDs;
    } Cases[] = {
        {[] { return std::unique_ptr<TCfgCell>(new TKVRZone); }, {1000, 1001, 1002, 1003, 1}},
        {[] { return std::unique_ptr<TCfgCell>(new TLorin612Group); }, {1100, 1101, 1102, 1103, 1104, 1}},
        {[] { return std::unique_ptr<TCfgCell>(new TLorin612TM); }, {1200, 1201, 1}},
        {[] { return std::unique_ptr<TCfgCell>(NewLorin612().release()); }, {1300, 1301, 1302, 3, 4, 1}},
        {[] { return std::unique_ptr<TCfgCell>(NewKVR().release()); }, {1400, 1401, 1402, 1300, 1301, 1302, 3, 4, 1}},
    };
    // For each cell, every listed ID is left out of a full save in turn. Loading into a new cell
    // must then fail and name that ID, so none of them is optional.
    for (const Case &C : Cases) {
        auto Cell = C.Make();
        for (int32_t Missing : C.IDs) {
            TCfgParList L;
            Cell->SaveParams(L);
            L.erase(std::remove_if(L.begin(), L.end(), [&](const auto &X) { return X->ID() == Missing; }), L.end());
            auto Fresh = C.Make();
            EXPECT_EQ(MessageOf([&] { Fresh->LoadParams(L); }),
                      QStringLiteral("TCfgCell.TakePar: parameter %1 not found").arg(Missing));
        }
    }
}

TEST_F(EUModel, BinaryParametersOfOtherSizes)
{
    // A longer key block is cut to the 24 keys; a shorter one leaves the rest 0.
    std::vector<uint8_t> Long(500, 0x11);
    std::vector<uint8_t> Short(20, 0x22);
    TCfgParList P;
    P.push_back(TCfgPar::CreateStr(QString(), 1));
    P.push_back(TCfgPar::CreateBin(Long.data(), int32_t(Long.size()), 1200));
    P.push_back(TCfgPar::CreateBin(Short.data(), 3, 1201));
    TLorin612TM T;
    T.LoadParams(P);
    EXPECT_EQ(T.GetTM(24).Code[5], 0x11);
    EXPECT_EQ(T.GetTM(24).InGroup[7], 0x11);
    EXPECT_TRUE(T.GetTMLock(3));
    EXPECT_FALSE(T.GetTMLock(4));

    TCfgParList Q;
    Q.push_back(TCfgPar::CreateStr(QString(), 1));
    Q.push_back(TCfgPar::CreateBin(Short.data(), int32_t(Short.size()), 1200));
    Q.push_back(TCfgPar::CreateBin(Long.data(), int32_t(Long.size()), 1201));
    // Loading again replaces the whole table. The 20-byte block fills slot 1 and the first two
    // bytes of slot 2, and every byte after that is cleared, so slot 24 is back to an empty key.
    // The long lock block sets all 8 locks.
    T.LoadParams(Q);
    EXPECT_EQ(T.GetTM(1).Code[0], 0x22);
    EXPECT_EQ(T.GetTM(2).Code[0], 0x22); // bytes 18, 19
    EXPECT_EQ(T.GetTM(2).Code[2], 0);
    EXPECT_EQ(T.GetTM(24), TEUTMKey());
    EXPECT_TRUE(T.GetTMLock(8));

    auto L = NewLorin612();
    TCfgParList D;
    L->SaveParams(D);
    // Four bytes reach only relay 0: Enabled 0, OnDelay 6 from bytes 06 00, and WorkTime 7 from
    // its low byte. Relay 1 keeps its earlier value.
    const uint8_t Rele[4] = {0, 6, 0, 7};
    Replace(D, TCfgPar::CreateBin(Rele, 4, 1302));
    L->LoadParams(D);
    EXPECT_EQ(L->GetRele(0).Enabled, 0);
    EXPECT_EQ(L->GetRele(0).OnDelay, 6);
    EXPECT_EQ(L->GetRele(0).WorkTime, 7);
    EXPECT_EQ(L->GetRele(1).Enabled, 1); // untouched
}

TEST_F(EUModel, StoredRecordOfEveryClassIsByteExactAndLoadsBack)
{
    auto K = NewKVR(QString::fromUtf8("Склад"));
    K->SetText2(QStringLiteral("t2"));
    K->SetText3(QStringLiteral("t3"));
    K->SetProtocol(1);
    K->SetEUPresentMask(0xA5);
    // The TEURele fields in brace order are Enabled, OnDelay, WorkTime, Watch, Special and
    // Switching.
    K->SetRele(0, TEURele{1, 0x0102, 0x0304, 1, 0, 3});
    K->SetRele(1, TEURele{0, 6, 118, 0, 1, 4});
    LoadKVRInformativity(*K, 2);
    K->SetMode(3);
    K->SetRadioAddress(QStringLiteral("25510123456789"));
    // Group number 2, arm type 3, indicator 8, entry delay 48 and exit delay 240. The zone is at
    // Z2.3 with its type, attribute, relay reaction and name all set.
    TCustomEUGroup *G = AddEUGroup(*K, 2, 3, 8, 48, 240);
    G->SetName(QStringLiteral("g"));
    TCustomEUZone *Z = AddEUZone(*G, Conn(1, 2), 1, 3, 2, QStringLiteral("z"));
    TEUTMKey Key;
    for (int i = 0; i < 6; ++i)
        Key.Code[i] = uint8_t(0x10 * i + 1);
    Key.Master = 1;
    Key.ReadAtPowerUp = 1;
    Key.ArmRight = 1;
    Key.DisarmRight = 1;
    Key.InGroup[0] = 1;
    Key.InGroup[7] = 1;
    // Only slots 1 and 24 are filled, so the expected key block has 22 empty 18-byte slots (22 ×
    // 36 hex digits) between them. Locks 2 and 8 are set.
    K->TM()->SetTM(1, Key);
    Key.Master = 0;
    Key.InGroup[0] = 0;
    K->TM()->SetTM(24, Key);
    K->TM()->SetTMLock(2, true);
    K->TM()->SetTMLock(8, true);
    auto L = NewLorin612(QStringLiteral("L"));

    // Each entry gives the stored cell, a factory for an empty cell of the same class, that
    // class's first own parameter ID, and the expected dump of ID, type and hex data. The records
    // must match byte for byte, and loading each into the empty cell must give the same record
    // back.
    ExpectRecordsStoreAndLoadBack({
        {"zone", Z, [] { return std::make_unique<TKVRZone>(); }, 1000,
         "1:4:7a00 1000:2:0201 1001:2:0100 1002:2:0200 1003:2:0300"},
        {"group", G, [] { return std::make_unique<TKVRGroup>(); }, 1100,
         "1:4:6700 1100:2:0200 1101:2:0300 1102:2:3000 1103:2:f000 1104:2:0800"},
        {"key table", K->TM(), [] { return std::make_unique<TKVRTM>(); }, 1200,
         "1:4:00 1200:5:"
         "011121314151" "01010101" "0100000000000001" + std::string(22 * 36, '0') +
             "011121314151" "00010101" "0000000000000001"
             " 1201:5:0001000000000001"},
        {"Lorin612 device", L.get(), [] { return std::unique_ptr<TCfgCell>(NewLorin612().release()); }, 1300,
         "1:4:4c00 3:4:00 4:4:00 1300:2:0000 1301:2:3f00 1302:5:010000000000000000010000000000000000"},
        {"Kavora device", K.get(), [] { return std::unique_ptr<TCfgCell>(NewKVR().release()); }, 1400,
         "1:4:d1eaebe0e400 3:4:743200 4:4:743300 1300:2:0100 1301:2:a500 "
         "1302:5:010201040301000300000600760000010400 1400:2:0200 1401:2:0300 "
         "1402:4:323535313031323334353637383900"},
    });
}

} // namespace
