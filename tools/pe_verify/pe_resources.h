// The resource tree of a PE32 image, flattened to one entry per
// (type, name, language), and the version block inside an RT_VERSION entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/pe_verify/pe_image.h"

// A resource type or name: a number, or a string when `text` is set.
struct ResourceKey {
    bool is_text = false;
    uint32_t id = 0;
    std::string text;  // upper case as stored; ASCII only in our modules
};

struct PeResource {
    ResourceKey type;
    ResourceKey name;
    uint32_t language;
    uint32_t data_rva;
    uint32_t size;
};

enum : uint32_t {
    RESOURCE_TYPE_BITMAP = 2,
    RESOURCE_TYPE_VERSION = 16,
};

bool ReadResources(const PeImage& image, std::vector<PeResource>& resources, std::string& error);

// "2", "\"WAV\"": how a key is named in messages.
std::string DescribeKey(const ResourceKey& key);

struct VersionBlock {
    uint32_t signature = 0;
    uint32_t file_version_ms = 0, file_version_ls = 0;
    uint32_t product_version_ms = 0, product_version_ls = 0;
    uint32_t flags_mask = 0, flags = 0, os = 0, type = 0, subtype = 0, date_ms = 0, date_ls = 0;
    // String tables by their key ("040904b0"), each mapping names to values.
    std::map<std::string, std::map<std::string, std::string>> string_tables;
    std::vector<uint32_t> translations;  // language in the low half, code page in the high half
};

// Parses the bytes of an RT_VERSION resource.
bool ParseVersionBlock(const std::vector<uint8_t>& data, VersionBlock& block, std::string& error);
