// The parts of `panelhost compare`: the step stream from A's second flight
// gives back every frame and its sound exactly, frames are told apart to the channel and
// the pixel, and event logs part only where they really differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "host/proof/event_difference.h"
#include "host/proof/step_stream.h"
#include "host/proof/frame_difference.h"

namespace {

// Writes one pixel straight into the surface's memory. The caller must keep x and y inside the
// surface, since nothing here checks them, and the surface must have 32 bits a pixel.
void SetPixel(cairo_surface_t* s, int x, int y, uint32_t argb) {
    // Cairo requires a flush before its pixels are touched directly, so that pending drawing is
    // not applied over them later, and a mark_dirty afterwards so that it drops anything it has
    // cached.
    cairo_surface_flush(s);
    // The stride is in bytes, so it is added to the byte pointer before the cast; only x counts in
    // whole pixels.
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    row[x] = argb;
    cairo_surface_mark_dirty(s);
}

SurfacePtr Filled(int width, int height, uint32_t argb) {
    SurfacePtr s = NewSurface(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixel(s.get(), x, y, argb);
    return s;
}

// Compares the raw rows over their full stride, so the top byte of each pixel counts too. The
// height and stride come from a alone: b must have the same size and format, or the comparison
// would read the wrong bytes.
bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int h = cairo_image_surface_get_height(a), stride = cairo_image_surface_get_stride(a);
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), static_cast<size_t>(h) * stride) == 0;
}

// Writes six steps, keeping a copy of each frame and sound, then reads the stream back and
// compares step by step. The unchanged steps at both ends and the two opposite corners, (0, 0) and
// (39, 29), are the edge cases for working out which part of a frame has changed.
TEST(StepStream, GivesBackEveryFrameAndItsSound) {
    // Each step changes the frame before it: nothing, one corner pixel, the
    // opposite corner, a box in the middle, everything.
    const std::function<void(cairo_surface_t*)> changes[] = {
        [](cairo_surface_t*) {},
        [](cairo_surface_t* s) { SetPixel(s, 0, 0, 0xff112233); },
        [](cairo_surface_t* s) { SetPixel(s, 39, 29, 0xff445566); },
        [](cairo_surface_t* s) {
            // The box is 20 by 4 pixels and its colours vary with x * y, so rows or columns put
            // back in the wrong place would show. The largest product, 24 * 13 = 312, stays clear
            // of the alpha byte.
            for (int y = 10; y < 14; ++y)
                for (int x = 5; x < 25; ++x) SetPixel(s, x, y, 0xff000000u | static_cast<uint32_t>(x * y));
        },
        [](cairo_surface_t* s) {
            SurfacePtr all = Filled(40, 30, 0xff808080);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_surface(cr, all.get(), 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        },
        [](cairo_surface_t*) {},
    };
    // A file stands in for the pipe: written whole, then read back.
    FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    StepWriter writer(fileno(file));
    std::string error;
    ASSERT_TRUE(writer.Ready(&error)) << error;
    SurfacePtr frame = Filled(40, 30, 0xff303438);
    std::vector<SurfacePtr> frames;
    std::vector<std::vector<int16_t>> sounds;
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i](frame.get());
        // frame is changed in place by the next step, so what it looks like now is painted into a
        // surface of its own for the comparison later.
        frames.push_back(Filled(40, 30, 0));
        cairo_t* cr = cairo_create(frames.back().get());
        cairo_set_source_surface(cr, frame.get(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Odd steps sound, even ones are silent.
        sounds.push_back(std::vector<int16_t>(i * 3, static_cast<int16_t>(i % 2 ? -1000 * static_cast<int>(i) : 0)));
        // Step i carries 3 * i samples: step 0 none, step 1 three of -1000, step 2 six zeros, step
        // 3 nine of -3000. This covers an empty sound, a silent one with a length, and audible
        // ones.
        ASSERT_TRUE(writer.AddStep(frame.get(), sounds.back(), &error)) << error;
    }
    ASSERT_TRUE(writer.End("", &error)) << error;
    // Writer and reader use the same descriptor and so share one file position. Without going back
    // to the start the reader would begin after the last byte written.
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    StepReader reader(fileno(file));
    // One surface serves all the steps and is never cleared between them, since an unchanged step
    // relies on the picture left by the step before.
    SurfacePtr replay = NewSurface(40, 30);
    std::vector<int16_t> sound;
    // The ready mark precedes the first step and carries no picture, so no surface is passed. It
    // answers the writer's Ready call above and must be read first.
    ASSERT_EQ(reader.Read(nullptr, &sound, &error), StepReader::kReady) << error;
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(reader.Read(replay.get(), &sound, &error), StepReader::kStep) << error;
        EXPECT_TRUE(SamePixels(replay.get(), frames[i].get())) << "step " << i;
        EXPECT_EQ(sound, sounds[i]) << "step " << i;
    }
    // An empty text given to End reads back as a normal end. Nothing follows it in the file, so
    // one more read is reported as broken and not as a second end.
    EXPECT_EQ(reader.Read(replay.get(), &sound, &error), StepReader::kEnd);
    EXPECT_EQ(reader.Read(replay.get(), &sound, &error), StepReader::kBroken);
    std::fclose(file);
}

TEST(StepStream, AStillFrameCostsNoPixelsAndAFailureComesThrough) {
    FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    StepWriter writer(fileno(file));
    std::string error;
    SurfacePtr frame = Filled(200, 100, 0xff303438);
    ASSERT_TRUE(writer.AddStep(frame.get(), {}, &error));
    const uint64_t first = writer.bytes();
    // Each of these steps has 1102 samples, or 2204 bytes of sound, beside a picture of 20000
    // pixels. A limit of 32 bytes a step therefore holds only if neither is written out.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer.AddStep(frame.get(), std::vector<int16_t>(1102, 0), &error));
    EXPECT_LE(writer.bytes() - first, 100u * 32) << "an unchanged, silent step is sent as its header alone";
    ASSERT_TRUE(writer.End("TVK_speed.dial: the gauge failed", &error));
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    StepReader reader(fileno(file));
    std::vector<int16_t> sound;
    // One first step and a hundred still ones make 101. Ready was not called on this writer, so
    // the stream opens with a step.
    for (int i = 0; i < 101; ++i) ASSERT_EQ(reader.Read(frame.get(), &sound, &error), StepReader::kStep) << error;
    // The silence comes back at its full length although its samples were not sent.
    EXPECT_EQ(sound.size(), 1102u);
    // A text given to End marks the flight as failed, and the reader hands that text back through
    // error.
    EXPECT_EQ(reader.Read(frame.get(), &sound, &error), StepReader::kFlightFailed);
    EXPECT_EQ(error, "TVK_speed.dial: the gauge failed");
    std::fclose(file);
}

TEST(FrameDifference, FindsTheLargestChannelDifferenceAndWhere) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> moved;  // pixels of B changed
        std::vector<uint32_t> to;
        int tolerance;
        int largest, x, y;
        size_t beyond;
    };
    // Differences are taken channel by channel: blue 0x3d - 0x38 = 5, green 0x98 - 0x34 = 100.
    // With a tolerance of 5, a difference of 5 is not beyond it, yet it is still reported as the
    // largest along with its place. Equal frames have no place, given as -1, -1.
    const Case cases[] = {
        {"equal", {}, {}, 0, 0, -1, -1, 0},
        {"blue off by 5", {{7, 3}}, {0xff30343d}, 0, 5, 7, 3, 1},
        {"within the tolerance", {{7, 3}}, {0xff30343d}, 5, 5, 7, 3, 0},
        {"red off by one, green by 100: the larger wins", {{1, 1}, {9, 8}}, {0xff313438, 0xff309838}, 0, 100, 9, 8, 2},
        {"the last pixel", {{19, 9}}, {0xff303439}, 0, 1, 19, 9, 1},
    };
    for (const Case& c : cases) {
        SurfacePtr a = Filled(20, 10, 0xff303438), b = Filled(20, 10, 0xff303438);
        for (size_t i = 0; i < c.moved.size(); ++i) SetPixel(b.get(), c.moved[i].first, c.moved[i].second, c.to[i]);
        const PixelDifference d = CompareFrames(a.get(), b.get(), c.tolerance);
        EXPECT_EQ(d.largest, c.largest) << c.what;
        EXPECT_EQ(d.x, c.x) << c.what;
        EXPECT_EQ(d.y, c.y) << c.what;
        EXPECT_EQ(d.beyond, c.beyond) << c.what;
    }
}

TEST(FrameDifference, TheViewShowsEvenADifferenceOfOne) {
    SurfacePtr a = Filled(20, 10, 0xff303438), b = Filled(20, 10, 0xff303438);
    SetPixel(b.get(), 4, 4, 0xff303439);
    SurfacePtr view = DifferenceView(a.get(), b.get(), -1, -1);
    cairo_surface_flush(view.get());
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(view.get()) +
                                           y * cairo_image_surface_get_stride(view.get()))[x];
    };
    // The two frames differ by a single step of blue at (4, 4), far too little to see, so the view
    // must mark it at full strength. Its neighbour is equal in both, and its blue must drop from
    // 0x38 to below 0x30.
    EXPECT_EQ(pixel(4, 4) & 0x00ff0000u, 0x00ff0000u) << "full red";
    EXPECT_LT(pixel(5, 4) & 0xffu, 0x30u) << "the rest dimmed";
}

TEST(EventDifference, LogsPartOnlyWhereTheyDiffer) {
    const FlightEvent lit = FlightEvent::Lamp(1.0, 0, "TVK_lamp.press", true);
    FlightEvent started;
    started.time = 1.0;
    started.kind = EventKind::kSoundStarted;
    started.gauge = 0;
    started.gauge_name = "TVK_lamp.press";
    started.buffer = 1;
    const FlightEvent dark = FlightEvent::Lamp(2.0, 0, "TVK_lamp.press", false);
    const FlightEvent late_lit = FlightEvent::Lamp(1.05, 0, "TVK_lamp.press", true);
    FlightEvent quieter = started;
    quieter.volume = -600;
    struct Case {
        const char* what;
        std::vector<FlightEvent> a, b;
        std::vector<std::pair<bool, bool>> differences;  // which side each difference has
        std::vector<double> times;
    };
    // Events at the same time may come in either order. A lamp lit at 1.05 and not 1.0 is no
    // match, so it gives two differences with one side each, whereas a sound that differs only in
    // volume gives one difference holding both sides.
    const Case cases[] = {
        {"equal", {lit, started, dark}, {lit, started, dark}, {}, {}},
        {"same step, other order", {lit, started, dark}, {started, lit, dark}, {}, {}},
        {"one step later", {lit, dark}, {late_lit, dark}, {{true, false}, {false, true}}, {1.0, 1.05}},
        {"another detail", {lit, started}, {lit, quieter}, {{true, true}}, {1.0}},
        {"missing at the end", {lit, dark}, {lit}, {{true, false}}, {2.0}},
        {"only in B", {}, {dark}, {{false, true}}, {2.0}},
    };
    for (const Case& c : cases) {
        const std::vector<EventDifference> found = DifferingEvents(c.a, c.b);
        // The loop below indexes the expected lists by what was found, so a wrong count has to
        // stop the test before it reads past their end.
        ASSERT_EQ(found.size(), c.differences.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].a.has_value(), c.differences[i].first) << c.what << " #" << i;
            EXPECT_EQ(found[i].b.has_value(), c.differences[i].second) << c.what << " #" << i;
            EXPECT_EQ(found[i].time, c.times[i]) << c.what << " #" << i;
        }
    }
}

}  // namespace
