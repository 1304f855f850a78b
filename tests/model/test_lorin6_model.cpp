// The Lorin6 element classes: defaults, setters and marking, refusals,
// captions, lookups, value tables, registration and the parameter form.
#include "common/utext.h"
#include "tests/support/testutil.h"
#include "lorin6_testutil.h"
#include "record_testutil.h"
#include "model/clsreg.h"
#include "model/lorin6.h"
#include <gtest/gtest.h>
#include <functional>

using namespace lorin6test;

namespace {

// Every test in this suite shares the registration done below, so the class registry,
// FindClassByID and the TDevice factory can find the Lorin6 classes; RegistrationOrderAndIDs
// checks that a second registration adds nothing.
class Lorin6Model : public ::testing::Test {
protected:
    // Runs once before the suite's first test, not before each test, and nothing unregisters the
    // classes, so the order of the tests does not matter.
    static void SetUpTestSuite() { RegisterLorin6Classes(); }
};


// The fields are set before AddChild because the group checks the number against the tactic's
// zones as it adds. Setting the number afterwards slips past that check, which
// TacticLookupsFollowTheChildOrder does on purpose. Ownership is released only after AddChild
// returns. A refused add raises, so the unique_ptr still deletes the zone; on success the returned
// pointer belongs to the group.
TLorin6Zone *AddZone(TLorin6Group &G, uint16_t Number, uint16_t Type = 0, uint16_t Outputs = 3)
{
    auto Z = std::make_unique<TLorin6Zone>();
    Z->SetNumber(Number);
    Z->SetType(Type);
    Z->SetOutputs(Outputs);
    G.AddChild(Z.get());
    return Z.release();
}

// Same pattern as AddZone: the number must be in place before the tactic runs its duplicate-number
// and group-count checks, and release happens only once the add has succeeded.
TLorin6Group *AddGroup(TLorin6Tactic &T, uint16_t Number)
{
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(Number);
    T.AddChild(G.get());
    return G.release();
}

} // namespace

// ---------------------------------------------------------------------------
// Defaults

TEST_F(Lorin6Model, NewDeviceHasTheDefaultTree)
{
    auto D = NewDevice();
    // Building the default tree through AddChild leaves the modified flag clear; structural adds
    // and removals do not mark in these tests.
    EXPECT_FALSE(D->GetModified());
    ASSERT_EQ(D->ChildCount(), 3);
    // Child(0) has Kind() 0 and Child(1) has Kind() 1, yet TacticByKind(1) returns Child(0). The
    // lookup argument and Kind() take opposite values, and the Automated helper relies on this.
    auto *T0 = dynamic_cast<TLorin6Tactic *>(D->Child(0));
    auto *T1 = dynamic_cast<TLorin6Tactic *>(D->Child(1));
    ASSERT_TRUE(T0 && T1);
    EXPECT_EQ(T0->Kind(), 0);
    EXPECT_EQ(T1->Kind(), 1);
    EXPECT_NE(dynamic_cast<TLorin6AlmMem *>(D->Child(2)), nullptr);
    // Each tactic starts with its key table as the first child and one empty group numbered 1 as
    // the second; TM() and Group(0) later find them by class, not by position.
    for (TLorin6Tactic *T : {T0, T1}) {
        ASSERT_EQ(T->ChildCount(), 2);
        EXPECT_NE(dynamic_cast<TLorin6TM *>(T->Child(0)), nullptr);
        auto *G = dynamic_cast<TLorin6Group *>(T->Child(1));
        ASSERT_NE(G, nullptr);
        EXPECT_EQ(G->Number(), 1);
        EXPECT_EQ(G->ZoneCount(), 0);
    }
    // Dump writes one line per element, each child indented two spaces more than its parent.
    // Groups start hidden (hidden=1), and every key's group is 65535, the TLorin6TMKey default
    // that FreshElementsHaveTheirDefaults also checks.
    const QString Expected = U(
        "TLorin6Device name=\"\" hidden=0 Text2=\"\" Text3=\"\" Variant=2 Protocol=1 Pad=\"\" Net=0 ZRT=0 A1=0 A2=0 "
        "R1=00000000 R2=00000000 R3=00000000 R4=00000000 CCT=0 PIN=\"\" PCO=\"\" SMS=\"\" Subnet=0 PCO2=0\n"
        "  TLorin6Tactic name=\"\" hidden=0 Kind=0 Tamper=0 Rele1=0/0/0 Rele2=0/0/0\n"
        "    TLorin6TM name=\"\" hidden=0 k1=00000000000000/m0/r0/g65535 k2=00000000000000/m0/r0/g65535 "
        "k3=00000000000000/m0/r0/g65535 k4=00000000000000/m0/r0/g65535 k5=00000000000000/m0/r0/g65535 "
        "k6=00000000000000/m0/r0/g65535 k7=00000000000000/m0/r0/g65535 k8=00000000000000/m0/r0/g65535 Lock=0,0\n"
        "    TLorin6Group name=\"\" hidden=1 Number=1 ArmType=0 Entry=0 Exit=0\n"
        "  TLorin6Tactic name=\"\" hidden=0 Kind=1 Tamper=0 Rele1=0/0/0 Rele2=0/0/0\n"
        "    TLorin6TM name=\"\" hidden=0 k1=00000000000000/m0/r0/g65535 k2=00000000000000/m0/r0/g65535 "
        "k3=00000000000000/m0/r0/g65535 k4=00000000000000/m0/r0/g65535 k5=00000000000000/m0/r0/g65535 "
        "k6=00000000000000/m0/r0/g65535 k7=00000000000000/m0/r0/g65535 k8=00000000000000/m0/r0/g65535 Lock=0,0\n"
        "    TLorin6Group name=\"\" hidden=1 Number=1 ArmType=0 Entry=0 Exit=0\n"
        "  TLorin6AlmMem name=\"\" hidden=0 Events=[]");
    EXPECT_EQ(Dump(D.get()), Expected);
}

TEST_F(Lorin6Model, FreshElementsHaveTheirDefaults)
{
    // A bare element gets only its constructor defaults: zones default to three outputs, zones and
    // groups start hidden, and tactics, key tables and alarm memory start visible.
    TLorin6Zone Z;
    EXPECT_EQ(Z.Number(), 0);
    EXPECT_EQ(Z.Type(), 0);
    EXPECT_EQ(Z.Outputs(), 3);
    EXPECT_TRUE(Z.Hidden());
    TLorin6Group G;
    EXPECT_EQ(G.Number(), 0);
    EXPECT_TRUE(G.Hidden());
    TLorin6Tactic T;
    EXPECT_EQ(T.Kind(), 0);
    EXPECT_FALSE(T.Hidden());
    EXPECT_EQ(T.ChildCount(), 0);
    TLorin6TM K;
    EXPECT_FALSE(K.Hidden());
    // A default-constructed key is the reference for all eight slots; its Group is 0xFFFF, which
    // the dump shows as g65535.
    const TLorin6TMKey Fresh;
    for (int I = 1; I <= 8; ++I)
        EXPECT_EQ(K.GetTM(I), Fresh);
    EXPECT_EQ(Fresh.Group, 0xFFFF);
    TLorin6AlmMem A;
    EXPECT_FALSE(A.Hidden());
    EXPECT_TRUE(A.Events().isEmpty());
    // The loader's way of making a device: the class factory plus defaults.
    std::unique_ptr<TDevice> D = TDevice::Create(TLorin6Device::StaticClass());
    // TDevice::Create applies the same defaults as NewDevice, so the device gets the two tactics
    // and the alarm memory.
    EXPECT_EQ(D->ChildCount(), 3);
    EXPECT_FALSE(D->Hidden());
    EXPECT_EQ(D->DeviceTypeName(), U("ППК Лорин6"));
}

// ---------------------------------------------------------------------------
// Setters and marking

namespace {
// One row of SettersMarkOnlyOnAChange. SetSame writes the value a fresh device already holds;
// SetNew writes a different value that is still in range.
struct TSetterCase {
    const char *Name;
    std::function<void(TLorin6Device &)> SetSame; // the present value again
    std::function<void(TLorin6Device &)> SetNew;
    // Checks that the new value landed. For indexed setters it also checks that a neighbouring
    // index kept 0, so a write to the wrong index fails the row.
    std::function<bool(const TLorin6Device &)> HasNew;
};

// Precondition: the device holds a tactic for argument 1, as the default tree does; no null check
// is made. The result is the first child, whose Kind() is 0.
TLorin6Tactic &Automated(const TLorin6Device &D)
{
    return *D.TacticByKind(1);
}

// The first group of the automated tactic and its first zone (by position,
// so that renumbering them keeps them reachable).
TLorin6Group &Group1(const TLorin6Device &D)
{
    // Group(0) counts only groups and skips the key table that is the tactic's first child.
    return *Automated(D).Group(0);
}

TLorin6Zone &Zone0(const TLorin6Device &D)
{
    // A zone must already be in the group; the setter test adds zone 0 before it calls this.
    return *Group1(D).Zone(0);
}
} // namespace

TEST_F(Lorin6Model, SettersMarkOnlyOnAChange)
{
    // In the Retrans row, MakeRetransPair(1, 2) puts the first argument in the low half and the
    // second in the high half, giving 0x00020001. The Group.Number and Zone.Number rows check
    // through number lookups, because the helpers reach the elements by position and renumbering
    // does not move them. ChannelCheckTime accepts -5, so that setter takes a signed value.
    const std::vector<TSetterCase> Cases = {
        {"Variant", [](auto &D) { D.SetVariant(2); }, [](auto &D) { D.SetVariant(5); },
         [](auto &D) { return D.Variant() == 5; }},
        {"Protocol", [](auto &D) { D.SetProtocol(1); }, [](auto &D) { D.SetProtocol(3); },
         [](auto &D) { return D.Protocol() == 3; }},
        {"NetNumber", [](auto &D) { D.SetNetNumber(0); }, [](auto &D) { D.SetNetNumber(7); },
         [](auto &D) { return D.NetNumber() == 7; }},
        {"ZoneReactionTime", [](auto &D) { D.SetZoneReactionTime(0); }, [](auto &D) { D.SetZoneReactionTime(3); },
         [](auto &D) { return D.ZoneReactionTime() == 3; }},
        {"SubnetCount", [](auto &D) { D.SetSubnetCount(0); }, [](auto &D) { D.SetSubnetCount(2); },
         [](auto &D) { return D.SubnetCount() == 2; }},
        {"Address1", [](auto &D) { D.SetAddress1(0); }, [](auto &D) { D.SetAddress1(12); },
         [](auto &D) { return D.Address1() == 12; }},
        {"PCO2Address", [](auto &D) { D.SetPCO2Address(0); }, [](auto &D) { D.SetPCO2Address(13); },
         [](auto &D) { return D.PCO2Address() == 13; }},
        {"Address2", [](auto &D) { D.SetAddress2(0); }, [](auto &D) { D.SetAddress2(999); },
         [](auto &D) { return D.Address2() == 999; }},
        {"ChannelCheckTime", [](auto &D) { D.SetChannelCheckTime(0); }, [](auto &D) { D.SetChannelCheckTime(-5); },
         [](auto &D) { return D.ChannelCheckTime() == -5; }},
        {"PadAddress", [](auto &D) { D.SetPadAddress(QString()); },
         [](auto &D) { D.SetPadAddress(QStringLiteral("12345678901234")); },
         [](auto &D) { return D.PadAddress() == QStringLiteral("12345678901234"); }},
        {"PCONumber", [](auto &D) { D.SetPCONumber(QString()); }, [](auto &D) { D.SetPCONumber(QStringLiteral("+7")); },
         [](auto &D) { return D.PCONumber() == QStringLiteral("+7"); }},
        {"SMSCenter", [](auto &D) { D.SetSMSCenter(QString()); }, [](auto &D) { D.SetSMSCenter(QStringLiteral("1")); },
         [](auto &D) { return D.SMSCenter() == QStringLiteral("1"); }},
        {"FalcomPIN", [](auto &D) { D.SetFalcomPIN(QString()); }, [](auto &D) { D.SetFalcomPIN(QStringLiteral("0000")); },
         [](auto &D) { return D.FalcomPIN() == QStringLiteral("0000"); }},
        {"Retrans", [](auto &D) { D.SetRetrans(3, 0); }, [](auto &D) { D.SetRetrans(3, MakeRetransPair(1, 2)); },
         [](auto &D) { return D.GetRetrans(3) == 0x00020001u && D.GetRetrans(2) == 0; }},
        {"Name", [](auto &D) { D.SetName(QString()); }, [](auto &D) { D.SetName(QStringLiteral("x")); },
         [](auto &D) { return D.Name() == QStringLiteral("x"); }},
        {"TamperOutputs", [](auto &D) { Automated(D).SetTamperOutputs(0); },
         [](auto &D) { Automated(D).SetTamperOutputs(5); }, [](auto &D) { return Automated(D).TamperOutputs() == 5; }},
        {"ReleMode", [](auto &D) { Automated(D).SetReleMode(2, 0); }, [](auto &D) { Automated(D).SetReleMode(2, 4); },
         [](auto &D) { return Automated(D).GetReleMode(2) == 4 && Automated(D).GetReleMode(1) == 0; }},
        {"ReleTime", [](auto &D) { Automated(D).SetReleTime(1, 0); }, [](auto &D) { Automated(D).SetReleTime(1, 18); },
         [](auto &D) { return Automated(D).GetReleTime(1) == 18 && Automated(D).GetReleTime(2) == 0; }},
        {"ReleWatch", [](auto &D) { Automated(D).SetReleWatch(1, 0); }, [](auto &D) { Automated(D).SetReleWatch(1, 1); },
         [](auto &D) { return Automated(D).GetReleWatch(1) == 1 && Automated(D).GetReleWatch(2) == 0; }},
        {"Group.Number", [](auto &D) { Group1(D).SetNumber(1); }, [](auto &D) { Group1(D).SetNumber(2); },
         [](auto &D) { return Automated(D).GroupByNumber(2) != nullptr; }},
        {"Group.ArmType", [](auto &D) { Group1(D).SetArmType(0); }, [](auto &D) { Group1(D).SetArmType(3); },
         [](auto &D) { return Group1(D).ArmType() == 3; }},
        {"Group.EntryDelay", [](auto &D) { Group1(D).SetEntryDelay(0); }, [](auto &D) { Group1(D).SetEntryDelay(60); },
         [](auto &D) { return Group1(D).EntryDelay() == 60; }},
        {"Group.ExitDelay", [](auto &D) { Group1(D).SetExitDelay(0); }, [](auto &D) { Group1(D).SetExitDelay(240); },
         [](auto &D) { return Group1(D).ExitDelay() == 240; }},
        {"Zone.Number", [](auto &D) { Zone0(D).SetNumber(0); }, [](auto &D) { Zone0(D).SetNumber(4); },
         [](auto &D) { return Automated(D).FindZone(4) != nullptr; }},
        {"Zone.Type", [](auto &D) { Zone0(D).SetType(0); }, [](auto &D) { Zone0(D).SetType(8); },
         [](auto &D) { return Zone0(D).Type() == 8; }},
        {"Zone.Outputs", [](auto &D) { Zone0(D).SetOutputs(3); }, [](auto &D) { Zone0(D).SetOutputs(4); },
         [](auto &D) { return Zone0(D).Outputs() == 4; }},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh device per row keeps one row's change from turning the next row's SetSame into a
        // real change.
        auto D = NewDevice();
        // Gives the zone rows a target; the flag stays clear afterwards, as the assert requires.
        AddZone(Group1(*D), 0);
        ASSERT_FALSE(D->GetModified());
        // Writing the present value must not mark, whether the setter belongs to the device or to
        // a zone two levels down.
        C.SetSame(*D);
        EXPECT_FALSE(D->GetModified());
        C.SetNew(*D);
        // Changes inside a tactic, group or zone show up in the device's flag, so marking reaches
        // the root of the tree.
        EXPECT_TRUE(D->GetModified());
        EXPECT_TRUE(C.HasNew(*D));
        D->SetModified(false);
        // After the flag is cleared, the new value is the present one, so writing it again must
        // leave the flag clear.
        C.SetNew(*D); // the same value a second time
        EXPECT_FALSE(D->GetModified());
    }
}

// Strings that differ only in case count as a change, so the setter marks and stores the new
// spelling.
TEST_F(Lorin6Model, StringSettersCompareCaseSensitively)
{
    auto D = NewDevice();
    D->SetSMSCenter(QStringLiteral("abc"));
    D->SetModified(false);
    D->SetSMSCenter(QStringLiteral("ABC"));
    EXPECT_TRUE(D->GetModified());
    EXPECT_EQ(D->SMSCenter(), QStringLiteral("ABC"));
}

// Unlike the scalar setters, SetTM and SetTMLock mark even when the written value equals the
// stored one.
TEST_F(Lorin6Model, KeyTableSettersMarkEveryTime)
{
    auto D = NewDevice();
    TLorin6TM *K = Automated(*D).TM();
    const TLorin6TMKey Same = K->GetTM(3);
    K->SetTM(3, Same);
    EXPECT_TRUE(D->GetModified());
    D->SetModified(false);
    K->SetTMLock(1, K->GetTMLock(1));
    EXPECT_TRUE(D->GetModified());

    TLorin6TMKey New;
    // Code holds seven bytes, matching the seven code bytes each key takes in the stored block.
    New.Code = {0, 1, 2, 3, 4, 5, 6};
    New.Master = 1;
    New.Group = 1;
    K->SetTM(8, New);
    EXPECT_EQ(K->GetTM(8), New);
    // Writing slot 8 leaves slot 7 at its default. Slots run 1 to 8 and locks 0 to 1, as the
    // refusals test shows.
    EXPECT_EQ(K->GetTM(7), TLorin6TMKey());
    K->SetTMLock(0, 1);
    EXPECT_EQ(K->GetTMLock(0), 1);
    EXPECT_EQ(K->GetTMLock(1), 0);
}

TEST_F(Lorin6Model, ClearingTheAlarmMemoryNeverMarks)
{
    auto D = NewDevice();
    // Events() returns a list that is appended to directly, with no setter involved, so this
    // append does not mark either.
    D->AlmMem()->Events() << U("1Шлейф 1");
    // Clear empties the list without setting the modified flag.
    D->AlmMem()->Clear();
    EXPECT_TRUE(D->AlmMem()->Events().isEmpty());
    EXPECT_FALSE(D->GetModified());
}

TEST_F(Lorin6Model, FalcomPINMustBeFourCharactersWhenChanged)
{
    auto D = NewDevice();
    const QString Msg = QStringLiteral("SetFalcomPIN: Pin code must be 4 chars long");
    // Both too short and too long values are refused. For the empty string the PIN is first set to
    // a valid four characters, because the default PIN is already empty and writing it again would
    // not count as a change.
    for (const char *Bad : {"12", "12345", ""}) {
        SCOPED_TRACE(Bad);
        if (QString::fromLatin1(Bad).isEmpty())
            D->SetFalcomPIN(QStringLiteral("1234"));
        D->SetModified(false);
        const QString Before = D->FalcomPIN();
        // MessageOf returns the refusal's text; the stored PIN and the flag must both be as they
        // were before the call.
        EXPECT_EQ(MessageOf([&] { D->SetFalcomPIN(QString::fromLatin1(Bad)); }), Msg);
        EXPECT_EQ(D->FalcomPIN(), Before);
        EXPECT_FALSE(D->GetModified());
    }
    // An unchanged value is accepted, whatever its length.
    auto E = NewDevice();
    // The default PIN is empty, so writing an empty string is no change and skips the length
    // check.
    E->SetFalcomPIN(QString());
    EXPECT_FALSE(E->GetModified());
}

TEST_F(Lorin6Model, ElementsWithoutAParentMarkNothing)
{
    // With no parent there is no device flag to reach, and the element's own GetModified stays
    // false even though its number changed.
    TLorin6Group G;
    G.SetNumber(2);
    EXPECT_FALSE(G.GetModified());
    TLorin6TM K;
    // When attached, SetTM marks on every call; here, without a parent, it still reports nothing.
    K.SetTM(1, TLorin6TMKey());
    EXPECT_FALSE(K.GetModified());
}

// ---------------------------------------------------------------------------
// Refusals

namespace {
// One row of RefusalsRaiseTheirTextsAndChangeNothing: an action on a prepared device and the exact
// text it must raise.
struct TRefusalCase {
    const char *Name;
    std::function<void(TLorin6Device &)> Act;
    const char *Message;
};
} // namespace

TEST_F(Lorin6Model, RefusalsRaiseTheirTextsAndChangeNothing)
{
    // A device whose automated tactic holds group 1 (zones 0..7) and group 2
    // (zone 9); its second tactic holds group 1 only.
    auto Make = [] {
        auto D = NewDevice();
        // Zones 0..7 fill group 1. With eight zones, group 1 is refused a ninth on count, while
        // group 2, holding one zone, still reaches the number check even though the tactic then
        // holds nine in all. Zone 9 in group 2 serves the number and identity cases.
        for (uint16_t N = 0; N < 8; ++N)
            AddZone(Group1(*D), N);
        AddZone(*AddGroup(Automated(*D), 2), 9);
        // The device and its reference both start with a clear flag, so any mark left by a refusal
        // shows.
        D->SetModified(false);
        return D;
    };
    // Argument 0 gives the tactic whose Kind() is 1; it keeps only its default empty group 1.
    auto Second = [](TLorin6Device &D) -> TLorin6Tactic & { return *D.TacticByKind(0); };
    auto G2 = [](TLorin6Device &D) -> TLorin6Group & { return *Automated(D).GroupByNumber(2); };
    // NewZone and NewGroup return owners. Every add in the table is refused, so each temporary
    // deletes its element at the end of its statement.
    auto NewZone = [](uint16_t N) {
        auto Z = std::make_unique<TLorin6Zone>();
        Z->SetNumber(N);
        return Z;
    };
    auto NewGroup = [](uint16_t N) {
        auto G = std::make_unique<TLorin6Group>();
        G->SetNumber(N);
        return G;
    };
    // The removal rows show the order of checks. A zone with an absent number gives "no zone
    // present", while another object carrying a present number gives "no such cell in list", so a
    // lookup by number comes before the identity check. The device refuses a Kind 0 tactic and a
    // Kind 7 tactic with the same text. Valid indices are keys 1..8, locks 0..1, relays 1..2 and
    // retransmitters 1..4.
    const std::vector<TRefusalCase> Cases = {
        {"zone add", [&](auto &D) { Zone0(D).AddChild(NewZone(1).get()); }, "does not support childs"},
        {"zone remove", [&](auto &D) { Zone0(D).RemoveChild(NewZone(1).get()); }, "does not support childs"},
        {"tm add", [&](auto &D) { Automated(D).TM()->AddChild(NewZone(1).get()); }, "does not support childs"},
        {"tm remove", [&](auto &D) { Automated(D).TM()->RemoveChild(NewZone(1).get()); }, "does not support childs"},
        {"almmem add", [&](auto &D) { D.AlmMem()->AddChild(NewZone(1).get()); }, "does not support childs"},
        {"almmem remove", [&](auto &D) { D.AlmMem()->RemoveChild(NewZone(1).get()); }, "does not support childs"},
        {"group add non-zone", [&](auto &D) { G2(D).AddChild(NewGroup(5).get()); },
         "can add only TLorin6Zone objects"},
        {"group add nil", [&](auto &D) { G2(D).AddChild(nullptr); }, "can add only TLorin6Zone objects"},
        // The count is tested before the number.
        {"group full", [&](auto &D) { Group1(D).AddChild(NewZone(3).get()); }, "totalZoneCount reached"},
        {"zone of the other group", [&](auto &D) { G2(D).AddChild(NewZone(4).get()); }, "the same zone is present"},
        {"zone of the same group", [&](auto &D) { G2(D).AddChild(NewZone(9).get()); }, "the same zone is present"},
        {"group remove non-zone", [&](auto &D) { G2(D).RemoveChild(NewGroup(1).get()); },
         "can remove only TLorin6Zone objects"},
        {"group remove from empty", [&](auto &D) { Second(D).GroupByNumber(1)->RemoveChild(NewZone(1).get()); },
         "no zones defined"},
        {"group remove absent number", [&](auto &D) { G2(D).RemoveChild(NewZone(11).get()); }, "no zone present"},
        {"group remove foreign zone", [&](auto &D) { G2(D).RemoveChild(NewZone(9).get()); }, "no such cell in list"},
        {"tactic add zone", [&](auto &D) { Automated(D).AddChild(NewZone(1).get()); },
         "can add only TLorin6Group or TLorin6TM objects"},
        {"tactic add alarm memory", [&](auto &D) { Automated(D).AddChild(std::make_unique<TLorin6AlmMem>().get()); },
         "can add only TLorin6Group or TLorin6TM objects"},
        // The count is tested before the number.
        {"third group", [&](auto &D) { Automated(D).AddChild(NewGroup(1).get()); }, "maxGroupCount reached"},
        {"same group", [&](auto &D) { Second(D).AddChild(NewGroup(1).get()); }, "the same group is present"},
        {"second key table", [&](auto &D) { Second(D).AddChild(std::make_unique<TLorin6TM>().get()); },
         "Lorin6TM is already present"},
        {"tactic remove zone", [&](auto &D) { Automated(D).RemoveChild(&Zone0(D)); },
         "can remove only TLorin6Group objects"},
        {"tactic remove absent group", [&](auto &D) { Second(D).RemoveChild(NewGroup(2).get()); }, "no group present"},
        {"tactic remove foreign group", [&](auto &D) { Second(D).RemoveChild(NewGroup(1).get()); },
         "no such cell in list"},
        {"tactic remove other key table", [&](auto &D) { Second(D).RemoveChild(Automated(D).TM()); },
         "Invalid object reference"},
        {"device add second alarm memory", [&](auto &D) { D.AddChild(std::make_unique<TLorin6AlmMem>().get()); },
         "already defined"},
        {"device add automated tactic", [&](auto &D) { D.AddChild(std::make_unique<TLorin6Tactic>(0).get()); },
         "already defined"},
        {"device add second tactic", [&](auto &D) { D.AddChild(std::make_unique<TLorin6Tactic>(7).get()); },
         "already defined"},
        {"device add zone", [&](auto &D) { D.AddChild(NewZone(1).get()); }, "can not add this object"},
        {"device add key table", [&](auto &D) { D.AddChild(std::make_unique<TLorin6TM>().get()); },
         "can not add this object"},
        {"device remove own child", [&](auto &D) { D.RemoveChild(D.AlmMem()); }, "does not support remove"},
        {"GetTM 0", [&](auto &D) { Automated(D).TM()->GetTM(0); }, "index out of bounds"},
        {"GetTM 9", [&](auto &D) { Automated(D).TM()->GetTM(9); }, "index out of bounds"},
        {"SetTM 0", [&](auto &D) { Automated(D).TM()->SetTM(0, TLorin6TMKey()); }, "index out of bounds"},
        {"SetTM 9", [&](auto &D) { Automated(D).TM()->SetTM(9, TLorin6TMKey()); }, "index out of bounds"},
        {"GetTMLock -1", [&](auto &D) { Automated(D).TM()->GetTMLock(-1); }, "index out of bounds"},
        {"GetTMLock 2", [&](auto &D) { Automated(D).TM()->GetTMLock(2); }, "index out of bounds"},
        {"SetTMLock 2", [&](auto &D) { Automated(D).TM()->SetTMLock(2, 1); }, "index out of bounds"},
        {"SetFalcomPIN", [&](auto &D) { D.SetFalcomPIN(QStringLiteral("123")); },
         "SetFalcomPIN: Pin code must be 4 chars long"},
        {"GetReleMode 0", [&](auto &D) { Automated(D).GetReleMode(0); }, "Range check error"},
        {"GetReleTime 3", [&](auto &D) { Automated(D).GetReleTime(3); }, "Range check error"},
        {"GetReleWatch 3", [&](auto &D) { Automated(D).GetReleWatch(3); }, "Range check error"},
        {"SetReleMode 3", [&](auto &D) { Automated(D).SetReleMode(3, 1); }, "Range check error"},
        {"SetReleTime 0", [&](auto &D) { Automated(D).SetReleTime(0, 1); }, "Range check error"},
        {"SetReleWatch 0", [&](auto &D) { Automated(D).SetReleWatch(0, 1); }, "Range check error"},
        {"GetRetrans 0", [&](auto &D) { D.GetRetrans(0); }, "Range check error"},
        {"GetRetrans 5", [&](auto &D) { D.GetRetrans(5); }, "Range check error"},
        {"SetRetrans 5", [&](auto &D) { D.SetRetrans(5, 1); }, "Range check error"},
        {"group caption ArmType 4",
         [&](auto &D) {
             // ArmType 4 is accepted by the setter; only the caption's table lookup raises, so the
             // tree really differs from the reference in this row.
             Group1(D).SetArmType(4);
             D.SetModified(false);
             Group1(D).GetCaption();
         },
         "Range check error"},
        {"device caption Variant 12",
         [&](auto &D) {
             // Variant 12 is also stored without complaint. The caption's lookup of its name
             // raises, because the variant tables hold rows 0 to 11.
             D.SetVariant(12);
             D.SetModified(false);
             D.GetCaption();
         },
         "Range check error"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each row gets its own device, so a refused action in one row cannot affect another.
        auto D = Make();
        EXPECT_EQ(MessageOf([&] { C.Act(*D); }), QString::fromLatin1(C.Message));
        // A refusal changes neither the tree nor the flag (the two caption
        // cases set their bad value before the check on purpose).
        auto Ref = Make();
        // The caption rows skip the comparison because their setter already changed the tree and
        // cleared the flag before the refusal.
        if (QByteArray(C.Name).contains("caption"))
            continue;
        // Comparing whole dumps catches any partial change, such as a child added before the
        // refusal was raised.
        EXPECT_EQ(Dump(D.get()), Dump(Ref.get()));
        EXPECT_FALSE(D->GetModified());
    }
}

TEST_F(Lorin6Model, RemovedElementsGoBackToTheCaller)
{
    auto D = NewDevice();
    TLorin6Zone *Z = AddZone(Group1(*D), 2);
    TLorin6Group *G2 = AddGroup(Automated(*D), 2);
    // After removal the zone has no parent and belongs to the caller again, hence the unique_ptr
    // on the next line.
    Group1(*D).RemoveChild(Z);
    std::unique_ptr<TLorin6Zone> OwnZ(Z);
    EXPECT_EQ(Z->Parent(), nullptr);
    EXPECT_EQ(Group1(*D).ZoneCount(), 0);
    // Re-adding to group 2 passes the number check because zone 2 left the tactic when it was
    // removed.
    G2->AddChild(OwnZ.release());
    // FindZone searches every group of the tactic, so it finds the zone under its new group.
    EXPECT_EQ(Automated(*D).FindZone(2), Z);

    // Removing a group takes its zones along: the removed group still holds zone 2.
    Automated(*D).RemoveChild(G2);
    std::unique_ptr<TLorin6Group> OwnG(G2);
    EXPECT_EQ(Automated(*D).GroupCount(), 1);
    EXPECT_EQ(OwnG->ZoneCount(), 1);

    TLorin6TM *K = Automated(*D).TM();
    // The key table can be removed and added back, although the refusal text for removing a zone
    // names only groups.
    Automated(*D).RemoveChild(K);
    std::unique_ptr<TLorin6TM> OwnK(K);
    EXPECT_EQ(Automated(*D).TM(), nullptr);
    Automated(*D).AddChild(OwnK.release());
    EXPECT_EQ(Automated(*D).TM(), K);
    // None of these removals or re-adds sets the flag.
    EXPECT_FALSE(D->GetModified());
}

// ---------------------------------------------------------------------------
// Captions

TEST_F(Lorin6Model, Captions)
{
    struct TCase {
        std::function<QString()> Caption;
        const char *Expected;
    };
    // Zone numbers 0..5 show as Z1..Z6 (number plus one) and 6..10 as S1..S5 (number minus five);
    // for example, number 10 gives S5.
    auto Zone = [](uint16_t N) {
        return [N] {
            TLorin6Zone Z;
            Z.SetNumber(N);
            return Z.GetCaption();
        };
    };
    // The caption shows the number, the ArmTypeNames row for the arm type and both delays as
    // stored numbers; arm type 2 gives the same text as ArmTypeNames[2].
    auto Group = [](uint16_t N, uint16_t Arm, uint16_t In, uint16_t Out) {
        return [=] {
            TLorin6Group G;
            G.SetNumber(N);
            G.SetArmType(Arm);
            G.SetEntryDelay(In);
            G.SetExitDelay(Out);
            return G.GetCaption();
        };
    };
    // The argument goes to TacticByKind. The tactic for 1 keeps its caption under protocols 1 and
    // 3. The tactic for 0 follows the protocol: 0 and 1 give one text, 2 and 3 another, and a
    // tactic outside any device gives the first of these.
    auto Tactic = [](int Automated, uint16_t Protocol) {
        return [=] {
            auto D = NewDevice();
            D->SetProtocol(Protocol);
            return D->TacticByKind(Automated)->GetCaption();
        };
    };
    // The device is built without defaults because the caption uses only the variant and the name.
    // The name follows the colon, the bracketed variant and a space, even when the name is empty.
    auto Device = [](uint16_t Variant, const char *Name) {
        return [=] {
            auto D = std::make_unique<TLorin6Device>();
            D->SetVariant(Variant);
            D->SetName(QString::fromUtf8(Name));
            return D->GetCaption();
        };
    };
    const std::vector<TCase> Cases = {
        {Zone(0), "Вход Z1"},
        {Zone(5), "Вход Z6"},
        {Zone(6), "Вход S1"},
        {Zone(10), "Вход S5"},
        {Group(1, 0, 0, 0), "Группа 1 (Set, 0, 0)"},
        {Group(1, 0, 0, 20), "Группа 1 (Set, 0, 20)"},
        {Group(2, 1, 8, 240), "Группа 2 (TM, 8, 240)"},
        {Group(1, 2, 0, 0), "Группа 1 (Set и TM, 0, 0)"},
        {Group(1, 3, 0, 0), "Группа 1 (Set или TM, 0, 0)"},
        {[] { return TLorin6TM().GetCaption(); }, "Touch Memory"},
        {[] { return TLorin6AlmMem().GetCaption(); }, "Память тревог"},
        {Tactic(1, 1), "СЦН-автоматизир. тактика"},
        {Tactic(1, 3), "СЦН-автоматизир. тактика"},
        {Tactic(0, 1), "Автономное применение"},
        {Tactic(0, 0), "Автономное применение"},
        {Tactic(0, 2), "СЦН-ручная тактика"},
        {Tactic(0, 3), "СЦН-ручная тактика"},
        {[] { return TLorin6Tactic(1).GetCaption(); }, "Автономное применение"},
        {Device(2, "Склад"), "ППК Лорин6:(Модем 18 кГц) Склад"},
        {Device(0, ""), "ППК Лорин6:(Автономный) "},
        {Device(11, "A"), "ППК Лорин6:(GPRS) A"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(C.Caption(), U(C.Expected));
}

// ---------------------------------------------------------------------------
// Lookups

TEST_F(Lorin6Model, TacticByKindAndAlarmMemory)
{
    // The kind lookup returns null for any argument other than 0 and 1, including negative ones.
    auto D = NewDevice();
    EXPECT_EQ(D->TacticByKind(1), D->Child(0));
    EXPECT_EQ(D->TacticByKind(0), D->Child(1));
    EXPECT_EQ(D->TacticByKind(2), nullptr);
    EXPECT_EQ(D->TacticByKind(-1), nullptr);
    EXPECT_EQ(D->AlmMem(), D->Child(2));
    // Four retransmitter slots, matching the Retrans indices 1..4 that the setters allow.
    EXPECT_EQ(D->RetransCount(), 4);
    EXPECT_EQ(D->EESize(), 256);

    TLorin6Device Empty; // no InitDefaults: no children at all
    // On a childless device the lookups return null rather than raising.
    EXPECT_EQ(Empty.TacticByKind(1), nullptr);
    EXPECT_EQ(Empty.TacticByKind(0), nullptr);
    EXPECT_EQ(Empty.AlmMem(), nullptr);
}

TEST_F(Lorin6Model, TacticLookupsFollowTheChildOrder)
{
    // Group(i) returns null out of range, unlike Zone(i), which raises IndexOutOfBounds.
    TLorin6Tactic T(0);
    EXPECT_EQ(T.GroupCount(), 0);
    EXPECT_EQ(T.Group(0), nullptr);
    EXPECT_EQ(T.TM(), nullptr);
    EXPECT_EQ(T.FindZone(0), nullptr);
    // Plain new is used because the tactic owns the key table once it is added.
    auto *K = new TLorin6TM;
    T.AddChild(K);
    // Group 2 is added before group 1, so position order and number order differ, and Group(0) is
    // the group numbered 2.
    TLorin6Group *A = AddGroup(T, 2);
    TLorin6Group *B = AddGroup(T, 1);
    EXPECT_EQ(T.GroupCount(), 2);
    EXPECT_EQ(T.Group(0), A);
    EXPECT_EQ(T.Group(1), B);
    EXPECT_EQ(T.Group(2), nullptr);
    EXPECT_EQ(T.Group(-1), nullptr);
    EXPECT_EQ(T.TM(), K);
    EXPECT_EQ(T.GroupByNumber(1), B);
    EXPECT_EQ(T.GroupByNumber(2), A);
    EXPECT_EQ(T.GroupByNumber(3), nullptr);

    // Duplicates (as a damaged file can hold): the last match wins.
    B->SetNumber(2);
    // Renumbering after the add bypasses the duplicate check, which leaves two groups numbered 2;
    // the later child wins.
    EXPECT_EQ(T.GroupByNumber(2), B);

    TLorin6Zone *Z1 = AddZone(*A, 3);
    TLorin6Zone *Z2 = AddZone(*B, 4);
    EXPECT_EQ(T.FindZone(3), Z1);
    // FindTacticZone searches through the parent tactic, so it finds zones in sibling groups.
    EXPECT_EQ(B->FindTacticZone(3), Z1); // over all groups of the tactic
    EXPECT_EQ(A->FindTacticZone(4), Z2);
    Z2->SetNumber(3);
    // FindZone also returns the last match when two zones share a number.
    EXPECT_EQ(T.FindZone(3), Z2);
    EXPECT_EQ(T.FindZone(5), nullptr);

    TLorin6Group Lone;
    AddZone(Lone, 1);
    // With no parent tactic there is nothing to search, so the group does not look through its own
    // zones either.
    EXPECT_EQ(Lone.FindTacticZone(1), nullptr); // no parent tactic
    EXPECT_EQ(Lone.ZoneCount(), 1);
    EXPECT_EQ(Lone.Zone(0)->Number(), 1);
}

TEST_F(Lorin6Model, ZoneOfAnotherClassIsAConversionError)
{
    TLorin6Group G;
    AddZone(G, 0);
    // The base-class AddChild skips the group's zone-only check, which puts a key table among the
    // zones.
    G.TCfgCell::AddChild(new TLorin6TM); // what the loader may build
    // ZoneCount counts every child, whatever its class.
    EXPECT_EQ(G.ZoneCount(), 2);
    EXPECT_EQ(G.Zone(0)->Number(), 0);
    // Zone(i) casts its child and raises when the class differs. Past the end it raises the list's
    // index error instead.
    EXPECT_EQ(MessageOf([&] { G.Zone(1); }), QStringLiteral("Invalid class typecast"));
    EXPECT_EQ(MessageOf([&] { G.Zone(2); }), EListError::IndexOutOfBounds(2).Message());
}

TEST_F(Lorin6Model, ProtocolQuestions)
{
    struct TCase {
        uint16_t Variant, Protocol;
        bool Ruta, Olkha;
    };
    // In these rows IsRuta is true just for protocols 2 and 3, whatever the variant.
    // IsOlkhaProtocol is true only for variant 2 with protocol 0 or 2. Protocol 4 gives false for
    // both.
    const TCase Cases[] = {
        {2, 0, false, true}, {2, 1, false, false}, {2, 2, true, true},  {2, 3, true, false},
        {7, 0, false, false}, {7, 2, true, false}, {8, 2, true, false}, {0, 3, true, false},
        {2, 4, false, false},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(C.Variant).arg(C.Protocol).toStdString());
        auto D = NewDevice();
        D->SetVariant(C.Variant);
        D->SetProtocol(C.Protocol);
        EXPECT_EQ(D->IsRuta(), C.Ruta);
        EXPECT_EQ(D->IsOlkhaProtocol(), C.Olkha);
    }
}

// ---------------------------------------------------------------------------
// Value tables

TEST_F(Lorin6Model, ValueTables)
{
    EXPECT_EQ(ZoneTypeNames.Count(), 9);
    EXPECT_EQ(ZoneTypeNames[0], U("Нормальный"));
    EXPECT_EQ(ZoneTypeNames[5], U("Путь выхода"));
    EXPECT_EQ(ZoneTypeNames[8], U("Т. вх/п. вых"));
    EXPECT_EQ(ArmTypeNames[2], U("Set и TM"));
    EXPECT_EQ(ReleModeNames[0], U("Отсутствует"));
    EXPECT_EQ(ReleModeNames[3], U("Включено во взятом сост."));
    EXPECT_EQ(ReleModeNames[5], U("Инд. задержек вх/вых"));
    EXPECT_EQ(ZoneReactionNames[0], U("70 мс"));
    EXPECT_EQ(ZoneReactionNames[3], U("512 мс"));

    // Every delay is a multiple of four; Caption is a separate column and is not computed from
    // Value.
    const int Delays[] = {0, 8, 12, 16, 20, 32, 48, 60, 92, 120, 152, 180, 212, 240};
    ASSERT_EQ(DelayTable.Count(), 14);
    for (int I = 0; I < 14; ++I) {
        EXPECT_EQ(DelayTable[I].Value, Delays[I]);
        EXPECT_EQ(DelayTable[I].Value % 4, 0);
    }
    EXPECT_EQ(DelayTable[1].Caption, U("6 сек."));
    EXPECT_EQ(DelayTable[10].Caption, U("2.5 мин"));

    const int Seconds[] = {0, 1800, 3600, 7200, 10800, 14400, 28800, 43200, 86400};
    for (int I = 0; I < 9; ++I)
        EXPECT_EQ(ChannelCheckTable[I].Seconds, Seconds[I]);
    EXPECT_EQ(ChannelCheckTable[8].Caption, U("1 сутки"));

    // Twelve rows, indexed by variant 0..11. The variant names have the same rows, and none of
    // them is empty.
    const uint32_t Flags[] = {0x00, 0x02, 0x01, 0x07, 0x16, 0x08, 0x0E, 0x01, 0x10, 0x21, 0x40, 0x80};
    for (int I = 0; I < 12; ++I)
        EXPECT_EQ(VariantFlags[I], Flags[I]);
    for (int I = 0; I < 12; ++I)
        EXPECT_FALSE(VariantNames[I].isEmpty());

    // Rows outside a table are range errors.
    EXPECT_EQ(MessageOf([] { (void)VariantFlags[12]; }), QStringLiteral("Range check error"));
    // The tables index from 0 and raise the same range error on either side, including at -1.
    EXPECT_EQ(MessageOf([] { (void)ZoneTypeNames[9]; }), QStringLiteral("Range check error"));
    EXPECT_EQ(MessageOf([] { (void)ArmTypeNames[-1]; }), QStringLiteral("Range check error"));
    EXPECT_EQ(MessageOf([] { (void)DelayTable[14]; }), QStringLiteral("Range check error"));
    EXPECT_EQ(MessageOf([] { (void)AlarmEventNames[14]; }), QStringLiteral("Range check error"));

    // The first argument fills the low 16 bits and the second the high 16 bits: 0x1234 and 0xABCD
    // make 0xABCD1234.
    EXPECT_EQ(MakeRetransPair(0x1234, 0xABCD), 0xABCD1234u);
}

TEST_F(Lorin6Model, OnTimeList)
{
    // Row 0 is the none entry with value 0. The shown rows fit 6 plus 4 per row: row 4 is 6+4×3=18
    // and row 62 is 6+4×61=250.
    EXPECT_EQ(ReleReactTimes.Count(), 63);
    EXPECT_EQ(ReleReactTimes.Text(0), U("(нет)"));
    EXPECT_EQ(ReleReactTimes.Value(0), 0);
    EXPECT_EQ(ReleReactTimes.Text(1), QStringLiteral("6"));
    EXPECT_EQ(ReleReactTimes.Value(1), 6);
    EXPECT_EQ(ReleReactTimes.Text(4), QStringLiteral("18"));
    EXPECT_EQ(ReleReactTimes.Text(62), QStringLiteral("250"));
    EXPECT_EQ(ReleReactTimes.Value(62), 250);
    // IndexOf maps a value to its row. A value not in the list, such as 7, 254 or -2, falls back
    // to row 0, the same row as 0 itself.
    const std::pair<int, int> IndexOf[] = {{0, 0}, {6, 1}, {7, 0}, {18, 4}, {250, 62}, {254, 0}, {-2, 0}};
    for (auto [V, I] : IndexOf)
        EXPECT_EQ(ReleReactTimes.IndexOf(V), I) << V;
    // Text and Value raise for rows outside 0..62.
    EXPECT_EQ(MessageOf([] { ReleReactTimes.Text(63); }), QStringLiteral("Range check error"));
    EXPECT_EQ(MessageOf([] { ReleReactTimes.Value(-1); }), QStringLiteral("Range check error"));
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(Lorin6Model, RegistrationOrderAndIDs)
{
    // Each base class appears right after the first registered class that derives from it:
    // TCfgCell after TLorin6Zone, and TDevice after TLorin6Device.
    const auto &Cells = ClassRegistry().CellClasses();
    const char *Order[] = {"TLorin6Zone",   "TCfgCell",      "TLorin6Group", "TLorin6TM",
                           "TLorin6Tactic", "TLorin6Device", "TDevice",      "TLorin6AlmMem"};
    ASSERT_GE(Cells.size(), 8u);
    for (size_t I = 0; I < 8; ++I)
        EXPECT_STREQ(Cells[I]->Name, Order[I]);
    const size_t Before = Cells.size();
    // Registering twice leaves the list size unchanged, so registration skips classes already
    // present.
    RegisterLorin6Classes(); // a second time changes nothing
    EXPECT_EQ(ClassRegistry().CellClasses().size(), Before);

    const std::pair<int, const char *> IDs[] = {{100, "TLorin6Zone"}, {101, "TLorin6Group"}, {102, "TLorin6Tactic"},
                                                {103, "TLorin6Device"}, {104, "TLorin6TM"}, {105, "TLorin6AlmMem"}};
    for (auto [ID, Name] : IDs) {
        const TCellClass *C = FindClassByID(ID);
        ASSERT_NE(C, nullptr) << ID;
        EXPECT_STREQ(C->Name, Name);
        // A cell made from the found class must report that same ID as its ClassID.
        std::unique_ptr<TCfgCell> Cell = CreateCell(*C);
        EXPECT_EQ(Cell->ClassID(), ID);
    }
    // FindDeviceClassByID finds only device classes: ID 102 belongs to the tactic and gives null.
    EXPECT_EQ(FindDeviceClassByID(103), &TLorin6Device::StaticClass());
    EXPECT_EQ(FindDeviceClassByID(102), nullptr);
    std::vector<const TCellClass *> Devices;
    ListDeviceClasses(Devices);
    ASSERT_FALSE(Devices.empty());
    EXPECT_EQ(Devices[0], &TLorin6Device::StaticClass());
}

// ---------------------------------------------------------------------------
// Parameters

namespace {
// (id, type) pairs of an element's parameter list.
QString ParamIDs(const TCfgCell &C)
{
    // Builds a list such as "1:4 100:2" from SaveParams, keeping repeated numbers and the save
    // order so that both can be checked.
    TCfgParList L;
    C.SaveParams(L);
    QStringList S;
    for (const auto &P : L)
        S << QStringLiteral("%1:%2").arg(P->ID()).arg(P->Type());
    return S.join(QLatin1Char(' '));
}

std::unique_ptr<TLorin6Device> RichDevice()
{
    // Every field of the device and both tactics gets a non-default value, and each tactic gets a
    // second group, zones and keys, plus three alarm lines. A round trip that loses or swaps a
    // field then shows in the dump.
    auto D = NewDevice();
    D->SetName(U("Объект №1"));
    D->SetText2(QStringLiteral("t2"));
    D->SetText3(QStringLiteral("t3"));
    D->SetVariant(10);
    D->SetProtocol(3);
    D->SetPadAddress(QStringLiteral("98765432109876"));
    D->SetNetNumber(0x85);
    D->SetZoneReactionTime(2);
    D->SetAddress1(17);
    D->SetAddress2(300);
    for (int K = 1; K <= 4; ++K)
        D->SetRetrans(K, MakeRetransPair(uint16_t(K), uint16_t(100 + K)));
    D->SetChannelCheckTime(-7);
    D->SetFalcomPIN(QStringLiteral("4321"));
    D->SetPCONumber(QStringLiteral("+79991234567"));
    D->SetSMSCenter(QStringLiteral("+79990000000"));
    D->SetSubnetCount(2);
    D->SetPCO2Address(77);
    // Values differ per tactic through A, so a swap of the two tactics on load would show.
    for (int A : {1, 0}) {
        TLorin6Tactic &T = *D->TacticByKind(A);
        T.SetTamperOutputs(uint16_t(5 + A));
        T.SetReleMode(1, 1);
        T.SetReleTime(1, 250);
        T.SetReleWatch(1, 1);
        T.SetReleMode(2, uint16_t(4 + A));
        T.SetReleTime(2, 6);
        T.SetReleWatch(2, 0);
        TLorin6Group &G1 = *T.GroupByNumber(1);
        G1.SetArmType(3);
        G1.SetEntryDelay(212);
        G1.SetExitDelay(8);
        G1.SetName(QStringLiteral("g"));
        AddZone(G1, 0, 8, 7)->SetName(QStringLiteral("z"));
        AddZone(G1, 5, 1, 0);
        TLorin6Group *G2 = AddGroup(T, 2);
        G2->SetArmType(1);
        AddZone(*G2, 3, 6, 2);
        TLorin6TM &K = *T.TM();
        TLorin6TMKey Key;
        // The last code byte also differs per tactic, for the same reason.
        Key.Code = {0x0A, 0x12, 0x34, 0x56, 0x78, 0x9A, uint8_t(0xBC + A)};
        Key.Master = 1;
        Key.ReadAtPowerUp = 1;
        Key.Group = 1;
        K.SetTM(1, Key);
        // The same code goes into slot 8 with master and group cleared, so slots 1 and 8 differ
        // only in those fields.
        Key.Group = 0;
        Key.Master = 0;
        K.SetTM(8, Key);
        K.SetTMLock(0, 1);
        K.SetTMLock(1, uint8_t(A));
    }
    D->AlmMem()->Events() << U("1Шлейф 4") << QStringLiteral("1") << U("2Взлом прибора");
    return D;
}
} // namespace

TEST_F(Lorin6Model, ParameterNumbersAndTypesInSaveOrder)
{
    auto D = NewDevice();
    // Parameter 1, a type 4 string, comes first for every class. Types 2 and 1 hold the word and
    // byte fields, and type 5 holds the binary blocks.
    EXPECT_EQ(ParamIDs(TLorin6Zone()), QStringLiteral("1:4 100:2 101:2 102:2"));
    EXPECT_EQ(ParamIDs(TLorin6Group()), QStringLiteral("1:4 200:2 201:2 202:2 203:2"));
    EXPECT_EQ(ParamIDs(TLorin6TM()), QStringLiteral("1:4 300:5 301:5"));
    EXPECT_EQ(ParamIDs(TLorin6AlmMem()), QStringLiteral("1:4 400:5"));
    EXPECT_EQ(ParamIDs(TLorin6Tactic()), QStringLiteral("1:4 500:2 501:2 502:1 503:2 504:2 505:1 506:1 507:2"));
    // The device list skips 603 and ends with a second 604 and 607, which hold the subnet count
    // and the second PCO address.
    EXPECT_EQ(ParamIDs(*D), QStringLiteral("1:4 3:4 4:4 600:2 601:2 602:4 604:2 605:2 606:2 607:2 608:2 609:2 "
                                           "610:2 611:2 612:2 613:2 614:2 615:2 616:3 617:4 618:4 619:4 604:2 607:2"));
}

TEST_F(Lorin6Model, KeyTableAndAlarmMemoryBlocks)
{
    TLorin6TM K;
    TLorin6TMKey Key;
    Key.Code = {1, 2, 3, 4, 5, 6, 7};
    Key.Master = 1;
    Key.ReadAtPowerUp = 0;
    Key.Group = 0x0201;
    K.SetTM(2, Key);
    K.SetTMLock(1, 1);
    TCfgParList L;
    K.SaveParams(L);
    // Eight keys of eleven bytes each make 88.
    ASSERT_EQ(L[1]->Size(), 88);
    const QByteArray Keys(reinterpret_cast<const char *>(L[1]->Data()), 88);
    // Slot 1 is still the default: zero code and flags, then the group as ff ff.
    EXPECT_EQ(Keys.mid(0, 11).toHex(), QByteArray("000000000000000000ffff"));
    // Slot 2 shows the layout: seven code bytes, Master, ReadAtPowerUp, then Group low byte first,
    // so 0x0201 appears as 01 02.
    EXPECT_EQ(Keys.mid(11, 11).toHex(), QByteArray("0102030405060701000102"));
    ASSERT_EQ(L[2]->Size(), 2);
    // One byte per lock in index order: lock 0 is 0 and lock 1 is 1.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(L[2]->Data()), 2).toHex(), QByteArray("0001"));

    TLorin6AlmMem A;
    A.Events() << U("1Шлейф 4") << QStringLiteral("2");
    TCfgParList M;
    A.SaveParams(M);
    // Each line ends with CR LF, including the last, and the block ends with a zero byte. The
    // non-ASCII text takes the single-byte form that AlarmMemoryTextLoad reads back as the same
    // line.
    QByteArray Expected = QByteArray("1") + QByteArray::fromHex("d8ebe5e9f420") + "4\r\n2\r\n";
    Expected.append('\0');
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(M[1]->Data()), M[1]->Size()), Expected);
}

TEST_F(Lorin6Model, StoredBlocksAreCutToTheirFields)
{
    TLorin6TM K;
    TLorin6TMKey Key;
    Key.Code = {9, 9, 9, 9, 9, 9, 9};
    Key.Group = 0;
    K.SetTM(8, Key);
    // 100 bytes: 8 keys of 0x11.. then junk that must not land anywhere.
    QByteArray Long(100, char(0x11));
    // The bytes past 88 get a different value, so any that landed in a key would show.
    Long.replace(88, 12, QByteArray(12, char(0xEE)));
    TCfgParList L;
    // Parameter 1 is supplied because every class requires it on load.
    L.push_back(TCfgPar::CreateStr(QString(), 1));
    L.push_back(TCfgPar::CreateBin(Long.constData(), int32_t(Long.size()), 300));
    // Three lock bytes; only the first two are used, and both are 1.
    L.push_back(TCfgPar::CreateBin("\x01\x01\x77", 3, 301));
    K.LoadParams(L);
    for (int I = 1; I <= 8; ++I)
        EXPECT_EQ(K.GetTM(I).Group, 0x1111);
    EXPECT_EQ(K.GetTMLock(0), 1);
    EXPECT_EQ(K.GetTMLock(1), 1);

    // A short block replaces only what it holds.
    TLorin6TM S;
    S.SetTM(2, Key);
    TCfgParList M;
    M.push_back(TCfgPar::CreateStr(QString(), 1));
    // Eleven bytes cover slot 1 only: a code of 5s, Master 1, ReadAtPowerUp 0 and Group 0.
    M.push_back(TCfgPar::CreateBin("\x05\x05\x05\x05\x05\x05\x05\x01\x00\x00\x00", 11, 300));
    M.push_back(TCfgPar::CreateBin("\x01", 1, 301));
    S.LoadParams(M);
    EXPECT_EQ(S.GetTM(1).Code[0], 5);
    EXPECT_EQ(S.GetTM(1).Master, 1);
    EXPECT_EQ(S.GetTM(1).Group, 0);
    // Slot 2 keeps the value set before the load.
    EXPECT_EQ(S.GetTM(2), Key);
    EXPECT_EQ(S.GetTMLock(0), 1);
    // A one-byte lock block sets lock 0 and leaves lock 1 unchanged.
    EXPECT_EQ(S.GetTMLock(1), 0);
}

TEST_F(Lorin6Model, AlarmMemoryTextLoad)
{
    struct TCase {
        QByteArray Block;
        QStringList Lines;
    };
    // Reading stops at the first zero byte. CR LF counts as one break, and a lone CR or LF counts
    // as one each. A blank between two CR LFs stays as an empty line, a final break adds no empty
    // line, and a block holding only a zero byte gives no lines.
    const TCase Cases[] = {
        {QByteArray("1A\r\n2B\r\n\0junk\r\n", 15), {QStringLiteral("1A"), QStringLiteral("2B")}},
        {QByteArray("1A\r\n\r\n2B"), {QStringLiteral("1A"), QString(), QStringLiteral("2B")}},
        {QByteArray("a\rb\nc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QByteArray("\0", 1), {}},
        {QByteArray("1\r\n", 3), {QStringLiteral("1")}},
        {QByteArray("1") + QByteArray::fromHex("d8ebe5e9f420") + "4", {U("1Шлейф 4")}},
    };
    for (const TCase &C : Cases) {
        TLorin6AlmMem A;
        // Each load replaces the list, so the old line must vanish.
        A.Events() << QStringLiteral("old");
        TCfgParList L;
        L.push_back(TCfgPar::CreateStr(QString(), 1));
        L.push_back(TCfgPar::CreateBin(C.Block.constData(), int32_t(C.Block.size()), 400));
        A.LoadParams(L);
        EXPECT_EQ(A.Events(), C.Lines) << C.Block.toHex().constData();
    }
    // A block above 65535 bytes is refused.
    TLorin6AlmMem A;
    A.Events() << QStringLiteral("old");
    QByteArray Big(65536, 'x');
    TCfgParList L;
    L.push_back(TCfgPar::CreateStr(QString(), 1));
    L.push_back(TCfgPar::CreateBin(Big.constData(), int32_t(Big.size()), 400));
    // 65536 bytes raise a range error before the list is touched.
    EXPECT_EQ(MessageOf([&] { A.LoadParams(L); }), QStringLiteral("Range check error"));
    EXPECT_EQ(A.Events(), QStringList{QStringLiteral("old")});
    Big.chop(1);
    L[1] = TCfgPar::CreateBin(Big.constData(), int32_t(Big.size()), 400);
    A.LoadParams(L);
    // 65535 bytes, with no break and no zero byte, load as a single line.
    EXPECT_EQ(A.Events(), QStringList{QString(65535, QLatin1Char('x'))});
}

TEST_F(Lorin6Model, SaveAndLoadRoundTripEveryField)
{
    auto D = RichDevice();
    // SaveLoad goes through the stored form and the class factory.
    auto Loaded = SaveLoad(*D);
    ASSERT_NE(Loaded, nullptr);
    auto *L = dynamic_cast<TLorin6Device *>(Loaded.get());
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(Dump(L), Dump(D.get()));
    // Loading does not set the modified flag.
    EXPECT_FALSE(L->GetModified());
    // The multiplexer's fields come back, and so do the fields whose numbers
    // they share.
    EXPECT_EQ(L->SubnetCount(), 2);
    EXPECT_EQ(L->PCO2Address(), 77);
    EXPECT_EQ(L->NetNumber(), 0x85);
    EXPECT_EQ(L->Address2(), 300);
    // Stored files stay byte-identical.
    EXPECT_EQ(TreeBytes(*L), TreeBytes(*D));

    // And the default device.
    auto Def = NewDevice();
    auto DefLoaded = SaveLoad(*Def);
    EXPECT_EQ(Dump(DefLoaded.get()), Dump(Def.get()));
}

TEST_F(Lorin6Model, LoadingKeepsTheMultiplexerFieldsApart)
{
    // Each field distinct from the one sharing its number, both ways.
    for (auto [Net, Subnet, A2, PCO2] : {std::array<uint16_t, 4>{0, 2, 0, 256}, std::array<uint16_t, 4>{9, 0, 5, 0},
                                         std::array<uint16_t, 4>{1, 1, 65535, 1}}) {
        // In each row a field and the field sharing its number hold different values, including
        // rows where one side is zero and the other is not.
        auto D = NewDevice();
        // Variant 10, as in RichDevice.
        D->SetVariant(10);
        D->SetNetNumber(Net);
        D->SetSubnetCount(Subnet);
        D->SetAddress2(A2);
        D->SetPCO2Address(PCO2);
        D->SetAddress1(3);
        auto L = SaveLoad(*D);
        auto *E = static_cast<TLorin6Device *>(L.get());
        EXPECT_EQ(E->NetNumber(), Net);
        EXPECT_EQ(E->SubnetCount(), Subnet);
        EXPECT_EQ(E->Address2(), A2);
        EXPECT_EQ(E->PCO2Address(), PCO2);
        // The reloaded device encodes as the original does.
        if (Subnet != 0) {
            // The encoding comparison runs only for rows with a nonzero subnet count.
            EXPECT_EQ(Encode(*E), Encode(*D));
        }
    }
}

TEST_F(Lorin6Model, DeviceParameterLoadRules)
{
    auto Src = RichDevice();
    auto Params = [&] {
        TCfgParList L;
        Src->SaveParams(L);
        return L;
    };
    // Drops the Nth parameter with that number, or all of them for Nth 0.
    auto Without = [](TCfgParList L, int ID, int Nth = 0) {
        // Seen counts the matching numbers. With Nth 0 every match is dropped, so Without(L, 604,
        // 2) removes only the second 604 and keeps the one holding NetNumber.
        int Seen = 0;
        for (auto It = L.begin(); It != L.end();)
            if ((*It)->ID() == ID && (Nth == 0 || ++Seen == Nth))
                It = L.erase(It);
            else
                ++It;
        return L;
    };

    {
        // 617..619 are optional: missing or of another type gives an empty text.
        TCfgParList L = Without(Params(), 618);
        L.push_back(TCfgPar::CreateWord(5, 619));
        L = Without(std::move(L), 619);
        auto D = RichDevice();
        D->SetModified(false);
        // Missing optional strings load as empty without marking the device, while fields still in
        // the list, such as Address2, take their stored values.
        D->LoadParams(L);
        EXPECT_EQ(D->SMSCenter(), QString());
        EXPECT_EQ(D->FalcomPIN(), QString()); // the word 619 is not a string
        EXPECT_EQ(D->PCONumber(), Src->PCONumber());
        EXPECT_EQ(D->Address2(), 300);
        EXPECT_FALSE(D->GetModified());
    }
    {
        // A file written before the multiplexer fields existed.
        TCfgParList L = Without(Without(Params(), 604, 2), 607, 2);
        auto D = NewDevice();
        D->SetSubnetCount(9);
        // SubnetCount was set to 9 first, which shows that the load writes 0 when the second 604
        // is missing rather than keeping the old value.
        D->LoadParams(L);
        EXPECT_EQ(D->SubnetCount(), 0);
        EXPECT_EQ(D->PCO2Address(), 0);
        // NetNumber still comes from the first 604.
        EXPECT_EQ(D->NetNumber(), 0x85);
    }
    // Every other number is required.
    for (int ID : {600, 601, 602, 604, 605, 606, 607, 608, 611, 615, 616, 1, 3, 4}) {
        // A missing required number raises with that number in the text; 1, 3 and 4 are string
        // parameters, the rest device fields.
        auto D = NewDevice();
        EXPECT_EQ(MessageOf([&] { D->LoadParams(Without(Params(), ID)); }),
                  QStringLiteral("TCfgCell.TakePar: parameter %1 not found").arg(ID));
    }
    {
        TCfgParList L = Without(Params(), 600);
        // A byte where a word is stored raises a type mismatch instead of being converted.
        L.push_back(TCfgPar::CreateByte(3, 600));
        auto D = NewDevice();
        EXPECT_EQ(MessageOf([&] { D->LoadParams(L); }), U("Несовпадение типов"));
    }
    // The elements' own required numbers.
    struct TCase {
        std::function<std::unique_ptr<TCfgCell>()> Make;
        int ID;
    };
    const TCase Cases[] = {
        {[] { return std::make_unique<TLorin6Zone>(); }, 101},
        {[] { return std::make_unique<TLorin6Group>(); }, 203},
        {[] { return std::make_unique<TLorin6TM>(); }, 301},
        {[] { return std::make_unique<TLorin6AlmMem>(); }, 400},
        {[] { return std::make_unique<TLorin6Tactic>(); }, 506},
        {[] { return std::make_unique<TLorin6Tactic>(); }, 502},
    };
    for (const TCase &C : Cases) {
        // Each element saves its own list, then must fail on load once one required number is
        // gone.
        auto Cell = C.Make();
        TCfgParList L;
        Cell->SaveParams(L);
        EXPECT_EQ(MessageOf([&] { Cell->LoadParams(Without(std::move(L), C.ID)); }),
                  QStringLiteral("TCfgCell.TakePar: parameter %1 not found").arg(C.ID));
    }
}

TEST_F(Lorin6Model, StoredRecordOfEveryClassIsByteExactAndLoadsBack)
{
    // Words are stored low byte first throughout the records below; for example, Variant 10
    // appears as 0a00 and Address2 300 as 2c01. ChannelCheckTime -7 takes four bytes, f9ffffff.
    auto D = RichDevice();
    TLorin6Tactic &T = *D->TacticByKind(0); // Kind 1: no field at its default
    // In group 1 of this tactic, arm type 3, entry 212 and exit 8 appear as 0300, d400 and 0800.
    // They follow the name "g", which is stored with a terminating zero as 6700.
    TLorin6Group &G = *T.GroupByNumber(1);
    // The device's record holds 604 and 607 twice; loading gives the
    // multiplexer's fields the second ones.
    ExpectRecordsStoreAndLoadBack({
        {"zone", T.GroupByNumber(2)->Zone(0), [] { return std::make_unique<TLorin6Zone>(); }, 100,
         "1:4:00 100:2:0300 101:2:0600 102:2:0200"},
        {"group", &G, [] { return std::make_unique<TLorin6Group>(); }, 200,
         "1:4:6700 200:2:0100 201:2:0300 202:2:d400 203:2:0800"},
        {"key table", T.TM(), [] { return std::make_unique<TLorin6TM>(); }, 300,
         "1:4:00 300:5:"
         "0a123456789abc01010100"
         "000000000000000000ffff"
         "000000000000000000ffff"
         "000000000000000000ffff"
         "000000000000000000ffff"
         "000000000000000000ffff"
         "000000000000000000ffff"
         "0a123456789abc00010000"
         " 301:5:0100"},
        {"alarm memory", D->AlmMem(), [] { return std::make_unique<TLorin6AlmMem>(); }, 400,
         "1:4:00 400:5:31d8ebe5e9f420340d0a310d0a32c2e7ebeeec20eff0e8e1eef0e00d0a00"},
        {"tactic", &T, [] { return std::make_unique<TLorin6Tactic>(); }, 500,
         "1:4:00 500:2:0100 501:2:fa00 502:1:01 503:2:0400 504:2:0600 505:1:00 506:1:01 507:2:0500"},
        {"device", D.get(), [] { return NewDevice(); }, 600,
         "1:4:cee1fae5eaf220b93100 3:4:743200 4:4:743300 600:2:0a00 601:2:0300 "
         "602:4:393837363534333231303938373600 604:2:8500 605:2:0200 606:2:1100 607:2:2c01 "
         "608:2:0100 609:2:6500 610:2:0200 611:2:6600 612:2:0300 613:2:6700 614:2:0400 615:2:6800 "
         "616:3:f9ffffff 617:4:2b373939393132333435363700 618:4:2b373939393030303030303000 "
         "619:4:3433323100 604:2:0200 607:2:4d00"},
    });
}

TEST_F(Lorin6Model, LoadingBypassesTheFamilyLimits)
{
    // Three groups and a duplicate tactic kind, as a hand-edited file may hold.
    auto D = NewDevice();
    // The base-class AddChild skips the tactic's two-group limit and the device's check for a
    // tactic already defined.
    Automated(*D).TCfgCell::AddChild(new TLorin6Group);
    Automated(*D).TCfgCell::AddChild(new TLorin6Group);
    D->TCfgCell::AddChild(new TLorin6Tactic(0));
    // Loading rebuilds the tree without those limits, so the three groups and the fourth device
    // child survive.
    auto L = SaveLoad(*D);
    auto *E = static_cast<TLorin6Device *>(L.get());
    EXPECT_EQ(E->TacticByKind(1)->GroupCount(), 3);
    EXPECT_EQ(E->ChildCount(), 4);
    // With two tactics of Kind() 0, the kind lookup returns the first such child, unlike
    // GroupByNumber and FindZone, which return the last match.
    EXPECT_EQ(E->TacticByKind(1), E->Child(0));
}
