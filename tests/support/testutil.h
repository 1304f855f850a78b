#pragma once
// Small helpers shared by the test programs.
#include "common/exceptions.h"
#include <QString>
#include <utility>

// The message of the exception that Fn raises; empty when it raises none.
template <typename F>
QString MessageOf(F &&Fn)
{
    try {
        std::forward<F>(Fn)();
    } catch (const Exception &E) {
        return E.Message();
    }
    return QString();
}
