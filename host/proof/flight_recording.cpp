/*
 * Keeps a flight's frames and sound in a temporary file as a chain of changes: each step stores
 * only the box that differs from the step before, compressed, and its sound. The calls run Open,
 * AddStep for every step, Rewind, then NextStep in the same order. Reading patches the caller's
 * surface in place, so it must be one surface of the recorded size, left untouched between calls;
 * skipping a step or drawing on it would corrupt later frames. The reader must know the number of
 * steps, as reading past the last one is an error.
 */
#include "host/proof/flight_recording.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// One step in the file: the changed box (width 0 when nothing changed), its
// pixels deflated, then the step's sound, left out when silent (most steps
// of most flights).
struct StepHeader {
    // Written to the file as raw memory, in the machine's own byte order. That suffices because
    // the file is read back through the same open handle and never kept.
    int32_t x, y, width, height;
    uint32_t packed_size;
    uint32_t samples;
    uint32_t silent;
};

// Rows are found through the stride, which may be wider than the pixels. Each pixel is taken as 32
// bits, so the surface must have a format of that size.
const uint32_t* Row(cairo_surface_t* frame, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                             static_cast<size_t>(y) * cairo_image_surface_get_stride(frame));
}

// The smallest box holding every pixel of `frame` that differs from
// `previous` (same size, rows packed); width 0 when none does.
StepHeader ChangedBox(cairo_surface_t* frame, const std::vector<uint32_t>& previous, int width, int height) {
    StepHeader box{0, 0, 0, 0, 0, 0, 0};
    // Starts inverted, with left at the far right and right at -1, so the first changed row sets
    // both.
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* now = Row(frame, y);
        const uint32_t* before = previous.data() + static_cast<size_t>(y) * width;
        if (std::memcmp(now, before, static_cast<size_t>(width) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        // Only columns outside the box so far are scanned. If row 2 changed at x 3 to 5 and row 4
        // at x 1, left drops to 1 and right stays 5: the box is x 1, y 2, width 5, height 3.
        for (int x = 0; x < left; ++x)
            if (now[x] != before[x]) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (now[x] != before[x]) {
                right = x;
                break;
            }
    }
    if (top < 0) return box;
    box.x = left;
    box.y = top;
    box.width = right - left + 1;
    box.height = bottom - top + 1;
    return box;
}

}  // namespace

FlightRecording::~FlightRecording() {
    if (file_) std::fclose(file_);
}

bool FlightRecording::Open(std::string* error) {
    // tmpfile removes the file by itself once it is closed, which the destructor does.
    file_ = std::tmpfile();
    if (!file_) {
        *error = std::string("cannot make a temporary file for the first flight's frames (") + std::strerror(errno) +
                 "); is TMPDIR writable?";
        return false;
    }
    return true;
}

bool FlightRecording::Write(const void* data, size_t size, std::string* error) {
    // Size 0 is skipped, as an empty vector may hand over a null pointer.
    if (size && std::fwrite(data, 1, size, file_) != size) {
        *error = std::string("cannot keep the first flight's frames in a temporary file (") + std::strerror(errno) + ")";
        return false;
    }
    bytes_ += size;
    return true;
}

bool FlightRecording::Read(void* data, size_t size, std::string* error) {
    if (size && std::fread(data, 1, size, file_) != size) {
        *error = "the first flight's frames could not be read back from their temporary file";
        return false;
    }
    return true;
}

bool FlightRecording::AddStep(cairo_surface_t* frame, const std::vector<int16_t>& sound, std::string* error) {
    // Drawing still pending in cairo must reach the pixel memory before it is read directly.
    cairo_surface_flush(frame);
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    if (steps_ == 0) {
        width_ = width;
        height_ = height;
        previous_.assign(static_cast<size_t>(width) * height, 0);
    } else if (width != width_ || height != height_) {
        *error = "the panel changed size during the flight";
        return false;
    }
    // The first frame is stored whole; later ones only where they changed.
    StepHeader header = steps_ == 0 ? StepHeader{0, 0, width_, height_, 0, 0, 0}
                                    : ChangedBox(frame, previous_, width_, height_);
    box_.resize(static_cast<size_t>(header.width) * header.height);
    for (int y = 0; y < header.height; ++y) {
        const uint32_t* source = Row(frame, header.y + y) + header.x;
        std::memcpy(box_.data() + static_cast<size_t>(y) * header.width, source, static_cast<size_t>(header.width) * 4);
        // Brings previous_ up to this frame. Pixels outside the box are already equal, so copying
        // the box is enough to make the next comparison right.
        std::memcpy(previous_.data() + static_cast<size_t>(header.y + y) * width_ + header.x, source,
                    static_cast<size_t>(header.width) * 4);
    }
    uLongf packed_size = 0;
    // An unchanged frame stores no pixels at all; packed_size stays 0 and what packed_ still holds
    // from an earlier step is not written.
    if (!box_.empty()) {
        // compressBound gives the worst case for the buffer; compress2 then lowers packed_size to
        // the bytes used. The write below must therefore go by packed_size, not by the size of
        // packed_.
        packed_size = compressBound(static_cast<uLong>(box_.size() * 4));
        packed_.resize(packed_size);
        // Level 1: the file is temporary; speed matters more than its size.
        if (compress2(packed_.data(), &packed_size, reinterpret_cast<const Bytef*>(box_.data()),
                      static_cast<uLong>(box_.size() * 4), 1) != Z_OK) {
            *error = "the first flight's frame could not be compressed";
            return false;
        }
    }
    header.packed_size = static_cast<uint32_t>(packed_size);
    header.samples = static_cast<uint32_t>(sound.size());
    // True for an empty buffer too, which then comes back as zero samples.
    header.silent = std::all_of(sound.begin(), sound.end(), [](int16_t sample) { return sample == 0; });
    // Header, pixels, sound: NextStep reads in this order. A failure part way leaves an incomplete
    // step in the file, so the recording cannot be continued after it.
    if (!Write(&header, sizeof header, error) || !Write(packed_.data(), packed_size, error) ||
        (!header.silent && !Write(sound.data(), sound.size() * sizeof(int16_t), error)))
        return false;
    ++steps_;
    return true;
}

bool FlightRecording::Rewind(std::string* error) {
    // C requires a flush or a seek between writing and reading one stream; the flush also brings
    // out a full disk here, before anything is read.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        *error = std::string("cannot read back the first flight's frames (") + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

bool FlightRecording::NextStep(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error) {
    StepHeader header;
    if (!Read(&header, sizeof header, error)) return false;
    // Checked before the box is used for sizes and copies, since a box beyond the frame would
    // write outside the surface.
    const bool inside = header.x >= 0 && header.y >= 0 && header.width >= 0 && header.height >= 0 &&
                        header.x + header.width <= width_ && header.y + header.height <= height_;
    if (!inside || cairo_image_surface_get_width(frame) != width_ || cairo_image_surface_get_height(frame) != height_) {
        *error = "the first flight's frames do not fit their recording";
        return false;
    }
    if (header.width > 0 && header.height > 0) {
        packed_.resize(header.packed_size);
        if (!Read(packed_.data(), packed_.size(), error)) return false;
        box_.resize(static_cast<size_t>(header.width) * header.height);
        // Goes in as the room available and comes out as the bytes unpacked, which must fill the
        // box exactly.
        uLongf size = static_cast<uLongf>(box_.size() * 4);
        if (uncompress(reinterpret_cast<Bytef*>(box_.data()), &size, packed_.data(), header.packed_size) != Z_OK ||
            size != box_.size() * 4) {
            *error = "the first flight's frames are damaged in their temporary file";
            return false;
        }
        // Direct writes to the pixels need a flush before them and mark_dirty after them, or cairo
        // may go on using what it had cached.
        cairo_surface_flush(frame);
        for (int y = 0; y < header.height; ++y)
            std::memcpy(const_cast<uint32_t*>(Row(frame, header.y + y)) + header.x,
                        box_.data() + static_cast<size_t>(y) * header.width, static_cast<size_t>(header.width) * 4);
        cairo_surface_mark_dirty(frame);
    }
    if (header.silent) {
        // The count is stored even for silence, so the step keeps its length and later sound its
        // time.
        sound->assign(header.samples, 0);
        return true;
    }
    sound->resize(header.samples);
    return Read(sound->data(), sound->size() * sizeof(int16_t), error);
}
