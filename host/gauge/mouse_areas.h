// A gauge's MouseList as the host keeps it, and hit-testing against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/backend/module_backend.h"

struct MouseArea {
    int x = 0, y = 0, w = 0, h = 0;
    int32_t cursor = -1;
    uint32_t help_id = 0;
    uint32_t event_flags = 0;
    uint32_t event_id = 0;
};

// What lies under the mouse at one gauge point.
struct MouseHit {
    bool in_gauge = false;  // inside the gauge's rectangle
    bool in_area = false;   // inside a child area
    int area = -1;          // index of the child area
    int32_t cursor = -1;    // -1: the host's default cursor
    uint32_t help_id = 0;
    uint32_t event_id = 0;
    uint32_t event_flags = 0;
};

struct MouseAreas {
    bool installed = false;
    bool registered = false;
    MouseArea parent;  // an empty parent box stands for the whole gauge
    std::vector<MouseArea> children;

    // Children are searched in order; a child box covers columns box_x to
    // box_x + box_w - 1 and rows box_y to box_y + box_h - 1.
    MouseHit HitTest(int x, int y, int gauge_width, int gauge_height) const;
};

// False with a message naming the first area that reaches outside a gauge of
// `width` x `height` pixels (an empty parent box stands for the whole gauge).
bool CheckMouseAreasInside(const MouseAreas& areas, int width, int height, std::string* error);

// Reads a MouseList (parent, children, end of parent, end of list).
bool ReadMouseList(const ModuleBackend& module, ModuleAddress list, MouseAreas* areas, std::string* error);
