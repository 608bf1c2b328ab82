/*
 * Folds each step's variable values and gauge costs into a fixed set of time columns, then draws
 * them on one page with lamp periods, event marks and a time axis. Record gathers during the
 * flight and keeps just the extremes of each column; Write leaves the recorder unchanged and gets
 * the events as a finished list. The drawing works down the page with a running y, while the page
 * height is summed beforehand from the same row constants, so the two must agree. One drawing
 * routine serves both the PNG and the SVG.
 */
#include "host/flight/timeline.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kWidth = 1400, kLeft = 170, kRight = 20, kTop = 40, kRow = 70, kLampRow = 26, kCostRow = 48, kAxis = 40;

// A tick step that puts about eight ticks on the axis, in round times.
double TickStep(double seconds) {
    static const double steps[] = {1,   2,    5,    10,   15,   30,    60,    120,   300,
                                   600, 900,  1800, 3600, 7200, 10800, 21600, 43200, 86400};
    // Takes the smallest step that cuts the span into at most ten parts: for 600 s, 30 would give
    // 20 parts, so 60 is chosen. Spans over ten days fall through to one-day steps and get more
    // ticks.
    for (double s : steps)
        if (seconds / s <= 10) return s;
    return 86400;
}

// Draws in the source colour the caller has set; y is the baseline of the text, not its top.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size = 11) {
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// Decimals are kept just for fractions below 10 in size: 3.14159 gives "3.14", 12.7 gives "13" and
// 5 gives "5".
std::string Value(double v) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(v) < 10 && v != std::floor(v) ? "%.2f" : "%.0f", v);
    return text;
}

}  // namespace

std::vector<LampPeriods> LitPeriods(const std::vector<FlightEvent>& events, double end) {
    std::vector<LampPeriods> lamps;
    std::map<std::string, size_t> index;  // gauge -> its entry in lamps
    std::map<std::string, bool> lit;      // gauge -> lit now
    for (const FlightEvent& e : events) {
        if (e.kind != EventKind::kLampLit && e.kind != EventKind::kLampDark) continue;
        // lamps.size() is the index the new entry is about to get; for a gauge already in the map,
        // emplace changes nothing and returns its old index.
        auto [at, added] = index.emplace(e.gauge_name, lamps.size());
        if (added) lamps.push_back({e.gauge_name, {}});
        LampPeriods& lamp = lamps[at->second];
        const bool now = e.kind == EventKind::kLampLit;
        // The period opens with `end` as its close, so a lamp that never goes dark needs no
        // further pass. A repeated lit event opens no second period, and a dark event for a lamp
        // that is not lit is ignored.
        if (now && !lit[e.gauge_name]) lamp.lit.push_back({e.time, end});
        if (!now && lit[e.gauge_name]) lamp.lit.back().second = e.time;
        lit[e.gauge_name] = now;
    }
    return lamps;
}

std::string TimelineLabel(double seconds, double span) {
    // Rounding to whole seconds comes before the split, so 59.6 s on a ten-minute axis reads
    // "1:00" and not "0:60". On an axis of an hour or more, 754 s reads "0:12:34".
    const long total = std::lround(seconds);
    char text[32];
    if (span < 60) std::snprintf(text, sizeof text, "%ld s", total);
    else if (span < 3600) std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

// `to_` is kept at least a millisecond after `from_`, because Record and Write divide by their
// difference. The ranges are sized from the member `variables_`, as the parameter has already been
// moved from; this relies on the order in which the members are declared.
TimelineRecorder::TimelineRecorder(std::vector<PanelVariable> variables, double from, double to, int columns)
    : variables_(std::move(variables)), from_(from), to_(std::max(to, from + 1e-3)), columns_(columns),
      ranges_(variables_.size(), std::vector<Range>(static_cast<size_t>(columns))) {}

void TimelineRecorder::Record(double t, const Panel& panel) {
    // From 0 to 600 s with 1000 columns, t = 300 falls in column 500. The clamp puts t equal to
    // `to_`, which would give column 1000, into the last one, and times outside the span into the
    // nearest end.
    const int column = std::clamp(static_cast<int>((t - from_) / (to_ - from_) * columns_), 0, columns_ - 1);
    for (size_t v = 0; v < variables_.size(); ++v) {
        const double value =
            const_cast<Panel&>(panel).variables().Get(variables_[v].id) / variables_[v].raw_per_unit;
        Range& r = ranges_[v][static_cast<size_t>(column)];
        // The first value in a column sets both ends; otherwise the default 0 would count as a
        // value the variable had taken.
        r.low = r.seen ? std::min(r.low, value) : value;
        r.high = r.seen ? std::max(r.high, value) : value;
        r.seen = true;
    }
    const auto& gauges = panel.gauges();
    // The gauges are first known when a panel arrives, so the cost table is sized here and not in
    // the constructor.
    if (costs_.size() != gauges.size()) costs_.resize(gauges.size());
    for (size_t g = 0; g < gauges.size(); ++g) {
        GaugeCosts& costs = costs_[g];
        // An empty `most` marks an entry not set up yet; its columns then start at 0, which Write
        // draws as no bar.
        if (costs.most.empty()) {
            costs = {gauges[g]->name(), gauges[g]->module().cost_unit(), std::vector<uint64_t>(static_cast<size_t>(columns_))};
        }
        uint64_t& most = costs.most[static_cast<size_t>(column)];
        most = std::max(most, gauges[g]->cost().total());
    }
}

// Stops at the first failure, so when the PNG cannot be written the SVG is not attempted.
bool TimelineRecorder::Write(const std::vector<FlightEvent>& events, const std::string& title,
                             const std::string& png_path, const std::string& svg_path, std::string* error) const {
    const std::vector<LampPeriods> lamps = LitPeriods(events, to_);
    // One row of sound starts per gauge that sounded, in the order heard.
    std::vector<std::string> sounding;
    for (const FlightEvent& e : events)
        if (e.kind == EventKind::kSoundStarted &&
            std::find(sounding.begin(), sounding.end(), EventSource(e)) == sounding.end())
            sounding.push_back(EventSource(e));

    // The 2 stands for the failures and clicks rows, which are drawn even when they hold no marks.
    const int marks_row = static_cast<int>(sounding.size() + 2) * kLampRow;
    // Has to add up the same rows that `draw` moves y past; a new kind of row needs its height
    // here too, or the axis runs off the page.
    const int height = kTop + static_cast<int>(variables_.size()) * kRow + static_cast<int>(lamps.size()) * kLampRow +
                       static_cast<int>(costs_.size()) * kCostRow + marks_row + kAxis;
    const double plot = kWidth - kLeft - kRight;
    // Puts `from_` at x = 170 and `to_` at x = 1380. There is no clamp, so an event outside the
    // span lands outside the plot.
    auto X = [&](double t) { return kLeft + (t - from_) / (to_ - from_) * plot; };

    auto draw = [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, 10, 24, title, 15);
        double y = kTop;
        // One band per variable: the range it took in each column, scaled to its own extremes.
        for (size_t v = 0; v < variables_.size(); ++v, y += kRow) {
            // The extremes over the whole flight are needed before the first column can be scaled.
            // Columns without a value are left out, so they do not pull the scale towards 0.
            double low = 0, high = 0;
            bool any = false;
            for (const Range& r : ranges_[v]) {
                if (!r.seen) continue;
                low = any ? std::min(low, r.low) : r.low;
                high = any ? std::max(high, r.high) : r.high;
                any = true;
            }
            // A variable that never changed would give a span of 0 and a division by it; with 1 it
            // draws as a flat line at the bottom of its band.
            const double span = high > low ? high - low : 1;
            // y grows downwards on the page: the low extreme lands 58 below the top of the band
            // and the high one 8 below it.
            auto Y = [&](double value) { return y + kRow - 12 - (value - low) / span * (kRow - 20); };
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
            cairo_rectangle(cr, kLeft, y + 4, plot, kRow - 8);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            const PanelVariable& var = variables_[v];
            Text(cr, 10, y + kRow / 2.0, var.name + (var.unit.empty() ? "" : " (" + var.unit + ")"), 12);
            Text(cr, kLeft - 50, y + 16, Value(high), 10);
            Text(cr, kLeft - 50, y + kRow - 10, Value(low), 10);
            cairo_set_source_rgb(cr, 0.15, 0.35, 0.75);
            cairo_set_line_width(cr, 1.2);
            for (int c = 0; c < columns_; ++c) {
                const Range& r = ranges_[v][static_cast<size_t>(c)];
                if (!r.seen) continue;
                const double x = kLeft + (c + 0.5) * plot / columns_;
                // The ends are pushed 0.6 apart each way, so a column holding a single value still
                // leaves a short mark instead of a line of no length.
                cairo_move_to(cr, x, Y(r.low) + 0.6);
                cairo_line_to(cr, x, Y(r.high) - 0.6);
            }
            cairo_stroke(cr);
        }
        // Lamps: amber where lit.
        for (const LampPeriods& lamp : lamps) {
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            Text(cr, 10, y + 17, lamp.gauge + " lit", 12);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
            cairo_rectangle(cr, kLeft, y + 4, plot, kLampRow - 8);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.95, 0.6, 0.05);
            // A flash shorter than a pixel of time is still drawn one pixel wide, so it stays
            // visible.
            for (const auto& s : lamp.lit)
                cairo_rectangle(cr, X(s.first), y + 4, std::max(1.0, X(s.second) - X(s.first)), kLampRow - 8);
            cairo_fill(cr);
            y += kLampRow;
        }
        // Each gauge's cost per update: the dearest update of each column, as a
        // bar from nothing up to it on the gauge's own scale.
        for (const GaugeCosts& costs : costs_) {
            // At least 1, so that a gauge which never reported a cost does not cause a division by
            // 0.
            const uint64_t top = std::max<uint64_t>(1, *std::max_element(costs.most.begin(), costs.most.end()));
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            Text(cr, 10, y + 16, costs.gauge, 11);
            Text(cr, 10, y + 29, "cost per update, 0 to " + std::to_string(top), 10);
            Text(cr, 10, y + 41, costs.unit == CostUnit::kInstructions ? "guest instructions" : "ns (a timing)", 10);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
            cairo_rectangle(cr, kLeft, y + 4, plot, kCostRow - 8);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.55, 0.6, 0.75);
            const double bar = kCostRow - 10;
            for (int c = 0; c < columns_; ++c) {
                const uint64_t most = costs.most[static_cast<size_t>(c)];
                if (most == 0) continue;
                // Small costs next to a high peak keep half a pixel, which tells them from columns
                // with no cost. The dearest column fills the full 38.
                const double h = std::max(0.5, bar * static_cast<double>(most) / static_cast<double>(top));
                cairo_rectangle(cr, kLeft + c * plot / columns_, y + kCostRow - 5 - h, plot / columns_, h);
            }
            cairo_fill(cr);
            y += kCostRow;
        }
        // Each gauge's sound starts, failures and clicks, each on a row of marks.
        struct Marks {
            std::string label;
            std::function<bool(const FlightEvent&)> shows;
            double r, g, b;
        };
        // The rows put in here must match the count in `marks_row`: one per sounding gauge and the
        // two below.
        std::vector<Marks> marks;
        for (const std::string& gauge : sounding)
            marks.push_back({gauge + " sound",
                             [gauge](const FlightEvent& e) {
                                 return e.kind == EventKind::kSoundStarted && EventSource(e) == gauge;
                             },
                             0.1, 0.55, 0.2});
        marks.push_back({"failures",
                         [](const FlightEvent& e) {
                             return e.kind == EventKind::kFailureRaised || e.kind == EventKind::kFailureCleared;
                         },
                         0.8, 0.1, 0.1});
        marks.push_back({"clicks", [](const FlightEvent& e) { return e.kind == EventKind::kClick; }, 0.35, 0.2, 0.7});
        for (const Marks& m : marks) {
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            Text(cr, 10, y + 17, m.label, 12);
            cairo_set_source_rgb(cr, m.r, m.g, m.b);
            cairo_set_line_width(cr, 2);
            for (const FlightEvent& e : events) {
                if (!m.shows(e)) continue;
                // A cleared failure gets the lower half of the mark, 9 high instead of 18, to tell
                // it from one raised.
                const bool cleared = e.kind == EventKind::kFailureCleared;
                cairo_move_to(cr, X(e.time), y + (cleared ? 13 : 4));
                cairo_line_to(cr, X(e.time), y + kLampRow - 4);
            }
            cairo_stroke(cr);
            y += kLampRow;
        }
        // The time axis, with grid lines through every row.
        const double step = TickStep(to_ - from_);
        cairo_set_line_width(cr, 1);
        // Starts at the first multiple of the step inside the span: from 95 s with a step of 30,
        // at 120. The small allowance keeps a last tick that rounding has pushed just past `to_`.
        for (double t = std::ceil(from_ / step) * step; t <= to_ + 1e-9; t += step) {
            cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.35);
            cairo_move_to(cr, X(t), kTop);
            // y now stands below the last row, so the line crosses all of them; the axis has to be
            // drawn last for this.
            cairo_line_to(cr, X(t), y + 4);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            Text(cr, X(t) - 12, y + 20, TimelineLabel(t, to_ - from_), 11);
        }
        // The limits of 60 and 3600 are those of TimelineLabel, so the caption names the form its
        // labels take.
        Text(cr, kWidth - kRight - 150, y + 36, to_ - from_ < 60 ? "time (seconds)" : to_ - from_ < 3600 ? "time (m:ss)" : "time (h:mm:ss)", 11);
    };

    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
    cairo_t* cr = cairo_create(png);
    draw(cr);
    cairo_destroy(cr);
    // Cairo carries earlier failures, such as a surface it could not allocate, in the surface's
    // status, so this one check covers those too.
    bool ok = cairo_surface_write_to_png(png, png_path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(png);
    if (!ok) {
        *error = png_path + ": cannot write the timeline";
        return false;
    }
    cairo_surface_t* svg = cairo_svg_surface_create(svg_path.c_str(), kWidth, height);
    cr = cairo_create(svg);
    draw(cr);
    cairo_destroy(cr);
    // Finishing writes out what is left of the SVG, so the status is read after it, and before the
    // surface is destroyed.
    cairo_surface_finish(svg);
    ok = cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(svg);
    if (!ok) *error = svg_path + ": cannot write the timeline";
    return ok;
}
