/*
 * Maps the codes in element and failure records to enums, and the enums to the words shown for
 * them. Each table is indexed by its enum's value, so a code goes through ElementKindOf or
 * FailureActionOf first; an unlisted code becomes kUnknown there, and an enum value past the end
 * falls back to the unknown row.
 */
#include "host/elements/element_vocabulary.h"

#include <cstring>
#include <initializer_list>

#include "panel/gauge_records.h"

namespace {

struct ElementKindWords {
    const char* word;
    const char* plural;
};
constexpr ElementKindWords kElementKindWords[] = {
    {"static image", "static images"},  // kStaticImage
    {"needle", "needles"},              // kNeedle
    {"icon", "icons"},                  // kIcon
    {"unknown", "unknown elements"},    // kUnknown
};
// Checks the number of rows, not their order: a new kind needs its row at the same place as its
// enumerator.
static_assert(sizeof kElementKindWords / sizeof kElementKindWords[0] == static_cast<size_t>(ElementKind::kCount),
              "one set of words per element kind");

constexpr FailureActionWords kFailureActionWords[] = {
    {"none", "does nothing", "do nothing", "none"},                               // kNone
    {"hold", "holds where it was", "hold where they were", "held"},               // kHold
    {"hide", "hides", "hide", "hidden"},                                          // kHide
    {"unknown", "does nothing known", "do nothing known", "unknown"},             // kUnknown
};
static_assert(sizeof kFailureActionWords / sizeof kFailureActionWords[0] ==
                  static_cast<size_t>(FailureAction::kCount),
              "one set of words per failure action");

}  // namespace

ElementKind ElementKindOf(uint32_t type) {
    switch (type) {
    case ELEMENT_STATIC_IMAGE: return ElementKind::kStaticImage;
    case ELEMENT_NEEDLE: return ElementKind::kNeedle;
    case ELEMENT_ICON: return ElementKind::kIcon;
    default: return ElementKind::kUnknown;
    }
}

const char* ElementKindWord(ElementKind kind) {
    // Row 3 is the unknown one; this index has to follow if a kind is added before it.
    return kElementKindWords[kind < ElementKind::kCount ? static_cast<size_t>(kind) : 3].word;
}

const char* ElementKindPlural(ElementKind kind) {
    return kElementKindWords[kind < ElementKind::kCount ? static_cast<size_t>(kind) : 3].plural;
}

FailureAction FailureActionOf(uint32_t code) {
    switch (code) {
    case 1: return FailureAction::kHold;
    case 2: return FailureAction::kHide;
    // Code 0 ends here as well: kNone has no record code and stands for no raised key.
    default: return FailureAction::kUnknown;
    }
}

const FailureActionWords& WordsOf(FailureAction action) {
    return kFailureActionWords[action < FailureAction::kCount ? static_cast<size_t>(action) : 3];
}

bool FailureActionOfState(const char* state, FailureAction* action) {
    // "unknown" is no state a check can ask for: an unknown code acts as none.
    for (FailureAction a : {FailureAction::kNone, FailureAction::kHold, FailureAction::kHide}) {
        // Compares state words, not action words: "held" gives kHold, while "hold" matches nothing
        // and leaves *action alone.
        if (std::strcmp(WordsOf(a).state, state) != 0) continue;
        *action = a;
        return true;
    }
    return false;
}
