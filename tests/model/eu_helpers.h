/*
 * Registers the expansion-unit class families, creates Lorin612 and KVR devices through
 * NewDeviceOf, packs zone connections, and lets gtest print QString values.
 */
#pragma once
// Builders for expansion-unit configurations in the tests.
#include "tests/support/eutree.h"
#include "tests/support/testutil.h"
#include "model/deveu.h"
#include "model/kvr.h"
#include "model/lorin612.h"
#include <gtest/gtest.h>
#include <memory>

inline void RegisterEUFamilies()
{
    RegisterCustomEUClasses();
    RegisterLorin612Classes();
    RegisterKVRClasses();
}

inline std::unique_ptr<TLorin612Device> NewLorin612(const QString &Name = QString())
{
    return NewDeviceOf<TLorin612Device>(Name);
}

inline std::unique_ptr<TKVRDevice> NewKVR(const QString &Name = QString())
{
    return NewDeviceOf<TKVRDevice>(Name);
}

inline uint16_t Conn(int Input, int SubInput)
{
    // The third argument is always false here.
    return MakeZoneConnection(Input, SubInput, false);
}

// Declared for QString so gtest can print QString values in failure messages.
inline void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << S.toStdString();
}
