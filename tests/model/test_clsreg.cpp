/*
 * Tests of the class registry and of the class descriptors it holds. Registering a descriptor also
 * registers its parent chain, child first, and skips descriptors already present, while a
 * different descriptor with a taken ID is refused. Lookups by ID, the device-only lookup and
 * listing, editor lookup and report matching are each checked on a small registry built inside the
 * test, using test classes with IDs from 9200 up. InheritsFrom is checked on hand-built descriptor
 * chains and on the test classes.
 */
#include "model/devlib.h"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {
class TRegZone : public TCfgCell {
    LORIN_CELL_CLASS
};
class TRegGroup : public TCfgCell {
    LORIN_CELL_CLASS
};
// TRegDup is later defined with ID 9200, the same as TRegZone, so that registering it provokes the
// duplicate refusal.
class TRegDup : public TCfgCell {
    LORIN_CELL_CLASS
};
// An abstract device base with empty EEPROM hooks, so the two devices below need no bodies; it is
// defined with the abstract macro, and the device listing leaves it out.
class TRegBase : public TDevice {
    LORIN_CELL_CLASS
public:
    void InitDefaults() override {}
    void EESetData(const uint8_t *) override {}
    void EEGetData(uint8_t *) override {}
    uint16_t EESize() const override { return 256; }
    void EEWrite(int32_t, const TEEProgressEvent &) override {}
    void EERead(int32_t, const TEEProgressEvent &) override {}
};
class TRegDevA : public TRegBase {
    LORIN_CELL_CLASS
};
class TRegDevB : public TRegBase {
    LORIN_CELL_CLASS
};
// TRegDup takes the ID 9200 that TRegZone already has; TRegBase is defined as an abstract device
// class, TRegDevA and TRegDevB as concrete ones.
LORIN_DEFINE_CELL_CLASS(TRegZone, 9200, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TRegGroup, 9201, TCfgCell)
LORIN_DEFINE_CELL_CLASS(TRegDup, 9200, TCfgCell)
LORIN_DEFINE_ABSTRACT_DEVICE_CLASS(TRegBase, 9202, TDevice)
LORIN_DEFINE_DEVICE_CLASS(TRegDevA, 9203, TRegBase, QStringLiteral("A"))
LORIN_DEFINE_DEVICE_CLASS(TRegDevB, 9204, TRegBase, QStringLiteral("B"))

std::vector<std::string> Names(const std::vector<const TCellClass *> &L)
{
    // Class names in list order, so the checks compare order as well as content.
    std::vector<std::string> N;
    for (const TCellClass *C : L)
        N.push_back(C->Name);
    return N;
}
} // namespace

TEST(ClassRegistry, ChainWalkAndLookups)
{
    TClassRegistry R;
    // Registering TRegZone pulls in its parent TCfgCell right after it, child first.
    R.RegisterCellClass(TRegZone::StaticClass());
    EXPECT_EQ(Names(R.CellClasses()), (std::vector<std::string>{"TRegZone", "TCfgCell"}));
    R.RegisterCellClass(TRegGroup::StaticClass());
    // The same descriptor a second time is ignored, so the count stays at three: TRegZone,
    // TCfgCell, TRegGroup.
    R.RegisterCellClass(TRegGroup::StaticClass());
    EXPECT_EQ(R.CellClasses().size(), 3u);
    try {
        // TRegDup is a different descriptor with the taken ID 9200, so it throws and is not added.
        R.RegisterCellClass(TRegDup::StaticClass());
        ADD_FAILURE() << "duplicate accepted";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Duplicate class"));
    }
    EXPECT_EQ(R.CellClasses().size(), 3u);

    // TRegDevA brings TRegBase and TDevice along; TRegDevB then adds only itself, because its
    // parents are already there.
    R.RegisterCellClass(TRegDevA::StaticClass());
    R.RegisterCellClass(TRegDevB::StaticClass());
    EXPECT_EQ(Names(R.CellClasses()),
              (std::vector<std::string>{"TRegZone", "TCfgCell", "TRegGroup", "TRegDevA", "TRegBase", "TDevice", "TRegDevB"}));
    // ID 1 belongs to TCfgCell and ID 0 to nothing; the device lookup ignores the cell class 9200
    // but does find TDevice by its ID 2.
    EXPECT_EQ(R.FindClassByID(1), &TCfgCell::StaticClass());
    EXPECT_EQ(R.FindClassByID(0), nullptr);
    EXPECT_EQ(R.FindDeviceClassByID(9200), nullptr);
    EXPECT_EQ(R.FindDeviceClassByID(9203), &TRegDevA::StaticClass());
    EXPECT_EQ(R.FindDeviceClassByID(2), &TDevice::StaticClass());

    // The result replaces what was in the list (TRegZone is gone) and holds only the concrete
    // device classes in registration order, without TRegBase and TDevice.
    std::vector<const TCellClass *> L{&TRegZone::StaticClass()};
    R.ListDeviceClasses(L);
    EXPECT_EQ(Names(L), (std::vector<std::string>{"TRegDevA", "TRegDevB"}));
}

TEST(ClassRegistry, EditorsAndCardsAskTheirClasses)
{
    TClassRegistry R;
    // Each editor class answers through its predicate whether it edits a class ID; EdA and EdB
    // both have Root as parent.
    static const TEditorClass Root{"TfrmClassEditTemplate", nullptr, [](int32_t ID) { return ID == 0; }, {}};
    static const TEditorClass EdA{"EdA", &Root, [](int32_t ID) { return ID == 104 || ID == 105; }, {}};
    static const TEditorClass EdB{"EdB", &Root, [](int32_t ID) { return ID == 105; }, {}};
    R.RegisterEditorClass(EdA);
    R.RegisterEditorClass(EdB);
    // Registering EdA also registers Root after it, and EdB adds only itself, so there are three
    // entries with Root second.
    ASSERT_EQ(R.EditorClasses().size(), 3u);
    EXPECT_EQ(R.EditorClasses()[1], &Root);
    // Both EdA and EdB accept 105, and the first one registered wins; Root is found through its
    // own predicate for 0, and no class accepts 1.
    EXPECT_EQ(R.FindEditorClass(105), &EdA);
    EXPECT_EQ(R.FindEditorClass(0), &Root);
    EXPECT_EQ(R.FindEditorClass(1), nullptr);

    static const TReportClass Base{"TreportBase", nullptr, [](const TDevice *) { return false; }, {}, {}};
    // CardA accepts only class ID 9203 (TRegDevA), CardAll accepts every device, and the base
    // accepts none.
    static const TReportClass CardA{"CardA", &Base, [](const TDevice *D) { return D->ClassID() == 9203; }, {}, {}};
    static const TReportClass CardAll{"CardAll", &Base, [](const TDevice *) { return true; }, {}, {}};
    R.RegisterReportClass(CardA);
    R.RegisterReportClass(CardAll);
    TRegDevB Dev;
    std::vector<const TReportClass *> L{&Base};
    // Base, placed in the list beforehand, is not in the result; for a TRegDevB (ID 9204) only
    // CardAll matches.
    R.GetReportsFor(&Dev, L);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0], &CardAll);
}

// A class inherits from itself and from every class up its parent chain, and
// from nothing else: also on chains deeper than the part each descriptor
// keeps for a quick answer, and across branches that share a root.
TEST(ClassRegistry, InheritsFromFollowsTheParentChainAtAnyDepth)
{
    // Chain classes take IDs 9300..9311, each the child of the one before; the branch takes
    // 9406..9411 and starts as a child of Chain[5].
    constexpr int kDepth = 12;
    std::vector<std::unique_ptr<TCellClass>> Chain, Branch;
    for (int I = 0; I < kDepth; ++I)
        Chain.push_back(std::make_unique<TCellClass>("Chain", 9300 + I, I ? Chain.back().get() : nullptr,
                                                     std::function<TCfgCell *()>(), std::function<QString()>()));
    // A second line that leaves the first below its class of depth 5.
    for (int I = 6; I < kDepth; ++I)
        Branch.push_back(std::make_unique<TCellClass>("Branch", 9400 + I,
                                                      I == 6 ? Chain[5].get() : Branch.back().get(),
                                                      std::function<TCfgCell *()>(), std::function<QString()>()));
    auto DepthOf = [&](const TCellClass *C, bool &InBranch) {
        for (int I = 0; I < kDepth; ++I)
            if (Chain[size_t(I)].get() == C) {
                InBranch = false;
                return I;
            }
        for (size_t I = 0; I < Branch.size(); ++I)
            if (Branch[I].get() == C) {
                InBranch = true;
                return int(I) + 6;
            }
        return -1;
    };
    std::vector<const TCellClass *> All;
    for (const auto &C : Chain)
        All.push_back(C.get());
    for (const auto &C : Branch)
        All.push_back(C.get());
    for (const TCellClass *A : All)
        for (const TCellClass *B : All) {
            bool ABranch = false, BBranch = false;
            // Example: A at branch depth 8 and B at chain depth 7 gives DB <= DA, but 7 > 5 and
            // the lines differ, so A does not inherit; with B at chain depth 5 it does.
            const int DA = DepthOf(A, ABranch), DB = DepthOf(B, BBranch);
            // B is an ancestor of A: not deeper, and on A's line (the shared
            // part, depth 0..5, belongs to both lines).
            const bool Expected = DB <= DA && (DB <= 5 || ABranch == BBranch);
            EXPECT_EQ(A->InheritsFrom(*B), Expected) << A->Name << DA << " from " << B->Name << DB;
        }
    // The same rule on real descriptors: TRegDevA reaches TDevice through TRegBase, a sibling is
    // not an ancestor, and a parent does not inherit from its child.
    EXPECT_TRUE(TRegDevA::StaticClass().InheritsFrom(TDevice::StaticClass()));
    EXPECT_FALSE(TRegDevA::StaticClass().InheritsFrom(TRegDevB::StaticClass()));
    EXPECT_FALSE(TCfgCell::StaticClass().InheritsFrom(TDevice::StaticClass()));
}
