// A check on every host: what holds on the base host and fails under a
// change is found and named, a host whose run gave no verdict is an error and
// never a pass, the runs go at most N at once, and a child's outcome (report,
// refusal, crash, stop) is read for what it is.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/flight/stop_request.h"
#include "host/proof/check_child.h"
#include "host/proof/every_host.h"
#include "host/proof/every_host_report.h"

namespace {

// Builds host runs by hand or from small shell scripts and checks how they are compared, scheduled
// and read. Ran and Crashed make the HostRun values that go into an EveryHostOutcome, from which
// the verdict, the text, the JSON and the JUnit file are drawn. The scheduling tests hand
// RunSideBySide a lambda instead of a real check, and RunShell sends a script through
// RunCheckChild. The stop request is shared by the whole process, so a test that sets it with
// RequestStop(SIGINT) must clear it with RequestStop(0) before it ends.
struct Verdict {
    int line;
    bool passed;
    std::string seen;
};

// A finished run, with one result per verdict. Column, cell and expected value are the same
// throughout, so two results differ by line, time, seen value and outcome. The outcome is taken
// from passed and is not worked out from seen, so a caller must keep the two in step.
HostRun Ran(const std::string& host, const std::vector<Verdict>& verdicts) {
    HostRun run;
    run.host = host;
    run.folder = "out/hosts/" + host;
    run.ran = true;
    for (const Verdict& v : verdicts) {
        HostedResult r;
        r.time = v.line * 0.5;
        r.line = v.line;
        r.column = "expect:lit:TVK_lamp.press";
        r.cell = "1";
        r.expected = "lit";
        r.seen = v.seen;
        r.passed = v.passed;
        run.results.push_back(r);
        // Counted here because the run carries its failure count beside its results, and the two
        // must agree.
        if (!v.passed) ++run.failures;
    }
    return run;
}

// A run without a verdict: ran is not set and the results stay empty, so the error text is what
// tells the reports why. The cases search for this wording after "the check did not run: ".
HostRun Crashed(const std::string& host) {
    HostRun run;
    run.host = host;
    run.folder = "out/hosts/" + host;
    run.error = "it crashed with signal 11 (Segmentation fault)";
    return run;
}

const std::vector<Verdict> kAllLit = {{3, true, "lit"}, {4, true, "lit"}};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(EveryHost, ReportsWhatHoldsOnTheBaseButFailsUnderAChange) {
    struct Case {
        std::string name;
        std::string base_host;
        HostRun base;
        std::vector<HostRun> variants;
        // Expected both of AllHoldEverywhere and of the JSON's "passed", so the two cannot drift
        // apart.
        bool all_hold;
        std::vector<std::string> said;      // in the text report
        std::vector<std::string> not_said;  // nowhere in it
    };
    // Host counts in the expected text include the base: two variants make "all 3 hosts". The
    // comparison goes by expectation and not by number of failures. With the base at {3 lit, 4
    // dark} and update-rate=20 at {3 dark, 4 lit}, both runs have one failure, yet the report must
    // name one expectation that newly fails and one that newly holds.
    const Case cases[] = {
        {"all hold everywhere",
         "default host",
         Ran("default host", kAllLit),
         {Ran("element-order=bottom-first", kAllLit), Ran("update-rate=9", kAllLit)},
         true,
         {"2 hosts one change from the default host",
          "as on the default host: element-order=bottom-first, update-rate=9\n",
          "all 2 expectations hold on all 3 hosts"},
         {"FAIL", "ERROR"}},
        {"a change breaks an expectation",
         "default host",
         Ran("default host", kAllLit),
         {Ran("element-order=bottom-first", {{3, true, "lit"}, {4, false, "dark"}}), Ran("update-rate=9", kAllLit)},
         false,
         {"element-order=bottom-first: 1 expectation fails that holds on the default host",
          "  FAIL  t=2.00 s  line 4  expect:lit:TVK_lamp.press  expected lit, seen dark (default host: lit)\n",
          "as on the default host: update-rate=9\n", "on 3 hosts: 1 host fails what holds on the default host"},
         {"ERROR", "as on the default host: element-order"}},
        {"a failure on the default host is no change",
         "default host",
         Ran("default host", {{3, true, "lit"}, {4, false, "dark"}}),
         {Ran("window=none", {{3, true, "lit"}, {4, false, "dark"}})},
         false,
         {"FAIL  t=2.00 s  line 4  expect:lit:TVK_lamp.press  expected lit, seen dark\n",
          "2 expectations, 1 passed, 1 failed on the default host", "as on the default host: window=none\n",
          "on 2 hosts: 1 expectation fails on the default host\n"},
         {"window=none: 1 expectation", "ERROR"}},
        {"a run that crashed is an error naming its host",
         "default host",
         Ran("default host", kAllLit),
         {Crashed("window=none"), Ran("window=fallback", kAllLit)},
         false,
         {"ERROR window=none: the check did not run: it crashed with signal 11 (Segmentation fault)\n",
          "as on the default host: window=fallback\n", "1 host gave no verdict"},
         {"as on the default host: window=none"}},
        {"a run that judged other expectations is an error",
         "default host",
         Ran("default host", kAllLit),
         {Ran("card-pivot=record", {{3, true, "lit"}})},
         false,
         {"ERROR card-pivot=record: it did not judge what the default host judged: it judged 1 expectations, "
          "the base host 2"},
         {"as on the default host"}},
        {"a change under which what fails on the default host holds is no 'as on the default host'",
         "default host",
         Ran("default host", {{3, true, "lit"}, {4, false, "dark"}}),
         {Ran("update-rate=20", {{3, false, "dark"}, {4, true, "lit"}}), Ran("update-rate=60", kAllLit)},
         false,
         {"update-rate=20: 1 expectation fails that holds on the default host; 1 expectation holds that fails there",
          "update-rate=60: nothing fails that holds on the default host; 1 expectation holds that fails there\n"},
         {"as on the default host"}},
        {"a base host set by --host is named as such",
         "update-rate=30",
         Ran("update-rate=30", kAllLit),
         {Ran("update-rate=20", {{3, false, "dark"}, {4, true, "lit"}})},
         false,
         {"1 host one change from the base host (update-rate=30)",
          "update-rate=20: 1 expectation fails that holds on the base host (update-rate=30)",
          "seen dark (base host: lit)"},
         {"default host"}},
        {"the base that did not run is an error, whatever the changes did",
         "default host",
         Crashed("default host"),
         {Ran("angle-zero=north", kAllLit)},
         false,
         {"ERROR default host: the check did not run: it crashed", "ERROR angle-zero=north: nothing to set it beside"},
         {"all 2 expectations hold"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome holds its own copy of the runs, so the base folder can be changed below
        // while the table stays const.
        EveryHostOutcome outcome{"lamp.csv", c.base_host, c.base, c.variants};
        // Ran put the base under out/hosts/ like a variant; here the base run has the output
        // folder itself.
        outcome.base.folder = "out";
        EXPECT_EQ(AllHoldEverywhere(outcome), c.all_hold);
        const std::string text = EveryHostText(outcome);
        for (const std::string& part : c.said) EXPECT_TRUE(Has(text, part)) << "missing: " << part << "\n" << text;
        for (const std::string& part : c.not_said) EXPECT_FALSE(Has(text, part)) << "said: " << part << "\n" << text;
        const nlohmann::json json = EveryHostJson(outcome);
        EXPECT_EQ(json["passed"], c.all_hold);
        // Asserted and not just expected, because the lines below index into the array. The extra
        // entry is the base, which comes first.
        ASSERT_EQ(json["hosts"].size(), c.variants.size() + 1);
        EXPECT_EQ(json["hosts"][0]["host"], c.base_host);
        // Variants keep their order after the base, so variant i is found at i + 1.
        for (size_t i = 0; i < c.variants.size(); ++i) EXPECT_EQ(json["hosts"][i + 1]["host"], c.variants[i].host);
    }
}

// The JSON names each regression with what the base saw, and a host that
// gave no verdict has an error and no count of failures; the JUnit report
// has a test case per expectation and host and the crash as an error.
TEST(EveryHost, JsonAndJunitNameTheHostOfEachVerdict) {
    EveryHostOutcome outcome{"lamp.csv", "default host", Ran("default host", kAllLit),
                             {Ran("element-order=bottom-first", {{3, true, "lit"}, {4, false, "dark"}}),
                              Crashed("window=none")}};
    outcome.base.folder = "out";
    // Stands for the JSON the base check itself produced. EveryHostJson must add its own keys to
    // this and not replace it, which the lookup of outputs.video shows.
    outcome.base.report = {{"check", "lamp.csv"}, {"outputs", {{"video", "out/flight.webm"}}}};
    const nlohmann::json json = EveryHostJson(outcome);
    EXPECT_EQ(json["outputs"]["video"], "out/flight.webm") << "the base run's own report is kept";
    EXPECT_EQ(json["host"], "default host");
    EXPECT_EQ(json["passed"], false);
    // Index 0 is the base, so the first variant is at 1 and the crashed one at 2.
    const nlohmann::json& changed = json["hosts"][1];
    EXPECT_EQ(changed["passed"], false);
    EXPECT_EQ(changed["failures"], 1);
    ASSERT_EQ(changed["regressions"].size(), 1u);
    EXPECT_EQ(changed["regressions"][0]["line"], 4);
    EXPECT_EQ(changed["regressions"][0]["seen"], "dark");
    EXPECT_EQ(changed["regressions"][0]["seen_on_base"], "lit");
    const nlohmann::json& crashed = json["hosts"][2];
    EXPECT_EQ(crashed["passed"], false);
    EXPECT_TRUE(Has(crashed["error"].get<std::string>(), "signal 11"));
    // A count of 0 here would read as a run in which nothing failed, so the key must be absent.
    EXPECT_FALSE(crashed.contains("failures"));

    const std::string path = ::testing::TempDir() + "every_host_test.xml";
    std::string error;
    ASSERT_TRUE(WriteEveryHostJunit(outcome, path, &error)) << error;
    std::ifstream in(path);
    // Braces keep this a variable: with plain parentheses the same line would declare a function.
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The five tests are 2 expectations on the base, 2 on the changed host and 1 entry for the
    // crashed host. The crash counts as an error and not as a failure, so each of those totals is
    // 1.
    EXPECT_TRUE(Has(xml, "<testsuites tests=\"5\" failures=\"1\" errors=\"1\">")) << xml;
    EXPECT_TRUE(Has(xml, "<testcase classname=\"lamp.csv on default host\" name=\"t=2.00 s line 4")) << xml;
    EXPECT_TRUE(Has(xml, "<testcase classname=\"lamp.csv on element-order=bottom-first\" name=\"t=2.00 s line 4 "
                         "expect:lit:TVK_lamp.press 1\">\n      <failure message=\"expected lit, seen dark\""))
        << xml;
    // A crashed host has no results to list, so it gets a single test case, "the check ran", to
    // carry the error.
    EXPECT_TRUE(Has(xml, "<testcase classname=\"lamp.csv on window=none\" name=\"the check ran\">\n      <error "
                         "message=\"the check did not run: it crashed with signal 11 (Segmentation fault)\""))
        << xml;
}

TEST(EveryHost, VariantsAreEachOtherValueOfEachChoiceFromTheBase) {
    // With the default choices as the base, the variants must match the fixed list, order
    // included.
    EXPECT_EQ(HostVariants(HostChoices()), OneChangeVariants());
    HostChoices base;
    std::string error;
    // Moves the base off the defaults in two ways: to another listed value of element-order, and
    // to an update rate that is not in the list.
    ASSERT_TRUE(ApplyHostChoice("element-order=bottom-first", &base, &error)) << error;
    ASSERT_TRUE(ApplyHostChoice("update-rate=25", &base, &error)) << error;
    const std::vector<std::string> variants = HostVariants(base);
    const auto has = [&variants](const std::string& v) {
        return std::find(variants.begin(), variants.end(), v) != variants.end();
    };
    EXPECT_TRUE(has("element-order=top-first"));
    EXPECT_FALSE(has("element-order=bottom-first")) << "the base's own value is no change";
    for (const char* rate : {"update-rate=20", "update-rate=9", "update-rate=18", "update-rate=30", "update-rate=60"})
        EXPECT_TRUE(has(rate)) << rate;
    // Moving element-order swaps one variant for another and leaves the count as it was. The
    // update rate gives the one extra: from the default base one of the five rates is the base's
    // own and is left out, while from 25 none is.
    EXPECT_EQ(variants.size(), OneChangeVariants().size() + 1) << "25 is no listed rate: all five are changes";
}

TEST(EveryHost, RunsEachHostOnceAtMostNAtOnceInTheJobsOrder) {
    std::vector<HostJob> jobs;
    for (int i = 0; i < 7; ++i) jobs.push_back({"host" + std::to_string(i), {}, "out/" + std::to_string(i)});
    // Atomic because the run callback is entered from several threads at once.
    std::atomic<int> running{0}, most{0}, calls{0};
    // A plain vector without a lock: the test relies on RunSideBySide making its calls to the
    // finish callback one at a time.
    std::vector<std::string> finished;
    const std::vector<HostRun> runs = RunSideBySide(
        jobs, 3,
        [&](const HostJob& job) {
            const int now = ++running;
            // Raises most to now without a lock. When another thread got in between, the exchange
            // fails and reloads seen. With now at 3 and seen at 1, a value of 2 written meanwhile
            // makes seen 2, and as 3 > 2 the loop tries again. It ends once the exchange succeeds
            // or the stored value is already as high.
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            ++calls;
            // Holds the job open long enough for others to overlap with it. Without the pause a
            // job could end before the next began, and most might never reach 3.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
            return Ran(job.host, kAllLit);
        },
        [&](const HostRun& run) { finished.push_back(run.host); });
    EXPECT_EQ(calls, 7);
    // Equality checks both sides: more than 3 breaks the limit, fewer means the jobs did not run
    // side by side.
    EXPECT_EQ(most, 3);
    ASSERT_EQ(runs.size(), 7u);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].host, jobs[i].host);
    // Only the number is checked, since the order in which jobs finish is left to the threads; the
    // returned runs, by contrast, must stand in the order of the jobs.
    EXPECT_EQ(finished.size(), 7u);
}

TEST(EveryHost, AStopStartsNoMoreHosts) {
    // Set before the runs begin, so neither of the two jobs may start although the limit of 2 has
    // room for both.
    RequestStop(SIGINT);
    int calls = 0;
    const std::vector<HostRun> runs =
        RunSideBySide({{"a", {}, "out/a"}, {"b", {}, "out/b"}}, 2, [&](const HostJob& job) {
            ++calls;
            return Ran(job.host, kAllLit);
        });
    // Cleared before the checks, so that the request does not carry over into the tests that
    // follow.
    RequestStop(0);
    EXPECT_EQ(calls, 0);
    for (const HostRun& run : runs) {
        EXPECT_FALSE(run.ran);
        EXPECT_TRUE(run.stopped);
        // The wording tells a host that was never started from a child interrupted midway, which
        // reads "stopped by SIGINT before it finished".
        EXPECT_EQ(run.error, "not run: stopped by SIGINT");
    }
}

TEST(EveryHost, ReadsACheckReportAndRefusesWhatIsNone) {
    HostRun run;
    // The second result has no column, cell, expected or seen and is still accepted.
    ASSERT_TRUE(ReadHostRun(R"({"results": [{"time": 1.5, "line": 3, "column": "expect:lit:L", "cell": "1",
        "expected": "lit", "seen": "dark", "passed": false}, {"time": 2, "line": 4, "passed": true}]})",
                            &run))
        << run.error;
    EXPECT_TRUE(run.ran);
    ASSERT_EQ(run.results.size(), 2u);
    // The text holds no count of failures; it comes from the one result whose passed is false.
    EXPECT_EQ(run.failures, 1u);
    EXPECT_EQ(run.results[0].seen, "dark");
    EXPECT_DOUBLE_EQ(run.results[0].time, 1.5);
    // From nothing at all to nearly right: empty text, text that is not JSON, JSON that is no
    // object, an object without results, and a result without passed. The last must be refused
    // because it leaves the verdict open.
    for (const char* text : {"", "not json", "[]", R"({"check": "x"})", R"({"results": [{"time": 1, "line": 3}]})"}) {
        HostRun bad;
        EXPECT_FALSE(ReadHostRun(text, &bad)) << text;
        EXPECT_FALSE(bad.ran) << text;
        EXPECT_FALSE(bad.error.empty()) << text;
    }
}

// A shell stands in for panelhost: what it prints and how it ends is what a
// child check might do. The job's settings and outputs arrive as arguments.
HostRun RunShell(const std::string& script) {
    // The "sh" after the script becomes $0, so the arguments RunCheckChild appends start at $1 and
    // show up in "$*". Without it the shell would take --host as $0 and the script would not see
    // it.
    return RunCheckChild("/bin/sh", {"-c", script, "sh"}, {"window=none", {"window=none"}, "out/hosts/window=none"});
}

TEST(EveryHost, AChildsOutcomeIsReadForWhatItIs) {
    struct Case {
        std::string name, script;
        bool ran;
        std::string error;  // a part of it
    };
    // A report counts as a run even with exit status 1, which then means a failed expectation;
    // without a report the same status is an error. A death by signal comes before whatever was
    // printed, as the half-written report shows. In the error messages the child's "panelhost: "
    // prefix is gone.
    const Case cases[] = {
        {"a report", R"(echo '{"results": [{"time": 0, "line": 2, "passed": true}]}'; exit 0)", true, ""},
        {"a report with a failure", R"(echo '{"results": [{"time": 0, "line": 2, "passed": false}]}'; exit 1)", true,
         ""},
        {"the arguments it was given", R"(test "$*" = "--host window=none -o out/hosts/window=none --json --quiet" &&
             echo '{"results": []}')",
         true, ""},
        {"a refusal", "echo 'panelhost: no such module' >&2; echo \"Try 'panelhost check --help'.\" >&2; exit 2", false,
         "it refused the check: no such module"},
        {"a failure without a report", "echo 'panelhost: cannot write out/x' >&2; exit 1", false,
         "it did not finish the check (exit status 1): cannot write out/x"},
        {"a crash", "kill -SEGV $$", false, "it crashed with signal 11"},
        {"a report cut short by a crash", "printf '{\"results\": ['; kill -ABRT $$", false, "it crashed with signal 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = RunShell(c.script);
        EXPECT_EQ(run.ran, c.ran) << run.error;
        EXPECT_EQ(run.host, "window=none");
        // An empty part is found in any text, so this check bites on the rows that name an error.
        EXPECT_TRUE(Has(run.error, c.error)) << run.error;
    }
}

TEST(EveryHost, AStopIsPassedOnToTheChild) {
    std::thread stopper([] {
        // Gives the child time to start, so that the stop meets a running process and not one
        // still to be launched.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RequestStop(SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    // With exec the sleep takes the place of the shell, so the process that was started is the one
    // the signal has to end.
    const HostRun run = RunShell("exec sleep 20");
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the request is cleared; otherwise a late RequestStop(SIGINT) could come after
    // the reset and stay set for later tests.
    stopper.join();
    RequestStop(0);
    EXPECT_TRUE(run.stopped);
    EXPECT_FALSE(run.ran);
    EXPECT_EQ(run.error, "stopped by SIGINT before it finished");
    // Well above the 300 ms before the stop and well below the 20 s of the sleep, so a child left
    // to run to its end fails here.
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
