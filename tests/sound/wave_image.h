// RIFF/WAVE images built in memory for the sound tests, the benchmark and
// the fixture module's resources.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "encoding/little_endian.h"

// One chunk: its four-character tag and its size; the body is `size` bytes
// of a fixed pattern, followed by a pad byte when the size is odd.
struct TestChunk {
    std::string tag;
    uint32_t size;
};

// "RIFF", the size of everything after that field, `form`, then the chunks.
std::vector<uint8_t> BuildRiff(const std::vector<TestChunk>& chunks, const char* form = "WAVE");


// The warning sound's layout: 13,256 bytes; "fmt " (16 bytes, PCM, mono,
// 11,025 Hz, 8 bits) at 12, "data" (13,142 bytes) at 36 with the samples at
// 44, and a 62-byte "LIST" chunk at 13,186. The samples never repeat a run,
// so a misplaced copy shows.
std::vector<uint8_t> BuildStopImage();

constexpr size_t kStopImageBytes = 13256;
constexpr size_t kStopFormatOffset = 20;
constexpr size_t kStopDataOffset = 44;
constexpr uint32_t kStopDataBytes = 13142;
