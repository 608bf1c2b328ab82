/*
 * Reads version strings and sound formats out of a module's raw resource bytes. ReadVersionStrings
 * loads the version block and walks its nested nodes, collecting the string entries into a map;
 * ReadSounds tries each given name and describes the waves it finds. The U16 and U32 readers do no
 * bounds checks, so the code around them must establish that the bytes exist.
 */
#include "host/cli/module_resources.h"

#include <cstdint>

#include "sound/wav_reader.h"

namespace {

// Little-endian: bytes 34 12 give 0x1234.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// A UTF-16 string ending with 0 at `at`, within `end`; ASCII kept, others '?'.
std::string ReadKey(const std::vector<uint8_t>& b, size_t at, size_t end, size_t* after) {
    std::string text;
    // Needs a whole two-byte unit before `end`, so a string without a terminator simply stops
    // there. `after` ends up past the terminator when there is one.
    while (at + 1 < end) {
        uint16_t c = U16(b, at);
        at += 2;
        if (c == 0) break;
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    *after = at;
    return text;
}

// One node of the version tree: length, value length, type, key, value, children.
void WalkVersionNode(const std::vector<uint8_t>& b, size_t at, size_t end, int depth, bool in_strings,
                     std::map<std::string, std::string>* out) {
    // The header takes six bytes. The depth limit bounds the recursion whatever the data says.
    if (depth > 4 || at + 6 > end) return;
    size_t length = U16(b, at);
    size_t value_length = U16(b, at + 2);
    bool text_value = U16(b, at + 4) == 1;
    // A node must fit inside its parent, so every descendant stays within the block.
    if (length < 6 || at + length > end) return;
    size_t node_end = at + length;
    size_t after_key = 0;
    std::string key = ReadKey(b, at + 6, node_end, &after_key);
    size_t value_at = Align4(after_key);
    // Text values count UTF-16 units, others bytes: a text length of 5 spans 10 bytes.
    size_t value_bytes = text_value ? value_length * 2 : value_length;
    // Depth 0 is the root, 1 StringFileInfo, 2 a language table and 3 the strings themselves. The
    // value is clipped to its node.
    if (in_strings && depth == 3 && text_value) {
        size_t ignored;
        if (value_at <= node_end) (*out)[key] = ReadKey(b, value_at, std::min(node_end, value_at + value_bytes), &ignored);
        return;
    }
    size_t child = Align4(value_at + value_bytes);
    while (child + 6 <= node_end) {
        size_t child_length = U16(b, child);
        // Also guarantees progress: a length of 0 would otherwise repeat the same child forever.
        if (child_length < 6) break;
        WalkVersionNode(b, child, node_end, depth + 1, in_strings || key == "StringFileInfo", out);
        child = Align4(child + child_length);
    }
}

// Carries the integer id in the pointer value itself, as Win32 does for numbered resources; it
// must not be dereferenced as text.
const char* IntResource(uintptr_t id) { return reinterpret_cast<const char*>(id); }

}  // namespace

std::map<std::string, std::string> ReadVersionStrings(const ModuleBackend& module) {
    std::vector<uint8_t> block;
    std::map<std::string, std::string> strings;
    if (!module.LoadResource(IntResource(1), IntResource(16), &block)) return strings;  // RT_VERSION
    WalkVersionNode(block, 0, block.size(), 0, false, &strings);
    return strings;
}

SoundInfo DescribeWave(const std::string& name, const std::vector<uint8_t>& wav) {
    SoundInfo sound;
    sound.name = name;
    const void* format = nullptr;
    const uint8_t* data = nullptr;
    uint32_t data_bytes = 0;
    if (wav.size() > UINT32_MAX ||
        !ParseWaveBounded(wav.data(), static_cast<uint32_t>(wav.size()), &format, &data, &data_bytes))
        return sound;
    // The "fmt " body as the modules read it; its chunk size sits just before it.
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(format) - wav.data());
    sound.channels = U16(wav, at + 2);
    sound.sample_rate = U32(wav, at + 4);
    const uint32_t bytes_per_second = U32(wav, at + 8);
    // The bit depth is the last field of a 16-byte body; a shorter one leaves it at 0.
    if (U32(wav, at - 4) >= 16) sound.bits_per_sample = U16(wav, at + 14);
    // 44100 data bytes at 22050 bytes per second give 2 seconds.
    if (bytes_per_second != 0) sound.seconds = static_cast<double>(data_bytes) / bytes_per_second;
    return sound;
}

std::vector<SoundInfo> ReadSounds(const ModuleBackend& module, const std::vector<std::string>& names) {
    std::vector<SoundInfo> sounds;
    for (const std::string& name : names) {
        std::vector<uint8_t> wav;
        // Names the module lacks are skipped, but a resource that cannot be parsed is still
        // listed, with zeros.
        if (module.LoadResource(name.c_str(), "WAV", &wav)) sounds.push_back(DescribeWave(name, wav));
    }
    return sounds;
}

const std::vector<std::string>& KnownSoundNames() {
    static const std::vector<std::string> names = {"STOP"};
    return names;
}
