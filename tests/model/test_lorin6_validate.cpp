// The Lorin6 validation rules: every rule with its message, the order of the
// rules where two apply, the tactics that are skipped.
#include "common/utext.h"
#include "lorin6_testutil.h"
#include "model/lorin6.h"
#include <gtest/gtest.h>
#include <functional>

using namespace lorin6test;

namespace {

// Turns the outcome of Validate into one comparable string: the message of the Exception it
// throws, or "OK" when it returns. Only Exception is caught, so any other throw fails the test
// outright.
QString ValidateMessage(TCfgCell &C)
{
    try {
        C.Validate();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QStringLiteral("OK");
}

// Returns group Number of the tactic that TacticByKind(Automated) gives, adding an empty group
// with that number when the tactic has none. Kind 1 is the tactic the messages call
// "СЦН-автоматизир. тактика", and kind 0 the one they call "Автономное применение" (or "СЦН-ручная
// тактика" under the Рута-Центр rules). Precondition: the device holds a tactic of that kind.
TLorin6Group &Grp(TLorin6Device &D, int Automated, uint16_t Number)
{
    TLorin6Tactic &T = *D.TacticByKind(Automated);
    if (TLorin6Group *G = T.GroupByNumber(Number))
        return *G;
    // The unique_ptr owns the new group until AddChild has taken it, so a throwing AddChild does
    // not leak it. The release then leaves the tactic as its only owner.
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(Number);
    T.AddChild(G.get());
    return *G.release();
}

// Appends a zone with input Input, zone type Type and output bits Outputs, creating the group
// first when needed. The default Outputs of 3 passes the one-line rule of the Рута-Центр tactic,
// as Valid and Ruta show.
void Zone(TLorin6Device &D, int Automated, uint16_t Group, uint16_t Input, uint16_t Type, uint16_t Outputs = 3)
{
    auto Z = std::make_unique<TLorin6Zone>();
    Z->SetNumber(Input);
    Z->SetType(Type);
    Z->SetOutputs(Outputs);
    Grp(D, Automated, Group).AddChild(Z.get());
    Z.release();
}

// A device that passes: group 1 of each tactic holds one normal zone.
std::unique_ptr<TLorin6Device> Valid()
{
    auto D = NewDevice();
    // NewDevice already holds group 1 in both tactics, as the first two cases show; these calls
    // only fill them.
    Zone(*D, 1, 1, 0, 0);
    Zone(*D, 0, 1, 0, 0);
    return D;
}

// The "Рута-Центр" protocol: the manual tactic needs an exit delay of 18 s.
std::unique_ptr<TLorin6Device> Ruta()
{
    // The device keeps its default variant and gets protocol 3. Exit delay 20 meets the minimum
    // that 16 misses. The added type 5 zone on output bits 2 is one more type and line the manual
    // tactic allows.
    auto D = Valid();
    D->SetProtocol(3);
    Grp(*D, 0, 1).SetExitDelay(20);
    Zone(*D, 0, 1, 1, 5, 2);
    return D;
}

// Each case builds a fresh device through Make, so no case sees another case's changes.
struct TCase {
    const char *Name;
    std::function<std::unique_ptr<TLorin6Device>()> Make;
    const char *Expected; // "OK" when valid
};

} // namespace

TEST(Lorin6Validate, RulesAndMessages)
{
    // Several cases pair two faults to pin down which rule is checked first; the expected message
    // names the rule that wins.
    const std::vector<TCase> Cases = {
        {"a new device's first group has no zones", [] { return NewDevice(); }, "Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов"},
        {"valid", [] { return Valid(); }, "OK"},
        {"valid with Рута-Центр", [] { return Ruta(); }, "OK"},
        {"second tactic empty",
         [] {
             auto D = NewDevice();
             Zone(*D, 1, 1, 0, 0);
             return D;
         },
         "Группа 1 (Автономное применение) не содержит шлейфов"},
        {"automated tactic first",
         [] {
             // Kind 0 carries two type 2 zones, which alone break the one-entry-point rule, yet
             // the empty group of kind 1 is what gets reported.
             auto D = NewDevice();
             Zone(*D, 0, 1, 0, 0);
             Zone(*D, 0, 1, 1, 2);
             Zone(*D, 0, 1, 2, 2);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов"},
        {"empty group 2",
         [] {
             auto D = Valid();
             // Grp alone adds group 2 with no zones: the empty-group rule covers every group, not
             // only group 1.
             Grp(*D, 1, 2);
             return D;
         },
         "Группа 2 (СЦН-автоматизир. тактика) не содержит шлейфов"},
        {"variant 10 skips the groups",
         [] {
             auto D = NewDevice();
             // Variants 10 and 11 skip the group rules, so even the empty groups of a new device
             // pass.
             D->SetVariant(10);
             return D;
         },
         "OK"},
        {"variant 11 skips the groups",
         [] {
             auto D = NewDevice();
             D->SetVariant(11);
             // Two type 2 zones count as two entry points, which the "two entry points" cases
             // refuse; variant 11 lets them through.
             Zone(*D, 1, 1, 0, 2);
             Zone(*D, 1, 1, 1, 2);
             return D;
         },
         "OK"},
        {"variant 9 does not",
         [] {
             auto D = NewDevice();
             D->SetVariant(9);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов"},
        {"variant out of the table",
         [] {
             auto D = Valid();
             // Variants up to 11 are accepted in these cases. Variant 12 raises a range error even
             // on an otherwise valid device.
             D->SetVariant(12);
             return D;
         },
         "Range check error"},
        // The manual Рута-Центр tactic takes one group.
        {"Рута-Центр tactic with a second group",
         [] {
             auto D = Ruta();
             // Group 2 gets the same passing exit delay and zone shape as group 1, so only the
             // one-group limit can fail.
             Grp(*D, 0, 2).SetExitDelay(20);
             Zone(*D, 0, 2, 3, 0, 2);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только одну группу шлейфов"},
        {"Рута-Центр group limit before the entry delay and the empty group",
         [] {
             auto D = Ruta();
             // Group 2 here has an entry delay and no zones, two faults of its own, yet the group
             // limit is reported.
             Grp(*D, 0, 2).SetEntryDelay(8);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только одну группу шлейфов"},
        {"Рута-Центр group limit before the Ольха one",
         [] {
             // Ruta's delays and zones stay, so only the protocol changes. Both the manual tactic
             // limit and the Ольха limit now apply, and the manual one is reported.
             auto D = Ruta();
             D->SetProtocol(2); // variant 2 with protocol 2: also АИУС "Ольха"
             Grp(*D, 0, 2).SetExitDelay(20);
             Zone(*D, 0, 2, 3, 0, 2);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только одну группу шлейфов"},
        {"automated tactic is not held to the Рута-Центр rules",
         [] {
             auto D = Ruta();
             // Delays and a second group that the manual tactic would refuse are set on kind 1,
             // which the Рута-Центр rules leave alone. Output bits 6 pass there too.
             Grp(*D, 1, 1).SetExitDelay(16);
             Grp(*D, 1, 1).SetEntryDelay(8);
             Zone(*D, 1, 2, 3, 2, 6);
             return D;
         },
         "OK"},
        // The АИУС Ольха protocol takes one group.
        {"Ольха protocol 0 with a second group",
         [] {
             auto D = Valid();
             // Protocol 0 applies the Ольха limit. The second group sits in kind 1 here and in
             // kind 0 in the next case, so the limit covers both tactics.
             D->SetProtocol(0);
             Zone(*D, 1, 2, 3, 0);
             return D;
         },
         "В режиме работы по протоколу АИУС Ольха прибор поддерживает только одну группу шлейфов"},
        {"Ольха group limit in the second tactic",
         [] {
             auto D = Valid();
             D->SetProtocol(0);
             Zone(*D, 0, 2, 3, 0);
             return D;
         },
         "В режиме работы по протоколу АИУС Ольха прибор поддерживает только одну группу шлейфов"},
        {"Ольха group limit before the empty group",
         [] {
             auto D = Valid();
             // The empty group 2 would also fail the empty-group rule; the Ольха limit is reported
             // first.
             D->SetProtocol(2);
             Grp(*D, 1, 2);
             return D;
         },
         "В режиме работы по протоколу АИУС Ольха прибор поддерживает только одну группу шлейфов"},
        {"variant 7 has no Ольха group limit",
         [] {
             auto D = Valid();
             // With variant 7, protocol 0 brings no Ольха limit, so the protocol alone does not
             // decide the rule.
             D->SetVariant(7);
             D->SetProtocol(0);
             Zone(*D, 1, 2, 3, 0);
             return D;
         },
         "OK"},
        {"protocol 1 has no Ольха group limit",
         [] {
             auto D = Valid();
             // There is no SetProtocol call here, so the device keeps its default protocol 1.
             Zone(*D, 1, 2, 3, 0);
             return D;
         },
         "OK"},
        // Delays in the manual Рута-Центр tactic.
        {"Рута-Центр entry delay",
         [] {
             auto D = Ruta();
             Grp(*D, 0, 1).SetEntryDelay(8);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор не поддерживает задержек на вход"},
        {"Рута-Центр entry delay before the exit delay",
         [] {
             auto D = Ruta();
             // Entry delay 8 and exit delay 0 both break a rule; the entry delay message is
             // reported.
             Grp(*D, 0, 1).SetEntryDelay(8);
             Grp(*D, 0, 1).SetExitDelay(0);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор не поддерживает задержек на вход"},
        {"Рута-Центр exit delay of 16 s",
         [] {
             auto D = Ruta();
             // 16 falls below the minimum, while Ruta's 20 meets it.
             Grp(*D, 0, 1).SetExitDelay(16);
             return D;
         },
         "В режиме работы СЦН-ручная тактика задержка на выход должна быть не менее 18 с."},
        {"Рута-Центр exit delay before the empty group",
         [] {
             // Kind 0 keeps NewDevice's empty group 1 and its default exit delay. Under protocol 2
             // with variant 8, that delay is reported ahead of the empty group, so the default
             // delay is below the minimum and the delay rule runs first.
             auto D = NewDevice();
             Zone(*D, 1, 1, 0, 0);
             D->SetProtocol(2);
             D->SetVariant(8);
             return D;
         },
         "В режиме работы СЦН-ручная тактика задержка на выход должна быть не менее 18 с."},
        {"protocol 1 has no delay limits",
         [] {
             auto D = Valid();
             // Under protocol 1, exit delay 0 and entry delay 240 both pass: the delay limits
             // belong to the manual tactic rules only.
             Grp(*D, 0, 1).SetExitDelay(0);
             Grp(*D, 0, 1).SetEntryDelay(240);
             return D;
         },
         "OK"},
        // Zone types and lines in the manual Рута-Центр tactic.
        {"Рута-Центр refuses zone type 2",
         [] {
             auto D = Ruta();
             // Types 0, 1 and 5 pass in the manual tactic (Valid, Ruta and "types 1 and 5"). Type
             // 2 here, and types 8 and 3 below, are refused.
             Zone(*D, 0, 1, 2, 2, 2);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
         "шлейф пути выхода"},
        {"Рута-Центр refuses zone type 8",
         [] {
             auto D = Ruta();
             Zone(*D, 0, 1, 2, 8, 4);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
         "шлейф пути выхода"},
        {"Рута-Центр zone type before the entry point count",
         [] {
             auto D = Ruta();
             // Two type 2 zones would also be two entry points; the zone type message is reported.
             Zone(*D, 0, 1, 2, 2, 2);
             Zone(*D, 0, 1, 3, 2, 2);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
         "шлейф пути выхода"},
        {"types 1 and 5 with one line pass",
         [] {
             auto D = Ruta();
             Zone(*D, 0, 1, 2, 1, 4);
             Zone(*D, 0, 1, 3, 5, 5);
             return D;
         },
         "OK"},
        {"Рута-Центр zone on both the relay and 18 kHz",
         [] {
             auto D = Valid();
             // Output bits 6 are bits 2 and 4 together, and each of those passes alone in other
             // cases. The message numbers inputs from 1, so input 0 is Z1.
             D->SetProtocol(3);
             Grp(*D, 0, 1).SetExitDelay(20);
             Grp(*D, 0, 1).Zone(0)->SetOutputs(6);
             return D;
         },
         "В режиме работы СЦН-ручная тактика Вход Z1 должен относиться к одному рубежу (либо реле, либо 18 кГц)"},
        {"Рута-Центр zone on neither the relay nor 18 kHz (К2 does not count)",
         [] {
             auto D = Ruta();
             // Output bits 1 hold neither bit 2 nor bit 4, so the zone is on no line. Input 3 is
             // reported as Z4.
             Zone(*D, 0, 1, 3, 5, 1);
             return D;
         },
         "В режиме работы СЦН-ручная тактика Вход Z4 должен относиться к одному рубежу (либо реле, либо 18 кГц)"},
        {"Рута-Центр zone type before its lines on one zone",
         [] {
             auto D = Ruta();
             // Type 3 is refused, and output bits 7 hold both bits 2 and 4; the type message wins.
             Zone(*D, 0, 1, 4, 3, 7);
             return D;
         },
         "В режиме работы СЦН-ручная тактика прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
         "шлейф пути выхода"},
        // Entry and exit points and paths.
        {"two entry points: types 6 and 2",
         [] {
             auto D = Valid();
             // Types 2, 6 and 8 each count as an entry point, so types 6 and 2 make two in one
             // group.
             Zone(*D, 1, 1, 1, 6);
             Zone(*D, 1, 1, 2, 2);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку входа"},
        {"two entry points: types 8 and 2 in group 2",
         [] {
             auto D = Valid();
             Zone(*D, 1, 2, 1, 8);
             Zone(*D, 1, 2, 2, 2);
             return D;
         },
         "Группа 2 (СЦН-автоматизир. тактика) может иметь максимум одну точку входа"},
        {"entry points before exit points",
         [] {
             auto D = Valid();
             // Type 6 counts as both an entry point and an exit point, so two of them break both
             // limits; the entry limit is reported.
             Zone(*D, 1, 1, 1, 6);
             Zone(*D, 1, 1, 2, 6);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку входа"},
        {"two exit points: types 6 and 3",
         [] {
             auto D = Valid();
             Zone(*D, 1, 1, 1, 6);
             // Types 3 and 6 each count as an exit point.
             Zone(*D, 1, 1, 2, 3);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку выхода"},
        {"two exit points in the autonomous tactic",
         [] {
             auto D = Valid();
             Zone(*D, 0, 1, 1, 3);
             Zone(*D, 0, 1, 2, 3);
             return D;
         },
         "Группа 1 (Автономное применение) может иметь максимум одну точку выхода"},
        {"entry path of type 7 without an entry point",
         [] {
             auto D = Valid();
             // Types 4 and 7 are entry paths and need an entry point in the same group.
             Zone(*D, 1, 1, 1, 7);
             return D;
         },
         "В группе 1 (СЦН-автоматизир. тактика) есть путь входа, но нет точки входа"},
        {"entry path of type 4 without an entry point",
         [] {
             auto D = Valid();
             Zone(*D, 1, 2, 1, 4);
             return D;
         },
         "В группе 2 (СЦН-автоматизир. тактика) есть путь входа, но нет точки входа"},
        {"exit points before an entry path without an entry point",
         [] {
             auto D = Valid();
             Zone(*D, 1, 1, 1, 3);
             // Two type 3 exit points and a type 4 path with no entry point: the exit point limit
             // is reported first.
             Zone(*D, 1, 1, 2, 3);
             Zone(*D, 1, 1, 3, 4);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку выхода"},
        {"type 7 with a type 8 passes",
         [] {
             auto D = Valid();
             Zone(*D, 1, 1, 1, 7);
             Zone(*D, 1, 1, 2, 8);
             return D;
         },
         "OK"},
        {"one of each point passes",
         [] {
             auto D = Valid();
             // One entry point (2), one exit point (3) and two entry paths (4 and 7) pass, so
             // paths have no limit of one. The last zone has no output bits at all, which kind 1
             // accepts.
             Zone(*D, 1, 1, 1, 2);
             Zone(*D, 1, 1, 2, 3);
             Zone(*D, 1, 1, 3, 4);
             Zone(*D, 1, 1, 4, 7);
             Zone(*D, 1, 1, 5, 1, 0);
             return D;
         },
         "OK"},
        {"empty groups are found group by group in child order",
         [] {
             auto D = NewDevice();
             // Group 2 of kind 1 gets a zone while NewDevice's group 1 stays empty. Group 1 comes
             // first among the tactic's children and is the one reported.
             Zone(*D, 1, 2, 0, 0);
             Zone(*D, 0, 1, 0, 0);
             return D;
         },
         "Группа 1 (СЦН-автоматизир. тактика) не содержит шлейфов"},
    };
    // Each device is marked unmodified and dumped before Validate. The dump and the flag
    // afterwards show that the rules only read the tree.
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        auto D = C.Make();
        D->SetModified(false);
        const QString Before = Dump(D.get());
        EXPECT_EQ(ValidateMessage(*D), U(C.Expected));
        // Validation changes nothing.
        EXPECT_EQ(Dump(D.get()), Before);
        EXPECT_FALSE(D->GetModified());
    }
}

TEST(Lorin6Validate, TacticValidatesOnItsOwn)
{
    // The tactic editor validates the tactic alone.
    auto D = Valid();
    // Two type 6 zones break the entry point limit in kind 1 only. Validating kind 0 alone
    // therefore passes, while kind 1 reports its own fault.
    Zone(*D, 1, 1, 1, 6);
    Zone(*D, 1, 1, 2, 6);
    EXPECT_EQ(ValidateMessage(*D->TacticByKind(0)), QStringLiteral("OK"));
    EXPECT_EQ(ValidateMessage(*D->TacticByKind(1)), U("Группа 1 (СЦН-автоматизир. тактика) может иметь максимум одну точку входа"));

    // A tactic outside a device: no device rules, its own caption.
    TLorin6Tactic T(1);
    // A standalone tactic of kind 1 names its group "Автономное применение", unlike kind 1 inside
    // a device.
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(2);
    T.AddChild(G.release());
    EXPECT_EQ(ValidateMessage(T), U("Группа 2 (Автономное применение) не содержит шлейфов"));
    // The elements without rules.
    TLorin6Zone Z;
    TLorin6TM K;
    TLorin6AlmMem A;
    // The zone, TM and AlmMem cells pass Validate with default values: no rule of their own fires.
    EXPECT_EQ(ValidateMessage(Z), QStringLiteral("OK"));
    EXPECT_EQ(ValidateMessage(K), QStringLiteral("OK"));
    EXPECT_EQ(ValidateMessage(A), QStringLiteral("OK"));
}

TEST(Lorin6Validate, DamagedTreesSkipWhatIsMissing)
{
    // A device that lacks its second tactic, and whose tactic lacks its key
    // table, as a damaged base file can give.
    TLorin6Device D;
    // Built by hand: one tactic of kind 0 holding group 1 with a default zone, and nothing else.
    // Validate passes, so parts that are absent are skipped rather than reported.
    auto T = std::make_unique<TLorin6Tactic>(0);
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(1);
    auto Z = std::make_unique<TLorin6Zone>();
    G->AddChild(Z.release());
    T->AddChild(G.release());
    D.AddChild(T.release());
    EXPECT_EQ(ValidateMessage(D), QStringLiteral("OK"));

    // A device with no children at all also passes.
    TLorin6Device Empty;
    EXPECT_EQ(ValidateMessage(Empty), QStringLiteral("OK"));

    // A foreign child among the zones is a clear error, not a crash.
    D.TacticByKind(1)->Group(0)->TCfgCell::AddChild(new TLorin6TM);
    EXPECT_EQ(ValidateMessage(D), QStringLiteral("Invalid class typecast"));
}
