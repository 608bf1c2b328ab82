// One record of a module, read from the file at its loaded address, with
// checks field by field. Every byte a check names is marked; what no check
// names must be zero, and the relocation table must list exactly the
// non-null address fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pe_verify/verify_context.h"

enum AddressTarget { TARGET_CODE, TARGET_DATA };

struct RecordReader {
    VerifyContext* context = nullptr;
    std::string name;
    uint32_t address = 0;  // as loaded at the image base
    uint32_t size = 0;
    bool readable = false;
    std::vector<uint8_t> bytes;
    std::vector<bool> named;          // per byte: a check covered it
    std::vector<bool> address_field;  // per word: a non-null address
};

// Reads `size` bytes at `address`; reports and returns false when the record
// does not lie in initialised, writable data of the file.
bool OpenRecord(VerifyContext& context, const std::string& name, uint32_t address, uint32_t size, RecordReader& record);

uint32_t RecordWord(const RecordReader& record, uint32_t offset);

void ExpectWord(RecordReader& record, uint32_t offset, const char* field, uint32_t expected, bool hex = false);
void ExpectInt(RecordReader& record, uint32_t offset, const char* field, int32_t expected);
void ExpectDouble(RecordReader& record, uint32_t offset, const char* field, double expected);
void ExpectNull(RecordReader& record, uint32_t offset, const char* field);
// An address that must be set and point into code or data; returns it (0 when wrong).
uint32_t ExpectAddress(RecordReader& record, uint32_t offset, const char* field, AddressTarget target);

// Reports unnamed non-zero bytes and relocation entries that do not match
// the record's address fields.
void FinishRecord(RecordReader& record);

// True when the loaded address lies in a section of that kind.
bool AddressIn(const VerifyContext& context, uint32_t address, AddressTarget target);
