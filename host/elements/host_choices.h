// What a host is free to decide for itself when it runs a gauge: the order
// it updates a chain in, how it keeps and measures angles, how it reads a
// calibration table, where a card turns, how often it updates, which main
// window a lamp finds and what sound device is there. panelhost can take
// each choice every way it lists, so a gauge can be tried under every host
// it may meet. The defaults are the host panelhost has always been.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class HostChoice : uint8_t {
    kElementOrder,
    kAngleRange,
    kAngleZero,
    kInterpolation,
    kOutsideTable,
    kCardPivot,
    kUpdateRate,
    kWindow,
    kSoundDevice,
    kCount
};

// Which end of a gauge's element chain is updated first. Top-first starts at
// the element drawn last, so an element reads this update's angle of one
// drawn over it (the Mach card reads the pointer disc); bottom-first starts
// at the background, so it reads the angle of the update before.
enum class ElementOrder : uint8_t { kTopFirst, kBottomFirst };
// The range a needle's angle is kept in, as the host writes `current_angle`.
enum class AngleRange : uint8_t { k0To360, kMinus180To180, kUnbounded };
// The direction of angle 0 in the host's measure (angles grow clockwise).
enum class AngleZero : uint8_t { kEast, kNorth };
// How a needle turns between two calibration points.
enum class Interpolation : uint8_t { kShortWay, kTableOrder };
// What a value beyond a calibration table's ends gives.
enum class OutsideTable : uint8_t { kClamp, kExtrapolate };
// What a needle without a calibration table (a card) turns about: the
// centre of its bitmap, so that it stays concentric with what turns over it,
// or the pivot its record names.
enum class CardPivot : uint8_t { kImageCentre, kRecord };
// The top-level windows FindWindowA can find.
enum class HostWindow : uint8_t { kMain, kFallback, kNone };
// The sound device behind DirectSoundCreate.
enum class SoundDeviceChoice : uint8_t { kPresent, kAbsent, kLosesBuffers };

constexpr double kDefaultUpdateRate = 20;  // panel updates per second
constexpr double kMinUpdateRate = 1, kMaxUpdateRate = 200;

struct HostChoices {
    ElementOrder element_order = ElementOrder::kTopFirst;
    AngleRange angle_range = AngleRange::k0To360;
    AngleZero angle_zero = AngleZero::kEast;
    Interpolation interpolation = Interpolation::kShortWay;
    OutsideTable outside_table = OutsideTable::kClamp;
    CardPivot card_pivot = CardPivot::kImageCentre;
    double update_rate = kDefaultUpdateRate;
    HostWindow window = HostWindow::kMain;
    SoundDeviceChoice sound_device = SoundDeviceChoice::kPresent;

    bool operator==(const HostChoices& other) const;
    bool operator!=(const HostChoices& other) const { return !(*this == other); }
};

// One value a choice can take, with what it means.
struct HostChoiceValue {
    const char* word;
    const char* meaning;
};

// A choice as `panelhost hosts` lists it. Its first value is the default.
// update-rate takes any number of updates per second in its range; its
// values are the ones tried when every host is tried.
struct HostChoiceInfo {
    const char* name;  // as --host names it: "element-order"
    const char* what;  // one line on what it changes
    std::vector<HostChoiceValue> values;
};

const HostChoiceInfo& InfoOf(HostChoice choice);

// Sets one choice from "CHOICE=VALUE"; false with a message listing the
// valid choices or values.
bool ApplyHostChoice(const std::string& assignment, HostChoices* choices, std::string* error);

// The word of the value `choices` takes for `choice` ("bottom-first", "30").
std::string ValueWord(const HostChoices& choices, HostChoice choice);

// "CHOICE=VALUE" for each choice that differs from the default, in table order.
std::vector<std::string> NonDefaultChoices(const HostChoices& choices);
// Those joined with ", ", or "default host".
std::string HostDescription(const HostChoices& choices);

// Every host one change away from the default: each other value of each
// choice, as "CHOICE=VALUE", in table order.
std::vector<std::string> OneChangeVariants();
