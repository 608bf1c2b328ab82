/*
 * Runs the whole verification of one module file held in memory. VerifyModuleBytes parses the
 * image and its tables, picks the expectation by gauge name, then hands everything to the checks
 * through one VerifyContext. The checks return nothing; they write to the shared report, and the
 * outcome follows from whether it lists differences.
 */
#include "tools/pe_verify/verify_module.h"

#include "tools/pe_verify/verify_context.h"

namespace {

// The gauge name the file's own records give, following Linkage to the header.
std::string GaugeNameInFile(const PeImage& image, const std::vector<PeExport>& exports) {
    uint32_t linkage = 0, header = 0, name = 0;
    std::string text;
    // The stored pointers are loaded addresses, so the image base is taken off before each read:
    // with base 0x10000000, a header at 0x10005020 is read at RVA 0x5024. The order matters, as
    // each test guards the subtraction after it. Any failure gives an empty name.
    if (!FindExport(exports, "Linkage", linkage) || !ReadRvaU32(image, linkage + 24, header) ||
        header < image.image_base || !ReadRvaU32(image, header - image.image_base + 4, name) ||
        name < image.image_base || !ReadRvaString(image, name - image.image_base, 256, text))
        return "";
    return text;
}

std::string KnownNames() {
    uint32_t count = 0;
    const ModuleExpectation* const* modules = KnownModules(count);
    std::string names;
    for (uint32_t i = 0; i < count; ++i) names += (i ? ", " : "") + std::string(modules[i]->gauge_name);
    return names;
}

}  // namespace

VerifyResult VerifyModuleBytes(std::vector<uint8_t> bytes, const std::string& module) {
    VerifyResult result;
    PeImage image;
    std::vector<PeExport> exports;
    std::string library_name;
    std::vector<PeImport> imports;
    PeRelocations relocations;
    std::vector<PeResource> resources;
    // ParsePeImage must run first because the other readers work on its image. The outcome starts
    // as VERIFY_UNREADABLE, so an early return needs only the error text.
    if (!ParsePeImage(std::move(bytes), image, result.error) || !ReadExports(image, exports, library_name, result.error) ||
        !ReadImports(image, imports, result.error) || !ReadRelocations(image, relocations, result.error) ||
        !ReadResources(image, resources, result.error))
        return result;

    result.gauge_name_in_file = GaugeNameInFile(image, exports);
    result.module = module.empty() ? result.gauge_name_in_file : module;
    const ModuleExpectation* expectation = FindModuleExpectation(result.module.c_str());
    if (expectation == nullptr) {
        result.error = (result.module.empty() ? std::string("no gauge name can be read through Linkage")
                                              : "unknown gauge \"" + result.module + "\"") +
                       "; name the module with --module (one of: " + KnownNames() + ")";
        return result;
    }
    // The context holds references to these locals and to result.report, so it must not outlive
    // this call.
    VerifyContext context{image, *expectation, exports, library_name, imports, relocations, resources, result.report};
    CheckFileFormat(context);
    CheckExports(context);
    CheckImports(context);
    CheckResources(context);
    CheckRecords(context);
    CheckInstructions(context);
    result.outcome = result.report.differences.empty() ? VERIFY_PASSED : VERIFY_DIFFERENT;
    return result;
}
