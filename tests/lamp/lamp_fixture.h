// A fixture that loads one lamp (the test parameter) under a host window and
// checks at the end that no sound object outlived the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform_host.h"
#include "tests/lamp/lamp_harness.h"
#include "tests/support/record_checks.h"

class LampTest : public ::testing::TestWithParam<const LampCase*> {
protected:
    void SetUp() override {
        SoundDeviceReset();
        window_ = PlatformCreateWindow("FS98MAIN", "Microsoft Flight Simulator 98");
        lamp_ = std::make_unique<LoadedLamp>(*GetParam());
        ASSERT_TRUE(lamp_->module.loaded()) << lamp_->module.error();
    }
    void TearDown() override {
        lamp_.reset();
        PlatformDestroyWindow(window_);
        EXPECT_EQ(SoundDeviceLiveObjects(), 0) << "a sound object outlived the test";
        SoundDeviceReset();
    }
    LoadedLamp& lamp() { return *lamp_; }
    // Install and initialize as the host does, then forget what that did.
    void Start() {
        lamp().Install();
        lamp().Initialize();
        lamp().services.calls.clear();
        TakeSoundCalls();
    }

    std::unique_ptr<LoadedLamp> lamp_;
    HWND window_ = nullptr;
};

inline std::string LampName(const ::testing::TestParamInfo<const LampCase*>& info) { return info.param->label; }

#define INSTANTIATE_FOR_BOTH_LAMPS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Lamps, Suite, ::testing::ValuesIn(kLamps), LampName)
