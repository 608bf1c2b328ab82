// The dial under each way a host may update its chain and keep its angles:
// what the card reads, what the record holds, and what the frame shows.
#include <vector>

#include "host/drawing/element_drawing.h"
#include "tests/cockpit/dial_fixture.h"

namespace {

std::vector<uint8_t> FrameBytes(cairo_surface_t* frame) {
    cairo_surface_flush(frame);
    const uint8_t* data = cairo_image_surface_get_data(frame);
    return {data, data + cairo_image_surface_get_stride(frame) * cairo_image_surface_get_height(frame)};
}

double RecordAngle(Gauge& dial, DialElement which) {
    double stored = NAN;
    EXPECT_TRUE(dial.module().ReadDouble(
        dial.elements()[which].address + dial.module().layout().needle_current_angle, &stored));
    return stored;
}

struct Reading {
    double knots, mach;
};

// Speeds across the whole scale, with Mach numbers that turn the card.
const Reading kFlight[] = {{0, 0},       {60, 0.1},    {120, 0.2},   {149, 0.25}, {150, 0.3},  {175, 0.35},
                           {333, 0.55},  {480, 0.8},   {640, 1.1},   {850, 1.4},  {700, 0.9},  {101, 0.05}};

void Set(Panel& panel, const Reading& r) {
    panel.variables().Set(kAirspeed, r.knots);
    panel.variables().Set(kMach, r.mach * 65535.0 / 3.2);
}

// The card's and the disc's host angles at every step of the flight, the
// first entry being the step that opened the panel.
struct Flown {
    std::vector<double> card, disc;
    std::vector<std::vector<uint8_t>> frames;
};

// `card_pivot` (when given) stands in for the pivot the card's record names.
Flown Fly(const HostChoices& host, const std::vector<Reading>& flight = {std::begin(kFlight), std::end(kFlight)},
          const ImagePoint* card_pivot = nullptr) {
    Flown flown;
    std::unique_ptr<Panel> panel = OpenDial();
    if (!panel) return flown;
    panel->state().host = host;
    panel->InvalidateFrame();  // the opening step drew with the default host
    Gauge& dial = *panel->gauges()[0];
    if (card_pivot) {
        dial.elements()[kMachCard].pivot_x = card_pivot->x;
        dial.elements()[kMachCard].pivot_y = card_pivot->y;
    }
    auto keep = [&]() {
        flown.card.push_back(dial.elements()[kMachCard].current_angle);
        flown.disc.push_back(dial.elements()[kPointerDisc].current_angle);
        flown.frames.push_back(FrameBytes(panel->frame()));
        EXPECT_EQ(RecordAngle(dial, kMachCard), dial.elements()[kMachCard].current_angle);
        EXPECT_EQ(RecordAngle(dial, kPointerDisc), dial.elements()[kPointerDisc].current_angle);
    };
    keep();
    for (const Reading& r : flight) {
        Set(*panel, r);
        EXPECT_TRUE(panel->Step()) << panel->error();
        keep();
    }
    return flown;
}

HostChoices With(void (*change)(HostChoices*)) {
    HostChoices host;
    change(&host);
    return host;
}

// Bottom-first updates the card before the disc it reads: the card shows the
// disc of the update before, one update behind top-first. The Mach number is
// held at 0, so the card is the disc it read a quarter turn on.
TEST(DialHostChoices, BottomFirstCardLagsOneUpdateBehind) {
    std::vector<Reading> speeds;
    for (const Reading& r : kFlight) speeds.push_back({r.knots, 0});
    const Flown top = Fly(HostChoices{}, speeds);
    const Flown bottom = Fly(With([](HostChoices* h) { h->element_order = ElementOrder::kBottomFirst; }), speeds);
    ASSERT_EQ(top.card.size(), speeds.size() + 1);
    ASSERT_EQ(bottom.card.size(), top.card.size());
    EXPECT_EQ(bottom.disc, top.disc) << "the disc reads nothing of another element";
    for (size_t k = 1; k < top.card.size(); ++k) {
        EXPECT_NEAR(top.card[k], NormalizeAngle(top.disc[k] + 90), 1e-9) << "step " << k;
        if (k > 1) {
            EXPECT_NE(top.card[k], top.card[k - 1]) << "the flight must move the card at step " << k;
        }
        EXPECT_EQ(bottom.card[k], top.card[k - 1]) << "step " << k << ": " << speeds[k - 1].knots << " kt";
    }
}

// North measures a quarter turn on from east, in the record as in the
// tables, and draws the very same frames.
TEST(DialHostChoices, NorthDrawsTheSameFramesAsEast) {
    const Flown east = Fly(HostChoices{});
    const Flown north = Fly(With([](HostChoices* h) { h->angle_zero = AngleZero::kNorth; }));
    ASSERT_EQ(north.frames.size(), east.frames.size());
    for (size_t k = 1; k < east.frames.size(); ++k) {
        EXPECT_NEAR(north.disc[k], NormalizeAngle(east.disc[k] + 90), 1e-9) << "step " << k;
        EXPECT_NEAR(BearingGap(north.card[k], east.card[k] + 90), 0, 1e-9) << "step " << k;
        EXPECT_TRUE(north.frames[k] == east.frames[k]) << "step " << k << ": " << kFlight[k - 1].knots << " kt";
    }
    // At 0 kt the disc points up: 0 from north, a quarter turn back from east.
    EXPECT_NEAR(north.disc[1], 0.45, 0.01);
    EXPECT_NEAR(east.disc[1], 270.45, 0.01);
}

// The ranges keep the record in (-180, 180] or as worked out; the frames
// stay those of the default host.
TEST(DialHostChoices, AngleRangesKeepTheRecordAndTheFrames) {
    const Flown full = Fly(HostChoices{});
    const Flown half = Fly(With([](HostChoices* h) { h->angle_range = AngleRange::kMinus180To180; }));
    const Flown open = Fly(With([](HostChoices* h) { h->angle_range = AngleRange::kUnbounded; }));
    bool negative = false;
    for (size_t k = 1; k < full.frames.size(); ++k) {
        EXPECT_GT(half.disc[k], -180.0);
        EXPECT_LE(half.disc[k], 180.0);
        negative = negative || half.disc[k] < 0;
        EXPECT_NEAR(BearingGap(half.disc[k], full.disc[k]), 0, 1e-9) << "step " << k;
        EXPECT_NEAR(BearingGap(open.disc[k], full.disc[k]), 0, 1e-9) << "step " << k;
        EXPECT_TRUE(half.frames[k] == full.frames[k]) << "step " << k;
        EXPECT_TRUE(open.frames[k] == full.frames[k]) << "step " << k;
    }
    EXPECT_TRUE(negative) << "the flight must take the disc past half a turn";
    // 150 kt ends the segment from 100 kt (305.6 from east) to due east: as
    // worked out it reaches 360, where a full turn reads 0.
    ASSERT_EQ(kFlight[4].knots, 150);
    EXPECT_NEAR(open.disc[5], 360, 1e-9);
    EXPECT_NEAR(BearingGap(full.disc[5], 0), 0, 1e-9);
}

// From east the 100-150 kt segment passes angle 0 (150 kt points due east):
// table-order turns the disc the long way round there and nowhere else.
// From north no segment passes 0, and table-order changes nothing.
TEST(DialHostChoices, TableOrderTurnsTheLongWayWhereTheScalePassesZero) {
    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    Gauge& dial = *panel->gauges()[0];
    struct Case {
        double knots;
        bool passes_zero;
    };
    const Case cases[] = {{0, false},  {50, false},  {99.5, false}, {100, false}, {101, true}, {125, true},
                          {149, true}, {150, false}, {151, false},  {300, false}, {700, false}, {850, false}};
    for (AngleZero zero : {AngleZero::kEast, AngleZero::kNorth}) {
        for (const Case& c : cases) {
            panel->variables().Set(kAirspeed, c.knots);
            panel->state().host = HostChoices{};
            panel->state().host.angle_zero = zero;
            ASSERT_TRUE(panel->Step()) << panel->error();
            const double short_way = dial.elements()[kPointerDisc].angle;
            panel->state().host.interpolation = Interpolation::kTableOrder;
            ASSERT_TRUE(panel->Step()) << panel->error();
            const double table_order = dial.elements()[kPointerDisc].angle;
            const bool changed = BearingGap(short_way, table_order) > 1e-6;
            EXPECT_EQ(changed, c.passes_zero && zero == AngleZero::kEast)
                << c.knots << " kt from " << ValueWord(panel->state().host, HostChoice::kAngleZero) << ": "
                << short_way << " short-way, " << table_order << " table-order";
        }
    }
    // Half-way along, the long way points the opposite side of the dial:
    // 305.6 + (0 - 305.6) / 2 from east.
    panel->state().host = HostChoices{};
    panel->state().host.interpolation = Interpolation::kTableOrder;
    panel->variables().Set(kAirspeed, 125);
    ASSERT_TRUE(panel->Step());
    EXPECT_NEAR(dial.elements()[kPointerDisc].angle, 152.8, 0.1);
}

// Under image-centre (the default) a card turns about its bitmap's centre
// (84, 84); under record, about the pivot its record names, the disc's
// (87, 87), which draws it off centre.
TEST(DialHostChoices, ImageCentreTurnsTheCardAboutItsBitmapsCentre) {
    const std::vector<Reading> flight = {std::begin(kFlight), std::end(kFlight)};
    const ImagePoint disc_pivot{87, 87}, card_centre{84, 84};
    HostChoices record;
    record.card_pivot = CardPivot::kRecord;
    const Flown by_image = Fly(HostChoices{}, flight);
    const Flown off_centre = Fly(record, flight);
    const Flown record_at_centre = Fly(record, flight, &card_centre);
    for (size_t k = 1; k < off_centre.frames.size(); ++k) {
        EXPECT_FALSE(off_centre.frames[k] == by_image.frames[k]) << "step " << k << ": the pivot must show";
        EXPECT_TRUE(by_image.frames[k] == record_at_centre.frames[k]) << "step " << k;
        EXPECT_EQ(by_image.card[k], off_centre.card[k]) << "the pivot changes where it is drawn, not its angle";
    }

    std::unique_ptr<Panel> panel = OpenDial();
    ASSERT_TRUE(panel);
    Gauge& dial = *panel->gauges()[0];
    GaugeElement& card = dial.elements()[kMachCard];
    ASSERT_EQ(ImagePoint({card.pivot_x, card.pivot_y}), disc_pivot) << "the pivot the card's record names";
    ASSERT_EQ(card.images[0].width, 169);
    panel->variables().Set(kAirspeed, 240);
    ASSERT_TRUE(panel->Step());
    EXPECT_EQ(DrawnPivot(card), card_centre);
    const std::vector<uint8_t> about_centre = FrameBytes(panel->frame());
    panel->state().host.card_pivot = CardPivot::kRecord;
    ASSERT_TRUE(panel->Step());
    EXPECT_EQ(DrawnPivot(card), disc_pivot);
    EXPECT_EQ(DrawnPivot(dial.elements()[kPointerDisc]), disc_pivot) << "a needle with a table keeps its pivot";
    // The card's angle is as before, yet the frame follows the new pivot at
    // once, and is the frame a fresh render draws: the renderer's areas
    // follow the pivot the card is drawn about.
    const std::vector<uint8_t> incremental = FrameBytes(panel->frame());
    EXPECT_FALSE(incremental == about_centre);
    panel->InvalidateFrame();
    ASSERT_TRUE(panel->Step());
    EXPECT_TRUE(FrameBytes(panel->frame()) == incremental);
}

}  // namespace
