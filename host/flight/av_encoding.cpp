/*
 * Hands one frame to the encoder, then drains every packet that is ready into the output file.
 */
#include "host/flight/av_encoding.h"

bool EncodeAndWrite(const AvWriteTarget& t, AVFrame* frame, const char** what, int* code) {
    *what = "encode";
    *code = avcodec_send_frame(t.codec, frame);
    if (*code < 0) return false;
    for (;;) {
        *code = avcodec_receive_packet(t.codec, t.packet);
        // EAGAIN means the encoder needs another frame, EOF that it is fully flushed; both end the
        // drain as success.
        if (*code == AVERROR(EAGAIN) || *code == AVERROR_EOF) {
            *code = 0;
            return true;
        }
        if (*code < 0) return false;
        // Packets carry the encoder's time base, but the muxer reads timestamps in the stream's.
        av_packet_rescale_ts(t.packet, t.codec->time_base, t.stream->time_base);
        t.packet->stream_index = t.stream->index;
        *what = "write";
        *code = t.interleaved ? av_interleaved_write_frame(t.format, t.packet) : av_write_frame(t.format, t.packet);
        if (*code >= 0 && t.format->pb && t.format->pb->error < 0) *code = t.format->pb->error;
        if (*code < 0) return false;
        *what = "encode";
    }
}
