#pragma once
// The parameter record of one element as text, for tests that pin the stored
// bytes of each element class.
#include "tests/support/testutil.h"
#include "model/devlib.h"
#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// An element's parameters in save order, each as number:type:data in hex.
inline std::string StoredRecord(const TCfgCell &C)
{
    TCfgParList L;
    C.SaveParams(L);
    std::string S;
    for (const auto &P : L) {
        if (!S.empty())
            S += ' ';
        S += std::to_string(P->ID()) + ':' + std::to_string(P->Type()) + ':' +
             QByteArray(reinterpret_cast<const char *>(P->Data()), P->Size()).toHex().toStdString();
    }
    return S;
}

struct TRecordCase {
    const char *What;
    const TCfgCell *Cell;
    std::function<std::unique_ptr<TCfgCell>()> Fresh; // a new element of the class
    int FirstID;                                      // the class's first own parameter
    std::string Expected;                             // the record of Cell
};

// Each element's record is the expected one; loaded into a fresh element it
// gives the same record back, so every field comes from its own parameter;
// and an empty record fails on the class's first own parameter, as the own
// parameters are read before the inherited ones, in save order.
inline void ExpectRecordsStoreAndLoadBack(const std::vector<TRecordCase> &Cases)
{
    for (const TRecordCase &C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(StoredRecord(*C.Cell), C.Expected);
        TCfgParList L;
        C.Cell->SaveParams(L);
        auto F = C.Fresh();
        F->LoadParams(L);
        EXPECT_EQ(StoredRecord(*F), C.Expected);
        EXPECT_EQ(MessageOf([&] { C.Fresh()->LoadParams(TCfgParList()); }),
                  QStringLiteral("TCfgCell.TakePar: parameter %1 not found").arg(C.FirstID));
    }
}
