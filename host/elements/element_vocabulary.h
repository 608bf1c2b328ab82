// The words the host says about elements: what kind each is and what a
// failure key does to it. Each enum has its table of words beside it, once,
// so that info, check, the preview and the messages all say them alike.
#pragma once

#include <cstdint>

// An element record's kind, from its `type` field.
enum class ElementKind : uint8_t { kStaticImage, kNeedle, kIcon, kUnknown, kCount };

ElementKind ElementKindOf(uint32_t type);
// "static image", "needle", "icon"; "unknown" for a type the host does not know.
const char* ElementKindWord(ElementKind kind);
// The plural for counts: "needles", "icons", "static images".
const char* ElementKindPlural(ElementKind kind);

// What an active failure key does to an element, from the failure record's
// action code (1 hold, 2 hide, any other code unknown, which does nothing);
// kNone where no raised key applies.
enum class FailureAction : uint8_t { kNone, kHold, kHide, kUnknown, kCount };

FailureAction FailureActionOf(uint32_t code);

// Its words, in the forms the front ends need:
//   word   what info lists and a check file names ("hold", "hide")
//   does   one element's doing ("holds where it was", "hides")
//   do     several elements' doing ("hold where they were", "hide")
//   state  what an element shows while the key is raised ("held", "hidden", "none")
struct FailureActionWords {
    const char* word;
    const char* does;
    const char* many_do;
    const char* state;
};
const FailureActionWords& WordsOf(FailureAction action);
// The action whose state word is `state` ("held", "hidden", "none"); false for another word.
bool FailureActionOfState(const char* state, FailureAction* action);
