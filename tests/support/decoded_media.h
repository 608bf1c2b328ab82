// The flight's sound file and video read back through FFmpeg's libraries, as
// a player would: what the tests hold the written files to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedSound {
    bool ok = false;  // the file opened and its sound decoded to the end
    uint32_t rate = 0;
    std::vector<int16_t> samples;  // the first channel
    // Loudest sample in [from, to) seconds.
    int Peak(double from, double to) const;
};

// The first sound stream of an audio file (FLAC, WAV...), 16-bit samples.
DecodedSound DecodeSound(const std::string& path);

// The length the file's header gives, in seconds; -1 when it cannot be
// opened or gives none (a WebM cut off before its end was written).
double MediaDuration(const std::string& path);
