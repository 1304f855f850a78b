// Expansion-unit validation: every message, and which one wins when several
// rules are broken.
#include "common/utext.h"
#include "eu_helpers.h"
#include "common/checked.h"
#include <functional>

namespace {

// RegisterEUFamilies runs before each test, ahead of any NewKVR or NewLorin612 call.
class EUValidate : public ::testing::Test {
protected:
    void SetUp() override { RegisterEUFamilies(); }
};

// A valid group: a Set zone and a guard zone on the inputs given.
void SetAndGuard(TCustomEUGroup &G, uint16_t SetConn, uint16_t GuardConn)
{
    // Type 2 is the Set type in every case of this file; the guard zone takes type 0.
    AddEUZone(G, SetConn, 2);
    AddEUZone(G, GuardConn, 0);
}

// The Ольха flat variant's group N: Z N.1..N.4, in the order given.
void FlatGroup(TCustomEUDevice &D, uint16_t N, const int (&Order)[4])
{
    // Group N sits on unit index N - 1, so Conn(N - 1, 0..3) are Z N.1 to Z N.4.
    TCustomEUGroup *G = AddEUGroup(D, N, 0, uint16_t(N - 1));
    for (int Sub : Order) {
        // Sub-input 3 (Z N.4) becomes type 2 and sub-input 2 (Z N.3) gets attribute 1, the two
        // requirements that the flat-variant messages name. Z N.1 and Z N.2 stay at type 0 and
        // attribute 0.
        const uint16_t Type = Sub == 3 ? 2 : 0;
        const uint16_t Attr = Sub == 2 ? 1 : 0;
        AddEUZone(*G, Conn(N - 1, Sub), Type, Attr);
    }
}

// What labels the SCOPED_TRACE, Build returns a new device each time it is called, and a non-empty
// Msg must match the thrown text exactly.
struct Case {
    const char *What;
    std::function<std::unique_ptr<TCustomEUDevice>()> Build;
    QString Msg; // empty: valid
};

// Mask 0 marks no unit as present. Cases still put zones on Conn(n, 0) and pass, while Conn(0, 1)
// or 0x0004 on such a device is reported as a missing unit.
std::unique_ptr<TCustomEUDevice> KVR(uint8_t Mask = 0)
{
    auto D = NewKVR();
    D->SetEUPresentMask(Mask);
    return D;
}

// 0x3F sets bits 0 to 5. A case that needs a missing unit clears that unit's bit: for example 0x3B
// is 0x3F without bit 2, the unit of Z3.x.
std::unique_ptr<TCustomEUDevice> L612(uint8_t Mask = 0x3F)
{
    auto D = NewLorin612();
    D->SetEUPresentMask(Mask);
    return D;
}

// Each case is built and validated once. An empty Msg means Validate must not throw; otherwise the
// text MessageOf reports must equal Msg.
void RunCases(const std::vector<Case> &Cases)
{
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        auto D = C.Build();
        // The child count and the modified flag are read before Validate, so the checks after it
        // show that validation neither changes the tree nor marks the device modified, whether it
        // passes or throws.
        const int Children = D->ChildCount();
        const bool Modified = D->GetModified();
        if (C.Msg.isEmpty()) {
            EXPECT_NO_THROW(D->Validate());
        } else {
            EXPECT_EQ(MessageOf([&] { D->Validate(); }), C.Msg);
        }
        EXPECT_EQ(D->ChildCount(), Children);
        EXPECT_EQ(D->GetModified(), Modified);
    }
}

// Several cases break two rules at once. The expected message is then the one from the rule
// Validate checks first, which fixes the order of the checks.
TEST_F(EUValidate, DeviceRulesAndTheirOrder)
{
    RunCases({
        {"valid Kavora",
         [] {
             auto D = KVR();
             SetAndGuard(*AddEUGroup(*D, 1, 0, 8), 0x8000, Conn(0, 0));
             return D;
         },
         {}},
        {"valid Lorin612 with S1",
         [] {
             auto D = L612();
             // A zone on 0x0600 passes with mask 0x3F, whose bit 6 is clear, so S1 needs no unit
             // bit; the two-zone case below reports this input as Z7.1.
             SetAndGuard(*AddEUGroup(*D, 1), 0x0600, Conn(0, 1));
             return D;
         },
         {}},
        {"missing unit wins over duplicate numbers",
         [] {
             // The second group starts as number 2, gets its zone on Conn(0, 1) and is then
             // renumbered to 1. With mask 0 that zone is also on a missing unit, and that is the
             // message expected, so unit presence is checked before group numbers.
             auto D = KVR();
             SetAndGuard(*AddEUGroup(*D, 1), 0x8000, Conn(0, 0));
             TCustomEUGroup *G = AddEUGroup(*D, 2);
             AddEUZone(*G, Conn(0, 1));
             G->SetNumber(1);
             return D;
         },
         U("Шлейф Z1.2 подключен к отсутствующему УР")},
        {"missing unit on Z3.4 (Lorin612)",
         [] {
             // 0x3B lacks bit 2, so Conn(2, 3), reported as Z3.4, lands on a missing unit.
             auto D = L612(0x3B);
             SetAndGuard(*AddEUGroup(*D, 1), Conn(0, 0), Conn(2, 3));
             return D;
         },
         U("Шлейф Z3.4 подключен к отсутствующему УР")},
        {"duplicate number, index before a zone duplicate",
         [] {
             // All units are present. Groups 4 and 5 put their zones on the same input Conn(1, 0),
             // and renumbering B to 4 adds a duplicate number; the number is what gets reported.
             auto D = KVR(0xFF);
             TCustomEUGroup *A = AddEUGroup(*D, 4, 0, 0);
             TCustomEUGroup *B = AddEUGroup(*D, 5, 0, 1);
             AddEUZone(*A, Conn(1, 0));
             AddEUZone(*B, Conn(1, 0));
             B->SetNumber(4);
             return D;
         },
         U("Несколько групп имеют одинаковый номер 4")},
        {"duplicate indicator 1 before zones on the Set input",
         [] {
             // Both groups pass 1 as the fourth argument and both put a Set zone on 0x8000; the
             // indicator message is reported first.
             auto D = KVR();
             AddEUZone(*AddEUGroup(*D, 1, 0, 1), 0x8000, 2);
             AddEUZone(*AddEUGroup(*D, 2, 0, 1), 0x8000, 2);
             return D;
         },
         U("Несколько групп имеют одинаковый индикатор подтверждения")},
        {"two zones on the Set input",
         [] {
             // The indicators here are 1 and 2, so validation gets as far as the shared Set input
             // 0x8000.
             auto D = KVR();
             AddEUZone(*AddEUGroup(*D, 1, 0, 1), 0x8000, 2);
             AddEUZone(*AddEUGroup(*D, 2, 0, 2), 0x8000, 2);
             return D;
         },
         U("Несколько шлейфов подключены ко входу Set ППК")},
        {"two zones on Z3.4",
         [] {
             // Mask 0x04 has only bit 2, the unit of Z3.x, so both zones on Conn(2, 3) are on a
             // present unit and only the shared input is reported.
             auto D = KVR(0x04);
             AddEUZone(*AddEUGroup(*D, 1, 0, 1), Conn(2, 3));
             AddEUZone(*AddEUGroup(*D, 2, 0, 2), Conn(2, 3));
             return D;
         },
         U("Несколько шлейфов подключены ко входу Z3.4")},
        {"two zones on Lorin612 S1 (slot 24)",
         [] {
             auto D = L612();
             AddEUZone(*AddEUGroup(*D, 1, 0, 1), 0x0600, 2);
             AddEUZone(*AddEUGroup(*D, 2, 0, 2), 0x0600, 2);
             return D;
         },
         U("Несколько шлейфов подключены ко входу Z7.1")},
        {"two zones on Lorin612 S2 (slot 28)",
         [] {
             auto D = L612();
             // 0x0700 is reported as Z8.1, one input above S1.
             AddEUZone(*AddEUGroup(*D, 1, 0, 1), 0x0700, 2);
             AddEUZone(*AddEUGroup(*D, 2, 0, 2), 0x0700, 2);
             return D;
         },
         U("Несколько шлейфов подключены ко входу Z8.1")},
        {"Ольха with units on three of eight inputs and no groups",
         [] {
             // Protocol 1 selects the Ольха rules. Mask 0x07 sets bits 0 to 2, so the device
             // matches neither variant, and that is reported before the empty-device message.
             auto D = KVR(0x07);
             D->SetProtocol(1);
             return D;
         },
         U("Прибор типа 'Ольха' должен соответствовать объектовому или квартирному варианту")},
        {"Ольха object variant, one group numbered 2",
         [] {
             // Protocol 1 with mask 0 is taken as the object variant, which needs exactly one
             // group, numbered 1.
             auto D = KVR();
             D->SetProtocol(1);
             SetAndGuard(*AddEUGroup(*D, 2), 0x8000, Conn(0, 0));
             return D;
         },
         U("В объектовом приборе 'Ольха' должна быть одна группа под номером 1")},
        {"Ольха object variant, two groups",
         [] {
             auto D = KVR();
             D->SetProtocol(1);
             // The first group is numbered 1, yet a second group breaks the same one-group rule.
             SetAndGuard(*AddEUGroup(*D, 1, 0, 1), 0x8000, Conn(0, 0));
             AddEUZone(*AddEUGroup(*D, 2, 1, 2), Conn(1, 0));
             return D;
         },
         U("В объектовом приборе 'Ольха' должна быть одна группа под номером 1")},
        {"Ольха object variant without groups",
         [] {
             // With no groups at all, the object-variant message still comes before the
             // empty-device one.
             auto D = KVR();
             D->SetProtocol(1);
             return D;
         },
         U("В объектовом приборе 'Ольха' должна быть одна группа под номером 1")},
        {"no group", [] { return KVR(); }, U("Прибор не содержит групп шлейфов")},
        {"no group, Lorin612 with all units", [] { return L612(); }, U("Прибор не содержит групп шлейфов")},
        {"groups checked in list order",
         [] {
             // Group 3 is valid, so the first failure is group 1, added after it and empty; group
             // 2 is never reported.
             auto D = KVR();
             SetAndGuard(*AddEUGroup(*D, 3, 0, 1), 0x8000, Conn(0, 0));
             AddEUGroup(*D, 1, 0, 2);
             AddEUGroup(*D, 2, 0, 3);
             return D;
         },
         U("Группа 1 не содержит шлейфов")},
    });
}

TEST_F(EUValidate, GroupRules)
{
    RunCases({
        {"empty group",
         [] {
             // Group 5 gets no zones.
             auto D = KVR();
             AddEUGroup(*D, 5);
             return D;
         },
         U("Группа 5 не содержит шлейфов")},
        {"arm type TM with a Set zone",
         [] {
             auto D = KVR();
             // Third argument 1 is the TM arm type. A TM group with a Set zone fails, while the
             // next case, which has no Set zone, passes.
             SetAndGuard(*AddEUGroup(*D, 2, 1), 0x8000, Conn(0, 0));
             return D;
         },
         U("Группа 2 имеет тип взятия/снятия TM, поэтому шлейф Set не нужен")},
        {"arm type TM without a Set zone",
         [] {
             auto D = KVR();
             AddEUZone(*AddEUGroup(*D, 2, 1), Conn(0, 0));
             return D;
         },
         {}},
        {"no Set zone",
         [] {
             auto D = KVR();
             // Arm type 3 with only a guard zone: a Set zone is required for this arm type.
             AddEUZone(*AddEUGroup(*D, 3, 3), Conn(0, 0));
             return D;
         },
         U("Отстуствует шлейф Set в группе 3")},
        {"two Set zones and no guard zone: the Set message",
         [] {
             auto D = KVR();
             // Both zones are type 2 and neither is a guard zone; the several-Set message is
             // reported before the missing-guard one.
             TCustomEUGroup *G = AddEUGroup(*D, 1, 0);
             AddEUZone(*G, 0x8000, 2);
             AddEUZone(*G, Conn(0, 0), 2);
             return D;
         },
         U("В группе 1 несколько шлейфов типа Set")},
        {"two entry points",
         [] {
             auto D = KVR();
             // Arm type 2. The type-0 zone and the type-1 zone both carry attribute 2 and count as
             // two entry points.
             TCustomEUGroup *G = AddEUGroup(*D, 4, 2);
             AddEUZone(*G, 0x8000, 2);
             AddEUZone(*G, Conn(0, 0), 0, 2);
             AddEUZone(*G, Conn(1, 0), 1, 2);
             return D;
         },
         U("Группа 4 содержит несколько точек входа")},
        {"a Set zone with attribute 2 is no entry point",
         [] {
             auto D = KVR();
             TCustomEUGroup *G = AddEUGroup(*D, 4, 2);
             // The Set zone and the guard zone both carry attribute 2, yet validation passes, so
             // the Set zone does not count as an entry point.
             AddEUZone(*G, 0x8000, 2, 2);
             AddEUZone(*G, Conn(0, 0), 0, 2);
             return D;
         },
         {}},
        {"only a Set zone: no guard zone",
         [] {
             auto D = KVR();
             // The group's only zone is type 2, on Conn(5, 0).
             AddEUZone(*AddEUGroup(*D, 6, 0), Conn(5, 0), 2, 1);
             return D;
         },
         U("Группа 6 не содержит охранных шлейфов")},
        {"Ольха object variant: a Set-type zone on Z4",
         [] {
             auto D = KVR();
             D->SetProtocol(1);
             TCustomEUGroup *G = AddEUGroup(*D, 1, 0);
             // In the object variant a type-2 zone on Conn(3, 0) (Z4) is rejected. The next case
             // moves the Set zone to 0x8000 and keeps a guard zone on Z4, and it passes.
             AddEUZone(*G, Conn(3, 0), 2);
             AddEUZone(*G, Conn(0, 0));
             return D;
         },
         U("В приборе типа 'Ольха' шлейфы Z1-Z8 охранные")},
        {"Ольха object variant: the Set zone on the panel Set input",
         [] {
             auto D = KVR();
             D->SetProtocol(1);
             SetAndGuard(*AddEUGroup(*D, 1, 0), 0x8000, Conn(3, 0));
             return D;
         },
         {}},
        {"Ольха flat variant, any order of the four zones",
         [] {
             // Group 2 is added before group 1, and the zone order differs in each; both pass.
             auto D = KVR(0xFF);
             D->SetProtocol(1);
             FlatGroup(*D, 2, {3, 1, 2, 0});
             FlatGroup(*D, 1, {0, 1, 2, 3});
             return D;
         },
         {}},
        {"Ольха flat variant (Lorin612)",
         [] {
             auto D = L612(0x3F);
             D->SetProtocol(1);
             // Group 6 uses unit index 5, whose bit is set in 0x3F.
             FlatGroup(*D, 6, {2, 3, 0, 1});
             return D;
         },
         {}},
        {"Ольха flat variant, three zones",
         [] {
             auto D = KVR(0xFF);
             D->SetProtocol(1);
             // Z2.2 is missing and the other three zones are correct.
             TCustomEUGroup *G = AddEUGroup(*D, 2, 0, 1);
             AddEUZone(*G, Conn(1, 0));
             AddEUZone(*G, Conn(1, 2), 0, 1);
             AddEUZone(*G, Conn(1, 3), 2);
             return D;
         },
         U("В группе 2 должно быть ровно 4 шлейфа")},
        {"Ольха flat variant, a zone of another unit",
         [] {
             auto D = KVR(0xFF);
             D->SetProtocol(1);
             TCustomEUGroup *G = AddEUGroup(*D, 2, 0, 1);
             AddEUZone(*G, Conn(1, 0));
             // Conn(2, 1) is Z3.2, on the third unit, while the other zones of group 2 use unit
             // index 1.
             AddEUZone(*G, Conn(2, 1));
             AddEUZone(*G, Conn(1, 2), 0, 1);
             AddEUZone(*G, Conn(1, 3), 2);
             return D;
         },
         U("Все шлейфы группы 2 должны быть подключены к УР2")},
        {"Ольха flat variant, Z2.3 not 24-hour",
         [] {
             auto D = KVR(0xFF);
             D->SetProtocol(1);
             TCustomEUGroup *G = AddEUGroup(*D, 2, 0, 1);
             AddEUZone(*G, Conn(1, 0));
             AddEUZone(*G, Conn(1, 1));
             // Attribute 3 where FlatGroup gives Z N.3 attribute 1.
             AddEUZone(*G, Conn(1, 2), 0, 3);
             AddEUZone(*G, Conn(1, 3), 2);
             return D;
         },
         U("В группе 2 шлейф Z2.3 должен быть круглосуточным")},
        {"Ольха flat variant, Z2.4 not of type Set",
         [] {
             auto D = KVR(0xFF);
             D->SetProtocol(1);
             TCustomEUGroup *G = AddEUGroup(*D, 2, 0, 1);
             // Z2.1 carries type 2 and Z2.4 type 1; the message names Z2.4.
             AddEUZone(*G, Conn(1, 0), 2);
             AddEUZone(*G, Conn(1, 1));
             AddEUZone(*G, Conn(1, 2), 0, 1);
             AddEUZone(*G, Conn(1, 3), 1);
             return D;
         },
         U("В группе 2 шлейф Z2.4 должен быть типа Set")},
    });
}

TEST_F(EUValidate, KavoraRules)
{
    // Valid returns a builder for a Kavora whose only variables are mode, radio address and
    // protocol. Its group 1 is valid, so any message comes from those three values.
    auto Valid = [](uint16_t Mode, const char *Address, uint16_t Protocol = 0) {
        return [=] {
            auto D = NewKVR();
            D->SetMode(Mode);
            D->SetRadioAddress(QString::fromUtf8(Address));
            D->SetProtocol(Protocol);
            SetAndGuard(*AddEUGroup(*D, 1), 0x8000, Conn(0, 0));
            // Releasing into a unique_ptr of the base type gives the lambda the return type that
            // Case::Build needs.
            return std::unique_ptr<TCustomEUDevice>(D.release());
        };
    };
    const QString BadAddress = U("Неправильно введен адрес Радио-СРП");
    // In mode 3 the address must be exactly 14 digits 0 to 9: 13 or 15 digits, a letter, a blank
    // or a digit from another script all fail, while modes 0 and 2 take any text. With protocol 1
    // in mode 3 the address rule is checked before the mode rule.
    RunCases({
        {"mode 3, 14 digits", Valid(3, "25510123456789"), {}},
        {"mode 3, 13 digits", Valid(3, "2551012345678"), BadAddress},
        {"mode 3, 15 digits", Valid(3, "255101234567890"), BadAddress},
        {"mode 3, a letter", Valid(3, "2551012345678A"), BadAddress},
        {"mode 3, a blank", Valid(3, "2551012345678 "), BadAddress},
        {"mode 3, a non-Latin digit", Valid(3, "2551012345678٣"), BadAddress},
        {"mode 0, any address", Valid(0, "x"), {}},
        {"mode 2, any address", Valid(2, ""), {}},
        {"Ольха in mode 1", Valid(1, "", 1), {}},
        {"Ольха in mode 2", Valid(2, "", 1), U("Прибор типа 'Ольха' предназначен только для централизованной или автономной охраны")},
        {"Ольха in mode 3, bad address first", Valid(3, "1", 1), BadAddress},
        {"Ольха in mode 3", Valid(3, "25510123456789", 1),
         U("Прибор типа 'Ольха' предназначен только для централизованной или автономной охраны")},
        {"device rules first", [] {
             // Mode 3 with an empty address and no group gives the empty-device message, so device
             // rules run before the address rule.
             auto D = NewKVR();
             D->SetMode(3);
             return std::unique_ptr<TCustomEUDevice>(D.release());
         },
         U("Прибор не содержит групп шлейфов")},
    });

    // The informativity has no setter: it comes from a file or an image.
    for (uint16_t Mode : {uint16_t(2), uint16_t(0)}) {
        // With informativity 1 and protocol 1, mode 2 gives the informativity message rather than
        // the mode message the table above expects, so informativity is checked first. With
        // protocol 0 the same device passes.
        auto D = NewKVR();
        SetAndGuard(*AddEUGroup(*D, 1), 0x8000, Conn(0, 0));
        D->SetProtocol(1);
        D->SetMode(Mode);
        LoadKVRInformativity(*D, 1);
        // ASSERT skips the message check when the value did not load, since that check depends on
        // it.
        ASSERT_EQ(D->ZoneInformativity(), 1);
        EXPECT_EQ(MessageOf([&] { D->Validate(); }),
                  U("Прибор типа 'Ольха' должен иметь информативность шлейфов КЗ,Норма,Обрыв"));
        D->SetProtocol(0);
        EXPECT_NO_THROW(D->Validate());
    }
}

TEST_F(EUValidate, ValuesOutsideTheCountingTables)
{
    // A number or indicator above 32 cannot be counted; nor can an address
    // outside the panel's inputs.
    struct Bad {
        const char *What;
        // Spoil receives the device, the group and the zone, and each case changes one of them.
        std::function<void(TCustomEUDevice &, TCustomEUGroup &, TCustomEUZone &)> Spoil;
        bool Range; // ERangeError, else the presence error of the unit number
    } Cases[] = {
        {"number 33", [](auto &, auto &G, auto &) { G.SetNumber(33); }, true},
        {"indicator 40", [](auto &, auto &G, auto &) { G.SetIndicator(40); }, true},
        {"sub-input 4 on a unit", [](auto &, auto &, auto &Z) { Z.SetConnection(0x0004); }, true},
        {"input 8", [](auto &, auto &, auto &Z) { Z.SetConnection(0x0800); }, false},
    };
    // Each case starts from a Kavora with every unit present and group 1 holding a Set zone and a
    // guard zone, so only the spoiled value can fail.
    for (const Bad &C : Cases) {
        SCOPED_TRACE(C.What);
        auto D = NewKVR();
        D->SetEUPresentMask(0xFF);
        TCustomEUGroup *G = AddEUGroup(*D, 1);
        AddEUZone(*G, 0x8000, 2);
        TCustomEUZone *Z = AddEUZone(*G, Conn(0, 0));
        C.Spoil(*D, *G, *Z);
        // Range cases must throw ERangeError. Connection 0x0800 fails instead in the unit-presence
        // lookup, with that lookup's own text.
        if (C.Range)
            EXPECT_THROW(D->Validate(), ERangeError);
        else
            EXPECT_EQ(MessageOf([&] { D->Validate(); }), QStringLiteral("TCustomEUDevice.GetEUPresent: invalid EU number"));
    }
    // Sub-input 4 without a unit is reported as a missing unit.
    auto D = NewKVR();
    // With the default mask 0, 0x0004 is reported as Z1.5 on a missing unit instead of the
    // ERangeError it gets under mask 0xFF, so presence is checked before the sub-input range.
    AddEUZone(*AddEUGroup(*D, 1), 0x0004);
    EXPECT_EQ(MessageOf([&] { D->Validate(); }), U("Шлейф Z1.5 подключен к отсутствующему УР"));
}

TEST_F(EUValidate, ZonesAndKeyTablesValidateNothingGroupsNeedTheirDevice)
{
    // A default-constructed zone and a default-constructed key table both pass validation.
    TKVRZone Z;
    EXPECT_NO_THROW(Z.Validate());
    TKVRTM T;
    EXPECT_NO_THROW(T.Validate());
    // A bare group reports number 0 and no zones.
    TKVRGroup G;
    // The rules on the group's own zones need no device.
    EXPECT_EQ(MessageOf([&] { G.Validate(); }), U("Группа 0 не содержит шлейфов"));
    // A group taken out of its device passes them and then needs the device.
    auto D = NewKVR();
    TCustomEUGroup *H = AddEUGroup(*D, 1);
    SetAndGuard(*H, 0x8000, Conn(0, 0));
    // RemoveChild detaches H from D; Owned then takes it so that it is freed at scope end.
    D->RemoveChild(H);
    std::unique_ptr<TCfgCell> Owned(H);
    // H holds a Set zone and a guard zone, so it passes its own rules and fails only on lacking a
    // device.
    EXPECT_EQ(MessageOf([&] { H->Validate(); }),
              QStringLiteral("TCustomEUGroup.Device: the group does not belong to a device"));
}

} // namespace
