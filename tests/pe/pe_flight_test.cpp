// `panelhost fly` over the built-in panel, once on the native modules and
// once on the win32 ones with `--backend pe`: every output file (frames,
// animation, events, warning sound track) is the same, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/pe/pe_test_support.h"

namespace {

std::vector<char> Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Panelhost(const std::string& arguments) {
    return std::system((std::string(PANELHOST) + " " + arguments + " >/dev/null 2>&1").c_str());
}

TEST(PeFlightTest, DefaultFlightGivesTheSameOutputsOnBothBackends) {
    for (const char* module : {"TVK_speed.dial.gau", "TVK_lamp.overspd.gau", "TVK_lamp.press.gau"})
        SKIP_IF_NO_PE_MODULE(PeModulePath(module), module);
    std::string scratch = ::testing::TempDir() + "pe_flight_test";
    mkdir(scratch.c_str(), 0755);
    ASSERT_EQ(Panelhost("fly --quiet -o " + scratch + "/native --gauges " NATIVE_GAUGE_DIR), 0);
    ASSERT_EQ(Panelhost("fly --quiet -o " + scratch + "/pe --gauges " PE_GAUGE_DIR " --backend pe"), 0);
    for (const char* file : {"warning-sound.flac", "events.csv", "last-frame.png", "contact-sheet.png", "flight.webp"}) {
        std::vector<char> native = Contents(scratch + "/native/" + file);
        EXPECT_FALSE(native.empty()) << file;
        EXPECT_TRUE(Contents(scratch + "/pe/" + file) == native) << file << " differs between the backends";
    }
}

}  // namespace
