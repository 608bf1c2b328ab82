// Everything the checks share about one module file.
#pragma once

#include <string>
#include <vector>

#include "tools/pe_verify/module_expectations.h"
#include "tools/pe_verify/pe_image.h"
#include "tools/pe_verify/pe_resources.h"
#include "tools/pe_verify/pe_tables.h"
#include "tools/pe_verify/verify_report.h"

struct VerifyContext {
    const PeImage& image;
    const ModuleExpectation& module;
    const std::vector<PeExport>& exports;
    const std::string& library_name;  // as the export directory gives it
    const std::vector<PeImport>& imports;
    const PeRelocations& relocations;
    const std::vector<PeResource>& resources;
    VerifyReport& report;
};

// The checks, one file each, in the order a loader meets the things they check.
void CheckFileFormat(VerifyContext& context);
void CheckExports(VerifyContext& context);
void CheckImports(VerifyContext& context);
void CheckResources(VerifyContext& context);
void CheckRecords(VerifyContext& context);
void CheckInstructions(VerifyContext& context);

// The RVA of the export with this name, or false.
bool FindExport(const std::vector<PeExport>& exports, const char* name, uint32_t& rva);
