// The lighting rule both lamps share: the warning sounds once each time the
// lamp lights, and is muted on every dark update. A sound still running when
// the lamp goes dark plays on silently; the next lighting restarts it.
#include "gauges/lamp/lamp_module.h"
#include "sound/sound_player.h"

namespace {
constexpr int kWarningSlot = 0;  // "STOP"
constexpr int kFullVolume = 0;
constexpr int kSilence = -10000;
}  // namespace

int32_t WarningSounded = 0;

double LampLit(void) {
    if (WarningSounded == 0) {
        SoundSetVolume(kWarningSlot, kFullVolume);
        SoundPlay(kWarningSlot);
        WarningSounded = 1;
    }
    return 1.0;
}

double LampDark(void) {
    WarningSounded = 0;
    SoundSetVolume(kWarningSlot, kSilence);
    return 0.0;
}
