// A panel holding only the airspeed dial, as the tests drive it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/cockpit/panel.h"
#include "host/drawing/frame_compositing.h"
#include "panel/gauge_records.h"

// The dial's elements in stacking order.
enum DialElement { kDialFace = 0, kOffFlag = 1, kMachCard = 2, kIndexPointer = 3, kPointerDisc = 4 };

constexpr double kDialCentreX = 146, kDialCentreY = 153;
constexpr uint32_t kAirspeed = 0x3D, kMach = 0x40, kPower = 1, kIndexSpeed = 0x74;

// The same tests run on each backend: DIAL_BACKEND picks it, DIAL_PATH the file.
#ifndef DIAL_BACKEND
#define DIAL_BACKEND BackendChoice::kNative
#endif

inline std::unique_ptr<Panel> OpenDial() {
    std::string error;
    std::unique_ptr<Panel> panel = Panel::Open(SingleModuleLayout(DIAL_PATH), DIAL_BACKEND, &error);
    EXPECT_TRUE(panel) << error;
    if (panel) {
        EXPECT_TRUE(panel->Step()) << panel->error();
    }
    return panel;
}

// Draws the element over `surface` (the gauge's size) as the host does.
inline void DrawAsTheHost(cairo_surface_t* surface, const GaugeElement& element) {
    cairo_rectangle_int_t all = {0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
    cairo_region_t* everywhere = cairo_region_create_rectangle(&all);
    CompositeElement(surface, 0, 0, element, everywhere);
    cairo_region_destroy(everywhere);
    cairo_surface_flush(surface);
}

// RGB of a frame pixel as 0xRRGGBB.
inline uint32_t FramePixel(cairo_surface_t* frame, int x, int y) {
    cairo_surface_flush(frame);
    const uint8_t* row = cairo_image_surface_get_data(frame) + y * cairo_image_surface_get_stride(frame);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

inline int Brightness(uint32_t rgb) { return (rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF); }

// Bearing clockwise from north, as the dial's scale is described.
inline double BearingFromNorth(double dx, double dy) {
    double b = std::atan2(dx, -dy) * 180.0 / M_PI;
    return b < 0 ? b + 360.0 : b;
}

// Smallest difference of two bearings, in degrees.
inline double BearingGap(double a, double b) {
    double d = std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0);
    return d;
}
