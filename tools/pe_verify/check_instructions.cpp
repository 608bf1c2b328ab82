// Every executable byte decodes to an instruction the Pentium (i586) has:
// the modules must run on every x86 the host ran on, so no MMX, SSE or later
// extension, and none of the P6 additions (cmov, fcmov, fcomi, fucomi,
// long nop, sysenter, ...). A linear sweep of each code section, skipping
// only the linker's constructor and destructor lists, which it leaves there.
#include <capstone/capstone.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/pe_verify/verify_context.h"

namespace {

// The i386, i486 and Pentium instructions, integer and x87, as the
// disassembler names them. Anything else is refused.
const char* const kPentiumInstructions[] = {
    // integer
    "aaa", "aad", "aam", "aas", "adc", "add", "and", "arpl", "bound", "bsf", "bsr", "bswap", "bt", "btc", "btr",
    "bts", "call", "cbw", "cdq", "clc", "cld", "cli", "clts", "cmc", "cmp", "cmpsb", "cmpsd", "cmpsw", "cmpxchg",
    "cmpxchg8b", "cpuid", "cwd", "cwde", "daa", "das", "dec", "div", "enter", "hlt", "idiv", "imul", "in", "inc",
    "insb", "insd", "insw", "int", "int1", "int3", "into", "invd", "invlpg", "iret", "iretd", "ja", "jae", "jb",
    "jbe", "jcxz", "je", "jecxz", "jg", "jge", "jl", "jle", "jmp", "jne", "jno", "jnp", "jns", "jo", "jp", "js",
    "lahf", "lar", "lcall", "ljmp", "lds", "lea", "leave", "les", "lfs", "lgdt", "lgs", "lidt", "lldt", "lmsw",
    "lodsb", "lodsd", "lodsw", "loop", "loope", "loopne", "lsl", "lss", "ltr", "mov", "movsb", "movsd", "movsw",
    "movsx", "movzx", "mul", "neg", "nop", "not", "or", "out", "outsb", "outsd", "outsw", "pop", "popal", "popaw",
    "popf", "popfd", "push", "pushal", "pushaw", "pushf", "pushfd", "rcl", "rcr", "rdmsr", "rdtsc", "ret", "retf",
    "rol", "ror", "rsm", "sahf", "sal", "sar", "sbb", "scasb", "scasd", "scasw", "seta", "setae", "setb", "setbe",
    "sete", "setg", "setge", "setl", "setle", "setne", "setno", "setnp", "setns", "seto", "setp", "sets", "sgdt",
    "shl", "shld", "shr", "shrd", "sidt", "sldt", "smsw", "stc", "std", "sti", "stosb", "stosd", "stosw", "str",
    "sub", "test", "verr", "verw", "wait", "wbinvd", "wrmsr", "xadd", "xchg", "xlatb", "xor",
    // x87
    "f2xm1", "fabs", "fadd", "faddp", "fbld", "fbstp", "fchs", "fcom", "fcomp", "fcompp", "fcos", "fdecstp",
    "fdiv", "fdivp", "fdivr", "fdivrp", "ffree", "fiadd", "ficom", "ficomp", "fidiv", "fidivr", "fild", "fimul",
    "fincstp", "fist", "fistp", "fisub", "fisubr", "fld", "fld1", "fldcw", "fldenv", "fldl2e", "fldl2t", "fldlg2",
    "fldln2", "fldpi", "fldz", "fmul", "fmulp", "fnclex", "fninit", "fnop", "fnsave", "fnstcw", "fnstenv",
    "fnstsw", "fpatan", "fprem", "fprem1", "fptan", "frndint", "frstor", "fscale", "fsin", "fsincos", "fsqrt",
    "fst", "fstp", "fsub", "fsubp", "fsubr", "fsubrp", "ftst", "fucom", "fucomp", "fucompp", "fxam", "fxch",
    "fxtract", "fyl2x", "fyl2xp1",
};

bool InPentiumSet(const char* name) {
    for (const char* known : kPentiumInstructions)
        if (std::strcmp(known, name) == 0) return true;
    return false;
}

bool IsExtensionRegister(uint16_t reg) {
    return (reg >= X86_REG_MM0 && reg <= X86_REG_MM7) || (reg >= X86_REG_XMM0 && reg <= X86_REG_XMM31) ||
           (reg >= X86_REG_YMM0 && reg <= X86_REG_YMM31) || (reg >= X86_REG_ZMM0 && reg <= X86_REG_ZMM31);
}

// Names in the Pentium set that also stand for later instructions: the SSE2
// `movsd`, and `nop` with an operand, the P6's long form (0F 1F).
bool BeyondPentium(const cs_insn& insn, const char* name) {
    if (name == nullptr || !InPentiumSet(name)) return true;
    const cs_detail& detail = *insn.detail;
    for (uint8_t i = 0; i < detail.groups_count; ++i) {
        const uint8_t group = detail.groups[i];
        if (group >= X86_GRP_VM && group != X86_GRP_MODE32 && group != X86_GRP_NOT64BITMODE && group != X86_GRP_FPU)
            return true;
    }
    for (uint8_t i = 0; i < detail.x86.op_count; ++i) {
        const cs_x86_op& op = detail.x86.operands[i];
        if (op.type == X86_OP_REG && IsExtensionRegister(static_cast<uint16_t>(op.reg))) return true;
    }
    return insn.id == X86_INS_NOP && detail.x86.opcode[0] == 0x0F;
}

// The length of a linker constructor or destructor list at `at`: a word -1,
// relocated addresses, a word 0; 0 when there is none.
uint32_t ConstructorListLength(const VerifyContext& context, uint32_t rva, uint32_t end) {
    uint32_t word = 0;
    if (rva % 4 != 0 || !ReadRvaU32(context.image, rva, word) || word != 0xFFFFFFFFu) return 0;
    uint32_t at = rva + 4;
    while (at + 4 <= end && context.relocations.highlow.count(at)) at += 4;
    if (at + 4 > end || !ReadRvaU32(context.image, at, word) || word != 0) return 0;
    return at + 4 - rva;
}

class Disassembler {
public:
    Disassembler() {
        if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle_) == CS_ERR_OK) {
            cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
            insn_ = cs_malloc(handle_);
        }
    }
    ~Disassembler() {
        if (insn_) cs_free(insn_, 1);
        if (handle_) cs_close(&handle_);
    }
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    bool ready() const { return insn_ != nullptr; }
    const char* Name(const cs_insn& insn) const { return cs_insn_name(handle_, insn.id); }
    // The one instruction at the start of `code`, or null when none decodes.
    const cs_insn* Decode(const uint8_t* code, size_t size, uint64_t address) {
        return cs_disasm_iter(handle_, &code, &size, &address, insn_) ? insn_ : nullptr;
    }

private:
    csh handle_ = 0;
    cs_insn* insn_ = nullptr;
};

std::string Listing(const cs_insn& insn) {
    std::string text = insn.mnemonic;
    if (insn.op_str[0]) text += std::string(" ") + insn.op_str;
    return text;
}

// What a sweep found: instructions decoded, and those refused (undecodable
// bytes and instructions beyond the Pentium).
struct SweepCount {
    uint32_t decoded = 0;
    uint32_t refused = 0;
    bool complete = true;  // false when the sweep could not cover the whole section
};

SweepCount SweepSection(VerifyContext& context, Disassembler& disassembler, const PeSection& section) {
    SweepCount count;
    // Only the bytes the file supplies are swept: the rest of the section is
    // zero fill, which decodes as i586 code anyway, and a forged virtual size
    // must not make the verifier allocate gigabytes.
    const uint32_t mapped = section.virtual_size != 0 ? section.virtual_size : section.raw_size;
    const uint32_t length = std::min(mapped, section.raw_size);
    const uint32_t start = section.virtual_address;
    if (uint64_t(start) + length > UINT32_MAX) {
        context.report.Difference("section " + section.name, "code to disassemble", "a section past the 4 GiB address space");
        count.complete = false;
        return count;
    }
    const uint32_t end = start + length;
    std::vector<uint8_t> code(length);
    if (!ReadRva(context.image, start, code.data(), length)) {
        context.report.Difference("section " + section.name, "code to disassemble", "bytes outside the file");
        count.complete = false;
        return count;
    }
    const uint32_t base = context.image.image_base;
    uint32_t& refused = count.refused;
    const uint32_t kMostListed = 64;  // a file of data in a code section would bury the report
    for (uint32_t at = start; at < end;) {
        if (uint32_t list = ConstructorListLength(context, at, end)) {
            at += list;
            continue;
        }
        const cs_insn* insn = disassembler.Decode(&code[at - start], end - at, uint64_t(base) + at);
        const std::string where = "instruction at " + HexText(uint64_t(base) + at) + " (section " + section.name + ")";
        if (insn == nullptr) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "%02X", code[at - start]);
            context.report.Difference(where, "an i586 instruction", std::string("undecodable byte ") + byte);
            ++refused;
            ++at;
        } else {
            ++count.decoded;
            if (BeyondPentium(*insn, disassembler.Name(*insn))) {
                context.report.Difference(where, "an i586 (Pentium) instruction", "\"" + Listing(*insn) + "\"");
                ++refused;
            }
            at += insn->size;
        }
        if (refused == kMostListed) {
            context.report.Difference("section " + section.name, "i586 code", "more refused instructions (listing stopped)");
            count.complete = false;
            return count;
        }
    }
    return count;
}

}  // namespace

void CheckInstructions(VerifyContext& context) {
    VerifyReport& report = context.report;
    const size_t before = report.differences.size();
    Disassembler disassembler;
    if (!disassembler.ready()) {
        report.Difference("code", "disassembled", "the disassembler could not be opened");
        report.Checked("instructions", "none decoded", before);
        return;
    }
    SweepCount total;
    std::string sections;
    for (const PeSection& section : context.image.sections) {
        if (!IsCodeSection(section)) continue;
        const SweepCount count = SweepSection(context, disassembler, section);
        total.decoded += count.decoded;
        total.refused += count.refused;
        total.complete &= count.complete;
        sections += (sections.empty() ? " in " : " and ") + section.name;
    }
    // "all i586" only for a sweep that covered every code byte and refused none.
    std::string text = std::to_string(total.decoded) + " decoded" + (sections.empty() ? " (no code section)" : sections);
    if (total.refused != 0) text += ", " + std::to_string(total.refused) + " refused";
    else if (!total.complete) text += ", sweep incomplete";
    else if (total.decoded != 0) text += ", all i586";
    report.Checked("instructions", text, before);
}
