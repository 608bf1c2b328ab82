/*
 * Compares one fixed-layout record of a module with expected values and writes each mismatch to
 * the shared report. OpenRecord comes first: it finds the section, copies the bytes and sets
 * readable. The Expect functions then compare fields, marking the bytes they cover in named and
 * the non-null addresses in address_field. FinishRecord comes last, because it uses both maps to
 * judge what the field checks left over. When OpenRecord fails, readable stays false and the later
 * calls do nothing, so a misplaced record gives one difference instead of one per field.
 */
#include "tools/pe_verify/record_reader.h"

#include <cstring>
#include "encoding/little_endian.h"

namespace {

const uint32_t kSectionWritable = 0x80000000u;

// Marks a field as checked: its bytes are named, and it counts in the report.
void Name(RecordReader& record, uint32_t offset, uint32_t width) {
    ++record.context->report.fields_checked;
    for (uint32_t i = offset; i < offset + width && i < record.size; ++i) record.named[i] = true;
}

std::string Field(const RecordReader& record, const char* field) { return record.name + "." + field; }

}  // namespace

bool AddressIn(const VerifyContext& context, uint32_t address, AddressTarget target) {
    // Tested before the subtraction, which would wrap to a large RVA for an address below the
    // image base.
    if (address < context.image.image_base) return false;
    const PeSection* section = SectionOfRva(context.image, address - context.image.image_base);
    if (section == nullptr) return false;
    // TARGET_DATA accepts whatever section is not code, writable or not; OpenRecord is stricter
    // about where a record itself may lie.
    return target == TARGET_CODE ? IsCodeSection(*section) : !IsCodeSection(*section);
}

bool OpenRecord(VerifyContext& context, const std::string& name, uint32_t address, uint32_t size, RecordReader& record) {
    record = RecordReader{};
    record.context = &context;
    record.name = name;
    record.address = address;
    record.size = size;
    const uint32_t base = context.image.image_base;
    const uint32_t rva = address - base;
    // The rva above has wrapped when address is below base, so it is looked up only after this
    // comparison.
    const PeSection* section = address >= base ? SectionOfRva(context.image, rva) : nullptr;
    // A record supplied all zero may sit in zero-filled data; its fields are
    // checked all the same.
    const bool fits = section != nullptr && !IsCodeSection(*section) &&
                      (section->characteristics & (PE_SECTION_INITIALIZED_DATA | PE_SECTION_UNINITIALIZED_DATA)) != 0 &&
                      (section->characteristics & kSectionWritable) != 0 &&
                      static_cast<uint64_t>(rva - section->virtual_address) + size <= section->virtual_size;
    if (!fits) {
        context.report.Difference(name + " at " + HexText(address),
                                  "a " + std::to_string(size) + "-byte record in writable data",
                                  section ? "section " + section->name + " (or not all of it inside)"
                                          : "an address outside the module");
        return false;
    }
    record.bytes.resize(size);
    ReadRva(context.image, rva, record.bytes.data(), size);
    record.named.assign(size, false);
    // One flag per 4-byte word, rounded up: a 10-byte record gets 3.
    record.address_field.assign((size + 3) / 4, false);
    record.readable = true;
    return true;
}

uint32_t RecordWord(const RecordReader& record, uint32_t offset) {
    // A word that would run past the end reads as 0, so a caller cannot tell it from a stored
    // zero.
    if (!record.readable || offset + 4 > record.size) return 0;
    return ReadLe32(&record.bytes[offset]);
}

void ExpectWord(RecordReader& record, uint32_t offset, const char* field, uint32_t expected, bool hex) {
    if (!record.readable) return;
    Name(record, offset, 4);
    const uint32_t found = RecordWord(record, offset);
    if (found != expected)
        record.context->report.Difference(Field(record, field), hex ? HexText(expected) : std::to_string(expected),
                                          hex ? HexText(found) : std::to_string(found));
}

void ExpectInt(RecordReader& record, uint32_t offset, const char* field, int32_t expected) {
    if (!record.readable) return;
    Name(record, offset, 4);
    // Read as signed so that a stored 0xFFFFFFFF compares and prints as -1.
    const int32_t found = static_cast<int32_t>(RecordWord(record, offset));
    if (found != expected)
        record.context->report.Difference(Field(record, field), std::to_string(expected), std::to_string(found));
}

void ExpectDouble(RecordReader& record, uint32_t offset, const char* field, double expected) {
    if (!record.readable) return;
    Name(record, offset, 8);
    double found = 0;
    std::memcpy(&found, &record.bytes[offset], 8);
    // Compares bit patterns, not values: 0.0 and -0.0 differ, while a NaN matches one with the
    // same bits. The caller must keep offset + 8 within the record.
    if (std::memcmp(&found, &expected, 8) != 0)
        record.context->report.Difference(Field(record, field), NumberText(expected), NumberText(found));
}

void ExpectNull(RecordReader& record, uint32_t offset, const char* field) {
    if (!record.readable) return;
    Name(record, offset, 4);
    const uint32_t found = RecordWord(record, offset);
    if (found != 0) record.context->report.Difference(Field(record, field), "null", HexText(found));
}

uint32_t ExpectAddress(RecordReader& record, uint32_t offset, const char* field, AddressTarget target) {
    if (!record.readable) return 0;
    Name(record, offset, 4);
    const uint32_t found = RecordWord(record, offset);
    if (found == 0) {
        record.context->report.Difference(Field(record, field), "an address", "null");
        return 0;
    }
    // Marked before the target is checked, since a non-null address needs a relocation even when
    // it points to the wrong place. A null returns earlier and stays unmarked, so a relocation on
    // it is reported. Offsets should be multiples of 4: offset 24 sets word 6.
    record.address_field[offset / 4] = true;
    if (!AddressIn(*record.context, found, target)) {
        record.context->report.Difference(Field(record, field),
                                          target == TARGET_CODE ? "an address in code" : "an address in data",
                                          HexText(found));
        return 0;
    }
    return found;
}

void FinishRecord(RecordReader& record) {
    if (!record.readable) return;
    VerifyReport& report = record.context->report;
    for (uint32_t i = 0; i < record.size; ++i) {
        if (record.named[i] || record.bytes[i] == 0) continue;
        // One difference covers the rest of an unnamed run, zero bytes included. If bytes 4 to 11
        // are unnamed and byte 6 is the first non-zero one, the report says 6 to 11 and the scan
        // goes on after 11.
        uint32_t end = i;
        while (end + 1 < record.size && !record.named[end + 1]) ++end;
        report.Difference(record.name + " bytes " + std::to_string(i) + " to " + std::to_string(end), "0 (reserved)",
                          "a non-zero byte at " + std::to_string(i));
        i = end;
    }
    const uint32_t rva = record.address - record.context->image.image_base;
    for (uint32_t word = 0; word * 4 < record.size; ++word) {
        const bool relocated = record.context->relocations.highlow.count(rva + 4 * word) != 0;
        // Both directions count: an address field without a relocation, and a relocation on a word
        // that was not marked as an address.
        if (relocated == record.address_field[word]) continue;
        report.Difference(record.name + " byte " + std::to_string(4 * word) + " in the base relocation table",
                          record.address_field[word] ? "listed (an address field)" : "not listed (not an address)",
                          relocated ? "listed" : "not listed");
    }
}
