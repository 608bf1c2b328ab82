// The host the panel runs on: its choices with their values, and a change
// of one, applied to the live panel.
#include "host/preview/preview_server.h"

#include <httplib.h>

#include "host/preview/preview_responses.h"

namespace {

// Every choice: what it changes, its values and meanings, the default and
// the value the panel runs with now.
std::string HostJson(const HostChoices& host) {
    const HostChoices defaults;
    std::string choices;
    for (size_t c = 0; c < static_cast<size_t>(HostChoice::kCount); ++c) {
        const HostChoice choice = static_cast<HostChoice>(c);
        const HostChoiceInfo& info = InfoOf(choice);
        std::string values;
        for (const HostChoiceValue& v : info.values)
            values += std::string(values.empty() ? "" : ",") + "{\"value\":" + JsonString(v.word) +
                      ",\"meaning\":" + JsonString(v.meaning) + "}";
        choices += std::string(choices.empty() ? "" : ",") + "{\"name\":" + JsonString(info.name) +
                   ",\"what\":" + JsonString(info.what) + ",\"value\":" + JsonString(ValueWord(host, choice)) +
                   ",\"default\":" + JsonString(ValueWord(defaults, choice)) + ",\"values\":[" + values + "]";
        if (choice == HostChoice::kUpdateRate)
            choices += ",\"range\":{\"min\":" + JsonNumber(kMinUpdateRate) + ",\"max\":" + JsonNumber(kMaxUpdateRate) + "}";
        choices += "}";
    }
    return "{\"description\":" + JsonString(HostDescription(host)) +
           ",\"changed\":" + JsonStrings(NonDefaultChoices(host)) + ",\"choices\":[" + choices + "]}";
}

}  // namespace

void PreviewServer::GetHost(const httplib::Request&, httplib::Response& response) {
    HostChoices host;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        host = panel_->Host();
    }
    response.set_content(HostJson(host), kJson);
}

// PUT or POST /api/host/CHOICE with the value as the body or ?value=.
void PreviewServer::SetHostChoice(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    const std::string value = request.has_param("value") ? request.get_param_value("value") : request.body;
    std::string error, json;
    {
        std::lock_guard<std::mutex> lock(panel_mutex_);
        HostChoices host = panel_->Host();
        if (!ApplyHostChoice(name + "=" + value, &host, &error)) {
            SendError(response, 400, error);
            return;
        }
        // A new window or sound device initializes the gauges again, which
        // may fail as a reload may; the panel runs on as well as it can.
        if (!panel_->SetHost(host, &error)) {
            SendError(response, 422, error);
            return;
        }
        update_rate_ = panel_->Host().update_rate;
        json = HostJson(panel_->Host());
    }
    WakePanel();
    hub_.Publish("host", json);
    response.set_content(json, kJson);
}
