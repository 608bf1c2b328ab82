// Finding a WAV resource through the platform's resource services, in a
// loaded module that carries the warning sound's layout as "STOP".
#include <gtest/gtest.h>

#include <string.h>

#include "sound/wav_reader.h"
#include "tests/sound/wave_image.h"
#include "tests/support/test_module.h"

namespace {

class WavResourceTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so neither test goes on with a
    // module that did not load.
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

    TestModule module{SOUND_FIXTURE_PATH};
};

TEST_F(WavResourceTest, FindsTheModulesOwnSound) {
    // GetModuleHandleA finds a module that is already loaded and takes no reference to it, so the
    // handle holds only while the fixture keeps the module loaded.
    HMODULE handle = GetModuleHandleA("TVK_test.sound.gau");
    ASSERT_EQ(handle, module.handle());
    HRSRC resource = FindResourceA(handle, "STOP", "WAV");
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(SizeofResource(handle, resource), kStopImageBytes);
    // LockResource gives an address inside the loaded module and needs no matching release; the
    // pointer checks below count their offsets from it.
    const uint8_t* image = static_cast<const uint8_t*>(LockResource(LoadResource(handle, resource)));

    const void* format = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(FindWavResource(handle, "STOP", &format, &data, &size), 1);
    EXPECT_EQ(format, image + kStopFormatOffset) << "the format points into the resource, not at a copy";
    EXPECT_EQ(data, image + kStopDataOffset);
    EXPECT_EQ(size, kStopDataBytes);
    const std::vector<uint8_t> expected = BuildStopImage();
    EXPECT_EQ(memcmp(data, expected.data() + kStopDataOffset, kStopDataBytes), 0);
}

TEST_F(WavResourceTest, FailsWhenTheResourceIsMissingOrMalformed) {
    struct Case {
        const char* what;
        // Null makes the resource search use the executable that started the process.
        HMODULE module;
        const char* name;
        bool untouched;  // a failure before the walk leaves the out-locations alone
    };
    const Case cases[] = {
        {"no such name in the module", module.handle(), "NONE", true},
        {"the host program has no WAV resources", nullptr, "STOP", true},
        {"sizes inside claim more than the resource holds", module.handle(), "SHORT", false},
    };
    for (const Case& c : cases) {
        // Each pointer starts as its own address, a non-null value that no WAV image could supply,
        // so any write by the call shows, even one that clears it.
        const void* format = &format;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(&data);
        uint32_t size = 77;
        EXPECT_EQ(FindWavResource(c.module, c.name, &format, &data, &size), 0) << c.what;
        // For "SHORT" only the result 0 is checked, since the walk has begun by then and may have
        // written to the locations.
        if (c.untouched) {
            EXPECT_EQ(format, &format) << c.what;
            EXPECT_EQ(data, reinterpret_cast<const uint8_t*>(&data)) << c.what;
            EXPECT_EQ(size, 77u) << c.what;
        }
    }
}

}  // namespace
