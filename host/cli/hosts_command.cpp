// `panelhost hosts`: the choices a host makes where a gauge leaves them
// open, each value with what it means, the default marked; as text or JSON.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/cli/command.h"
#include "host/cli/common_options.h"
#include "host/elements/host_choices.h"

namespace {

struct HostsOptions {
    bool json = false;
};

constexpr size_t kWidth = 100;  // text lines are folded to this width

// Counts from 0 up to kCount, so the enumerators have to be contiguous and kCount has to stay
// last. A choice added before it then appears in the text and the JSON by itself.
std::vector<HostChoice> AllChoices() {
    std::vector<HostChoice> all;
    for (size_t i = 0; i < static_cast<size_t>(HostChoice::kCount); ++i) all.push_back(static_cast<HostChoice>(i));
    return all;
}

// `text` folded at word breaks to lines of `width`, the first after `lead`
// and every later one indented to match it.
std::string Folded(const std::string& lead, const std::string& text, size_t width) {
    // Reading word by word drops the original spacing, line breaks included.
    std::istringstream words(text);
    std::string out = lead, line, word;
    const std::string indent(lead.size(), ' ');
    // With a width of 100 and a lead of 18, 82 columns are left. A lead as wide as the line or
    // wider would make the unsigned subtraction wrap, so 20 columns are used then.
    size_t room = width > lead.size() ? width - lead.size() : 20;
    while (words >> word) {
        // The 1 is the joining space: in 82 columns a line of 70 takes a word of 11, but one of 12
        // starts a new line. A word longer than the room is put on a line of its own unbroken, and
        // the test for an empty line avoids a blank one before it.
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            out += line + "\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

std::string HostsText() {
    std::string text =
        "Where a gauge leaves a choice to its host, panelhost can take it each way listed here: --host CHOICE=VALUE\n"
        "on render, fly, check and serve, --host-a and --host-b on compare. * marks the default, the host panelhost\n"
        "has always been.\n";
    // Measured over all choices, not one by one, so that the meanings start in the same column
    // throughout the list.
    size_t word_width = 0;
    for (HostChoice choice : AllChoices())
        for (const HostChoiceValue& v : InfoOf(choice).values) word_width = std::max(word_width, std::string(v.word).size());
    for (HostChoice choice : AllChoices()) {
        const HostChoiceInfo& info = InfoOf(choice);
        text += "\n" + Folded(std::string(info.name) + ": ", info.what, kWidth);
        // The first value of a choice is its default. The star here and both "default" entries in
        // the JSON rest on that order.
        for (size_t i = 0; i < info.values.size(); ++i) {
            std::string lead = std::string(i == 0 ? "  * " : "    ") + info.values[i].word;
            // 4 columns for the mark, the longest word, and 2 blanks: if that word has 12 letters,
            // as bottom-first does, meanings start after 18 columns.
            lead.resize(4 + word_width + 2, ' ');
            text += Folded(lead, info.values[i].meaning, kWidth);
        }
    }
    return text;
}

nlohmann::json HostsJson() {
    nlohmann::json choices = nlohmann::json::array();
    for (HostChoice choice : AllChoices()) {
        const HostChoiceInfo& info = InfoOf(choice);
        nlohmann::json values = nlohmann::json::array();
        for (size_t i = 0; i < info.values.size(); ++i)
            values.push_back({{"value", info.values[i].word}, {"meaning", info.values[i].meaning}, {"default", i == 0}});
        // Reads the first value without a test, so each choice must list at least one.
        nlohmann::json entry = {{"name", info.name}, {"what", info.what}, {"default", info.values[0].word},
                                {"values", values}};
        // Any number in its range, the values listed being those tried.
        if (choice == HostChoice::kUpdateRate) entry["range"] = {{"min", kMinUpdateRate}, {"max", kMaxUpdateRate}};
        choices.push_back(entry);
    }
    return {{"choices", choices}};
}

// Needs no panel and no files; the list comes from the tables behind InfoOf, and the status is 0
// once stray arguments have been refused.
int RunHosts(const CLI::App& parser, const HostsOptions& o) {
    RefuseExtras(parser);
    if (o.json)
        std::printf("%s\n", HostsJson().dump(2).c_str());
    else
        std::fputs(HostsText().c_str(), stdout);
    return 0;
}

}  // namespace

Command AddHostsCommand(CLI::App& panelhost) {
    // Held by the returned function too, since --json is stored during parsing, after this
    // function has ended.
    auto o = std::make_shared<HostsOptions>();
    CLI::App* hosts = panelhost.add_subcommand(
        "hosts", "List the choices a host makes where the gauges leave them open, each value with what it "
                 "changes, the default marked: what --host CHOICE=VALUE takes.");
    hosts->add_flag("--json", o->json, "print one JSON object: each choice with its values and default");
    hosts->footer("examples:\n  panelhost hosts\n  panelhost fly --host element-order=bottom-first -o out");
    return {hosts, [hosts, o] { return RunHosts(*hosts, *o); }};
}
