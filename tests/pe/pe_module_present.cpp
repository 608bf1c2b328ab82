// Skips every test of a program that runs a win32 module while the win32
// build has not made it yet, saying what to build.
#include <gtest/gtest.h>

#include "tests/pe/pe_test_support.h"

namespace {

class PeModulePresent : public ::testing::Environment {
public:
    void SetUp() override {
        if (PeModulePath(REQUIRED_PE_MODULE).empty())
            GTEST_SKIP() << REQUIRED_PE_MODULE " is not in " PE_GAUGE_DIR
                         << ": build the win32 preset first (cmake --preset win32 && cmake --build --preset win32)";
    }
};

const ::testing::Environment* const kPresent = ::testing::AddGlobalTestEnvironment(new PeModulePresent);

}  // namespace
