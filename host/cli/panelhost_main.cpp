// panelhost: load gauge modules, show their records, render a panel, fly a
// scenario. Every error names what was wrong and exits non-zero.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/flight/flight.h"
#include "host/cli/progress_bar.h"
#include "host/cli/module_info.h"
#include "host/cockpit/panel.h"
#include "host/preview/serve_command.h"
#include "host/cockpit/variable_names.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  panelhost info MODULE [--backend native|pe]\n"
    "      print the module's records as a tree\n"
    "  panelhost render [LAYOUT|MODULE] [--set VAR=VALUE]... [--fail KEY]... [--click X:Y]... -o PNG\n"
    "      draw one frame; without LAYOUT or MODULE the built-in panel (dial and both lamps)\n"
    "  panelhost fly [SCENARIO.csv] -o DIR [--layout LAYOUT] [--from T] [--to T] [--fps N] [--webp]\n"
    "      fly the built-in flight (or the scenario) and write DIR/flight.webm (video with sound),\n"
    "      DIR/contact-sheet.png, DIR/timeline.png and .svg, DIR/warning-sound.wav (when anything\n"
    "      sounds), DIR/events.csv, DIR/last-frame.png and, for flights up to 2 minutes, DIR/flight.webp\n"
    "  panelhost serve [LAYOUT|MODULE] [--port N]\n"
    "      live preview in the browser at http://127.0.0.1:N/ (default 8098), reloading changed modules\n"
    "\n"
    "options:\n"
    "  -o, --output PATH    output file (render) or folder (fly)\n"
    "  --set VAR=VALUE      set a host variable, by name in its unit or by id in raw units\n"
    "  --fail KEY           raise a failure key (1: needles hold, 2: elements hide)\n"
    "  --click X:Y          click at a panel point after setting the variables\n"
    "  --backend B          native (ELF modules) or pe (PE32 modules); default: by each file\n"
    "  --gauges DIR         where the built-in panel finds its modules (default: the build's gauges folder)\n"
    "  --layout FILE        panel layout for fly (default: the built-in panel)\n"
    "  --from T, --to T     fly only the scenario's seconds T to T (fly)\n"
    "  --fps N              video frames per second, 1 to 60 (fly; default 10)\n"
    "  --webp               write the animated WebP whatever the flight's length (fly)\n"
    "  --map COLUMN=VAR     read scenario column COLUMN as variable VAR (fly)\n"
    "  --quiet              no progress bar\n"
    "  -h, --help           this text\n"
    "\n"
    "variables:\n";

const char kLayoutHelp[] =
    "\n"
    "layout file (one instruction per line, '#' comments):\n"
    "  panel WIDTH HEIGHT [#RRGGBB]    gauge PATH X Y    event ID VAR DELTA\n"
    "scenario CSV: header 'time,VAR,...,failure:KEY,click', then rows of seconds and values;\n"
    "  variables move linearly between rows, an empty cell leaves a variable to its neighbours.\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "panelhost: %s\nTry 'panelhost --help'.\n", message.c_str());
    return 2;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "panelhost: %s\n", message.c_str());
    return 1;
}

std::string DefaultGaugeFolder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "gauges";
    exe[n] = 0;
    std::string path(exe);
    return path.substr(0, path.rfind('/')) + "/../gauges";
}

bool LooksLikeModule(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return path.size() > 4 && path.compare(path.size() - 4, 4, ".gau") == 0;
    unsigned char magic[4] = {};
    size_t got = std::fread(magic, 1, 4, file);
    std::fclose(file);
    return (got == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) || (got >= 2 && magic[0] == 'M' && magic[1] == 'Z');
}

struct Options {
    std::string command;
    std::vector<std::string> positional;
    std::string output, layout, gauges, port;
    std::vector<std::pair<uint32_t, double>> sets;
    std::vector<uint32_t> failures;
    std::vector<std::pair<int, int>> clicks;
    BackendChoice backend = BackendChoice::kByFile;
    bool quiet = false;
    bool help = false;
    bool webp = false;
    long long fps = 10;
    double from = 0, to = -1;
    ScenarioReading reading;
};

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            o->help = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&o->output)) return false;
        } else if (arg == "--layout") {
            if (!value(&o->layout)) return false;
        } else if (arg == "--gauges") {
            if (!value(&o->gauges)) return false;
        } else if (arg == "--port") {
            if (!value(&o->port)) return false;
        } else if (arg == "--quiet") {
            o->quiet = true;
        } else if (arg == "--webp") {
            o->webp = true;
        } else if (arg == "--fps") {
            if (!value(&v)) return false;
            if (!ParseInteger(v, &o->fps) || o->fps < 1 || o->fps > 60) {
                *error = "--fps '" + v + "' must be a whole number from 1 to 60";
                return false;
            }
        } else if (arg == "--from" || arg == "--to") {
            double seconds;
            if (!value(&v)) return false;
            if (!ParseNumber(v, &seconds) || seconds < 0) {
                *error = arg + " '" + v + "' must be a number of seconds from 0";
                return false;
            }
            (arg == "--from" ? o->from : o->to) = seconds;
        } else if (arg == "--map") {
            if (!value(&v) || !AddColumnMapping(v, &o->reading, error)) return false;
        } else if (arg == "--set") {
            uint32_t id;
            double raw;
            if (!value(&v) || !ParseAssignment(v, &id, &raw, error)) return false;
            o->sets.push_back({id, raw});
        } else if (arg == "--fail") {
            long long key;
            if (!value(&v)) return false;
            if (!ParseInteger(v, &key) || key <= 0 || key > 0xFFFFFFFFll) {
                *error = "failure key '" + v + "' must be a positive number";
                return false;
            }
            o->failures.push_back(static_cast<uint32_t>(key));
        } else if (arg == "--click") {
            long long x, y;
            if (!value(&v)) return false;
            size_t colon = v.find(':');
            if (colon == std::string::npos || !ParseInteger(v.substr(0, colon), &x) ||
                !ParseInteger(v.substr(colon + 1), &y) || x < 0 || y < 0 || x > 8192 || y > 8192) {
                *error = "click '" + v + "' must be written X:Y in panel pixels";
                return false;
            }
            o->clicks.push_back({static_cast<int>(x), static_cast<int>(y)});
        } else if (arg == "--backend") {
            if (!value(&v)) return false;
            if (v == "native") o->backend = BackendChoice::kNative;
            else if (v == "pe") o->backend = BackendChoice::kPe;
            else {
                *error = "backend '" + v + "' is not known (expected native or pe)";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option '" + arg + "'";
            return false;
        } else if (o->command.empty()) {
            o->command = arg;
        } else {
            o->positional.push_back(arg);
        }
    }
    return true;
}

bool BuildLayout(const Options& o, const std::string& source, PanelLayout* layout, std::string* error) {
    if (source.empty()) {
        *layout = DefaultLayout(o.gauges.empty() ? DefaultGaugeFolder() : o.gauges);
        return true;
    }
    if (LooksLikeModule(source)) {
        *layout = SingleModuleLayout(source);
        return true;
    }
    return ReadLayoutFile(source, layout, error);
}

int Info(const Options& o) {
    if (o.positional.size() != 1) return Usage("info needs exactly one MODULE");
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(o.positional[0]), o.backend, &error);
    if (!panel) return Failure(error);
    std::fputs(DescribeGauge(*panel->gauges()[0]).c_str(), stdout);
    return 0;
}

int Render(const Options& o) {
    if (o.positional.size() > 1) return Usage("render takes at most one LAYOUT or MODULE");
    if (o.output.empty()) return Usage("render needs -o PNG");
    std::string error;
    PanelLayout layout;
    if (!BuildLayout(o, o.positional.empty() ? o.layout : o.positional[0], &layout, &error)) return Failure(error);
    std::unique_ptr<Panel> panel = Panel::Open(layout, o.backend, &error);
    if (!panel) return Failure(error);
    for (const auto& s : o.sets) panel->variables().Set(s.first, s.second);
    for (uint32_t key : o.failures) panel->SetFailure(key, true);
    for (const auto& c : o.clicks) {
        PanelClick click = panel->Click(c.first, c.second);
        std::printf("click %d:%d: %s\n", c.first, c.second,
                    click.hit.in_area ? ("event 0x" + [&] {
                        char t[16];
                        std::snprintf(t, sizeof t, "%X", click.hit.event_id);
                        return std::string(t);
                    }()).c_str()
                                      : "no area");
    }
    // Twice: a gauge whose callback reads another element's angle sees this frame's.
    if (!panel->Step() || !panel->Step()) return Failure(panel->error());
    if (!SavePng(panel->frame(), o.output, &error)) return Failure(error);
    std::printf("wrote %s\n", o.output.c_str());
    return 0;
}

int Fly(const Options& o) {
    if (o.positional.size() > 1) return Usage("fly takes at most one SCENARIO");
    if (o.output.empty()) return Usage("fly needs -o DIR");
    std::string error;
    Scenario scenario;
    if (o.positional.empty()) scenario = DefaultScenario();
    else if (!ReadScenarioFile(o.positional[0], o.reading, &scenario, &error)) return Failure(error);
    for (const std::string& warning : scenario.warnings) std::fprintf(stderr, "panelhost: warning: %s\n", warning.c_str());
    PanelLayout layout;
    if (!BuildLayout(o, o.layout, &layout, &error)) return Failure(error);
    std::unique_ptr<Panel> panel = Panel::Open(layout, o.backend, &error);
    if (!panel) return Failure(error);
    FlightOptions options;
    options.out_dir = o.output;
    options.fps = static_cast<int>(o.fps);
    options.from = o.from;
    options.to = o.to;
    if (o.webp) options.animation = AnimationChoice::kAlways;
    bool bar = !o.quiet && isatty(STDERR_FILENO);
    if (bar) options.progress = ProgressBar("flying");
    FlightResult result;
    bool ok = ::Fly(*panel, scenario, options, &result, &error);
    if (bar) std::fputc('\n', stderr);
    if (!ok) return Failure(error);
    std::printf("flew %s: %.1f s, %d video frames, %zu events\n", scenario.name.c_str(), result.seconds,
                result.frames, result.events.size());
    auto line = [](const char* what, const std::string& path, const char* otherwise) {
        std::printf("  %-14s %s\n", what, path.empty() ? otherwise : path.c_str());
    };
    line("video", result.video_path, "(none)");
    line("animation", result.animation_path, "(none for a flight this long; --webp writes one)");
    line("contact sheet", result.sheet_path, "");
    line("timeline", result.timeline_png_path + ", " + result.timeline_svg_path, "");
    line("warning sound", result.wav_path, "(none: nothing sounded during the flight)");
    line("events", result.events_path, "");
    line("last frame", result.last_frame_path, "");
    return 0;
}

int Serve(const Options& o) {
    if (o.positional.size() > 1) return Usage("serve takes at most one LAYOUT or MODULE");
    std::string error;
    PanelLayout layout;
    if (!BuildLayout(o, o.positional.empty() ? o.layout : o.positional[0], &layout, &error)) return Failure(error);
    return ServeCommand(layout, o.backend, o.port);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, &o, &error)) return Usage(error);
    if (o.help || argc == 1) {
        std::fputs(kUsage, stdout);
        std::fputs(VariableHelp().c_str(), stdout);
        std::fputs(kLayoutHelp, stdout);
        return argc == 1 ? 2 : 0;
    }
    if (o.command == "info") return Info(o);
    if (o.command == "render") return Render(o);
    if (o.command == "fly") return Fly(o);
    if (o.command == "serve") return Serve(o);
    return Usage("unknown command '" + o.command + "' (expected info, render, fly or serve)");
}
