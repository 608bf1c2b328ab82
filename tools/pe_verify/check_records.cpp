// The records as the host reads them: from Linkage through the loaded
// addresses to the header, the element chain, its lists and tables, and the
// records only the gauge routines' code refers to.
#include <map>
#include <set>

#include "tools/pe_verify/record_reader.h"
#include "encoding/little_endian.h"

namespace {

// Follows the module's records by address from two exports and compares them field by field with
// what the module is expected to hold. ImportTable stands alone; Linkage gives the header, the
// header gives the first element list, and from there lists and elements alternate until the chain
// ends. One SharedRecords travels through the calls, collecting the spans already read, the
// addresses of labels that elements may share, and the facts for the summary line. The chain must
// be walked before the code-referenced data is searched, because that search skips addresses
// inside recorded spans.
const uint32_t kLinkageSize = 32, kImportTableSize = 16, kHeaderSize = 88;
const uint32_t kStaticSize = 80, kNeedleSize = 224, kIconSize = 136;
const uint32_t kVarSize = 28, kEntrySize = 24, kFailureSize = 12, kMouseSize = 44;
const uint32_t kMaxNameLength = 256;

// Records the module supplies once but elements may share: the address each
// label was first found at.
struct SharedRecords {
    // Holds failure lists, calibration tables and value callbacks together, so two labels of
    // different sorts may not share an address either. The first address seen for a label stays
    // the reference; a later mismatch does not replace it.
    std::map<std::string, uint32_t> by_label;
    // Addresses here include the image base, like the targets from CodeReferencedData they are
    // compared with; subtract image_base before a read by RVA.
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // every record read: address, size
    // For the report: what was read, as the file has it.
    std::vector<std::string> elements;   // names of the elements read
    std::vector<std::string> variables;  // "0x94 (LampIcon)": every variable the module binds
    uint32_t failure_lists = 0, calibration_tables = 0, mouse_rects = 0;
};

// Same label, same address; different labels, different addresses. True
// when this is the label's first appearance.
bool Share(VerifyContext& context, SharedRecords& shared, const std::string& what, const std::string& label,
           uint32_t address) {
    // With label T first seen at A, the call returns true and the caller goes on to the contents.
    // A second T at A returns false without a report, so shared contents are compared once. A
    // second T at B is reported and also returns false, so the bytes at B are not compared.
    const auto known = shared.by_label.find(label);
    if (known != shared.by_label.end()) {
        if (known->second != address) context.report.Difference(what, "the address of " + label + " " + HexText(known->second), HexText(address));
        return false;
    }
    // The map is keyed by label, so finding another label at this address takes a scan. A clash is
    // reported, yet the label is still entered below and true returned, so the record is also
    // compared with this label's own expectation.
    for (const auto& other : shared.by_label)
        if (other.second == address)
            context.report.Difference(what, label + ", a record of its own", "the address of " + other.first);
    shared.by_label[label] = address;
    return true;
}

// The list holds wanted.count records and a closing one whose key and action are zero. With two
// records expected, 36 bytes are opened and the records at 0, 12 and 24 are compared, the last
// against zeros.
void CheckFailureList(VerifyContext& context, SharedRecords& shared, const ExpectedFailureList& wanted, uint32_t address) {
    RecordReader list;
    if (!OpenRecord(context, wanted.label, address, (wanted.count + 1) * kFailureSize, list)) return;
    ++shared.failure_lists;
    for (uint32_t i = 0; i <= wanted.count; ++i) {
        const uint32_t at = i * kFailureSize;
        const std::string key = "[" + std::to_string(i) + "].key", action = "[" + std::to_string(i) + "].action";
        // The loop runs one step past the expected records; the test keeps it from reading
        // records[count] and supplies the closing zero.
        ExpectWord(list, at, key.c_str(), i < wanted.count ? wanted.records[i].key : 0);
        ExpectWord(list, at + 4, action.c_str(), i < wanted.count ? wanted.records[i].action : 0);
    }
    FinishRecord(list);
    shared.spans.push_back({address, list.size});
}

// Unlike a failure list, the table has no closing entry: its length comes from calibration_count,
// the number CheckElement also expects in table_count. The expected values are the module's one
// calibration array whatever the label, which serves for naming. Entry 2 starts at byte 48, with x
// at 48, y at 52 and the double at 56.
void CheckCalibration(VerifyContext& context, SharedRecords& shared, const std::string& label, uint32_t address) {
    const ModuleExpectation& module = context.module;
    RecordReader table;
    if (!OpenRecord(context, label, address, module.calibration_count * kEntrySize, table)) return;
    ++shared.calibration_tables;
    for (uint32_t i = 0; i < module.calibration_count; ++i) {
        const std::string entry = "[" + std::to_string(i) + "]";
        ExpectInt(table, i * kEntrySize, (entry + ".x").c_str(), module.calibration[i].x);
        ExpectInt(table, i * kEntrySize + 4, (entry + ".y").c_str(), module.calibration[i].y);
        ExpectDouble(table, i * kEntrySize + 8, (entry + ".value").c_str(), module.calibration[i].value);
    }
    FinishRecord(table);
    shared.spans.push_back({address, table.size});
}

// The fields every element starts with. Returns the address of its next list.
uint32_t CheckElementHeader(RecordReader& element, const ExpectedElement& wanted, bool has_next, uint32_t header,
                            SharedRecords& shared) {
    VerifyContext& context = *element.context;
    ExpectWord(element, 0, "element_type", wanted.kind);
    ExpectWord(element, 4, "resource_id", wanted.resource_id);
    ExpectInt(element, 8, "position_x", wanted.position_x);
    ExpectInt(element, 12, "position_y", wanted.position_y);
    ExpectInt(element, 24, "pivot_x", wanted.pivot_x);
    ExpectInt(element, 28, "pivot_y", wanted.pivot_y);
    const uint32_t gauge = ExpectAddress(element, 32, "gauge", TARGET_DATA);
    if (gauge != 0 && gauge != header)
        context.report.Difference(element.name + ".gauge", "the GaugeHeader " + HexText(header), HexText(gauge));
    // Stays zero for the last element, and CheckElementChain takes zero as the end of the chain.
    uint32_t next = 0;
    if (has_next) next = ExpectAddress(element, 40, "next", TARGET_DATA);
    else ExpectNull(element, 40, "next");
    if (wanted.failures == nullptr) {
        ExpectNull(element, 44, "failures");
    } else {
        const uint32_t failures = ExpectAddress(element, 44, "failures", TARGET_DATA);
        if (failures != 0 && Share(context, shared, element.name + ".failures", wanted.failures->label, failures))
            CheckFailureList(context, shared, *wanted.failures, failures);
    }
    ExpectWord(element, 48, "image_flags", wanted.image_flags, true);
    return next;
}

// Needles and icons keep the variable and the callback at the same offsets, so both kinds come
// through here. The callback at 88 follows the 28 bytes (kVarSize) of the variable that starts at
// 60.
void CheckVarAndCallback(RecordReader& element, const ExpectedElement& wanted, SharedRecords& shared) {
    ExpectWord(element, 60, "var.var_id", wanted.var_id, true);
    shared.variables.push_back(HexText(RecordWord(element, 60)) + " (" + element.name + ")");
    const uint32_t callback = ExpectAddress(element, 88, "value_callback", TARGET_CODE);
    // The routine's address is compared, not its code, so there are no contents to check and
    // Share's result is not used.
    if (callback != 0) Share(*element.context, shared, element.name + ".value_callback", wanted.callback, callback);
}

uint32_t CheckElement(VerifyContext& context, SharedRecords& shared, const ExpectedElement& wanted, uint32_t address,
                      bool has_next, uint32_t header) {
    // The layout is chosen by the expected kind, not by the element_type in the file. A wrong type
    // is thus one difference at offset 0, while the remaining fields are still read at the offsets
    // of the expected kind.
    const uint32_t size = wanted.kind == KIND_NEEDLE ? kNeedleSize : wanted.kind == KIND_ICON ? kIconSize : kStaticSize;
    RecordReader element;
    if (!OpenRecord(context, wanted.name, address, size, element)) return 0;
    // Entered before the fields are compared, so an element with wrong fields still counts as
    // known when code-referenced data is searched.
    shared.spans.push_back({address, size});
    shared.elements.push_back(wanted.name);
    const uint32_t next = CheckElementHeader(element, wanted, has_next, header, shared);
    if (wanted.kind == KIND_STATIC_IMAGE) {
        ExpectNull(element, 60, "image");
    } else if (wanted.kind == KIND_ICON) {
        CheckVarAndCallback(element, wanted, shared);
        ExpectWord(element, 112, "state_count", wanted.state_count);
    } else {
        CheckVarAndCallback(element, wanted, shared);
        ExpectInt(element, 104, "aux_point_x", wanted.aux_point_x);
        ExpectInt(element, 108, "aux_point_y", wanted.aux_point_y);
        // Pointer and count go together: without a table both must be zero, with one the count
        // must be calibration_count.
        if (wanted.table == nullptr) {
            ExpectNull(element, 112, "table");
            ExpectWord(element, 116, "table_count", 0);
        } else {
            const uint32_t table = ExpectAddress(element, 112, "table", TARGET_DATA);
            ExpectWord(element, 116, "table_count", context.module.calibration_count);
            if (table != 0 && Share(context, shared, element.name + ".table", wanted.table, table))
                CheckCalibration(context, shared, wanted.table, table);
        }
        ExpectDouble(element, 140, "current_angle", 0.0);
    }
    FinishRecord(element);
    return next;
}

// An ElementList of exactly one element; returns that element's address.
uint32_t CheckElementList(VerifyContext& context, SharedRecords& shared, const std::string& name, uint32_t address) {
    RecordReader list;
    if (!OpenRecord(context, name, address, 8, list)) return 0;
    shared.spans.push_back({address, 8});
    const uint32_t element = ExpectAddress(list, 0, "[0]", TARGET_DATA);
    ExpectNull(list, 4, "[1] (end of list)");
    FinishRecord(list);
    return element;
}

// Alternates between list and element: a list yields one element, and that element's next field
// yields the following list. With three elements expected, the first two must have a next list and
// the third a null. The walk stops early when an address is missing, so the elements beyond the
// break are not reported one by one.
void CheckElementChain(VerifyContext& context, SharedRecords& shared, uint32_t top_list, uint32_t header) {
    const ModuleExpectation& module = context.module;
    std::set<uint32_t> seen;
    uint32_t list = top_list;
    std::string list_name = "top ElementList";
    for (uint32_t i = 0; i < module.element_count && list != 0; ++i) {
        const ExpectedElement& wanted = module.elements[i];
        const uint32_t element = CheckElementList(context, shared, list_name, list);
        if (element == 0) return;
        // An element that links back to an earlier one would be compared with the expectation of a
        // later one and fill the report with misleading differences, so the walk ends at the first
        // repeat.
        if (!seen.insert(element).second) {
            context.report.Difference(list_name + "[0]", std::string("a new element, ") + wanted.name,
                                      "an element already in the chain at " + HexText(element));
            return;
        }
        list = CheckElement(context, shared, wanted, element, i + 1 < module.element_count, header);
        list_name = std::string(wanted.name) + ".next";
    }
}

// Data addresses that the code refers to through its relocated words: where
// the gauge routines find the records no other record points at.
std::vector<uint32_t> CodeReferencedData(const VerifyContext& context) {
    // The set drops repeated references and sorts the addresses. The searches that take the first
    // match therefore take the lowest address, whatever the order of the relocations.
    std::set<uint32_t> targets;
    for (uint32_t rva : context.relocations.highlow) {
        const PeSection* section = SectionOfRva(context.image, rva);
        uint32_t target = 0;
        if (section == nullptr || !IsCodeSection(*section) || !ReadRvaU32(context.image, rva, target)) continue;
        if (AddressIn(context, target, TARGET_DATA)) targets.insert(target);
    }
    return {targets.begin(), targets.end()};
}

bool InsideKnownRecord(const SharedRecords& shared, uint32_t address) {
    // The first test keeps the subtraction from wrapping, and comparing the difference avoids
    // adding address and size, which could overflow. For a span at 0x1000 of 88 bytes, 0x1057 is
    // inside and 0x1058 is not.
    for (const auto& span : shared.spans)
        if (address >= span.first && address - span.first < span.second) return true;
    return false;
}

// The list is recognised by its first entry: a type of 1 at offset 0 and a cursor of all ones, -1,
// at offset 20. The lowest matching address outside the known spans is taken, and the rectangles
// are then compared from there as one contiguous array.
void CheckMouseList(VerifyContext& context, SharedRecords& shared, const std::vector<uint32_t>& referenced) {
    const ModuleExpectation& module = context.module;
    uint32_t found = 0;
    for (uint32_t address : referenced) {
        uint32_t type = 0, cursor = 0;
        const uint32_t rva = address - context.image.image_base;
        if (InsideKnownRecord(shared, address) || !ReadRvaU32(context.image, rva, type) ||
            !ReadRvaU32(context.image, rva + 20, cursor))
            continue;
        if (type == 1 && cursor == 0xFFFFFFFFu) {
            found = address;
            break;
        }
    }
    if (found == 0) {
        context.report.Difference("MouseList", "a parent record that the gauge routines pass to the host", "none");
        return;
    }
    RecordReader list;
    if (!OpenRecord(context, "MouseList", found, module.mouse_count * kMouseSize, list)) return;
    shared.mouse_rects = module.mouse_count;
    for (uint32_t i = 0; i < module.mouse_count; ++i) {
        const ExpectedMouseRect& r = module.mouse_list[i];
        const uint32_t at = i * kMouseSize;
        const std::string p = "[" + std::to_string(i) + "].";
        ExpectWord(list, at, (p + "rect_type").c_str(), r.rect_type);
        ExpectInt(list, at + 4, (p + "box_x").c_str(), r.box_x);
        ExpectInt(list, at + 8, (p + "box_y").c_str(), r.box_y);
        ExpectInt(list, at + 12, (p + "box_w").c_str(), r.box_w);
        ExpectInt(list, at + 16, (p + "box_h").c_str(), r.box_h);
        ExpectInt(list, at + 20, (p + "cursor").c_str(), r.cursor);
        ExpectWord(list, at + 24, (p + "help_id").c_str(), r.help_id, true);
        ExpectWord(list, at + 28, (p + "event_flags").c_str(), r.event_flags, true);
        ExpectWord(list, at + 32, (p + "event_id").c_str(), r.event_id, true);
        ExpectNull(list, at + 36, (p + "mouse_function").c_str());
        ExpectNull(list, at + 40, (p + "function_data").c_str());
    }
    FinishRecord(list);
}

// Standalone variables are bound by code only; look for a referenced record
// holding just the variable id.
void CheckStandaloneVars(VerifyContext& context, SharedRecords& shared, const std::vector<uint32_t>& referenced) {
    // A candidate is 28 bytes that start with the wanted id and are zero from byte 4 on. So plain
    // a pattern could also occur inside an element, which is why known spans are skipped.
    const ModuleExpectation& module = context.module;
    // Addresses already matched, so two expected variables with the same id need two records in
    // the file.
    std::set<uint32_t> taken;
    for (uint32_t v = 0; v < module.standalone_var_count; ++v) {
        const ExpectedStandaloneVar& wanted = module.standalone_vars[v];
        uint32_t found = 0;
        for (uint32_t address : referenced) {
            uint8_t bytes[kVarSize];
            if (taken.count(address) || InsideKnownRecord(shared, address) ||
                !RvaInFileData(context.image, address - context.image.image_base, kVarSize) ||
                !ReadRva(context.image, address - context.image.image_base, bytes, kVarSize))
                continue;
            bool match = ReadLe32(bytes) == wanted.var_id;
            for (uint32_t i = 4; i < kVarSize; ++i) match &= bytes[i] == 0;
            if (match) {
                found = address;
                break;
            }
        }
        if (found == 0) {
            context.report.Difference(wanted.name, "a ModuleVar of var_id " + HexText(wanted.var_id) + " bound by the code",
                                      "none");
            continue;
        }
        taken.insert(found);
        RecordReader var;
        if (!OpenRecord(context, wanted.name, found, kVarSize, var)) continue;
        ExpectWord(var, 0, "var_id", wanted.var_id, true);
        shared.variables.push_back(HexText(RecordWord(var, 0)) + " (" + wanted.name + ", standalone)");
        FinishRecord(var);
    }
}

// Every record from the two exports on; `read` names the frame's records read.
void CheckFromExports(VerifyContext& context, SharedRecords& shared, std::vector<std::string>& read) {
    // The two exports are independent: trouble with ImportTable does not keep Linkage from being
    // read. From Linkage to the header each step needs the address from the one before, so a
    // failure there returns early and the mouse list and standalone variables are not looked for.
    const ModuleExpectation& module = context.module;
    const uint32_t base = context.image.image_base;
    uint32_t import_rva = 0, linkage_rva = 0;
    if (FindExport(context.exports, "ImportTable", import_rva)) {
        RecordReader imports;
        if (OpenRecord(context, "ImportTable", base + import_rva, kImportTableSize, imports)) {
            ExpectWord(imports, 0, "[0].import_id", 0x0F, true);
            ExpectNull(imports, 4, "[0].import_ptr");
            ExpectWord(imports, 8, "[1].import_id", 0);
            ExpectNull(imports, 12, "[1].import_ptr");
            FinishRecord(imports);
            shared.spans.push_back({imports.address, kImportTableSize});
            read.push_back("ImportTable");
        }
    }
    if (!FindExport(context.exports, "Linkage", linkage_rva)) return;  // already reported
    RecordReader linkage;
    if (!OpenRecord(context, "Linkage", base + linkage_rva, kLinkageSize, linkage)) return;
    shared.spans.push_back({linkage.address, kLinkageSize});
    read.push_back("Linkage");
    ExpectWord(linkage, 0, "module_id", 0x13, true);
    ExpectAddress(linkage, 4, "module_start", TARGET_CODE);
    ExpectAddress(linkage, 8, "module_stop", TARGET_CODE);
    // The gauge list lies inside Linkage itself: one header address, then a null, so the module
    // must hold exactly one gauge.
    const uint32_t header_address = ExpectAddress(linkage, 24, "gauges[0]", TARGET_DATA);
    ExpectNull(linkage, 28, "gauges[1] (end of list)");
    FinishRecord(linkage);
    if (header_address == 0) return;

    RecordReader header;
    if (!OpenRecord(context, "GaugeHeader", header_address, kHeaderSize, header)) return;
    shared.spans.push_back({header_address, kHeaderSize});
    ExpectWord(header, 0, "version", 610);
    const uint32_t name = ExpectAddress(header, 4, "gauge_name", TARGET_DATA);
    std::string text;
    const bool name_read = name != 0 && ReadRvaString(context.image, name - base, kMaxNameLength, text);
    if (name != 0 && (!name_read || text != module.gauge_name))
        context.report.Difference("GaugeHeader.gauge_name", std::string("\"") + module.gauge_name + "\"", "\"" + text + "\"");
    read.push_back(name_read ? "GaugeHeader \"" + text + "\"" : "GaugeHeader");
    const uint32_t top_list = ExpectAddress(header, 8, "elements", TARGET_DATA);
    const char* const routines[] = {"gauge_query",    "gauge_install", "gauge_initialize", "gauge_update",
                                    "gauge_generate", "gauge_draw",    "gauge_kill"};
    std::map<uint32_t, const char*> routine_at;
    for (uint32_t i = 0; i < 7; ++i) {
        const uint32_t address = ExpectAddress(header, 12 + 4 * i, routines[i], TARGET_CODE);
        if (address == 0) continue;
        // The map keeps the latest routine for an address, so if three share one, the second is
        // reported against the first and the third against the second.
        if (routine_at.count(address))
            context.report.Difference(std::string("GaugeHeader.") + routines[i], "a routine of its own",
                                      std::string("the address of ") + routine_at[address]);
        routine_at[address] = routines[i];
    }
    ExpectWord(header, 44, "default_width", module.default_width);
    FinishRecord(header);

    // A missing element list does not stop the searches below, which start from the code and not
    // from the chain.
    if (top_list != 0) CheckElementChain(context, shared, top_list, header_address);
    const std::vector<uint32_t> referenced = CodeReferencedData(context);
    CheckMouseList(context, shared, referenced);
    CheckStandaloneVars(context, shared, referenced);
}

std::string Counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

void CheckRecords(VerifyContext& context) {
    VerifyReport& report = context.report;
    const size_t before = report.differences.size();
    // The counter runs over the whole report, so its start value is kept and subtracted to count
    // the fields of this check alone.
    const uint32_t fields_before = report.fields_checked;
    SharedRecords shared;
    std::vector<std::string> read;
    CheckFromExports(context, shared, read);

    std::string text = read.empty() ? "none read" : Joined(read);
    if (!shared.elements.empty())
        text += ", " + Counted(shared.elements.size(), "element", "elements") + " (" + Joined(shared.elements) + ")";
    if (shared.failure_lists) text += ", " + Counted(shared.failure_lists, "failure list", "failure lists");
    if (shared.calibration_tables) text += ", " + Counted(shared.calibration_tables, "calibration table", "calibration tables");
    if (shared.mouse_rects) text += ", MouseList (" + Counted(shared.mouse_rects, "rectangle", "rectangles") + ")";
    // Variables are mentioned even when there are none, unlike the counts above, which are left
    // out at zero.
    text += "; variables bound: " + (shared.variables.empty() ? std::string("none") : Joined(shared.variables));
    text += "; " + std::to_string(report.fields_checked - fields_before) +
            " fields checked one by one, reserved bytes and relocations with them";
    report.Checked("records", text, before);
}
