/*
 * Encodes BGRA pictures and mono 16-bit sound into a WebM file with VP9 and Opus. Open sets up
 * both encoders, the streams and the conversions, then creates the file and writes its header.
 * AddFrame converts and encodes one picture at a time, while AddSound resamples and collects
 * samples until they fill an Opus frame. Both number their own frames, so picture and sound stay
 * in step only if the caller supplies equal lengths of each. Finish must come last: it drains the
 * resampler and the encoders before it completes the file.
 */
#include "host/flight/video_writer.h"

#include "host/flight/av_encoding.h"
#include "host/flight/av_error.h"
#include "host/flight/yuv_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kOpusRate = 48000;  // the only rates Opus takes are divisors of this

}  // namespace

struct VideoWriter::State {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    std::optional<YuvPicture> converter;
    SwrContext* resampler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int width = 0, height = 0;  // of the video, even
    int64_t next_picture = 0;           // in frames
    int64_t next_sound = 0;             // in samples at kOpusRate
    std::vector<int16_t> pending;       // resampled, waiting for a whole Opus frame

    // Also cleans up after an Open that failed halfway, where some members are still null; the
    // free functions accept that. The file is closed first because its handle lives in `format`.
    ~State() {
        if (format && format->pb) avio_closep(&format->pb);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        swr_free(&resampler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avformat_free_context(format);
    }

    // Returns false so that callers can fail in one statement; a code of 0 means FFmpeg gave no
    // reason to add.
    bool Fail(const std::string& what, int code, std::string* error) {
        *error = path + ": " + what + (code < 0 ? " (" + AvError(code) + ")" : "");
        return false;
    }

    // Sends one frame (null: the end) and writes what the encoder gives back.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string* error) {
        const char* failed = nullptr;
        int code = 0;
        if (EncodeAndWrite({format, codec, stream, packet, true}, frame, &failed, &code)) return true;
        return Fail(std::string("cannot ") + failed, code, error);
    }

    // Encodes whole Opus frames from `pending`; at the end pads the last one.
    bool EncodePendingSound(bool at_end, std::string* error) {
        const size_t frame_size = static_cast<size_t>(audio->frame_size);
        size_t used = 0;
        // With a frame size of 960, 2000 pending samples make two frames and leave 80 for the next
        // call. At the end those 80 go out too, followed by 880 zeros.
        while (pending.size() - used >= frame_size || (at_end && used < pending.size())) {
            // The encoder may still hold a reference to the buffer sent last time; this gives the
            // frame a fresh one when it does.
            int made = av_frame_make_writable(sound);
            if (made < 0) return Fail("cannot encode the sound", made, error);
            size_t take = std::min(frame_size, pending.size() - used);
            int16_t* out = reinterpret_cast<int16_t*>(sound->data[0]);
            std::copy(pending.begin() + used, pending.begin() + used + take, out);
            std::fill(out + take, out + frame_size, 0);
            // Counted in samples, which matches the encoder's time base of 1/kOpusRate.
            sound->pts = next_sound;
            next_sound += static_cast<int64_t>(frame_size);
            used += take;
            if (!Encode(audio, audio_stream, sound, error)) return false;
        }
        // Removed in one go after the loop, so the remainder is moved to the front once and not
        // for each frame.
        pending.erase(pending.begin(), pending.begin() + used);
        return true;
    }
};

VideoWriter::VideoWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path, int width, int height, int fps,
                                               int sample_rate, std::string* error) {
    auto s = std::make_unique<State>();
    s->path = path;
    // 4:2:0 pictures need even sides; an odd last column or row is repeated.
    s->width = (width + 1) & ~1;
    // A side of 641 becomes 642, while 640 stays 640.
    s->height = (height + 1) & ~1;
    av_log_set_level(AV_LOG_ERROR);  // no banners from the encoders on the command line
    int code = avformat_alloc_output_context2(&s->format, nullptr, "webm", path.c_str());
    // The comma makes the return value null after Fail has filled in the message; `s` then frees
    // what was set up so far.
    if (code < 0) return s->Fail("cannot set up the WebM file", code, error), nullptr;

    // Asked for by name, because the private options set below belong to libvpx and another VP9
    // encoder may not know them.
    const AVCodec* vp9 = avcodec_find_encoder_by_name("libvpx-vp9");
    const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
    if (!vp9 || !opus) return s->Fail("this FFmpeg has no VP9 or Opus encoder (libvpx, libopus)", 0, error), nullptr;

    s->video = avcodec_alloc_context3(vp9);
    s->video->width = s->width;
    s->video->height = s->height;
    s->video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a picture's timestamp is simply its number.
    s->video->time_base = {1, fps};
    s->video->framerate = {fps, 1};
    s->video->gop_size = fps * 10;  // a key frame every ten seconds, for seeking
    s->video->bit_rate = 0;         // constant quality
    s->video->thread_count = 1;     // drawing has the other core
    av_opt_set(s->video->priv_data, "deadline", "realtime", 0);
    // The fastest realtime settings: a panel is mostly still, and blocks
    // that did not change are skipped rather than searched.
    av_opt_set_int(s->video->priv_data, "cpu-used", 8, 0);
    // The quality level to hold; with a bit rate of 0, libvpx is steered by this alone.
    av_opt_set_int(s->video->priv_data, "crf", 34, 0);
    // No look-ahead: the encoder does not hold pictures back to plan over later ones.
    av_opt_set_int(s->video->priv_data, "lag-in-frames", 0, 0);
    // Blocks that barely changed (most of a panel, most of the time) are
    // kept from the last frame instead of coded again: a fifth of the
    // encoder's work, with no visible change at this threshold.
    av_opt_set_int(s->video->priv_data, "static-thresh", 300, 0);

    s->audio = avcodec_alloc_context3(opus);
    s->audio->sample_rate = kOpusRate;
    s->audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&s->audio->ch_layout, 1);
    s->audio->bit_rate = 48000;
    s->audio->time_base = {1, kOpusRate};
    s->audio->compression_level = 0;  // warning tones need no effort; most of a flight is silence

    // Some containers, WebM among them, keep the codec headers in the file header and not in the
    // packets. The encoders must know this before they are opened.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) {
        s->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        s->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if ((code = avcodec_open2(s->video, vp9, nullptr)) < 0) return s->Fail("cannot open VP9", code, error), nullptr;
    if ((code = avcodec_open2(s->audio, opus, nullptr)) < 0) return s->Fail("cannot open Opus", code, error), nullptr;

    s->video_stream = avformat_new_stream(s->format, nullptr);
    s->audio_stream = avformat_new_stream(s->format, nullptr);
    if (!s->video_stream || !s->audio_stream) return s->Fail("cannot add the streams", 0, error), nullptr;
    // Copied after the encoders are opened, since opening fills in the codec headers that the file
    // header needs.
    avcodec_parameters_from_context(s->video_stream->codecpar, s->video);
    avcodec_parameters_from_context(s->audio_stream->codecpar, s->audio);
    // Just a request: avformat_write_header may put a time base of the container's own in its
    // place.
    s->video_stream->time_base = s->video->time_base;
    s->audio_stream->time_base = s->audio->time_base;

    // Takes the size the caller gave, not the even one, because that is the size of the pictures
    // that come in.
    s->converter.emplace(width, height);
    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    // Only the rate changes here; both sides are mono 16-bit.
    code = swr_alloc_set_opts2(&s->resampler, &mono, AV_SAMPLE_FMT_S16, kOpusRate, &mono, AV_SAMPLE_FMT_S16,
                               sample_rate, 0, nullptr);
    if (code < 0 || (code = swr_init(s->resampler)) < 0)
        return s->Fail("cannot set up the sound conversion", code, error), nullptr;

    s->picture = av_frame_alloc();
    s->sound = av_frame_alloc();
    s->packet = av_packet_alloc();
    s->picture->format = AV_PIX_FMT_YUV420P;
    s->picture->width = s->width;
    s->picture->height = s->height;
    s->sound->format = AV_SAMPLE_FMT_S16;
    s->sound->sample_rate = kOpusRate;
    // The encoder settles its frame size when it is opened, so it cannot be read earlier.
    s->sound->nb_samples = s->audio->frame_size;
    av_channel_layout_default(&s->sound->ch_layout, 1);
    if (av_frame_get_buffer(s->picture, 0) < 0 || av_frame_get_buffer(s->sound, 0) < 0 || !s->packet)
        return s->Fail("out of memory", 0, error), nullptr;

    // The file is created after the rest of the setup, so a missing encoder or a refused setting
    // leaves no empty file behind.
    if ((code = avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return s->Fail("cannot create the file", code, error), nullptr;
    if ((code = avformat_write_header(s->format, nullptr)) < 0)
        return s->Fail("cannot write the WebM header", code, error), nullptr;
    return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(s)));
}

bool VideoWriter::AddFrame(const uint8_t* bgra, int stride, std::string* error) {
    State& s = *state_;
    // As with the sound, the encoder may still be using the picture sent before.
    int code = av_frame_make_writable(s.picture);
    if (code < 0) return s.Fail("cannot encode a frame", code, error);
    AVFrame& p = *s.picture;
    // The planes are passed with their own line sizes, as FFmpeg may pad rows beyond the picture's
    // width.
    s.converter->Convert(bgra, stride, p.data[0], p.linesize[0], p.data[1], p.linesize[1], p.data[2], p.linesize[2]);
    // Time advances by one frame per call, so a still panel has to be sent again for each frame it
    // lasts.
    s.picture->pts = s.next_picture++;
    return s.Encode(s.video, s.video_stream, s.picture, error);
}

bool VideoWriter::AddSound(const int16_t* samples, size_t count, std::string* error) {
    State& s = *state_;
    if (count == 0) return true;
    // An upper bound that counts samples the resampler still holds. `pending` grows by it and is
    // cut back to what was really made: 2205 samples at 22050 a second become about 4800.
    const int room = swr_get_out_samples(s.resampler, static_cast<int>(count));
    const size_t at = s.pending.size();
    s.pending.resize(at + static_cast<size_t>(room));
    // Taken after the resize, which may move the samples in memory.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.pending.data() + at)};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int made = swr_convert(s.resampler, out, room, in, static_cast<int>(count));
    if (made < 0) return s.Fail("cannot resample the sound", made, error);
    s.pending.resize(at + static_cast<size_t>(made));
    return s.EncodePendingSound(false, error);
}

bool VideoWriter::Finish(std::string* error) {
    State& s = *state_;
    // What the resampler still holds, then the encoders' last packets.
    const int room = swr_get_out_samples(s.resampler, 0);
    if (room > 0) {
        const size_t at = s.pending.size();
        s.pending.resize(at + static_cast<size_t>(room));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(s.pending.data() + at)};
        // A null input asks the resampler for the samples it has held back.
        int made = swr_convert(s.resampler, out, room, nullptr, 0);
        s.pending.resize(at + static_cast<size_t>(std::max(made, 0)));
    }
    // The padded last sound frame has to go in before the null frames, since an encoder takes no
    // more input after one. Both encoders must be drained before the trailer is written.
    if (!s.EncodePendingSound(true, error) || !s.Encode(s.video, s.video_stream, nullptr, error) ||
        !s.Encode(s.audio, s.audio_stream, nullptr, error))
        return false;
    int code = av_write_trailer(s.format);
    if (code < 0) return s.Fail("cannot finish the file", code, error);
    // Closing can bring up a write error that buffering had hidden, so its result counts. It also
    // sets `pb` to null, which keeps ~State from closing the file again.
    code = avio_closep(&s.format->pb);
    if (code < 0) return s.Fail("cannot close the file", code, error);
    return true;
}
