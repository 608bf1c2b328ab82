/*
 * Appends the header's fields in file order, so the order of the calls is the layout.
 */
#include "encoding/wave_header.h"

#include "encoding/little_endian.h"

namespace {

void AppendTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<uint8_t> PcmWaveHeader(const PcmFormat& format, uint32_t data_bytes, uint32_t bytes_after_data) {
    // Bytes for one sample of every channel: 16-bit stereo gives 2 * 2 = 4.
    const uint32_t block_align = format.channels * (format.bits_per_sample / 8u);
    std::vector<uint8_t> head;
    head.reserve(44);
    AppendTag(head, "RIFF");
    // 36 is the 44-byte head less the RIFF tag and this field; 5 data bytes with nothing after
    // give 42.
    AppendLe32(head, 36 + data_bytes + (data_bytes & 1) + bytes_after_data);
    AppendTag(head, "WAVE");
    AppendTag(head, "fmt ");
    AppendLe32(head, 16);
    AppendLe16(head, 1);  // PCM
    AppendLe16(head, format.channels);
    AppendLe32(head, format.samples_per_second);
    AppendLe32(head, format.samples_per_second * block_align);  // bytes per second
    AppendLe16(head, block_align);
    AppendLe16(head, format.bits_per_sample);
    AppendTag(head, "data");
    // The pad byte is left out here, unlike in the RIFF size.
    AppendLe32(head, data_bytes);
    return head;
}
