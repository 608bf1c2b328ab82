// Test harness for the warning lamps: the two lamps' configurations, a lamp
// loaded and driven the way the host drives it (through Linkage, its records
// and a recording services table), and what the sound device heard.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sound_device.h"
#include "tests/support/test_module.h"

// Natively the 4-byte packing leaves addresses and doubles misaligned in the
// records: tests compare copies of such fields, never references to them.
template <typename T>
T Copy(T field) {
    return field;
}

// What the host feeds a lamp on one update: the icon's own variable, and the
// value that RefreshVar writes into the variable it is asked to refresh.
struct LampInput {
    double icon_value;
    double refreshed_value;
};

struct LampCase {
    const char* label;
    const char* path;
    const char* gauge_name;
    const char* file_name;
    uint32_t icon_var_id;
    uint32_t var_b_id;
    const char* product_name;
    bool refreshes_var_b;  // the flap lamp reads LampVarB, the pressure lamp does not
    LampInput lit;
    LampInput dark;
};

// Test output names a lamp by its label, not by its address.
inline void PrintTo(const LampCase* lamp, std::ostream* os) { *os << lamp->label; }

extern const LampCase kPressLamp;
extern const LampCase kOverspdLamp;
extern const LampCase* const kLamps[2];

// A loaded lamp with its own services table. The destructor kills the gauge
// if it is still initialized, so that no sound object outlives a test.
class LoadedLamp {
public:
    explicit LoadedLamp(const LampCase& lamp);
    ~LoadedLamp();
    LoadedLamp(const LoadedLamp&) = delete;
    LoadedLamp& operator=(const LoadedLamp&) = delete;

    const LampCase& lamp;
    TestModule module;
    RecordingServices services;

    GaugeHeader* header() { return module.header(); }
    StaticImageElement* background();
    IconElement* icon();

    void Install();
    void Initialize();
    void Kill();
    // One update of the icon: the host writes the icon's variable, then calls
    // its value callback with that variable's address.
    double Update(const LampInput& input);

    // The standalone variables bound at initialize, in BindVar order.
    std::vector<ModuleVar*> BoundVars() const;
    // Live sound objects at each recorded service call, in step with services.calls.
    std::vector<int> sound_objects_at_call;

private:
    static void OnServiceCall(const ServiceCall& call, void* context);
    bool initialized_ = false;
    double refreshed_value_ = 0.0;
    char image_record_[16] = {};
};

// A call of the sound player as the device saw it: a volume set, or a play
// started at a byte position.
struct SoundCall {
    enum Kind { kVolume, kPlay } kind;
    int64_t value;  // the new volume, or the position the play started from
    bool operator==(const SoundCall& other) const { return kind == other.kind && value == other.value; }
};
std::ostream& operator<<(std::ostream& out, const SoundCall& call);

constexpr SoundCall kFullVolume = {SoundCall::kVolume, 0};
constexpr SoundCall kSilence = {SoundCall::kVolume, -10000};
constexpr SoundCall kPlay = {SoundCall::kPlay, 0};  // from the first sample

// Takes the device's whole event log, oldest first.
std::vector<SoundEvent> TakeSoundEvents();
// The sound calls among `events` made on secondary buffer `buffer_id`.
std::vector<SoundCall> SoundCallsOn(const std::vector<SoundEvent>& events, uint32_t buffer_id);
// Takes the event log and returns the sound calls made on the live secondary buffers.
std::vector<SoundCall> TakeSoundCalls();
// Ids of the live secondary buffers.
std::vector<uint32_t> LiveSlotBuffers();
