#pragma once
// What a fuzz target's checks do when one fails: say which target and what,
// and abort, so that libFuzzer keeps the input that did it.
#include <cstdio>
#include <cstdlib>

class TOracle {
public:
    explicit constexpr TOracle(const char *Target) : FTarget(Target) {}
    [[noreturn]] void Fail(const char *What) const
    {
        std::fprintf(stderr, "%s: %s\n", FTarget, What);
        std::fflush(stderr);
        std::abort();
    }
    void Check(bool Ok, const char *What) const
    {
        if (!Ok)
            Fail(What);
    }

private:
    const char *FTarget;
};
