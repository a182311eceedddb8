// SPDX-License-Identifier: MIT
// A stub for another architecture is started exactly as a native one: before any case runs,
// the suite's process enters a namespace whose kernel runs that architecture with its emulator.
#include "support.h"

#include <gtest/gtest.h>

namespace
{

class Emulation : public testing::Environment
{
  public:
    void SetUp() override
    {
        const std::string why = support::enter_emulation();
        if (!why.empty())
            LAUNCHER_SKIP_OR_FAIL("cannot run the " + support::under_test().arch +
                                  " launcher under emulation here: " + why);
    }
};

[[maybe_unused]] testing::Environment *const emulation =
    testing::AddGlobalTestEnvironment(new Emulation);

} // namespace
