#include "host/preview/wave_file.h"

namespace {

void PutU16(std::string* out, uint32_t value) {
    out->push_back(static_cast<char>(value & 0xFF));
    out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string* out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

std::string EncodeWave(const PreviewSound& sound) {
    const uint32_t block_align = sound.channels * (sound.bits_per_sample / 8u);
    const uint32_t data_size = static_cast<uint32_t>(sound.samples.size());
    std::string out;
    out.reserve(44 + data_size + 1);
    out += "RIFF";
    PutU32(&out, 36 + data_size + (data_size & 1));
    out += "WAVEfmt ";
    PutU32(&out, 16);
    PutU16(&out, 1);  // PCM
    PutU16(&out, sound.channels);
    PutU32(&out, sound.samples_per_second);
    PutU32(&out, sound.samples_per_second * block_align);
    PutU16(&out, block_align);
    PutU16(&out, sound.bits_per_sample);
    out += "data";
    PutU32(&out, data_size);
    out.append(sound.samples.begin(), sound.samples.end());
    if (data_size & 1) out.push_back('\0');  // chunks are padded to even size
    return out;
}
