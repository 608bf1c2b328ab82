/*
 * Writes mono 16-bit samples to a FLAC file through FFmpeg, creating the file only once a sample
 * other than zero arrives. Until then Add just counts the silent samples; the first audible block
 * opens the encoder, sends that silence ahead as zeros and then goes in itself, so the sound keeps
 * its place in time. From there samples gather in a buffer that is cut into whole encoder frames.
 * Finish comes last: it sends the short remainder, drains the encoder and closes the file. If all
 * was silence, it succeeds without a file.
 */
#include "host/flight/sound_file_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>

#include "host/flight/av_encoding.h"
#include "host/flight/av_error.h"

// Owns the FFmpeg objects of one file. The pointers start null, so Open can give up at any step
// and the destructor frees just what exists.
struct SoundFileWriter::Encoder {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<int16_t> pending;  // waiting for a whole FLAC frame
    int64_t next = 0;              // samples sent to the encoder

    // Freeing the format context does not close its file, so that goes first; after a good Finish
    // `pb` is already null and is skipped.
    ~Encoder() {
        if (format && format->pb) avio_closep(&format->pb);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avformat_free_context(format);
    }

    // Returns false so callers can return it directly; a code of 0 leaves out FFmpeg's own text.
    bool Fail(const std::string& what, int code, std::string* error) {
        *error = path + ": " + what + (code < 0 ? " (" + AvError(code) + ")" : "");
        return false;
    }

    // Sends `count` samples (null: the end) and writes what comes back.
    bool Encode(const int16_t* samples, int count, std::string* error) {
        AVFrame* sent = nullptr;
        if (samples) {
            // The encoder may still hold the buffer of the last frame sent; this gives the frame
            // its own copy before it is overwritten.
            int code = av_frame_make_writable(frame);
            if (code < 0) return Fail("cannot encode the sound", code, error);
            frame->nb_samples = count;
            std::copy(samples, samples + count, reinterpret_cast<int16_t*>(frame->data[0]));
            // The time base is one sample, so the running sample count is the timestamp.
            frame->pts = next;
            next += count;
            sent = frame;
        }
        const char* failed = nullptr;
        int code = 0;
        if (EncodeAndWrite({format, codec, stream, packet, false}, sent, &failed, &code)) return true;
        return Fail(std::string(failed) == "write" ? "cannot write the sound file" : "cannot encode the sound", code,
                    error);
    }

    bool Add(const int16_t* samples, size_t count, std::string* error) {
        pending.insert(pending.end(), samples, samples + count);
        const size_t frame_size = static_cast<size_t>(codec->frame_size);
        size_t used = 0;
        // With a frame size of 4096, 1000 samples pending and 8000 added, two frames go out and
        // 808 samples wait for the next call.
        for (; pending.size() - used >= frame_size; used += frame_size)
            if (!Encode(pending.data() + used, static_cast<int>(frame_size), error)) return false;
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    }

    bool Finish(std::string* error) {
        // FLAC takes a frame shorter than the frame size only as the last one.
        if (!pending.empty() && !Encode(pending.data(), static_cast<int>(pending.size()), error)) return false;
        pending.clear();
        if (!Encode(nullptr, 0, error)) return false;
        int code = av_write_trailer(format);  // goes back to fill in the length and checksum
        // Writes are buffered, so an earlier failure may show only here.
        if (code >= 0 && format->pb->error < 0) code = format->pb->error;
        if (code < 0) return Fail("cannot finish the sound file", code, error);
        code = avio_closep(&format->pb);
        if (code < 0) return Fail("cannot close the sound file", code, error);
        return true;
    }
};

SoundFileWriter::SoundFileWriter(std::string path, uint32_t rate) : path_(std::move(path)), rate_(rate) {}
// Defined here, where Encoder is a complete type.
SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::Open(std::string* error) {
    auto e = std::make_unique<Encoder>();
    e->path = path_;
    av_log_set_level(AV_LOG_ERROR);
    int code = avformat_alloc_output_context2(&e->format, nullptr, "flac", path_.c_str());
    if (code < 0) return e->Fail("cannot set up the FLAC file", code, error);
    const AVCodec* flac = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!flac) return e->Fail("this FFmpeg has no FLAC encoder", 0, error);
    e->codec = avcodec_alloc_context3(flac);
    e->frame = av_frame_alloc();
    e->packet = av_packet_alloc();
    if (!e->codec || !e->frame || !e->packet) return e->Fail("out of memory", 0, error);
    e->codec->sample_rate = static_cast<int>(rate_);
    e->codec->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&e->codec->ch_layout, 1);
    e->codec->time_base = {1, static_cast<int>(rate_)};
    if ((code = avcodec_open2(e->codec, flac, nullptr)) < 0) return e->Fail("cannot open FLAC", code, error);
    e->stream = avformat_new_stream(e->format, nullptr);
    if (!e->stream) return e->Fail("cannot add the sound stream", 0, error);
    // Has to follow avcodec_open2, which fills in the stream details the FLAC header needs.
    avcodec_parameters_from_context(e->stream->codecpar, e->codec);
    e->stream->time_base = e->codec->time_base;
    e->frame->format = AV_SAMPLE_FMT_S16;
    e->frame->sample_rate = e->codec->sample_rate;
    // The frame size is known only once the codec is open, and av_frame_get_buffer sizes the
    // buffer from it.
    e->frame->nb_samples = e->codec->frame_size;
    av_channel_layout_default(&e->frame->ch_layout, 1);
    if ((code = av_frame_get_buffer(e->frame, 0)) < 0) return e->Fail("out of memory", code, error);
    if ((code = avio_open(&e->format->pb, path_.c_str(), AVIO_FLAG_WRITE)) < 0)
        return e->Fail("cannot create the sound file", code, error);
    if ((code = avformat_write_header(e->format, nullptr)) < 0)
        return e->Fail("cannot write the FLAC header", code, error);
    // Handed over only after the header is written, so a set `encoder_` means a file ready for
    // samples.
    encoder_ = std::move(e);
    return true;
}

bool SoundFileWriter::Add(const std::vector<int16_t>& samples, std::string* error) {
    if (!encoder_) {
        // Also true for an empty block, which therefore opens nothing.
        if (std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; })) {
            silent_ += samples.size();
            return true;
        }
        if (!Open(error)) {
            unlink(path_.c_str());  // a header alone is no sound file
            return false;
        }
        audible_ = true;
        const std::vector<int16_t> quiet(4096, 0);
        // Sent in pieces to bound memory: 10000 silent samples go as 4096, 4096 and 1808.
        for (uint64_t left = silent_; left > 0;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(left, quiet.size()));
            if (!encoder_->Add(quiet.data(), count, error)) return false;
            left -= count;
        }
        silent_ = 0;
    }
    return encoder_->Add(samples.data(), samples.size(), error);
}

bool SoundFileWriter::Finish(std::string* error) {
    if (!encoder_) return true;
    const bool ok = encoder_->Finish(error);
    // Dropped on failure too, which closes a file the failed step left open.
    encoder_.reset();
    return ok;
}
