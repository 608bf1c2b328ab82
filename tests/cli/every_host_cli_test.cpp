// `panelhost check --every-host` run as a program on the pressure lamp: every
// host one change from the default is tried, each in its own folder; what a
// slow or fast host misses is named; a Ctrl-C stops every host's run.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/elements/host_choices.h"
#include "tests/support/decoded_media.h"

namespace {

struct CliRun {
    int status;
    std::string out, err;
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Scratch(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(SCRATCH_DIR);
    const std::string path = std::string(SCRATCH_DIR) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// A folder name under the scratch folder, nothing in it yet.
std::string FreshOutput(const std::string& name) {
    const std::string folder = std::string(SCRATCH_DIR) + "/" + name;
    std::filesystem::remove_all(folder);
    return folder;
}

CliRun Panelhost(const std::string& args) {
    // One file per test process: ctest runs the tests of this file side by side.
    const std::string err_path = std::string(SCRATCH_DIR) + "/every-host-stderr-" + std::to_string(getpid()) + ".txt";
    FILE* pipe = popen((std::string(PANELHOST) + " " + args + " 2>" + err_path).c_str(), "r");
    CliRun run{-1, "", ""};
    if (!pipe) return run;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = Contents(err_path);
    return run;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lamp lights below 20 psi (column 0x94 in raw host units: 16384 reads
// 55 psi, 4000 about 13). Only its light is expected: no host choice changes
// when a lamp lights.
const char kLampLights[] =
    "time,0x94,expect:lit:TVK_lamp.press\n"
    "0,16384,0\n"
    "0.5,4000,1\n"
    "1,16384,0\n";

TEST(EveryHostCli, RunsEveryHostEachInItsOwnFolder) {
    const std::string check = Scratch("every_host_lamp.csv", kLampLights);
    const std::string out = FreshOutput("every-host");
    const CliRun run = Panelhost("check " + check + " --layout " + PRESS_LAMP_PATH + " --every-host -j 2 -o " + out);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "3 expectations, 3 passed, 0 failed on the default host\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "all 3 expectations hold on all " + std::to_string(OneChangeVariants().size() + 1) +
                                 " hosts\n"))
        << run.out;
    EXPECT_TRUE(std::filesystem::exists(out + "/events.csv")) << "the default host's outputs stay where check puts them";
    for (const std::string& variant : OneChangeVariants()) {
        EXPECT_TRUE(Has(run.out, variant)) << variant << " not listed:\n" << run.out;
        EXPECT_TRUE(std::filesystem::exists(out + "/hosts/" + variant + "/events.csv")) << variant;
        EXPECT_TRUE(Has(run.err, "] " + variant + ": 3 passed, 0 failed\n")) << variant << ":\n" << run.err;
    }
}

// A dip in oil pressure below 20 psi for 50 ms (variables move linearly
// between rows): a host at 9 or 30 updates a second has no update while it
// lasts, so the lamp is dark at its first update after 1.05 s. Those two are
// named; the JUnit report has each expectation under each host.
TEST(EveryHostCli, NamesTheUpdateRatesThatMissABriefDip) {
    const std::string check = Scratch("every_host_dip.csv",
                                      "time,0x94,expect:lit:TVK_lamp.press\n"
                                      "0,16384,0\n"
                                      "1,16384,0\n"
                                      "1.05,4000,1\n"
                                      "1.1,16384,0\n");
    const std::string out = FreshOutput("every-host-dip");
    const std::string junit = out + "/junit.xml";
    const CliRun run = Panelhost("check " + check + " --layout " + PRESS_LAMP_PATH +
                                 " --every-host -j 2 --json --junit " + junit + " -o " + out);
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "") << "--json: no progress lines";
    const nlohmann::json report = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << run.out;
    EXPECT_EQ(report["passed"], false);
    EXPECT_EQ(report["failures"], 0) << "all hold on the default host";
    std::set<std::string> broken;
    for (const nlohmann::json& host : report["hosts"]) {
        ASSERT_FALSE(host.contains("error")) << host.dump();
        if (host["regressions"].empty()) continue;
        broken.insert(host["host"].get<std::string>());
        ASSERT_EQ(host["regressions"].size(), 1u) << host.dump();
        EXPECT_EQ(host["regressions"][0]["line"], 4);
        EXPECT_EQ(host["regressions"][0]["seen"], "dark");
        EXPECT_EQ(host["regressions"][0]["seen_on_base"], "lit");
    }
    EXPECT_EQ(broken, (std::set<std::string>{"update-rate=9", "update-rate=30"}));
    EXPECT_EQ(report["hosts"].size(), OneChangeVariants().size() + 1);
    const std::string xml = Contents(junit);
    EXPECT_TRUE(Has(xml, "<testcase classname=\"" + check + " on update-rate=9\" name=\"t=1.11 s line 4 "
                                                            "expect:lit:TVK_lamp.press 1\">\n      <failure"))
        << xml;
    EXPECT_TRUE(Has(xml, "classname=\"" + check + " on update-rate=18\" name=\"t=1.06 s line 4")) << xml;
}

TEST(EveryHostCli, RefusesJobsWithoutEveryHost) {
    const std::string check = Scratch("every_host_lamp.csv", kLampLights);
    const CliRun run = Panelhost("check " + check + " --layout " + PRESS_LAMP_PATH + " -j 2");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.err, "give it with --every-host")) << run.err;
    const CliRun none = Panelhost("check " + check + " --layout " + PRESS_LAMP_PATH + " --every-host -j 0");
    EXPECT_EQ(none.status, 2) << none.err;
}

// Whether a process still runs whose command line names `text`.
bool AnyProcessNaming(const std::string& text) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline = Contents("/proc/" + name + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        if (Has(cmdline, text) && Contents("/proc/" + name + "/stat").find(") Z") == std::string::npos) found = true;
    }
    closedir(proc);
    return found;
}

// Ctrl-C stops every host's run: each finishes the files it has begun (the
// warning sound decodes), none goes on running, no verdict is given and the
// exit status is the shell's for SIGINT.
TEST(EveryHostCli, ACtrlCStopsEveryHostsRun) {
    const std::string check = Scratch("every_host_long.csv",
                                      "time,0x94,expect:lit:TVK_lamp.press\n0,16384,0\n0.5,4000,1\n600,4000,1\n");
    const std::string out = FreshOutput("every-host-stopped");
    const std::string log = std::string(SCRATCH_DIR) + "/every-host-stopped.log";
    const pid_t parent = fork();
    if (parent == 0) {
        FILE* file = std::freopen(log.c_str(), "w", stdout);
        if (!file || dup2(fileno(file), STDERR_FILENO) < 0) _exit(127);
        execl(PANELHOST, PANELHOST, "check", check.c_str(), "--layout", PRESS_LAMP_PATH, "--every-host", "-j", "2",
              "-o", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(parent, 0);
    const std::string second = out + "/hosts/" + OneChangeVariants().front();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(std::filesystem::exists(out + "/warning-sound.flac") &&
             std::filesystem::exists(second + "/warning-sound.flac")) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(parent, SIGINT);
    int status = 0;
    while (waitpid(parent, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (std::chrono::steady_clock::now() >= until) kill(parent, SIGKILL);
    ASSERT_TRUE(WIFEXITED(status)) << Contents(log);
    EXPECT_EQ(WEXITSTATUS(status), 130) << Contents(log);
    EXPECT_TRUE(Has(Contents(log), "stopped by SIGINT; no verdict")) << Contents(log);
    EXPECT_FALSE(AnyProcessNaming(out)) << "a host's run goes on after the stop";
    for (const std::string& folder : {out, second}) {
        const DecodedSound sound = DecodeSound(folder + "/warning-sound.flac");
        EXPECT_TRUE(sound.ok && !sound.samples.empty()) << folder;
    }
}

}  // namespace
