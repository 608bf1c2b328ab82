// The preview's view of a real host panel: variables, frames, mouse areas,
// failure keys and sounds of a Panel, and reloading one module in place.
//
// The panel runs private copies of the module files, so that a module file
// replaced by a broken one can be refused while the last good copy runs on.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/loading/module_loader.h"
#include "host/cockpit/panel.h"
#include "host/cockpit/panel_layout.h"
#include "host/flight/scenario.h"
#include "host/flight/sound_track.h"
#include "host/preview/preview_panel.h"

class HostPreviewPanel : public PreviewPanel {
public:
    // Copies the layout's modules aside and opens the panel on the copies.
    // Null with a message on failure.
    // `layout_file`: the file the layout was read from, watched for changes;
    // empty when there is none.
    // `host`: the choices of the host every panel it opens runs on.
    static std::unique_ptr<HostPreviewPanel> Open(const PanelLayout& layout, BackendChoice backend,
                                                  std::string* error, const std::string& layout_file = "",
                                                  const HostChoices& host = HostChoices());
    ~HostPreviewPanel() override;

    std::vector<PreviewVariable> Variables() const override;
    bool SetVariable(uint32_t id, double value, std::string* error) override;
    bool Render(double seconds, PreviewFrame* frame, std::string* error) override;
    std::vector<PreviewMouseArea> MouseAreas() const override;
    PreviewClick Click(int x, int y) override;
    std::vector<PreviewFailure> Failures() const override;
    bool SetFailure(uint32_t key, bool raised, std::string* error) override;
    std::vector<PreviewSoundEvent> TakeSoundEvents() override;
    bool SoundSamples(uint32_t buffer_id, PreviewSound* sound) const override;
    std::vector<PreviewModule> Modules() const override;
    bool ReloadModule(size_t index, std::string* error) override;
    std::vector<PreviewElement> Elements() const override;
    bool ShowElement(size_t gauge_index, size_t index, bool shown, std::string* error) override;
    std::string LayoutFile() const override { return layout_file_; }
    bool ReloadLayout(std::string* error) override;
    // One line per module file not named after its gauge.
    std::vector<std::string> Warnings() const;
    PreviewScenario Scenario() const override;
    bool LoadScenario(const std::string& csv, std::mutex& panel_lock, std::string* error) override;
    bool ApplyScenario(double seconds, bool start, std::string* error) override;
    HostChoices Host() const override { return host_; }
    bool SetHost(const HostChoices& host, std::string* error) override;
    // Replaces the scenario with a log read from disk, of any length;
    // `messages` gets what reading it says: "note: ..." and "warning: ..." lines.
    bool LoadScenarioFile(const std::string& path, std::vector<std::string>* messages, std::string* error);

private:
    // False with the file, row and column of a numeric id no loaded module uses.
    bool UsesLoadedVariables(const ::Scenario& scenario, std::string* error) const;
    HostPreviewPanel() = default;
    bool CopyAside(const std::string& path, std::string* copy, std::string* error);
    std::unique_ptr<Panel> OpenCopies(const std::vector<std::string>& copies, std::string* error) const;

    // Opens the panel on `copies` with the variables and failure keys given.
    bool Reopen(const std::vector<std::string>& copies, const HostVariables& variables,
                const std::vector<uint32_t>& failures, std::string* error);

    PanelLayout layout_;                  // the user's files, watched for changes
    std::string layout_file_;
    BackendChoice backend_ = BackendChoice::kByFile;
    HostChoices host_;                    // every panel opened runs on this host
    std::string copies_dir_;              // private folder of module copies
    int copy_count_ = 0;
    std::vector<std::string> running_;    // the copies the panel runs now
    std::unique_ptr<Panel> panel_;
    bool redraw_all_ = true;              // the next frame goes out whole
    SoundClock sound_clock_;              // panel time in the sound device's samples
    ::Scenario scenario_ = DefaultScenario();
    std::optional<double> played_to_;     // where the scenario last put the panel; none before it did
    // Elements the viewer hid, by module and element index; kept over reloads.
    std::set<std::pair<size_t, size_t>> concealed_;
};
