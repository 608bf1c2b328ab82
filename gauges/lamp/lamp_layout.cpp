// The warning lamp's records: a background with a two-state icon laid over it,
// no clickable area, two standalone variables. Static data the host reads and
// fills in; nothing here runs.
#include "gauges/lamp/lamp_geometry.h"
#include "gauges/lamp/lamp_module.h"
#include "sound/sound_player.h"

#if !defined(LAMP_GAUGE_NAME) || !defined(LAMP_MODULE_FILE_NAME) || !defined(LAMP_ICON_VAR_ID) || \
    !defined(LAMP_VAR_B_ID) || !defined(LAMP_VALUE_CALLBACK)
#error "a lamp build defines LAMP_GAUGE_NAME, LAMP_MODULE_FILE_NAME, LAMP_ICON_VAR_ID, LAMP_VAR_B_ID and LAMP_VALUE_CALLBACK"
#endif

namespace {

constexpr uint32_t kLampBackgroundFlags = 3;
constexpr uint32_t kLampIconFlags = 7;
constexpr uint32_t kLampVarAId = 1;

const char LampGaugeName[] = LAMP_GAUGE_NAME;

}  // namespace

const char ModuleFileName[] = LAMP_MODULE_FILE_NAME;

extern StaticImageElement LampBackground;
extern IconElement LampIcon;

ElementHeader* ModuleElements[] = {&LampBackground.header, nullptr};
static ElementHeader* LampIconList[] = {&LampIcon.header, nullptr};

GaugeHeader ModuleGaugeHeader = {
    GAUGE_HEADER_VERSION, LampGaugeName, ModuleElements,
    GaugeQuery, GaugeInstall, LampGaugeInitialize, GaugeUpdate, GaugeGenerate, GaugeDraw, LampGaugeKill,
    0, kLampWidth, {},
};

// Neither element reacts to a host failure; both point at this empty list.
static FailureRecord LampFailures[] = {{0, 0, 0}};

StaticImageElement LampBackground = {
    {ELEMENT_STATIC_IMAGE, BACKGROUND_RESOURCE_ID, 0, 0, {}, 0, 0, &ModuleGaugeHeader, 0, LampIconList,
     LampFailures, kLampBackgroundFlags, {}},
    nullptr,
    {},
};

IconElement LampIcon = {
    {ELEMENT_ICON, LAMP_DARK_RESOURCE, 0, 0, {}, 0, 0, &ModuleGaugeHeader, 0, nullptr, LampFailures,
     kLampIconFlags, {}},
    {LAMP_ICON_VAR_ID, {}, 0.0, {}},
    LAMP_VALUE_CALLBACK,
    {},
    kLampIconStates,
    {},
};

// A parent with no children: the lamp has no clickable area of its own.
MouseRect MouseList[] = {
    {MOUSE_RECT_PARENT, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_END_OF_PARENT, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
    {MOUSE_RECT_END_OF_LIST, 0, 0, 0, 0, -1, 0, 0, 0, nullptr, nullptr},
};

ModuleVar LampVarA = {kLampVarAId, {}, 0.0, {}};
ModuleVar LampVarB = {LAMP_VAR_B_ID, {}, 0.0, {}};
