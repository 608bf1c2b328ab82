/*
 * Describes the host choices in one table and sets, names and compares them by text.
 * ApplyHostChoice splits a setting at its equals sign, finds the choice by name and stores the
 * position of the matching word as the enum value; a refused setting leaves the choices unchanged.
 * ValueWord goes the other way, from enum value to word. update-rate is the exception, a number
 * parsed and printed as such. NonDefaultChoices compares words with those of a default
 * HostChoices, and HostDescription joins its result.
 */
#include "host/elements/host_choices.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Rows stand in the order of HostChoice and values in the order of their enum, because both
// positions serve as indexes: "unbounded" is third, so index 2, AngleRange::kUnbounded. The first
// value has to match the default in HostChoices, as OneChangeVariants skips it. A new choice also
// needs an entry in kAll, a case in ValueIndex and SetValueIndex, and a term in operator==.
const HostChoiceInfo kChoices[] = {
    {"element-order", "which end of a gauge's element chain is updated first",
     {{"top-first", "from the element drawn last down to the background: an element reads this update's angle "
                    "of one drawn over it (the Mach card reads the pointer disc)"},
      {"bottom-first", "from the background up: such an element reads the angle of the update before "
                       "(the Mach card one update behind)"}}},
    {"angle-range", "the range a needle's angle is kept in, as current_angle",
     {{"0-360", "from 0 up to, not including, 360"},
      {"-180-180", "above -180 up to 180"},
      {"unbounded", "as worked out, never wrapped"}}},
    {"angle-zero", "which direction angle 0 is, for current_angle and the calibration points",
     {{"east", "angle 0 points right, where an unturned needle bitmap points"},
      {"north", "angle 0 points up"}}},
    {"interpolation", "how a needle turns between two calibration points",
     {{"short-way", "the short way round, so a scale may pass through angle 0"},
      {"table-order", "from one point's angle to the next's as the numbers stand, which may turn the long way"}}},
    {"outside-table", "what a value beyond a calibration table's ends gives",
     {{"clamp", "the angle of the nearer end"},
      {"extrapolate", "the end segment continued at its rate"}}},
    {"card-pivot", "what a needle without a calibration table (the Mach card) turns about",
     {{"image-centre", "the centre of its bitmap (the Mach card's (84, 84)), concentric with the disc over it"},
      {"record", "the pivot its record gives (the Mach card's (87, 87): about 4 pixels off centre)"}}},
    {"update-rate", "panel updates per second (any number from 1 to 200)",
     {{"20", "twenty updates a second"},
      {"9", "a slow host"},
      {"18", "the rate of the classic simulators"},
      {"30", "a fast host"},
      {"60", "one update per screen refresh"}}},
    {"window", "the top-level window a lamp's FindWindowA can find",
     {{"main", "the simulator's main window, class FS98MAIN"},
      {"fallback", "only the other simulator's window, class MSCFSMAIN"},
      {"none", "no window at all: a lamp hands DirectSound a null window, which it refuses, so the lamp is silent"}}},
    {"sound-device", "the sound device behind DirectSoundCreate",
     {{"present", "a sound device that keeps its buffers"},
      {"absent", "no sound device: DirectSoundCreate fails"},
      {"loses-buffers", "the device takes away every buffer not playing before each update, so each play "
                        "restores and refills its buffer first"}}},
};
// Counts the rows; one in the wrong place would still compile.
static_assert(sizeof kChoices / sizeof kChoices[0] == static_cast<size_t>(HostChoice::kCount),
              "one description per host choice");

constexpr HostChoice kAll[] = {HostChoice::kElementOrder,  HostChoice::kAngleRange, HostChoice::kAngleZero,
                               HostChoice::kInterpolation, HostChoice::kOutsideTable, HostChoice::kCardPivot,
                               HostChoice::kUpdateRate,    HostChoice::kWindow,     HostChoice::kSoundDevice};
static_assert(sizeof kAll / sizeof kAll[0] == static_cast<size_t>(HostChoice::kCount), "every host choice listed");

std::string RateWord(double rate) {
    char text[32];
    // Ten significant digits without trailing zeros: 20.0 prints as "20" and 12.5 as "12.5", so
    // the default rate reads like its word in kChoices.
    std::snprintf(text, sizeof text, "%.10g", rate);
    return text;
}

// The index of the value `choices` takes for a choice with a list of words.
size_t ValueIndex(const HostChoices& c, HostChoice choice) {
    switch (choice) {
    case HostChoice::kElementOrder: return static_cast<size_t>(c.element_order);
    case HostChoice::kAngleRange: return static_cast<size_t>(c.angle_range);
    case HostChoice::kAngleZero: return static_cast<size_t>(c.angle_zero);
    case HostChoice::kInterpolation: return static_cast<size_t>(c.interpolation);
    case HostChoice::kOutsideTable: return static_cast<size_t>(c.outside_table);
    case HostChoice::kCardPivot: return static_cast<size_t>(c.card_pivot);
    case HostChoice::kWindow: return static_cast<size_t>(c.window);
    case HostChoice::kSoundDevice: return static_cast<size_t>(c.sound_device);
    case HostChoice::kUpdateRate:
    case HostChoice::kCount: break;
    }
    // Reached for update-rate, which has no index; ValueWord deals with it before calling here.
    return 0;
}

// The inverse of ValueIndex. i must be a position in the choice's values, since the casts check
// nothing; update-rate is left as it is.
void SetValueIndex(HostChoices* c, HostChoice choice, size_t i) {
    switch (choice) {
    case HostChoice::kElementOrder: c->element_order = static_cast<ElementOrder>(i); break;
    case HostChoice::kAngleRange: c->angle_range = static_cast<AngleRange>(i); break;
    case HostChoice::kAngleZero: c->angle_zero = static_cast<AngleZero>(i); break;
    case HostChoice::kInterpolation: c->interpolation = static_cast<Interpolation>(i); break;
    case HostChoice::kOutsideTable: c->outside_table = static_cast<OutsideTable>(i); break;
    case HostChoice::kCardPivot: c->card_pivot = static_cast<CardPivot>(i); break;
    case HostChoice::kWindow: c->window = static_cast<HostWindow>(i); break;
    case HostChoice::kSoundDevice: c->sound_device = static_cast<SoundDeviceChoice>(i); break;
    case HostChoice::kUpdateRate:
    case HostChoice::kCount: break;
    }
}

std::string ValueList(const HostChoiceInfo& info) {
    std::string list;
    for (const HostChoiceValue& v : info.values) list += (list.empty() ? "" : ", ") + std::string(v.word);
    return list;
}

}  // namespace

bool HostChoices::operator==(const HostChoices& o) const {
    return element_order == o.element_order && angle_range == o.angle_range && angle_zero == o.angle_zero &&
           interpolation == o.interpolation && outside_table == o.outside_table && card_pivot == o.card_pivot &&
           update_rate == o.update_rate && window == o.window && sound_device == o.sound_device;
}

const HostChoiceInfo& InfoOf(HostChoice choice) {
    // A value outside the enum gets the first row, so the index stays inside the table.
    return kChoices[choice < HostChoice::kCount ? static_cast<size_t>(choice) : 0];
}

std::string ValueWord(const HostChoices& choices, HostChoice choice) {
    if (choice == HostChoice::kUpdateRate) return RateWord(choices.update_rate);
    return InfoOf(choice).values[ValueIndex(choices, choice)].word;
}

bool ApplyHostChoice(const std::string& assignment, HostChoices* choices, std::string* error) {
    const size_t equals = assignment.find('=');
    // Without an equals sign, `equals` is npos and the name is the whole text, so "window" alone
    // is still found and the message can list its values.
    const std::string name = assignment.substr(0, equals);
    for (HostChoice choice : kAll) {
        const HostChoiceInfo& info = InfoOf(choice);
        if (name != info.name) continue;
        if (equals == std::string::npos) {
            *error = name + " needs a value: " + name + "=VALUE, VALUE one of " + ValueList(info);
            return false;
        }
        const std::string value = assignment.substr(equals + 1);
        if (choice == HostChoice::kUpdateRate) {
            char* end = nullptr;
            // strtod sets errno on overflow but does not clear it, so an old error would otherwise
            // reject a good number.
            errno = 0;
            const double rate = value.empty() ? NAN : std::strtod(value.c_str(), &end);
            // The empty test comes first because `end` is still null then. *end refuses trailing
            // text such as "30x", errno a number beyond the range of double, and the negated range
            // test also refuses NaN, for which both comparisons are false.
            if (value.empty() || *end != '\0' || errno != 0 || !(rate >= kMinUpdateRate && rate <= kMaxUpdateRate)) {
                *error = "update-rate=" + value + ": give updates per second, a number from " +
                         RateWord(kMinUpdateRate) + " to " + RateWord(kMaxUpdateRate) + " (e.g. " +
                         ValueList(info) + ")";
                return false;
            }
            choices->update_rate = rate;
            return true;
        }
        for (size_t i = 0; i < info.values.size(); ++i)
            if (value == info.values[i].word) {
                SetValueIndex(choices, choice, i);
                return true;
            }
        *error = name + "=" + value + ": no such value; " + name + " is one of " + ValueList(info);
        return false;
    }
    // Reached when no name matched, as each path inside a match returns.
    std::string names;
    for (HostChoice choice : kAll) names += (names.empty() ? "" : ", ") + std::string(InfoOf(choice).name);
    *error = assignment + ": no host choice '" + name + "'; the choices are " + names +
             " ('panelhost hosts' lists their values)";
    return false;
}

std::vector<std::string> NonDefaultChoices(const HostChoices& choices) {
    const HostChoices defaults;
    std::vector<std::string> out;
    for (HostChoice choice : kAll) {
        const std::string word = ValueWord(choices, choice);
        // Compares words rather than fields, so one test serves the enums and the rate alike.
        if (word != ValueWord(defaults, choice)) out.push_back(std::string(InfoOf(choice).name) + "=" + word);
    }
    return out;
}

std::string HostDescription(const HostChoices& choices) {
    std::string text;
    // The joined text is for reading: ApplyHostChoice takes one setting at a time and would read
    // all that follows the first equals sign as its value.
    for (const std::string& setting : NonDefaultChoices(choices)) text += (text.empty() ? "" : ", ") + setting;
    return text.empty() ? "default host" : text;
}

std::vector<std::string> OneChangeVariants() {
    std::vector<std::string> out;
    for (HostChoice choice : kAll) {
        const HostChoiceInfo& info = InfoOf(choice);
        // Starts at 1 to skip the default. The table as it stands gives 15 settings: 4 rates, 2
        // each for angle-range, window and sound-device, and 1 for each of the other five. Each is
        // in the form ApplyHostChoice takes.
        for (size_t i = 1; i < info.values.size(); ++i) out.push_back(std::string(info.name) + "=" + info.values[i].word);
    }
    return out;
}
