/*
 * Reads media files back through FFmpeg, either decoding the sound to samples or asking only for
 * the duration. Decoding sends one packet at a time and empties the decoder after each, then
 * flushes it at the end of the file. Failures come back as ok left false or as -1, and samples
 * decoded before a failure stay in the result.
 */
#include "tests/support/decoded_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdlib>

int DecodedSound::Peak(double from, double to) const {
    int peak = 0;
    // Only the end is clamped; a start past the last sample leaves the loop empty and gives 0. At
    // 11,025 Hz, 0.5 to 1 second covers samples 5,512 to 11,024.
    const size_t a = static_cast<size_t>(from * rate), b = std::min(samples.size(), static_cast<size_t>(to * rate));
    // Widening to int first lets -32,768 become 32,768, which int16_t cannot hold.
    for (size_t i = a; i < b; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

DecodedSound DecodeSound(const std::string& path) {
    DecodedSound sound;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return sound;
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Only interleaved 16-bit samples are accepted, because drain reads the first plane as int16_t
    // and steps by the channel count.
    bool ok = decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
              avcodec_open2(decoder, codec, nullptr) >= 0 && decoder->sample_fmt == AV_SAMPLE_FMT_S16;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            const int16_t* data = reinterpret_cast<const int16_t*>(frame->data[0]);
            const int channels = frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) sound.samples.push_back(data[i * channels]);
        }
    };
    int read = 0;
    while (ok && (read = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index == stream) ok = avcodec_send_packet(decoder, packet) >= 0;
        // Packets of other streams are released here too, since av_read_frame hands over a new
        // reference each time.
        av_packet_unref(packet);
        if (ok) drain();
    }
    // The null packet makes the decoder give up frames it still holds. Checking for AVERROR_EOF
    // keeps a read error from passing as the end.
    if (ok && read == AVERROR_EOF && avcodec_send_packet(decoder, nullptr) >= 0) {
        drain();
        sound.ok = true;
        sound.rate = static_cast<uint32_t>(decoder->sample_rate);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return sound;
}

double MediaDuration(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    double seconds = -1;
    // The duration counts in units of 1 / AV_TIME_BASE second, so 1,500,000 gives 1.5.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}
