// A stand-in panel for testing the preview server and page without the host
// core: a drawn airspeed dial with an index pointer and two click areas, an
// overspeed lamp that starts a sound when it lights, and one module file
// whose text sets the dial's face colour (so a replaced file shows).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/preview/preview_panel.h"

class FakePanel : public PreviewPanel {
public:
    // `module_path`: a text file "FAKE GAUGE <r> <g> <b>" giving the face colour.
    explicit FakePanel(const std::string& module_path);

    bool loaded() const { return loaded_; }
    const std::string& load_error() const { return load_error_; }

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
    // The host is only kept: nothing the fake draws depends on it.
    HostChoices Host() const override { return host_; }
    bool SetHost(const HostChoices& host, std::string*) override {
        host_ = host;
        return true;
    }

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 306;

private:
    bool Load(std::string* error);
    void UpdateLamp();

    std::string path_;
    bool loaded_ = false;
    std::string load_error_;
    double face_[3] = {0, 0, 0};
    std::map<uint32_t, double> values_;
    bool needle_held_ = false;
    double held_airspeed_ = 0;
    bool lamp_lit_ = false;
    bool dirty_ = true;
    std::vector<PreviewSoundEvent> sounds_;
    HostChoices host_;
};
