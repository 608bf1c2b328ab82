/*
 * Turns the runs on a base host and its variants into a verdict and three reports: text, JSON and
 * JUnit XML. JudgeVariants is the common source, setting each variant beside the base and giving
 * either an error or a list of regressions. All three writers work from it, and the text and JSON
 * also ask AllHoldEverywhere for the overall verdict. Nothing is cached: each call judges afresh
 * from the outcome it is given.
 */
#include "host/proof/every_host_report.h"

#include <cstdio>
#include <fstream>

#include "host/proof/junit_report.h"

namespace {

// Rests on the exact description text, so whoever fills in base_host must use these words for the
// default host.
bool IsDefault(const EveryHostOutcome& o) { return o.base_host == "default host"; }

// "the default host", or "the base host (update-rate=30)".
std::string BaseName(const EveryHostOutcome& o) {
    return IsDefault(o) ? "the default host" : "the base host (" + o.base_host + ")";
}

std::string Plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ResultLine(const HostedResult& r) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", r.time);
    return std::string(r.passed ? "pass" : "FAIL") + "  t=" + time + " s  line " + std::to_string(r.line) + "  " +
           r.column + "  expected " + r.expected + ", seen " + r.seen;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// The picture key is left out, rather than written empty, when the result has no frame.
nlohmann::json ResultJson(const HostedResult& r) {
    nlohmann::json out = {{"time", r.time},         {"line", r.line},         {"column", r.column},
                          {"cell", r.cell},         {"expected", r.expected}, {"seen", r.seen},
                          {"passed", r.passed}};
    if (!r.picture.empty()) out["picture"] = r.picture;
    return out;
}

// The base is passed with a null verdict, as it has nothing to be compared with; its error then
// comes from the run itself, and its regressions stay an empty array.
nlohmann::json HostJson(const HostRun& run, const std::string& host, const VariantVerdict* verdict) {
    nlohmann::json out = {{"host", host}, {"output", run.folder}};
    const std::string error = verdict ? verdict->error : !run.ran ? run.error : "";
    // An entry with an error carries no counts, so a reader cannot take a run without a verdict
    // for one with zero failures.
    if (!error.empty()) {
        out["passed"] = false;
        out["error"] = error;
        return out;
    }
    out["passed"] = run.failures == 0;
    out["expectations"] = run.results.size();
    out["failures"] = run.failures;
    nlohmann::json regressions = nlohmann::json::array();
    if (verdict)
        for (const Regression& r : verdict->regressions) {
            nlohmann::json entry = ResultJson(r.here);
            // Both readings are in one entry: what was seen under the change, and what the base
            // showed for the same expectation.
            entry["seen_on_base"] = r.base.seen;
            regressions.push_back(entry);
        }
    out["regressions"] = regressions;
    return out;
}

// A run without a verdict becomes a suite with one errored test. The totals in WriteEveryHostJunit
// count it the same way, and the two must stay in step.
void WriteSuite(std::ofstream& out, const std::string& suite, const HostRun& run, const std::string& error) {
    if (!error.empty()) {
        out << "  <testsuite name=\"" << XmlText(suite) << "\" tests=\"1\" failures=\"0\" errors=\"1\">\n"
            << "    <testcase classname=\"" << XmlText(suite) << "\" name=\"the check ran\">\n"
            << "      <error message=\"" << XmlText(error) << "\">" << XmlText(error) << "</error>\n"
            << "    </testcase>\n  </testsuite>\n";
        return;
    }
    out << "  <testsuite name=\"" << XmlText(suite) << "\" tests=\"" << run.results.size() << "\" failures=\""
        << run.failures << "\" errors=\"0\">\n";
    for (const HostedResult& r : run.results) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", r.time);
        out << "    <testcase classname=\"" << XmlText(suite) << "\" name=\"t=" << time << " s line " << r.line << " "
            << XmlText(r.column) << " " << XmlText(r.cell) << "\">";
        if (!r.passed) {
            const std::string message = "expected " + r.expected + ", seen " + r.seen;
            // The message stands both in the attribute and in the body; the frame's path goes in
            // the body alone.
            out << "\n      <failure message=\"" << XmlText(message) << "\">" << XmlText(message)
                << (r.picture.empty() ? "" : "\nframe: " + XmlText(r.picture)) << "</failure>\n    ";
        }
        out << "</testcase>\n";
    }
    out << "  </testsuite>\n";
}

}  // namespace

// Each verdict points into o.variants, so the outcome must outlive the verdicts and its variants
// must not be moved meanwhile.
std::vector<VariantVerdict> JudgeVariants(const EveryHostOutcome& o) {
    std::vector<VariantVerdict> verdicts;
    for (const HostRun& run : o.variants) {
        VariantVerdict v;
        v.run = &run;
        // The variant's own failure to run is named first. After that a missing base is the
        // reason, and only when both ran are their results compared.
        if (!run.ran) v.error = "the check did not run: " + run.error;
        else if (!o.base.ran) v.error = "nothing to set it beside: " + BaseName(o) + " did not run";
        else if (!FindRegressions(o.base, run, &v.regressions, &v.error))
            v.error = "it did not judge what " + BaseName(o) + " judged: " + v.error;
        verdicts.push_back(std::move(v));
    }
    return verdicts;
}

bool AllHoldEverywhere(const EveryHostOutcome& o) {
    // A base that judged nothing does not count as holding, or an empty check would pass.
    if (!o.base.ran || o.base.failures != 0 || o.base.results.empty()) return false;
    // Asks for no failures at all in a variant, not just no regressions.
    for (const VariantVerdict& v : JudgeVariants(o))
        if (!v.error.empty() || v.run->failures != 0) return false;
    return true;
}

// Gives the base's results in full, then one entry for each host that differs or gave no verdict,
// then the hosts that behave as the base in one line, and last a summary.
std::string EveryHostText(const EveryHostOutcome& o) {
    std::string text;
    const std::string base = BaseName(o);
    if (o.base.ran) {
        for (const HostedResult& r : o.base.results) {
            text += ResultLine(r) + "\n";
            if (!r.picture.empty()) text += "      frame: " + r.picture + "\n";
        }
        text += o.check_name + ": " + Plural(o.base.results.size(), "expectation", "expectations") + ", " +
                std::to_string(o.base.results.size() - o.base.failures) + " passed, " +
                std::to_string(o.base.failures) + " failed on " + base + "\n";
    } else {
        text += "ERROR " + o.base_host + ": the check did not run: " + o.base.error + "\n";
    }
    const std::string hosts_folder = o.base.folder.empty() ? "" : ", each in " + o.base.folder + "/hosts/CHOICE=VALUE";
    text += "\n" + Plural(o.variants.size(), "host", "hosts") + " one change from " + base + hosts_folder + ":\n";
    std::vector<std::string> unchanged;
    // A base that did not run is itself one host without a verdict, and its variants are then
    // added as errors too.
    size_t broken = 0, errors = o.base.ran ? 0 : 1;
    for (const VariantVerdict& v : JudgeVariants(o)) {
        const HostRun& run = *v.run;
        if (!v.error.empty()) {
            ++errors;
            text += "ERROR " + run.host + ": " + v.error + "\n";
            continue;
        }
        // Those that fail on the base and hold here.
        const size_t mended = o.base.failures + v.regressions.size() - run.failures;
        // With 3 failures on the base, 1 regression and 2 failures here, one failure is shared, so
        // 3 + 1 - 2 = 2 expectations hold here that fail on the base.
        const std::string also =
            mended == 0 ? "" : "; " + Plural(mended, "expectation holds", "expectations hold") + " that fails there";
        if (v.regressions.empty()) {
            // No regression and nothing mended means the same verdicts as the base, so the host is
            // saved for the common line below.
            if (mended == 0) unchanged.push_back(run.host);
            else text += run.host + ": nothing fails that holds on " + base + also + "\n";
            continue;
        }
        // Counts hosts, not expectations: a host with five regressions adds one.
        ++broken;
        const size_t n = v.regressions.size();
        text += run.host + ": " + Plural(n, "expectation fails that holds", "expectations fail that hold") + " on " +
                base + also + " (outputs in " + run.folder + ")\n";
        for (const Regression& r : v.regressions) {
            text += "  " + ResultLine(r.here) + " (" + (IsDefault(o) ? "default" : "base") + " host: " + r.base.seen +
                    ")\n";
            if (!r.here.picture.empty()) text += "        frame: " + r.here.picture + "\n";
        }
    }
    if (!unchanged.empty()) text += "as on " + base + ": " + Joined(unchanged) + "\n";
    // The base is counted along with its variants.
    const size_t hosts = o.variants.size() + 1;
    if (AllHoldEverywhere(o)) {
        text += o.check_name + ": all " + Plural(o.base.results.size(), "expectation holds", "expectations hold") +
                " on all " + std::to_string(hosts) + " hosts\n";
        return text;
    }
    // Collects every reason that applies, so a failing base, broken hosts and missing verdicts can
    // stand in the same sentence.
    std::vector<std::string> parts;
    if (o.base.ran && o.base.failures > 0)
        parts.push_back(Plural(o.base.failures, "expectation fails", "expectations fail") + " on " + base);
    if (broken > 0) parts.push_back(Plural(broken, "host fails", "hosts fail") + " what holds on " + base);
    if (errors > 0) parts.push_back(Plural(errors, "host", "hosts") + " gave no verdict");
    // Left for a base that ran but held no results, where neither failures nor errors explain the
    // verdict.
    if (parts.empty()) parts.push_back("the check judged no expectation");
    std::string last;
    for (const std::string& part : parts) last += (last.empty() ? "" : "; ") + part;
    text += o.check_name + " on " + std::to_string(hosts) + " hosts: " + last + "\n";
    return text;
}

nlohmann::json EveryHostJson(const EveryHostOutcome& o) {
    // Starts from the base run's own report, so its fields stay at the top level and the keys
    // below are added or replaced.
    nlohmann::json out = o.base.ran && o.base.report.is_object() ? o.base.report : nlohmann::json::object();
    if (!o.base.ran) {
        out["check"] = o.check_name;
        out["error"] = o.base.error;
    }
    out["host"] = o.base_host;
    // Replaces the base's own verdict with the one over all hosts: a base that passes still gives
    // false here when one variant fails.
    out["passed"] = AllHoldEverywhere(o);
    nlohmann::json hosts = nlohmann::json::array();
    // The base comes first, followed by the variants in their given order.
    hosts.push_back(HostJson(o.base, o.base_host, nullptr));
    for (const VariantVerdict& v : JudgeVariants(o)) hosts.push_back(HostJson(*v.run, v.run->host, &v));
    out["hosts"] = hosts;
    return out;
}

bool WriteEveryHostJunit(const EveryHostOutcome& o, const std::string& path, std::string* error) {
    const std::vector<VariantVerdict> verdicts = JudgeVariants(o);
    size_t tests = 0, failures = 0, errors = 0;
    // The totals stand in the opening tag, so they are added up before anything is written. A base
    // with 5 results and one variant that did not run give 6 tests and 1 error.
    const auto count = [&](const HostRun& run, const std::string& why) {
        if (!why.empty()) ++tests, ++errors;
        else tests += run.results.size(), failures += run.failures;
    };
    count(o.base, o.base.ran ? "" : o.base.error);
    for (const VariantVerdict& v : verdicts) count(*v.run, v.error);
    // A file that cannot be opened is not caught here: the writes then do nothing, and the
    // stream's state is tested at the end.
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" << tests << "\" failures=\"" << failures
        << "\" errors=\"" << errors << "\">\n";
    WriteSuite(out, o.check_name + " on " + o.base_host, o.base, o.base.ran ? "" : o.base.error);
    for (const VariantVerdict& v : verdicts) WriteSuite(out, o.check_name + " on " + v.run->host, *v.run, v.error);
    out << "</testsuites>\n";
    // Closed before the test, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
        *error = path + ": cannot write the JUnit report";
        return false;
    }
    return true;
}
