// CellCast answers through the class descriptors what dynamic_cast answers
// through the run-time type information, for every element class.
#include "model/kvr.h"
#include "model/lorin6.h"
#include "model/lorin612.h"
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

template <typename... T>
struct TTypeList {};

// Every element class of the model.
using TModelClasses =
    TTypeList<TCfgCell, TDevice, TLorin6Zone, TLorin6Group, TLorin6TM, TLorin6Tactic, TLorin6Device, TLorin6AlmMem,
               TCustomEUZone, TCustomEUGroup, TCustomEUTM, TCustomEUDevice, TLorin612Zone, TLorin612Group,
               TLorin612TM, TLorin612Device, TKVRZone, TKVRGroup, TKVRTM, TKVRDevice>;

// Classes without a descriptor of their own answer to their base's.
class TUndescribedZone : public TKVRZone {};
class TUndescribedGroup : public TCustomEUGroup {};
class TUndescribedDevice : public TLorin6Device {};

template <typename... T>
std::set<const TCellClass *> Descriptors(TTypeList<T...>)
{
    return {&T::StaticClass()...};
}

template <typename T>
void ExpectSameAsDynamicCast(TCfgCell *C, int &Hits)
{
    T *Cast = CellCast<T>(C);
    EXPECT_EQ(Cast, dynamic_cast<T *>(C)) << T::StaticClass().Name << " of " << C->ClassType().Name;
    const TCfgCell *K = C;
    EXPECT_EQ(CellCast<T>(K), dynamic_cast<const T *>(K)) << T::StaticClass().Name << " of " << C->ClassType().Name;
    if (Cast)
        ++Hits;
}

template <typename... T>
void ExpectAllSameAsDynamicCast(TCfgCell *C, TTypeList<T...>, int &Hits)
{
    (ExpectSameAsDynamicCast<T>(C, Hits), ...);
}

} // namespace

TEST(CellCast, EveryModelClassIsInTheList)
{
    RegisterModelClasses();
    const auto &Registered = ClassRegistry().CellClasses();
    EXPECT_EQ(std::set<const TCellClass *>(Registered.begin(), Registered.end()),
              Descriptors(TModelClasses()));
}

TEST(CellCast, AgreesWithDynamicCastForEveryClassPair)
{
    RegisterModelClasses();
    std::vector<std::unique_ptr<TCfgCell>> Cells;
    for (const TCellClass *C : ClassRegistry().CellClasses())
        if (C->Factory)
            Cells.emplace_back(C->Factory());
    Cells.push_back(std::make_unique<TUndescribedZone>());
    Cells.push_back(std::make_unique<TUndescribedGroup>());
    Cells.push_back(std::make_unique<TUndescribedDevice>());
    ASSERT_GE(Cells.size(), 19u);

    int Hits = 0;
    for (const auto &C : Cells)
        ExpectAllSameAsDynamicCast(C.get(), TModelClasses(), Hits);
    // Each cell is at least a TCfgCell and its own class; most are more.
    EXPECT_GT(Hits, int(2 * Cells.size()));
}

TEST(CellCast, NoCellIsNoElement)
{
    TCfgCell *None = nullptr;
    const TCfgCell *ConstNone = nullptr;
    EXPECT_EQ(CellCast<TKVRZone>(None), nullptr);
    EXPECT_EQ(CellCast<TCfgCell>(ConstNone), nullptr);
}
