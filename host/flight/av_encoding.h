// FFmpeg's encode-and-write loop, once for the writers that use it: a frame
// sent to an encoder, every packet it gives back written to the file.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

struct AvWriteTarget {
    AVFormatContext* format;
    AVCodecContext* codec;
    AVStream* stream;
    AVPacket* packet;       // reused for every packet
    bool interleaved;       // several streams: packets are interleaved by time
};

// Sends `frame` (null: the end of the stream) and writes what comes back.
// False with `what` failed ("encode" or "write") and FFmpeg's code. A write
// error the file's I/O layer only records (a full disk) counts as failed.
bool EncodeAndWrite(const AvWriteTarget& target, AVFrame* frame, const char** what, int* code);
