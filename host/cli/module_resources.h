// What `info` reads from a module's resources besides its bitmaps: the
// version block's strings and the sounds it carries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/backend/module_backend.h"

// "ProductName" -> "oil pressure warning lamp", ...; empty when the module
// has no readable version block.
std::map<std::string, std::string> ReadVersionStrings(const ModuleBackend& module);

struct SoundInfo {
    std::string name;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint16_t bits_per_sample = 0;
    double seconds = 0;
};

// A WAV resource's format and length as the modules find them (the first
// "fmt " chunk, the first "data" chunk that holds samples); zeros where the
// image is not a RIFF/WAVE image they can play.
SoundInfo DescribeWave(const std::string& name, const std::vector<uint8_t>& wav);
// The WAV resources of the given names that the module carries.
std::vector<SoundInfo> ReadSounds(const ModuleBackend& module, const std::vector<std::string>& names);
// The names the host's gauges play their warnings under.
const std::vector<std::string>& KnownSoundNames();
