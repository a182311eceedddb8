// SPDX-License-Identifier: MIT
// A stub for another architecture is started exactly as a native one: before any case runs,
// the suite's process enters a namespace whose kernel runs that architecture with its emulator.
// Where it cannot, each case is refused at its start, one by one: a skip in an environment's
// SetUp stops every case silently, and ctest counts each as passed; a failure there marks every
// case skipped, and ctest counts each as skipped.
#include "support.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace
{

// Why the row cannot be emulated here, and whether that is the machine's lack (a skip) or the
// suite's fault (a failure); both empty where it can, or where the kernel runs it itself.
struct Refusal {
    std::string lacking;
    std::string broken;
};

Refusal &refusal()
{
    static Refusal why;
    return why;
}

class Emulation : public testing::Environment
{
  public:
    void SetUp() override
    {
        try {
            const std::string why = support::enter_emulation();
            if (!why.empty())
                refusal().lacking = "cannot run the " + support::under_test().arch +
                                    " launcher under emulation here: " + why;
        } catch (const std::exception &error) {
            refusal().broken = error.what();
        }
    }
};

// Refused in OnTestStart, before its fixture is made, a case neither runs nor counts as passed.
class RefusedCases : public testing::EmptyTestEventListener
{
  public:
    void OnTestStart(const testing::TestInfo &) override
    {
        if (!refusal().broken.empty())
            FAIL() << refusal().broken;
        if (!refusal().lacking.empty())
            LAUNCHER_SKIP_OR_FAIL(refusal().lacking);
    }
};

[[maybe_unused]] testing::Environment *const emulation =
    testing::AddGlobalTestEnvironment(new Emulation);

[[maybe_unused]] const bool refused_cases = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RefusedCases);
    return true;
}();

} // namespace
