/*
 * Flies a scenario and judges its expectations while the flight is under way. MatchExpectations
 * has to pass first on the same panel, because Judge::Run indexes gauges and elements without
 * checking them again. RunCheck hangs a callback on the flight; after each step it builds a Judge
 * and moves one cursor through the time-ordered expectations, judging those now due. Each verdict
 * goes into the report, and a failed one also gets a picture of the frame. The cursor, the
 * per-column event positions and the picture status are locals of RunCheck that the callback
 * shares across steps.
 */
#include "host/proof/check_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "encoding/hex_text.h"
#include "host/proof/table_reading.h"
#include "platform/sound_device.h"

namespace {

int GaugeIndex(const Panel& panel, const std::string& name) { return panel.catalogue().GaugeIndex(name); }

std::string GaugeList(const Panel& panel) {
    std::string names;
    for (const auto& g : panel.gauges()) names += (names.empty() ? "" : ", ") + g->name();
    return names;
}

std::string Degrees(double angle) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f°", angle);
    return text;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The 1e-9 absorbs binary rounding on the edge of the tolerance: 0.4 seen against 0.3±0.1 differs
// by 0.10000000000000003 and would fail without it.
bool Near(double seen, double wanted, double tolerance) { return std::fabs(seen - wanted) <= tolerance + 1e-9; }

// Judges one expectation against the panel as the step left it.
class Judge {
public:
    Judge(Panel& panel, const std::vector<FlightEvent>& events, double t) : panel_(panel), events_(events), t_(t) {}

    // `since` is where the column's previous row stopped reading the events.
    void Run(ExpectationResult* r, size_t* since) {
        const Expectation& e = r->expectation;
        r->expected = ExpectedText(e);
        // Comes before the gauge lookup because an event expectation carries no gauge name.
        if (e.kind == ExpectKind::kEvent) return Event(r);
        const int g = GaugeIndex(panel_, e.gauge);
        const Gauge& gauge = *panel_.gauges()[g];
        const CatalogueGauge& entry = panel_.catalogue().gauges()[g];
        if (e.kind == ExpectKind::kSound) return Sound(r, g, entry.sound_buffers, since);
        if (e.kind == ExpectKind::kCost) {
            // Counted and judged as a whole for the gauge, so no element is looked up; the limit
            // itself still passes.
            const uint64_t ran = gauge.cost().total();
            r->seen = std::to_string(ran) + " instructions in this update";
            r->passed = static_cast<double>(ran) <= e.value;
            return;
        }
        // A lit column names no element and carries -1, so the lamp's own icon from the catalogue
        // stands in. MatchExpectations has refused gauges whose lamp is negative.
        int index = e.kind == ExpectKind::kLit ? entry.lamp : e.element;
        const GaugeElement& element = gauge.elements()[index];
        switch (e.kind) {
        case ExpectKind::kLit: {
            const bool lit = LampLit(gauge, entry);
            // The hidden state changes only the words shown; the verdict below rests on what
            // LampLit returned.
            r->seen = element.hidden ? WordsOf(FailureAction::kHide).state : lit ? "lit" : "dark";
            r->passed = lit == (e.value != 0);
            return;
        }
        case ExpectKind::kState:
            r->seen = "state " + std::to_string(element.state) + (element.hidden ? " (hidden)" : "");
            r->passed = element.state == e.value;
            return;
        case ExpectKind::kAngle: {
            double wanted = e.value;
            // The reference element's angle is taken at this same step. For "#K-60" with element K
            // at 100° the wanted angle is 40°, and the expected text gets " = 40.000°" added so
            // that the report shows the resolved figure.
            if (e.relative_to >= 0) wanted = NormalizeAngle(gauge.elements()[e.relative_to].angle + e.value);
            r->seen = Degrees(element.angle);
            if (e.relative_to >= 0) r->expected += " = " + Degrees(wanted);
            // Angles wrap, so Near does not fit here: its plain subtraction would put 359.9° and
            // 0.1° 359.8 apart.
            r->passed = AngleApart(element.angle, wanted) <= e.tolerance + 1e-9;
            return;
        }
        case ExpectKind::kReads: {
            double reading = ReadingOnTable(element.table, element.angle, e.value);
            r->seen = "reads " + Number(reading) + " (angle " + Degrees(element.angle) + ")";
            r->passed = Near(reading, e.value, e.tolerance);
            return;
        }
        case ExpectKind::kFailure: {
            const FailureAction action = ActiveFailureAction(element, panel_.state().failure_keys);
            r->seen = WordsOf(action).state;
            // The word shown to the user is also what decides the verdict, so the states WordsOf
            // gives must stay spelled as the check file's cells are.
            r->passed = r->seen == e.word;
            return;
        }
        default: return;
        }
    }

private:
    // Start counts come from the event log, every other sound word from the device's buffers. A
    // gauge without buffers fails whatever was expected, "not started" included.
    void Sound(ExpectationResult* r, int gauge, const std::vector<uint32_t>& buffers, size_t* since) {
        const Expectation& e = r->expectation;
        if (buffers.empty()) {
            r->seen = "the gauge has no sound";
            r->passed = false;
            return;
        }
        if (e.word == "started") {
            int starts = 0;
            // The log holds earlier steps' events too. If the column's previous row left the
            // position at 4, counting resumes at index 4, so a start is credited to one row of the
            // column; its first row counts from 0.
            for (size_t i = *since; i < events_.size(); ++i)
                if (events_[i].kind == EventKind::kSoundStarted && events_[i].gauge == gauge) ++starts;
            *since = events_.size();
            r->seen = starts == 0 ? "not started" : starts == 1 ? "started once" : "started " + std::to_string(starts) + " times";
            r->passed = starts == e.value;
            return;
        }
        SoundBufferInfo info;
        // Walks the device's buffers until the index runs out. The first one that belongs to the
        // gauge decides the verdict, whether or not it is playing.
        for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i) {
            if (std::find(buffers.begin(), buffers.end(), info.id) == buffers.end()) continue;
            r->seen = "volume " + std::to_string(info.volume) + (info.playing ? ", playing" : "");
            r->passed = info.volume == static_cast<int32_t>(e.value);
            return;
        }
        // Reached when none of the gauge's buffers is on the device any more; passed keeps its
        // initial false.
        r->seen = "its sound buffer is gone";
    }

    // Without a click in this step the expectation fails, even one that wants "none": that word
    // asks for a click which sent no event. With several clicks in the step, the last one sets
    // both the text and the verdict.
    void Event(ExpectationResult* r) {
        const Expectation& e = r->expectation;
        r->seen = "no click at this time";
        for (const FlightEvent& event : events_) {
            // Skips clicks of earlier steps, which are still in the log. The times are compared
            // exactly, so t_ must be the very value the step's events were stamped with.
            if (event.kind != EventKind::kClick || event.time != t_) continue;
            if (!event.in_area) {
                r->seen = "no event (click " + EventDetail(event) + ")";
                r->passed = e.word == "none";
                continue;
            }
            r->seen = "event " + HexText(event.event_id) + " from " + EventSource(event);
            r->passed = e.word != "none" && event.event_id == e.value;
        }
    }

    // Both references belong to the running flight, so a Judge is made afresh for each step and
    // not kept.
    Panel& panel_;
    const std::vector<FlightEvent>& events_;
    double t_;
};

std::string PictureName(const ExpectationResult& r) {
    char time[32];
    std::snprintf(time, sizeof time, "t%07.2f-line%d-", r.time, r.expectation.line);
    std::string name = time + r.expectation.column.substr(7);
    // A slash would point into a subfolder that does not exist.
    for (char& c : name)
        if (c == ':' || c == '#' || c == '/') c = '-';
    return name + ".png";
}

// Whether a file name is one PictureName gives: "t0003.05-line12-....png".
bool IsPictureName(const std::string& name) {
    // Four or more digits, because %07.2f pads to four before the point but grows for times from
    // 10000 s on.
    static const std::regex kPicture(R"(t[0-9]{4,}\.[0-9]{2}-line[0-9]+-[^/]*\.png)");
    return std::regex_match(name, kPicture);
}

// The pictures an earlier check left in `folder`, and nothing else: the
// folder may hold files of the user's own. The folder goes when empty.
void RemoveOldPictures(const std::string& folder) {
    std::error_code failed;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        // is_regular_file follows links, so links are ruled out separately.
        if (entry.is_regular_file(failed) && !entry.is_symlink(failed) &&
            IsPictureName(entry.path().filename().string()))
            std::filesystem::remove(entry.path(), failed);
    }
    // Only a real folder, and only when empty: never the user's link or file.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, failed)))
        std::filesystem::remove(folder, failed);
}

}  // namespace

// Stops at the first mismatch. What it accepts is what Judge::Run relies on: a gauge that exists,
// a lamp icon for lit, and element indexes within range.
bool MatchExpectations(const Panel& panel, const CheckFile& check, std::string* error) {
    for (const Expectation& e : check.expectations) {
        std::string where = "column '" + e.column + "': ";
        if (e.kind == ExpectKind::kEvent) continue;
        int g = GaugeIndex(panel, e.gauge);
        if (g < 0) {
            *error = where + "no gauge '" + e.gauge + "' on the panel (it holds " + GaugeList(panel) + ")";
            return false;
        }
        if (e.kind == ExpectKind::kCost && panel.gauges()[g]->module().cost_unit() != CostUnit::kInstructions) {
            *error = where + "costs in instructions are counted only on the emulated CPU, and " + e.gauge +
                     " runs natively (where a call can only be timed); run with --backend pe";
            return false;
        }
        const CatalogueGauge& entry = panel.catalogue().gauges()[g];
        const std::vector<CatalogueElement>& elements = entry.elements;
        if (e.kind == ExpectKind::kLit && entry.lamp < 0) {
            *error = where + e.gauge + " is no lamp (a lamp has icons and no needle); expect:state:" + e.gauge +
                     "#N looks at one icon";
            return false;
        }
        // The casts to int matter: compared as unsigned, the -1 of a column without an element
        // would count as a huge index and be refused.
        if (e.element >= static_cast<int>(elements.size()) || e.relative_to >= static_cast<int>(elements.size())) {
            *error = where + e.gauge + " has elements 0 to " + std::to_string(elements.size() - 1) + " only";
            return false;
        }
        // Lit, sound and cost columns are done here; the kind checks below need a real element.
        if (e.element < 0) continue;
        const ElementKind kind = elements[e.element].kind;
        bool needle = e.kind == ExpectKind::kAngle || e.kind == ExpectKind::kReads;
        // A failure column passes with either kind of element, as it asks neither for an angle nor
        // for an icon state.
        if ((needle && kind != ElementKind::kNeedle) || (e.kind == ExpectKind::kState && kind != ElementKind::kIcon) ||
            (e.relative_to >= 0 && elements[e.relative_to].kind != ElementKind::kNeedle)) {
            *error = where + "element " + std::to_string(e.element) + " of " + e.gauge + " is not " +
                     (e.kind == ExpectKind::kState ? "an icon" : "a needle");
            return false;
        }
    }
    return true;
}

bool RunCheck(Panel& panel, const CheckFile& check, const std::string& out_dir, CheckReport* report,
              std::string* error, std::function<void(double)> progress) {
    *report = CheckReport();
    const std::string pictures = out_dir + "/failures";
    std::error_code ignored;
    RemoveOldPictures(pictures);  // only this run's failures
    std::map<std::string, size_t> events_read;       // per sound column
    size_t next = 0;
    bool pictures_ok = true;
    FlightOptions options;
    options.out_dir = out_dir;
    options.progress = std::move(progress);
    // Captures locals by reference, which works because the flight runs inside this call.
    options.after_step = [&](double t, const std::vector<FlightEvent>& events) {
        Judge judge(panel, events, t);
        // One step may judge several rows, or none. The 1e-9 lets a step time built by addition
        // match its row: ten steps of 0.1 add up to 0.9999999999999999, which still counts as 1.0.
        // The cursor does not go back, so expectations out of time order would be judged late.
        for (; next < check.expectations.size() && check.expectations[next].time <= t + 1e-9; ++next) {
            ExpectationResult r;
            r.expectation = check.expectations[next];
            r.time = t;
            // The map makes a 0 for a column on its first row, so that row reads the log from the
            // start.
            judge.Run(&r, &events_read[r.expectation.column]);
            if (!r.passed) {
                ++report->failures;
                std::filesystem::create_directories(pictures, ignored);
                r.picture = pictures + "/" + PictureName(r);
                std::string why;
                // Brings the frame up to date before it is saved.
                panel.DrawPending();
                // A picture that cannot be written does not end the flight. The path is cleared so
                // that the result names no missing file, and the error is raised once everything
                // has been judged.
                if (!SavePng(panel.frame(), r.picture, &why)) pictures_ok = false, r.picture.clear();
            }
            report->results.push_back(r);
        }
    };
    // On failure the report keeps the results judged up to then.
    if (!Fly(panel, check.scenario, options, &report->flight, error)) return false;
    // Every expectation judged, or the report would pass what it never saw.
    if (next < check.expectations.size()) {
        *error = "line " + std::to_string(check.expectations[next].line) + ": the flight ended before " +
                 check.expectations[next].column + " could be judged";
        return false;
    }
    if (!pictures_ok) {
        *error = pictures + ": cannot write the pictures of the failed expectations";
        return false;
    }
    return true;
}
