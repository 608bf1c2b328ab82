// The video's pictures in 4:2:0 YUV (BT.601, video range), kept from frame
// to frame: only the pixels that differ from the last frame are converted
// again, and a panel changes little between frames.
#pragma once

#include <cstdint>
#include <vector>

class YuvPicture {
public:
    // Frames of width x height BGRA (opaque); the planes are even-sided, the
    // last column and row repeated where the frame's sides are odd.
    YuvPicture(int width, int height);

    // The planes of the next frame, converted where it differs from the last.
    void Convert(const uint8_t* bgra, int stride, uint8_t* y, int y_stride, uint8_t* u, int u_stride, uint8_t* v,
                 int v_stride);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    int source_width_, source_height_;
    int width_, height_;  // even
    std::vector<uint8_t> last_;  // the last frame's BGRA, tightly packed
    bool have_last_ = false;
};
