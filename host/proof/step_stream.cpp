/*
 * Carries a flight as a sequence of messages, each a fixed header followed by what that header
 * announces. StepWriter keeps the last frame it sent and sends only the box that changed;
 * StepReader copies that box into the caller's surface, which must therefore still hold the step
 * before. The two agree only if no step is skipped and the surface is left untouched between
 * reads. Ready comes first, then the steps, then the end, whose text tells a failed flight from
 * one that ended well.
 */
#include "host/proof/step_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

enum Kind : uint32_t { kStepKind = 1, kEndKind = 2, kReadyKind = 3 };

// One message: a step (the changed box, width 0 when nothing changed, its
// pixels, then its sound unless silent) or the end (`text` bytes of a
// failure's message follow; none when the flight ended well).
struct Header {
    uint32_t kind;
    int32_t x, y, width, height;
    uint32_t samples;
    uint32_t silent;
    uint32_t text;
};

const uint32_t* Row(cairo_surface_t* frame, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame) +
                                             static_cast<size_t>(y) * cairo_image_surface_get_stride(frame));
}

// The smallest box holding every pixel of `frame` that differs from
// `previous` (same size, rows packed); width 0 when none does.
Header ChangedBox(cairo_surface_t* frame, const std::vector<uint32_t>& previous, int width, int height) {
    Header box{kStepKind, 0, 0, 0, 0, 0, 0, 0};
    // These starting values let the first differing row set all four edges, since the left edge
    // begins past the last column and the right edge before the first.
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* now = Row(frame, y);
        const uint32_t* before = previous.data() + static_cast<size_t>(y) * width;
        if (std::memcmp(now, before, static_cast<size_t>(width) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        // Each row is searched only outside the edges found so far. If row 2 differs at columns 4
        // and 6 and row 5 at column 3, the edges become 3 and 6, and the box is 4 wide and 4 high
        // at (3, 2).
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

// A pipe may take only part of the data, so this goes on from where the last write stopped. A size
// of 0 writes nothing and succeeds, which an unchanged frame relies on.
bool StepWriter::Write(const void* data, size_t size, std::string* error) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = std::string("cannot pass the first flight's frames on (") + std::strerror(errno) + ")";
            return false;
        }
        at += written;
        size -= static_cast<size_t>(written);
        bytes_ += static_cast<uint64_t>(written);
    }
    return true;
}

// Sends header, pixels and sound in the order Read takes them. The step is counted only when all
// of it has been written.
bool StepWriter::AddStep(cairo_surface_t* frame, const std::vector<int16_t>& sound, std::string* error) {
    cairo_surface_flush(frame);
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    if (steps_ == 0) {
        width_ = width;
        height_ = height;
        // The zeros are never compared with: the first frame is sent whole and overwrites them.
        previous_.assign(static_cast<size_t>(width) * height, 0);
    } else if (width != width_ || height != height_) {
        *error = "the panel changed size during the flight";
        return false;
    }
    // The first frame goes whole; later ones only where they changed.
    Header header = steps_ == 0 ? Header{kStepKind, 0, 0, width_, height_, 0, 0, 0}
                                : ChangedBox(frame, previous_, width_, height_);
    box_.resize(static_cast<size_t>(header.width) * header.height);
    for (int y = 0; y < header.height; ++y) {
        const uint32_t* source = Row(frame, header.y + y) + header.x;
        std::memcpy(box_.data() + static_cast<size_t>(y) * header.width, source, static_cast<size_t>(header.width) * 4);
        // Refreshing only the box is enough, because outside it the stored frame already equals
        // this one.
        std::memcpy(previous_.data() + static_cast<size_t>(header.y + y) * width_ + header.x, source,
                    static_cast<size_t>(header.width) * 4);
    }
    header.samples = static_cast<uint32_t>(sound.size());
    // An empty sound counts as silent too; the reader then makes 0 samples. For silence only the
    // number of samples is sent.
    header.silent = std::all_of(sound.begin(), sound.end(), [](int16_t sample) { return sample == 0; });
    if (!Write(&header, sizeof header, error) || !Write(box_.data(), box_.size() * 4, error) ||
        (!header.silent && !Write(sound.data(), sound.size() * sizeof(int16_t), error)))
        return false;
    ++steps_;
    return true;
}

// Goes out before the first step, and lets the other end tell an opened panel from one that
// failed.
bool StepWriter::Ready(std::string* error) {
    const Header header{kReadyKind, 0, 0, 0, 0, 0, 0, 0};
    return Write(&header, sizeof header, error);
}

bool StepWriter::End(const std::string& failure, std::string* error) {
    const Header header{kEndKind, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(failure.size())};
    return Write(&header, sizeof header, error) && Write(failure.data(), failure.size(), error);
}

// Fills the whole block or fails. A read of 0 bytes means the writing end is closed, which in the
// middle of a flight is reported as a stream broken off.
bool StepReader::ReadBytes(void* data, size_t size, std::string* error) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd_, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *error = got == 0 ? "the first flight's frames broke off" : std::string("cannot read the first flight's "
                                                                                    "frames (") +
                                                                            std::strerror(errno) + ")";
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

StepReader::Next StepReader::Read(cairo_surface_t* frame, std::vector<int16_t>* sound, std::string* error) {
    Header header;
    if (!ReadBytes(&header, sizeof header, error)) return kBroken;
    // Ready and end are dealt with before `frame` or `sound` is used, so both may be null while
    // the start is awaited.
    if (header.kind == kReadyKind) return kReady;
    if (header.kind == kEndKind) {
        if (header.text == 0) return kEnd;
        // A message announced as longer than 65536 bytes is reported as damage without being read;
        // the length is tested first.
        std::string text(std::min<uint32_t>(header.text, 65536), '\0');
        if (header.text > text.size() || !ReadBytes(text.data(), text.size(), error)) {
            *error = "the first flight's frames are damaged";
            return kBroken;
        }
        *error = text;
        return kFlightFailed;
    }
    if (frame == nullptr) {
        *error = "the first flight's frames came before its start";
        return kBroken;
    }
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    // Ready and end have returned by now, so a kind other than a step is refused here. The box is
    // held against the caller's surface, which must have the size of the panel flown.
    const bool inside = header.kind == kStepKind && header.x >= 0 && header.y >= 0 && header.width >= 0 &&
                        header.height >= 0 && header.x + header.width <= width && header.y + header.height <= height &&
                        header.samples <= (1u << 24);
    if (!inside) {
        *error = "the first flight's frames do not fit its panel";
        return kBroken;
    }
    box_.resize(static_cast<size_t>(header.width) * header.height);
    if (!ReadBytes(box_.data(), box_.size() * 4, error)) return kBroken;
    // With nothing changed the surface is left as it is, for it already shows this step.
    if (!box_.empty()) {
        cairo_surface_flush(frame);
        for (int y = 0; y < header.height; ++y)
            std::memcpy(const_cast<uint32_t*>(Row(frame, header.y + y)) + header.x,
                        box_.data() + static_cast<size_t>(y) * header.width, static_cast<size_t>(header.width) * 4);
        cairo_surface_mark_dirty(frame);
    }
    if (header.silent) {
        // Restores the zeros that were not sent, so the caller gets the same number of samples as
        // the flight produced.
        sound->assign(header.samples, 0);
        return kStep;
    }
    sound->resize(header.samples);
    return ReadBytes(sound->data(), sound->size() * sizeof(int16_t), error) ? kStep : kBroken;
}
