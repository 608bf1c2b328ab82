// Reading a compiled resource file (the .res format windres writes): a run of
// entries, each a header naming type, name and language, then the data.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ResourceEntry {
    const uint8_t* header;  // start of the entry; serves as its handle
    const uint8_t* data;
    uint32_t size;
    uint16_t language;
};

// Finds the entry whose type and name match (each an integer resource id, or
// a string compared without regard to ASCII case), of the preferred language
// (platform/resource_language.h) where there are several. Returns false when
// none matches or the table is malformed; never reads outside [table, table+length).
bool FindResourceEntry(const uint8_t* table, size_t length, const char* name, const char* type,
                       ResourceEntry* found);

// Decodes the entry whose header starts at `header` inside the table.
bool ReadResourceEntry(const uint8_t* table, size_t length, const uint8_t* header, ResourceEntry* entry);
