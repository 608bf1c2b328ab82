// Where the gauges of a panel go. A layout file is plain text, one
// instruction per line, '#' starting a comment:
//
//   panel WIDTH HEIGHT [#RRGGBB]     size of the panel (1 to 8192 px a side)
//                                    and its backdrop colour
//   gauge PATH X Y                   a module, its top-left corner at (X, Y);
//                                    PATH relative to the layout file's folder,
//                                    in double quotes if it holds spaces or '#':
//                                    gauge "my gauges/TVK_lamp.press.gau" 10 20
//   event ID VAR DELTA               a mouse event adds DELTA to variable VAR
//
// Numbers may be decimal or 0x-hex. Without `event` lines the panel keeps its
// default events: 0x10168 raises variable 0x74 by 1, 0x10169 lowers it by 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The largest panel side in pixels. The browser preview's frame message
// carries a panel's sides in 16 bits, which this must fit.
constexpr int kMaxPanelSide = 8192;
static_assert(kMaxPanelSide <= 0xFFFF, "the preview's frame message carries panel sides in 16 bits");

struct GaugePlacement {
    std::string path;
    int x = 0;
    int y = 0;
};

struct EventAction {
    uint32_t var_id;
    double delta;
};

struct PanelLayout {
    int width = 0;
    int height = 0;
    uint32_t backdrop = 0x303438;
    std::vector<GaugePlacement> gauges;
    std::map<uint32_t, EventAction> events;
};

// The events a panel maps unless its layout says otherwise.
std::map<uint32_t, EventAction> DefaultEvents();

// False with "FILE:LINE: what was wrong" on a bad line or missing file.
bool ReadLayoutFile(const std::string& path, PanelLayout* layout, std::string* error);
bool ParseLayout(const std::string& text, const std::string& origin, const std::string& folder, PanelLayout* layout,
                 std::string* error);

// The built-in panel: the airspeed dial with the two warning lamps beside it,
// the modules taken from `gauge_folder`.
PanelLayout DefaultLayout(const std::string& gauge_folder);

// A panel holding one module, sized to it once loaded (width and height 0).
PanelLayout SingleModuleLayout(const std::string& module_path);

// A click position "X:Y" in panel pixels, each from 0 to 8192.
bool ParseClickPoint(const std::string& text, int* x, int* y);
