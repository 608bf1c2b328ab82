/*
 * Drives a loaded lamp module through its own header and turns the sound device's event log into
 * short lists that a test can compare. The constructor puts a recording services table into the
 * module's imports, so a call the gauge makes through it lands in services.calls and then reaches
 * OnServiceCall. Install, Initialize, Update and Kill are meant to run in that order. The free
 * functions read one sound device shared by all lamps, and taking its events empties the log.
 */
#include "tests/lamp/lamp_harness.h"

#include <algorithm>

const LampCase kPressLamp = {
    "press", LAMP_PRESS_PATH, "TVK_lamp.press", "TVK_lamp.press.gau", 0x94, 141, "oil pressure warning lamp",
    false,
    {0.0, 0.0},      // pressure 0: lit
    {16384.0, 0.0},  // pressure 55: dark
};

// The icon value is 200 in both inputs, so only the refreshed value, 10000 against 0, separates
// lit from dark.
const LampCase kOverspdLamp = {
    "overspd", LAMP_OVERSPD_PATH, "TVK_lamp.overspd", "TVK_lamp.overspd.gau", 0x3D, 329,
    "flaps overspeed warning lamp", true,
    {200.0, 10000.0},  // fast with flaps out: lit
    {200.0, 0.0},      // fast, flaps in: dark
};

const LampCase* const kLamps[2] = {&kPressLamp, &kOverspdLamp};

// The case is kept by reference and must outlive the lamp. A module that failed to load is left
// unconnected, so check module.loaded() before driving it.
LoadedLamp::LoadedLamp(const LampCase& lamp_case) : lamp(lamp_case), module(lamp_case.path) {
    if (!module.loaded()) return;
    module.imports()->entries[0].import_ptr = services.table();
    services.image_record = image_record_;
    services.on_call = OnServiceCall;
    services.on_call_context = this;
}

LoadedLamp::~LoadedLamp() {
    if (initialized_) Kill();
}

void LoadedLamp::OnServiceCall(const ServiceCall& call, void* context) {
    LoadedLamp* lamp = static_cast<LoadedLamp*>(context);
    // The call is already in the log when this runs, hence the minus one. Tests clear
    // services.calls but not this list, so the resize drops stale entries: with five left over and
    // one new call it shrinks to zero, then holds one.
    lamp->sound_objects_at_call.resize(lamp->services.calls.size() - 1);
    lamp->sound_objects_at_call.push_back(SoundDeviceLiveObjects());
    // The host's RefreshVar: bring the variable up to date.
    if (call.slot == SERVICE_REFRESH_VAR)
        reinterpret_cast<ModuleVar*>(call.args[0])->value = lamp->refreshed_value_;
}

StaticImageElement* LoadedLamp::background() { return reinterpret_cast<StaticImageElement*>(module.background()); }

IconElement* LoadedLamp::icon() { return reinterpret_cast<IconElement*>(module.background()->next[0]); }

void LoadedLamp::Install() { header()->gauge_install(0); }

void LoadedLamp::Initialize() {
    header()->gauge_initialize();
    initialized_ = true;
}

void LoadedLamp::Kill() {
    header()->gauge_kill();
    initialized_ = false;
}

double LoadedLamp::Update(const LampInput& input) {
    // Set before the callback runs, because a RefreshVar made inside it copies this value at once.
    refreshed_value_ = input.refreshed_value;
    icon()->var.value = input.icon_value;
    return icon()->value_callback(&icon()->var);
}

std::vector<ModuleVar*> LoadedLamp::BoundVars() const {
    // Reads the service log, so it finds nothing once a test has cleared services.calls after
    // Initialize.
    std::vector<ModuleVar*> vars;
    for (const ServiceCall& call : services.calls)
        if (call.slot == SERVICE_BIND_VAR) vars.push_back(reinterpret_cast<ModuleVar*>(call.args[0]));
    return vars;
}

int LoadedLamp::RefreshCount() const {
    return static_cast<int>(std::count_if(services.calls.begin(), services.calls.end(),
                                          [](const ServiceCall& c) { return c.slot == SERVICE_REFRESH_VAR; }));
}

std::ostream& operator<<(std::ostream& out, const SoundCall& call) {
    if (call.kind == SoundCall::kPlay) return out << "Play(from " << call.value << ")";
    return out << "SetVolume(" << call.value << ")";
}

std::vector<uint32_t> LiveSlotBuffers() {
    std::vector<uint32_t> ids;
    SoundBufferInfo info;
    for (size_t i = 0; SoundDeviceBufferInfo(i, &info); ++i)
        if (!info.primary) ids.push_back(info.id);
    return ids;
}

std::vector<SoundEvent> TakeSoundEvents() {
    std::vector<SoundEvent> all;
    SoundEvent events[64];
    size_t count;
    while ((count = SoundDeviceTakeEvents(events, 64)) > 0) all.insert(all.end(), events, events + count);
    return all;
}

std::vector<SoundCall> SoundCallsOn(const std::vector<SoundEvent>& events, uint32_t buffer_id) {
    std::vector<SoundCall> calls;
    for (const SoundEvent& e : events) {
        if (e.buffer_id != buffer_id) continue;
        if (e.kind == SOUND_EVENT_VOLUME_SET) calls.push_back({SoundCall::kVolume, e.volume});
        if (e.kind == SOUND_EVENT_PLAY_STARTED) calls.push_back({SoundCall::kPlay, e.position});
    }
    return calls;
}

// The primary buffer is released as soon as it is started, so the live
// secondary buffers are the lamp's slot buffers.
std::vector<SoundCall> TakeSoundCalls() {
    // Events of buffers no longer live are taken and dropped. The result is grouped buffer by
    // buffer, so order in time holds only within one buffer.
    const std::vector<SoundEvent> events = TakeSoundEvents();
    std::vector<SoundCall> calls;
    for (uint32_t id : LiveSlotBuffers()) {
        const std::vector<SoundCall> on = SoundCallsOn(events, id);
        calls.insert(calls.end(), on.begin(), on.end());
    }
    return calls;
}
