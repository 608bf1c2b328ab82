// The dial as the host draws it: the pointer on the graduation of its speed,
// the Mach number in the disc's window, icon states, transparency, stacking
// and failure keys.
#include <vector>

#include "tests/cockpit/dial_fixture.h"

namespace {

// Draws one element alone on a transparent surface of the gauge's size.
SurfacePtr DrawAlone(const Gauge& gauge, int element) {
    SurfacePtr surface = NewSurface(gauge.width(), gauge.height());
    DrawAsTheHost(surface.get(), gauge.elements()[element]);
    return surface;
}

// The face alone over the panel's backdrop: the frame where no other element lies.
SurfacePtr FaceOnBackdrop(Panel& panel) {
    const Gauge& gauge = *panel.gauges()[0];
    SurfacePtr surface = NewSurface(gauge.width(), gauge.height());
    cairo_t* cr = cairo_create(surface.get());
    uint32_t b = panel.layout().backdrop;
    cairo_set_source_rgb(cr, (b >> 16 & 0xFF) / 255.0, (b >> 8 & 0xFF) / 255.0, (b & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    DrawAsTheHost(surface.get(), gauge.elements()[kDialFace]);
    return surface;
}

// Direction of the pointer disc's tip (the far end of the white diamond):
// the centroid of its opaque pixels more than 112 pixels from the centre.
bool TipBearing(cairo_surface_t* alone, double* bearing, double* radius) {
    int w = cairo_image_surface_get_width(alone), h = cairo_image_surface_get_height(alone);
    const uint8_t* data = cairo_image_surface_get_data(alone);
    int stride = cairo_image_surface_get_stride(alone);
    double sx = 0, sy = 0, weight = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            double a = (p >> 24) / 255.0;
            double dx = x + 0.5 - kDialCentreX, dy = y + 0.5 - kDialCentreY;
            if (a < 0.5 || std::hypot(dx, dy) < 112) continue;
            sx += a * dx;
            sy += a * dy;
            weight += a;
        }
    if (weight == 0) return false;
    *bearing = BearingFromNorth(sx / weight, sy / weight);
    *radius = std::hypot(sx / weight, sy / weight);
    return true;
}

bool Yellow(uint32_t p) { return (p >> 16 & 0xFF) > 180 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) < 100; }

struct SpeedCase {
    double knots;
    double bearing;  // of the speed's graduation, from the scale's calibration points
};

// Graduations between calibration points are evenly spaced in angle.
const SpeedCase kSpeeds[] = {
    {0, 0.4},     {50, 18.0},   {100, 35.6},  {125, 62.8},  {150, 90.0},  {175, 114.3},
    {200, 138.6}, {250, 165.75}, {300, 192.9}, {350, 211.7}, {400, 230.5}, {450, 246.55},
    {500, 262.6}, {600, 286.7}, {700, 310.8}, {800, 334.9}, {825, 339.65}, {850, 344.4},
    {900, 344.4}, {-20, 0.4},
};

TEST(DialRendering, PointerTipLiesOnTheGraduationOfItsSpeed) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    for (const SpeedCase& c : kSpeeds) {
        panel->variables().Set(kAirspeed, c.knots);
        ASSERT_TRUE(panel->Step()) << panel->error();
        SurfacePtr disc = DrawAlone(*panel->gauges()[0], kPointerDisc);
        double bearing, radius;
        ASSERT_TRUE(TipBearing(disc.get(), &bearing, &radius)) << c.knots;
        double miss = BearingGap(bearing, c.bearing) * M_PI / 180.0 * radius;
        EXPECT_LE(miss, 1.5) << c.knots << " kt: tip at " << bearing << " deg, graduation at " << c.bearing;
    }
}

// The Mach card's dash for m lies at card radius 73 to 83; in the frame it
// must stand in the window on the pointer's line.
TEST(DialRendering, MachGraduationStandsInTheWindowBesideThePointer) {
    struct MachCase {
        double knots;
        double mach;
    };
    const MachCase cases[] = {{0, 0.0},   {150, 0.2}, {250, 0.4}, {300, 0.5}, {420, 0.8},
                              {520, 1.2}, {640, 1.5}, {790, 2.0}, {850, 2.2}, {100, 1.0}};
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    panel->variables().Set(kPower, 1);
    for (const MachCase& c : cases) {
        panel->variables().Set(kAirspeed, c.knots);
        panel->variables().Set(kMach, c.mach * 65535.0 / 3.2);
        ASSERT_TRUE(panel->Step()) << panel->error();
        const GaugeElement& disc = panel->gauges()[0]->elements()[kPointerDisc];
        double pointer = disc.angle + 90.0;  // bearing from north
        // The brightest direction at the dashes' radius, within 6 degrees of
        // the pointer (neighbouring dashes are 15 degrees away).
        double best_bearing = 0;
        int best = -1;
        for (double d = -6.0; d <= 6.0; d += 0.25) {
            double b = (pointer + d) * M_PI / 180.0;
            int sum = 0;
            for (double r = 74; r <= 82; r += 1.0) {
                int x = static_cast<int>(kDialCentreX + r * std::sin(b));
                int y = static_cast<int>(kDialCentreY - r * std::cos(b));
                sum += Brightness(FramePixel(panel->frame(), x, y));
            }
            if (sum > best) {
                best = sum;
                best_bearing = pointer + d;
            }
        }
        EXPECT_LE(BearingGap(best_bearing, pointer) * M_PI / 180.0 * 78, 2.0)
            << c.knots << " kt, Mach " << c.mach << ": brightest dash at " << best_bearing << ", pointer at "
            << pointer;
        EXPECT_GT(best, 9 * 300) << "no dash in the window at " << c.knots << " kt, Mach " << c.mach;
    }
}

TEST(DialRendering, OffFlagFollowsPower) {
    struct FlagCase {
        double power;
        uint32_t state;
    };
    const FlagCase cases[] = {{0, 0}, {1, 1}, {-5, 0}, {1e-9, 1}};
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    for (const FlagCase& c : cases) {
        panel->variables().Set(kPower, c.power);
        ASSERT_TRUE(panel->Step());
        const GaugeElement& flag = panel->gauges()[0]->elements()[kOffFlag];
        EXPECT_EQ(flag.state, c.state) << c.power;
        // State 0 shows the flag over the face; state 1 leaves the face as
        // it is but for three nearly black pixels. The flag's inner corner
        // lies under the card and the disc: only pixels beyond them count.
        SurfacePtr face = FaceOnBackdrop(*panel);
        int differing = 0;
        for (int y = 69; y < 69 + 30; ++y)
            for (int x = 25; x < 25 + 68; ++x)
                if (std::hypot(x - kDialCentreX, y - kDialCentreY) > 88)
                    differing += FramePixel(panel->frame(), x, y) != FramePixel(face.get(), x, y);
        if (c.state == 0)
            EXPECT_GT(differing, 600) << c.power;
        else
            EXPECT_LE(differing, 3) << c.power;
    }
}

TEST(DialRendering, PureBlackIsTransparent) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    uint32_t backdrop = panel->layout().backdrop;
    // The face's corners are pure black: the panel's backdrop shows there.
    for (auto [x, y] : {std::pair{0, 0}, {292, 0}, {0, 305}, {292, 305}})
        EXPECT_EQ(FramePixel(panel->frame(), x, y), backdrop) << x << "," << y;
    // The index pointer's shaft is pure black: with the disc and card not
    // drawn (failure key 3), the face shows through it unchanged.
    panel->SetFailure(3, true);
    panel->variables().Set(kIndexSpeed, 150);  // pointing east along the centre row
    ASSERT_TRUE(panel->Step());
    SurfacePtr face = FaceOnBackdrop(*panel);
    for (int x = 148; x < 230; ++x)
        EXPECT_EQ(FramePixel(panel->frame(), x, 153), FramePixel(face.get(), x, 153)) << x;
    EXPECT_TRUE(Yellow(FramePixel(panel->frame(), 146 + 94, 153))) << "the triangle itself shows";
}

// Where the index pointer's triangle lies, 88 to 100 pixels out.
uint32_t TrianglePixel(Panel& panel, double bearing) {
    double b = bearing * M_PI / 180.0;
    return FramePixel(panel.frame(), static_cast<int>(kDialCentreX + 94 * std::sin(b)),
                      static_cast<int>(kDialCentreY - 94 * std::cos(b)));
}


TEST(DialRendering, PointerDiscLiesOverTheIndexPointer) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    panel->variables().Set(kIndexSpeed, 200);
    panel->variables().Set(kAirspeed, 400);
    ASSERT_TRUE(panel->Step());
    EXPECT_TRUE(Yellow(TrianglePixel(*panel, 138.6))) << "index triangle visible when apart";
    panel->variables().Set(kAirspeed, 200);
    ASSERT_TRUE(panel->Step());
    uint32_t covered = TrianglePixel(*panel, 138.6);
    EXPECT_FALSE(Yellow(covered)) << "the disc's diamond covers the triangle";
    EXPECT_GT(Brightness(covered), 600) << "white diamond on top";
}

TEST(DialRendering, FailureKeysHoldOrHideElements) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    Gauge& dial = *panel->gauges()[0];
    panel->variables().Set(kAirspeed, 150);
    ASSERT_TRUE(panel->Step());
    double held = dial.elements()[kPointerDisc].angle;

    panel->SetFailure(6, true);  // the disc and the card hold, the OFF flag hides
    panel->variables().Set(kAirspeed, 300);
    ASSERT_TRUE(panel->Step());
    EXPECT_EQ(dial.elements()[kPointerDisc].angle, held);
    EXPECT_TRUE(dial.elements()[kOffFlag].hidden);
    EXPECT_FALSE(dial.elements()[kPointerDisc].hidden);

    panel->SetFailure(6, false);
    panel->SetFailure(3, true);  // the disc, the card and the flag are not drawn
    ASSERT_TRUE(panel->Step());
    EXPECT_NE(dial.elements()[kPointerDisc].angle, held) << "cleared: the needle moves again";
    EXPECT_TRUE(dial.elements()[kPointerDisc].hidden);
    EXPECT_TRUE(dial.elements()[kMachCard].hidden);
    EXPECT_FALSE(dial.elements()[kIndexPointer].hidden) << "no failure list";
    SurfacePtr face = FaceOnBackdrop(*panel);
    EXPECT_EQ(FramePixel(panel->frame(), 146, 153), FramePixel(face.get(), 146, 153)) << "face shows at the hub";

    panel->SetFailure(3, false);
    ASSERT_TRUE(panel->Step());
    EXPECT_FALSE(dial.elements()[kPointerDisc].hidden);
}

std::vector<uint8_t> FrameBytes(cairo_surface_t* frame) {
    cairo_surface_flush(frame);
    const uint8_t* data = cairo_image_surface_get_data(frame);
    return {data, data + cairo_image_surface_get_stride(frame) * cairo_image_surface_get_height(frame)};
}

// Flies the dial through moving needles, the OFF flag and failures; keeps
// the frame at every step `picture_every` asks a picture of, and after the
// other steps too once DrawPending has brought it up to date.
std::vector<std::vector<uint8_t>> FilmDial(int picture_every, bool draw_pending) {
    std::vector<std::vector<uint8_t>> frames;
    std::unique_ptr<Panel> panel = OpenDial();
    if (!panel) return frames;
    for (int i = 0; i < 40; ++i) {
        panel->variables().Set(kAirspeed, 120 + 9.5 * i);
        panel->variables().Set(kMach, 0.2 + 0.013 * i);
        panel->variables().Set(kPower, i < 25 ? 1 : 0);
        panel->SetFailure(6, i >= 10 && i < 15);
        panel->SetFailure(3, i >= 18 && i < 21);
        const bool picture = i % picture_every == 0;
        EXPECT_TRUE(panel->Step(picture)) << panel->error();
        if (!picture && draw_pending) panel->DrawPending();
        if (picture || draw_pending) frames.push_back(FrameBytes(panel->frame()));
    }
    return frames;
}

// A flight films every other step: the steps without a picture run the
// gauge as ever but leave the compositing to the next picture, which must
// show exactly what drawing every step shows.
TEST(DialRendering, StepsWithoutAPictureChangeNoPixelOfTheNextOne) {
    const std::vector<std::vector<uint8_t>> every_step = FilmDial(1, false);
    ASSERT_EQ(every_step.size(), 40u);
    for (int every : {2, 3, 7}) {
        const std::vector<std::vector<uint8_t>> filmed = FilmDial(every, false);
        ASSERT_EQ(filmed.size(), static_cast<size_t>((40 + every - 1) / every));
        for (size_t k = 0; k < filmed.size(); ++k)
            EXPECT_TRUE(filmed[k] == every_step[k * every]) << "picture every " << every << " steps, step " << k * every;
    }
    EXPECT_TRUE(FilmDial(4, true) == every_step) << "DrawPending brings the frame up to date between pictures";
}

// The angle kept in the disc's record: in [0, 360), the one the card reads.
TEST(DialRendering, CurrentAngleIsKeptInTheRecord) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    Gauge& dial = *panel->gauges()[0];
    for (double knots : {0.0, 149.0, 150.0, 151.0, 500.0, 850.0}) {
        panel->variables().Set(kAirspeed, knots);
        ASSERT_TRUE(panel->Step());
        const GaugeElement& disc = dial.elements()[kPointerDisc];
        double stored;
        ASSERT_TRUE(dial.module().ReadDouble(disc.address + dial.module().layout().needle_current_angle, &stored));
        EXPECT_EQ(stored, disc.angle);
        EXPECT_GE(stored, 0.0);
        EXPECT_LT(stored, 360.0);
    }
}

}  // namespace
