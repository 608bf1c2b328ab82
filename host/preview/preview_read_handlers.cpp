// The handlers that read the panel: its state, its frames (one picture, or a
// stream of changed rectangles), its event stream and its sounds.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include <cstdint>

#include "host/preview/frame_stream.h"
#include "host/preview/png_encoder.h"
#include "host/preview/preview_responses.h"
#include "host/preview/preview_views.h"
#include "host/preview/request_parsing.h"
#include "host/preview/wave_file.h"

namespace {

// How long a stream waits for news before it looks whether its page is
// still there, and how many such waits pass before it sends an empty message.
constexpr int kStreamWaitMs = 200;
constexpr int kIdleWaits = 50;

}  // namespace

void PreviewServer::GetState(const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(StateJson(), kJson);
}

void PreviewServer::GetElements(const httplib::Request&, httplib::Response& response) {
    std::vector<PreviewElement> elements;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        elements = panel_->Elements();
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(ElementsJson(elements), kJson);
}

void PreviewServer::GetFrame(const httplib::Request& request, httplib::Response& response) {
    // With ?after=N the request waits for a newer frame: the page keeps one
    // such request open and so receives each frame in one round trip.
    if (request.has_param("after")) {
        int64_t after = 0;
        std::string error;
        if (!ParseInteger(request.get_param_value("after"), 0, INT64_MAX, &after, &error)) {
            SendError(response, 400, "frame number " + error);
            return;
        }
        if (hub_.WaitFrame(static_cast<uint64_t>(after), 20000) <= static_cast<uint64_t>(after)) {
            response.status = 204;  // nothing new yet; ask again
            return;
        }
    }
    std::shared_ptr<const PreviewFrame> frame;
    std::shared_ptr<const std::string> png;
    uint64_t number;
    {
        std::lock_guard<std::mutex> lock(frame_mutex_);
        frame = latest_;
        number = latest_number_;
        if (png_number_ == number) png = png_;
    }
    if (!frame) {
        SendError(response, 503, "no frame rendered yet; see render_error in /api/state");
        return;
    }
    if (!png) {
        auto encoded = std::make_shared<std::string>();
        std::string encode_error;
        if (!EncodePng(*frame, encoded.get(), &encode_error)) {
            SendError(response, 500, encode_error);
            return;
        }
        png = encoded;
        std::lock_guard<std::mutex> lock(frame_mutex_);
        if (number > png_number_) {
            png_ = png;
            png_number_ = number;
        }
    }
    const std::string tag = "\"f" + std::to_string(number) + "\"";
    response.set_header("ETag", tag);
    response.set_header("X-Frame", std::to_string(number));
    response.set_header("Cache-Control", "no-cache");
    if (request.get_header_value("If-None-Match") == tag) {
        response.status = 304;
        return;
    }
    response.set_content(*png, "image/png");
}

// One response for as long as the page stays: each new picture goes out as
// the rectangle that changed since the one this stream sent before. A stream
// that falls behind skips to the newest picture; frames never queue up.
void PreviewServer::GetFrameStream(const httplib::Request&, httplib::Response& response) {
    if (frame_streams_.fetch_add(1) >= options_.max_event_streams) {
        frame_streams_.fetch_sub(1);
        SendError(response, 503, "too many preview pages open; close one and reload");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    struct Cursor {
        uint64_t number = 0;                       // last frame sent
        std::shared_ptr<const PreviewFrame> sent;  // its pixels
        std::string message;                       // reused for every picture
        int idle_waits = 0;
    };
    auto cursor = std::make_shared<Cursor>();
    // Sent as it is and ended by closing the connection: chunked framing
    // would copy every picture once more.
    response.set_header("Connection", "close");
    response.set_content_provider(
        "application/octet-stream",
        [this, cursor](size_t, httplib::DataSink& sink) {
            if (stopping_) {
                sink.done();
                return true;
            }
            // A page that closed frees its slot within a wait.
            if (!sink.is_writable()) return false;
            hub_.WaitFrame(cursor->number, kStreamWaitMs);
            std::shared_ptr<const PreviewFrame> frame;
            uint64_t number;
            FrameRect changed;
            bool known;
            {
                std::lock_guard<std::mutex> lock(frame_mutex_);
                frame = latest_;
                number = latest_number_;
                known = changes_.Since(cursor->number, number, &changed);
            }
            std::string& message = cursor->message;
            message.clear();
            if (frame && number != cursor->number) {
                // Only where the pictures since the last one sent changed
                // is compared, when that is still known.
                const std::vector<FrameRect> rects =
                    !cursor->sent ? std::vector<FrameRect>{{0, 0, frame->width, frame->height}}
                    : known       ? ChangedRects(*cursor->sent, *frame, changed)
                                  : ChangedRects(*cursor->sent, *frame);
                for (const FrameRect& rect : rects) AppendFrameMessage(number, *frame, rect, &message);
                // A picture like the last still tells the page its number.
                if (rects.empty()) AppendFrameMessage(number, *frame, FrameRect{}, &message);
                cursor->number = number;
                cursor->sent = frame;
            } else if (frame && ++cursor->idle_waits >= kIdleWaits) {
                // Now and then an empty message keeps the connection alive.
                AppendFrameMessage(number, *frame, FrameRect{}, &message);
            }
            if (message.empty()) return true;
            cursor->idle_waits = 0;
            return sink.write(message.data(), message.size());
        },
        [this](bool) { frame_streams_.fetch_sub(1); });
}

void PreviewServer::GetEvents(const httplib::Request&, httplib::Response& response) {
    if (event_streams_.fetch_add(1) >= options_.max_event_streams) {
        event_streams_.fetch_sub(1);
        SendError(response, 503, "too many preview pages open; close one and reload");
        return;
    }
    response.set_header("Cache-Control", "no-store");
    struct Cursor {
        uint64_t sequence;
        int idle_waits = 0;
    };
    auto cursor = std::make_shared<Cursor>(Cursor{hub_.sequence()});
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](size_t, httplib::DataSink& sink) {
            if (!sink.is_writable()) return false;
            std::vector<HubEvent> events;
            if (!hub_.Wait(&cursor->sequence, kStreamWaitMs, &events)) {
                sink.done();
                return true;
            }
            std::string text;
            for (const HubEvent& event : events) text += "event: " + event.type + "\ndata: " + event.data + "\n\n";
            // A comment now and then keeps the connection alive.
            if (text.empty() && ++cursor->idle_waits >= kIdleWaits) text = ": idle\n\n";
            if (text.empty()) return true;
            cursor->idle_waits = 0;
            return sink.write(text.data(), text.size());
        },
        [this](bool) { event_streams_.fetch_sub(1); });
}

void PreviewServer::GetSound(const httplib::Request& request, httplib::Response& response) {
    int64_t id = 0;
    std::string error;
    if (!ParseInteger(request.matches[1], 0, UINT32_MAX, &id, &error)) {
        SendError(response, 400, "sound buffer id " + error);
        return;
    }
    PreviewSound sound;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        if (!panel_->SoundSamples(static_cast<uint32_t>(id), &sound)) {
            SendError(response, 404, "no sound buffer " + std::to_string(id) + " is live");
            return;
        }
    }
    response.set_content(EncodeWave(sound), "audio/wav");
}
