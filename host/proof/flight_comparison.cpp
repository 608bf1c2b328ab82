/*
 * Flies A alone for its outputs, step count and frame size, then flies B while a relay hands over
 * A's frames and sound from a second flight, one step per call. B's after_sound hook drives
 * StepComparer, which rebuilds A's frame, compares both frames and sounds, and writes findings
 * straight into the shared ComparisonReport. Only the sheet's rows are kept as copied images, so
 * memory is bounded by the number of sheet moments plus two. When B has landed, the step counts
 * must agree and the relay must finish before events are compared and the sheet is written.
 */
#include "host/proof/flight_comparison.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/flight/sound_track.h"
#include "host/proof/compare_sheet.h"
#include "host/proof/flight_relay.h"
#include "host/proof/frame_difference.h"

namespace {

// A gauge's rectangle in panel pixels, copied out so that it outlives the panel it came from; A's
// panel is gone by the time its areas are looked up.
struct GaugeArea {
    std::string name;
    int x, y, width, height;
};

// Pairs gauge i with placement i, so both lists must be in the same order. The loop stops at the
// shorter one.
std::vector<GaugeArea> AreasOf(const Panel& panel) {
    std::vector<GaugeArea> areas;
    for (size_t i = 0; i < panel.gauges().size() && i < panel.layout().gauges.size(); ++i) {
        const Gauge& gauge = *panel.gauges()[i];
        const GaugePlacement& place = panel.layout().gauges[i];
        areas.push_back({gauge.name(), place.x, place.y, gauge.width(), gauge.height()});
    }
    return areas;
}

// The gauge drawn at (x, y): the last placed wins, as it is drawn on top.
std::string GaugeAt(const std::vector<GaugeArea>& areas, int x, int y) {
    // Edges are half open: a gauge at x 100 that is 50 wide covers 100 to 149, and 150 belongs to
    // whatever lies beside or below it.
    for (auto area = areas.rbegin(); area != areas.rend(); ++area)
        if (x >= area->x && y >= area->y && x < area->x + area->width && y < area->y + area->height) return area->name;
    return "backdrop";
}

// The layouts may differ, so each side is asked on its own; "backdrop / NAME" means only B draws a
// gauge at that pixel.
std::string Where(const std::vector<GaugeArea>& a, const std::vector<GaugeArea>& b, int x, int y) {
    const std::string in_a = GaugeAt(a, x, y), in_b = GaugeAt(b, x, y);
    return in_a == in_b ? in_a : in_a + " / " + in_b;
}

std::string Describe(const char* what, const FrameFinding& f) {
    // snprintf cuts a caption off at 199 characters, so a very long gauge name shortens the text
    // and cannot overrun it.
    char text[200];
    std::snprintf(text, sizeof text, "t %.2f s   %s: %d at %d,%d (%s)", f.time, what, f.difference, f.x, f.y,
                  f.gauge.c_str());
    return text;
}

FlightOptions OptionsFor(const CompareOptions& options, const char* side, double progress_from) {
    FlightOptions flight;
    flight.out_dir = options.out_dir + "/" + side;
    flight.video = false;  // the comparison has its own sheet; `fly` makes the video
    flight.animation = AnimationChoice::kNever;
    flight.draw_every_step = true;  // every step's frame is compared, not only the filmed ones
    // Each flight fills half of the overall progress. A starts from 0 and B from 0.5, so B being
    // half done reports 0.5 + 0.5 / 2 = 0.75. The callback is captured by value and does not
    // depend on the options staying alive.
    if (options.progress)
        flight.progress = [progress = options.progress, progress_from](double done) {
            progress(progress_from + done / 2);
        };
    return flight;
}

// Flies B against A's steps as A's second flight passes them on.
class StepComparer {
public:
    StepComparer(const CompareOptions& options, FlightRelay& relay, size_t steps, std::vector<GaugeArea> areas_a,
                 ComparisonReport* report)
        : options_(options), relay_(relay), steps_a_(steps), areas_a_(std::move(areas_a)), report_(report),
          frame_a_(NewSurface(report->a_width, report->a_height)) {}

    // Must run before the flight starts, because Step reads the frame through this pointer. The
    // panel stays owned by the caller and must live until the last Step.
    void Open(Panel& b) {
        panel_b_ = &b;
        areas_b_ = AreasOf(b);
    }

    // The after_sound hook of B's flight.
    void Step(double t, const std::vector<int16_t>& sound_b) {
        // The first error sticks. The hook returns nothing, so B flies on to its end with the
        // remaining steps ignored, and the caller must look at error() afterwards.
        if (!error_.empty()) return;
        // Checked before asking the relay, which has no further step of A to give once the first
        // flight's count is used up.
        if (step_ >= steps_a_) {
            error_ = "the second flight took more steps than the first";
            return;
        }
        if (!relay_.NextStep(frame_a_.get(), &sound_a_, &error_)) error_ = "A (second flight): " + error_;
        if (!error_.empty()) return;
        cairo_surface_t* frame_b = panel_b_->frame();
        const PixelDifference d = CompareFrames(frame_a_.get(), frame_b, options_.tolerance);
        FrameFinding here{t, d.largest, d.x, d.y, d.largest > 0 ? Where(areas_a_, areas_b_, d.x, d.y) : ""};
        // With a tolerance of 2, a difference of 2 is still equal and 3 is counted here. The
        // largest difference below is tracked regardless of the tolerance, so equal flights can
        // still report one.
        if (d.largest > options_.tolerance) {
            ++report_->differing_steps;
            if (!report_->first_frame.found()) {
                report_->first_frame = here;
                first_row_ = Row(t, Describe("first difference beyond the tolerance", here), frame_b, d);
            }
        }
        // Strictly greater, so a later tie keeps the earlier step and a flight without any
        // difference records no row.
        if (d.largest > report_->largest_frame.difference) {
            report_->largest_frame = here;
            largest_row_ = Row(t, Describe("largest difference", here), frame_b, d);
        }
        if (SheetMoment()) {
            std::string caption = d.largest > 0 ? Describe("largest difference here", here) : "";
            if (caption.empty()) {
                char text[64];
                std::snprintf(text, sizeof text, "t %.2f s   equal", t);
                caption = text;
            }
            moments_[step_] = Row(t, caption, frame_b, d);
        }
        CompareSound(sound_b);
        ++step_;
    }

    // The sheet's rows in time order, the first and largest difference among them.
    std::vector<CompareSheetRow> SheetRows() {
        std::vector<CompareSheetRow> rows;
        for (auto& [step, row] : moments_) rows.push_back(std::move(row));
        for (CompareSheetRow* special : {&first_row_, &largest_row_}) {
            // A row that was never filled has no image of A: there was no such difference.
            if (!special->a) continue;
            // Exact comparison of times is sound here, as rows of one step carry the same double.
            // The first difference goes in before the largest, which lets the caption test below
            // recognise it when both fall on one step.
            auto same = std::find_if(rows.begin(), rows.end(), [&](const CompareSheetRow& r) { return r.time == special->time; });
            if (same != rows.end() && same->caption.find("difference beyond") != std::string::npos) {
                same->caption += "; largest difference of the flight";  // first and largest at one step
                continue;
            }
            // The special row shows the same frames as the evenly spread one but says more, so it
            // replaces it.
            if (same != rows.end()) rows.erase(same);
            rows.push_back(std::move(*special));
        }
        std::sort(rows.begin(), rows.end(), [](const CompareSheetRow& x, const CompareSheetRow& y) { return x.time < y.time; });
        return rows;
    }

    size_t steps() const { return step_; }
    const std::string& error() const { return error_; }
    // A's second flight, once B's has ended: it must end too.
    bool FinishRelay(std::string* error) {
        if (relay_.Finish(frame_a_.get(), error)) return true;
        *error = "A (second flight): " + *error;
        return false;
    }

private:
    // Copies both frames, because the next step overwrites A's surface and B draws on in its own.
    CompareSheetRow Row(double t, const std::string& caption, cairo_surface_t* frame_b, const PixelDifference& d) {
        return {t, caption, CopySurface(frame_a_.get()), CopySurface(frame_b), DifferenceView(frame_a_.get(), frame_b, d.x, d.y)};
    }

    // Evenly spread over the flight, first and last step included.
    bool SheetMoment() const {
        const size_t steps = steps_a_;
        const int moments = options_.sheet_moments;
        if (moments < 1 || steps == 0) return false;
        for (int m = 0; m < moments; ++m) {
            // Whole-number division spreads the rows: 10 steps and 6 moments give steps 0, 1, 3,
            // 5, 7 and 9. With fewer steps than moments several m land on one step, which still
            // yields a single row. One moment alone takes step 0, which also avoids dividing by
            // zero.
            const size_t at = moments == 1 ? 0 : (steps - 1) * m / (moments - 1);
            if (at == step_) return true;
        }
        return false;
    }

    // Sample by sample; a sample one flight lacks counts as silence.
    void CompareSound(const std::vector<int16_t>& sound_b) {
        const size_t count = std::max(sound_a_.size(), sound_b.size());
        for (size_t i = 0; i < count; ++i) {
            const int a = i < sound_a_.size() ? sound_a_[i] : 0, b = i < sound_b.size() ? sound_b[i] : 0;
            // Taken as int, since two 16-bit samples can be up to 65535 apart.
            const int difference = std::abs(a - b);
            if (difference == 0) continue;
            const double time = static_cast<double>(samples_ + i) / kPanelSoundRate;
            if (difference > options_.sound_tolerance && !report_->first_sound.found())
                report_->first_sound = {time, difference};
            if (difference > report_->largest_sound.difference) report_->largest_sound = {time, difference};
        }
        // Advances by the longer of the two buffers, so sample times stay in line with what was
        // compared even where one side delivered less.
        samples_ += count;
    }

    const CompareOptions& options_;
    FlightRelay& relay_;
    size_t steps_a_;
    std::vector<GaugeArea> areas_a_, areas_b_;
    ComparisonReport* report_;
    Panel* panel_b_ = nullptr;
    SurfacePtr frame_a_;  // A's frame at the step being compared, rebuilt from the recording
    std::vector<int16_t> sound_a_;
    size_t step_ = 0;
    // Samples compared in earlier steps; the base for the time of a sound finding.
    uint64_t samples_ = 0;
    std::map<size_t, CompareSheetRow> moments_;
    CompareSheetRow first_row_, largest_row_;
    std::string error_;
};

bool Opened(const ComparedSide& side, const char* which, std::unique_ptr<Panel>* panel, std::string* error) {
    *panel = side.open(error);
    if (!*panel) *error = std::string(which) + " (" + side.label + "): " + *error;
    return *panel != nullptr;
}

}  // namespace

bool CompareFlights(const Scenario& scenario, const ComparedSide& a, const ComparedSide& b,
                    const CompareOptions& options, ComparisonReport* report, std::string* error) {
    *report = ComparisonReport();
    FlightRelay relay;
    if (!relay.Prepare(error)) return false;
    {
        std::unique_ptr<Panel> panel;  // B must open before A flies, or its mistake waits for A's flight
        if (!Opened(b, "B", &panel, error)) return false;
    }
    // A flies here for its outputs and events, then once more in a child
    // process that passes its frames and sound on while B flies here.
    std::vector<GaugeArea> areas_a;
    size_t steps_a = 0;
    {
        std::unique_ptr<Panel> panel;
        if (!Opened(a, "A", &panel, error)) return false;
        areas_a = AreasOf(*panel);
        FlightOptions flight = OptionsFor(options, "a", 0);
        // Counts calls of the same hook that later drives Step, so both counts mean the same
        // thing.
        flight.after_sound = [&](double, const std::vector<int16_t>&) { ++steps_a; };
        if (!Fly(*panel, scenario, flight, &report->a, error)) {
            *error = "A (" + a.label + "): " + *error;
            return false;
        }
        report->a_width = cairo_image_surface_get_width(panel->frame());
        report->a_height = cairo_image_surface_get_height(panel->frame());
    }  // A's modules are unloaded before B's are loaded
    if (!relay.Start(a, scenario, error)) {
        *error = "A (" + a.label + ", second flight): " + *error;
        return false;
    }

    // Built only now because its constructor sizes A's surface from the width and height the first
    // flight put in the report.
    StepComparer comparer(options, relay, steps_a, areas_a, report);
    std::unique_ptr<Panel> panel;
    if (!Opened(b, "B", &panel, error)) return false;
    comparer.Open(*panel);
    report->b_width = cairo_image_surface_get_width(panel->frame());
    report->b_height = cairo_image_surface_get_height(panel->frame());
    FlightOptions flight = OptionsFor(options, "b", 0.5);
    flight.after_sound = [&](double t, const std::vector<int16_t>& sound) { comparer.Step(t, sound); };
    if (!Fly(*panel, scenario, flight, &report->b, error)) {
        *error = "B (" + b.label + "): " + *error;
        return false;
    }
    // Fly can succeed although the comparison broke off, so this is asked separately and before
    // the step count, which would be short for the same reason.
    if (!comparer.error().empty()) {
        *error = comparer.error();
        return false;
    }
    // Too many steps has already ended in an error above, so a mismatch here can only mean too
    // few.
    if (comparer.steps() != steps_a) {
        *error = "the second flight took fewer steps than the first";
        return false;
    }
    if (!comparer.FinishRelay(error)) return false;
    report->steps = comparer.steps();
    report->events = DifferingEvents(report->a.events, report->b.events);
    report->sheet_path = options.out_dir + "/compare-sheet.png";
    const CompareSheetTitles titles{"panelhost compare: " + scenario.name, a.label, b.label};
    return WriteCompareSheet(comparer.SheetRows(), titles, report->sheet_path, error);
}
