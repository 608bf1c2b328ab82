// Fuzzes the gauge module verifier with arbitrary files, checked against
// every known gauge: it must stay inside the input and always give an
// outcome with something to say unless the file passes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "tools/pe_verify/module_expectations.h"
#include "tools/pe_verify/verify_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    uint32_t count = 0;
    const ModuleExpectation* const* modules = KnownModules(count);
    // The first byte picks the expectation, so one input covers one gauge.
    const char* module = size > 0 ? modules[data[0] % count]->gauge_name : "";
    const VerifyResult result = VerifyModuleBytes(bytes, module);
    if (result.outcome == VERIFY_UNREADABLE && result.error.empty()) abort();
    if (result.outcome == VERIFY_DIFFERENT && result.report.differences.empty()) abort();
    return 0;
}
