// The flight's sound track as a FLAC file, written as it comes: lossless, so
// the warnings are kept sample for sample, and a stretch of silence costs a
// few bytes a second, so a ten-hour flight with a few warnings stays small.
// The file is only created once something sounds: a silent flight leaves
// none (audible() false).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SoundFileWriter {
public:
    // Mono 16-bit samples at `rate` per second, for `path`.
    SoundFileWriter(std::string path, uint32_t rate);
    ~SoundFileWriter();

    // The next stretch of the track; false with a message when the file
    // cannot be written.
    bool Add(const std::vector<int16_t>& samples, std::string* error);
    // Encodes what is left and completes the file's header (its length and
    // checksum); false with a message on failure.
    bool Finish(std::string* error);
    bool audible() const { return audible_; }
    const std::string& path() const { return path_; }

    struct Encoder;

private:
    bool Open(std::string* error);

    std::string path_;
    uint32_t rate_;
    std::unique_ptr<Encoder> encoder_;
    uint64_t silent_ = 0;  // leading silence not yet written
    bool audible_ = false;
};
