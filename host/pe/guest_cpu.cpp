/*
 * Runs 32-bit x86 code in the Unicorn emulator, over guest memory that is mmapped in the host and
 * shared with it. A call goes through Invoke, which guards nesting and registers, then Enter,
 * which builds a stack frame, then Run, which emulates until something halts. Host services are
 * reached through traps: addresses in a page of HLT bytes, where the place of the halt tells Run
 * which trap was called. The guest function's own return lands on one too, the sentinel. A handler
 * may call back into the guest, and such nested calls share the outermost call's instruction
 * budget.
 */
#include "host/pe/guest_cpu.h"
#include "encoding/hex_text.h"
#include "host/backend/call_stop.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPage = 0x1000;

// Guest memory the CPU keeps for itself.
constexpr uint32_t kHeapBase = 0x7E000000;
constexpr uint32_t kHeapSize = 0x01000000;
// One byte of this page stands for one trap, and the heap ends right where it begins: 0x7E000000 +
// 0x01000000.
constexpr uint32_t kStubBase = 0x7F000000;
constexpr uint32_t kStubSize = kPage;
constexpr uint32_t kStackBottom = 0x7F100000;
constexpr uint32_t kStackTop = 0x7F200000;
constexpr uint32_t kTebAddress = 0x7F200000;
constexpr uint32_t kGdtAddress = 0x7F201000;

constexpr uint8_t kHlt = 0xF4;
constexpr uint32_t kMaxTrapArgs = 8;

// Windows' start-up values: 53-bit x87 precision would make doubles differ
// from the SSE results, so the x87 runs at its full 64 bits as on Windows.
constexpr uint16_t kFpuControl = 0x27F;
constexpr uint32_t kMxcsr = 0x1F80;

// Flat segment selectors, all ring 0.
constexpr uint16_t kCodeSelector = 0x08;
constexpr uint16_t kDataSelector = 0x10;
constexpr uint16_t kTebSelector = 0x18;

// A segment descriptor with its accessed bit set, so that loading it never
// makes the CPU write the table.
uint64_t Descriptor(uint32_t base, uint32_t limit, uint8_t access, bool pages) {
    // The limit and base are scattered over the 64 bits. For the thread block, base 0x7F200000,
    // limit 0xFFF, access 0x93 and byte granularity give 0x7F40932000000FFF.
    uint64_t d = 0;
    d |= limit & 0xFFFFull;
    d |= uint64_t(base & 0xFFFFFF) << 16;
    d |= uint64_t(access) << 40;
    d |= uint64_t((limit >> 16) & 0xF) << 48;
    d |= uint64_t(pages ? 0xC : 0x4) << 52;  // 32-bit, page or byte granularity
    d |= uint64_t(base >> 24) << 56;
    return d;
}

uint32_t UnicornAccess(uint32_t access) {
    uint32_t perms = 0;
    if (access & GUEST_READ) perms |= UC_PROT_READ;
    if (access & GUEST_WRITE) perms |= UC_PROT_WRITE;
    if (access & GUEST_EXECUTE) perms |= UC_PROT_EXEC;
    return perms;
}

}  // namespace

GuestCpu::GuestCpu() : heap_(kHeapBase, kHeapSize) {}

std::unique_ptr<GuestCpu> GuestCpu::Create(std::string* error) {
    std::unique_ptr<GuestCpu> cpu(new GuestCpu());
    uc_err err = uc_open(UC_ARCH_X86, UC_MODE_32, &cpu->uc_);
    if (err != UC_ERR_OK) {
        // Keeps the destructor from closing a handle that was never opened.
        cpu->uc_ = nullptr;
        *error = std::string("cannot open the x86 emulator: ") + uc_strerror(err);
        return nullptr;
    }
    if (!cpu->SetUp(error)) return nullptr;
    return cpu;
}

GuestCpu::~GuestCpu() {
    // The emulator works directly on the mmapped memory, so it is closed before that memory goes.
    if (uc_) uc_close(uc_);
    for (const Region& r : regions_) munmap(r.host, r.size);
}

uint8_t* GuestCpu::Map(uint32_t address, uint32_t size, uint32_t access, std::string* error) {
    // Whole pages, as Unicorn requires: 0x1234 becomes 0x2000.
    size = (size + kPage - 1) & ~(kPage - 1);
    void* host = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (host == MAP_FAILED) {
        *error = "out of memory mapping " + HexText(size) + " bytes of guest memory";
        return nullptr;
    }
    // The access bits bind the guest; the host's own mapping stays writable, which is how SetUp
    // fills the stubs and the descriptor table that the guest may not write.
    uc_err err = uc_mem_map_ptr(uc_, address, size, UnicornAccess(access), host);
    if (err != UC_ERR_OK) {
        munmap(host, size);
        *error = "cannot map guest memory at " + HexText(address) + ": " + uc_strerror(err);
        return nullptr;
    }
    regions_.push_back({address, size, access, static_cast<uint8_t*>(host)});
    return static_cast<uint8_t*>(host);
}

bool GuestCpu::SetUp(std::string* error) {
    uint8_t* stubs = Map(kStubBase, kStubSize, GUEST_READ | GUEST_EXECUTE, error);
    uint8_t* heap = Map(kHeapBase, kHeapSize, GUEST_READ | GUEST_WRITE, error);
    uint8_t* stack = Map(kStackBottom, kStackTop - kStackBottom, GUEST_READ | GUEST_WRITE, error);
    uint8_t* teb = Map(kTebAddress, kPage, GUEST_READ | GUEST_WRITE, error);
    uint8_t* gdt = Map(kGdtAddress, kPage, GUEST_READ, error);
    if (!stubs || !heap || !stack || !teb || !gdt) return false;
    memset(stubs, kHlt, kStubSize);

    // The thread block: no exception handler, the stack's bounds, itself.
    uint32_t tib[7] = {0xFFFFFFFF, kStackTop, kStackBottom, 0, 0, 0, kTebAddress};
    memcpy(teb, tib, sizeof tib);

    uint64_t table[4] = {0, Descriptor(0, 0xFFFFF, 0x9B, true), Descriptor(0, 0xFFFFF, 0x93, true),
                         Descriptor(kTebAddress, kPage - 1, 0x93, false)};
    memcpy(gdt, table, sizeof table);
    uc_x86_mmr gdtr = {0, kGdtAddress, sizeof table - 1, 0};
    uint16_t fpcw = kFpuControl;
    uint32_t mxcsr = kMxcsr, eflags = 0x2, esp = kStackTop;
    uint32_t code = kCodeSelector, data = kDataSelector, fs = kTebSelector;
    struct {
        int reg;
        const void* value;
    } const setup[] = {
        {UC_X86_REG_GDTR, &gdtr}, {UC_X86_REG_CS, &code}, {UC_X86_REG_SS, &data}, {UC_X86_REG_DS, &data},
        {UC_X86_REG_ES, &data},   {UC_X86_REG_GS, &data}, {UC_X86_REG_FS, &fs},   {UC_X86_REG_FPCW, &fpcw},
        {UC_X86_REG_MXCSR, &mxcsr}, {UC_X86_REG_EFLAGS, &eflags}, {UC_X86_REG_ESP, &esp},
    };
    // The order matters: GDTR comes first, because the segment selectors after it are looked up in
    // that table. Selector 0x18, for example, is entry 3, the thread block.
    for (const auto& s : setup) {
        uc_err err = uc_reg_write(uc_, s.reg, s.value);
        if (err != UC_ERR_OK) {
            *error = std::string("cannot set up the emulated CPU: ") + uc_strerror(err);
            return false;
        }
    }
    // The first trap, so number 0 at 0x7F000000. Run recognizes it before HandleTrap, so its empty
    // handler is not reached.
    sentinel_ = AddTrap("return to host", 0, nullptr);
    // Counting every instruction in a hook lets a runaway call be stopped,
    // and a call the host wants stopped end, without a watchdog thread per
    // call.
    uc_hook counter;
    // A begin of 1 above an end of 0 is Unicorn's way of hooking every address.
    uc_err err = uc_hook_add(uc_, &counter, UC_HOOK_CODE, reinterpret_cast<void*>(&GuestCpu::CountInstruction), this,
                             1, 0);
    if (err != UC_ERR_OK) {
        *error = std::string("cannot count the guest's instructions: ") + uc_strerror(err);
        return false;
    }
    return true;
}

void GuestCpu::CountInstruction(uc_struct* uc, uint64_t, uint32_t, void* cpu) {
    GuestCpu* self = static_cast<GuestCpu*>(cpu);
    // A new call does not reset guest_instructions_, while executed_ starts again with each
    // outermost call. With a limit of 1000, the count of 1001 stops the call; if the host has also
    // asked for a stop, that is the cause recorded.
    ++self->guest_instructions_;
    if (++self->executed_ <= self->limits_.instructions_per_call && !ModuleCallsStopped()) return;
    self->stopped_ = ModuleCallsStopped();
    self->over_budget_ = !self->stopped_;
    uc_emu_stop(uc);
}

void GuestCpu::Charge(uint64_t instructions) {
    // Saturates rather than wraps, so a huge charge cannot turn into a small count.
    executed_ = instructions > UINT64_MAX - executed_ ? UINT64_MAX : executed_ + instructions;
}

// Checked around every service: a call ends when the host's work for it
// passed its limit, or when the host asked every call to stop.
bool GuestCpu::OverBudget(uint32_t return_address, const std::string& service, std::string* error) const {
    if (!ModuleCallsStopped() && executed_ <= limits_.instructions_per_call) return false;
    const std::string where = HexText(return_address) + ", in " + service;
    if (ModuleCallsStopped()) {
        *error = std::string(kModuleCallsStoppedMessage) + " (at " + where + ")";
        return true;
    }
    *error = "still running at " + where + ", after " + std::to_string(limits_.instructions_per_call) +
             " instructions, the limit for one call (the host's services count toward it by the work they do)";
    return true;
}

const GuestCpu::Region* GuestCpu::Find(uint64_t address, size_t size) const {
    // Sums are done in 64 bits, so a range near 0xFFFFFFFF does not wrap to low addresses. The
    // whole range must lie in one region.
    for (const Region& r : regions_)
        if (address >= r.address && address + size <= uint64_t(r.address) + r.size) return &r;
    return nullptr;
}

bool GuestCpu::Read(uint64_t address, void* out, size_t size) const {
    // A range may run across neighbouring regions (the sections of an image).
    uint8_t* to = static_cast<uint8_t*>(out);
    // Eight bytes at 0x7EFFFFFC come as four from the heap's end and four HLT bytes from the
    // stubs. If a later piece is unmapped, the earlier ones are already in out. Size 0 succeeds
    // for any address.
    while (size > 0) {
        const Region* r = Find(address, 1);
        if (!r) return false;
        size_t here = std::min<uint64_t>(size, uint64_t(r->address) + r->size - address);
        memcpy(to, r->host + (address - r->address), here);
        to += here, address += here, size -= here;
    }
    return true;
}

bool GuestCpu::Write(uint64_t address, const void* data, size_t size) {
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // A refused write leaves guest memory untouched: eight bytes at 0x7EFFFFFC fail at the stubs,
    // which lack GUEST_WRITE, before the heap part is copied. The second loop can then use Find's
    // result unchecked.
    for (uint64_t at = address, left = size; left > 0;) {  // check the whole range first
        const Region* r = Find(at, 1);
        if (!r || !(r->access & GUEST_WRITE)) return false;
        uint64_t here = std::min<uint64_t>(left, uint64_t(r->address) + r->size - at);
        at += here, left -= here;
    }
    while (size > 0) {
        const Region* r = Find(address, 1);
        size_t here = std::min<uint64_t>(size, uint64_t(r->address) + r->size - address);
        memcpy(r->host + (address - r->address), from, here);
        from += here, address += here, size -= here;
    }
    return true;
}

bool GuestCpu::ReadString(uint32_t address, std::string* out, size_t limit) const {
    out->clear();
    // Up to limit characters plus the terminator: with limit 3, abc is accepted and abcd is not.
    for (size_t i = 0; i <= limit; ++i) {
        char c;
        if (!Read(uint64_t(address) + i, &c, 1)) return false;
        if (c == 0) return true;
        out->push_back(c);
    }
    return false;
}

bool GuestCpu::IsExecutable(uint64_t address) const {
    const Region* r = Find(address, 1);
    // The stub page is executable but holds traps, not loaded code, so it does not count.
    return r && (r->access & GUEST_EXECUTE) && r->address != kStubBase;
}

uint8_t* GuestCpu::HostPointer(uint32_t address) {
    const Region* r = Find(address, 1);
    return r ? r->host + (address - r->address) : nullptr;
}

uint32_t GuestCpu::AddTrap(const std::string& name, uint32_t arg_words, TrapHandler handler) {
    // The trap's index is its offset in the page, which gives room for 4096. The 0 for a refused
    // trap cannot be mistaken for a stub address.
    if (traps_.size() >= kStubSize || arg_words > kMaxTrapArgs) return 0;
    traps_.push_back({name, arg_words, std::move(handler)});
    return kStubBase + static_cast<uint32_t>(traps_.size() - 1);
}

uint32_t GuestCpu::Allocate(uint32_t size) {
    uint32_t block_size = 0;
    const uint32_t address = heap_.Allocate(size, &block_size);
    if (address == 0) return 0;
    memset(HostPointer(address), 0, block_size);
    ChargeBytes(block_size);
    return address;
}

void GuestCpu::Free(uint32_t address) { heap_.Free(address); }

bool GuestCpu::Enter(uint32_t entry, const uint32_t* args, size_t arg_count, std::string* error) {
    if (arg_count > kMaxTrapArgs) {
        *error = "too many arguments for a guest call";
        return false;
    }
    // A nested call builds its frame below the interrupted call's stack; an
    // outermost call starts from the top.
    uint32_t top = kStackTop;
    // Invoke has already counted this call, so depth 1 is the outermost.
    if (depth_ > 1) uc_reg_read(uc_, UC_X86_REG_ESP, &top);
    // GCC's code assumes the arguments start on a 16-byte boundary.
    uint32_t first_arg = (top - 64 - 4 * static_cast<uint32_t>(arg_count)) & ~15u;
    // One argument from the top 0x7F200000: 0x7F1FFFBC rounds down to 0x7F1FFFB0 for the argument,
    // and the return address sits just below at 0x7F1FFFAC.
    uint32_t esp = first_arg - 4;
    if (top > kStackTop || esp < kStackBottom + kPage) {
        *error = top > kStackTop ? "the guest stack pointer is outside the stack" : "guest stack exhausted by nested calls";
        return false;
    }
    // The return address is the sentinel, so the guest's final ret halts where Run recognizes the
    // end.
    uint32_t frame[1 + kMaxTrapArgs] = {sentinel_};
    if (arg_count) memcpy(frame + 1, args, 4 * arg_count);
    memcpy(HostPointer(esp), frame, 4 * (1 + arg_count));
    uc_reg_write(uc_, UC_X86_REG_ESP, &esp);
    return Run(entry, error);
}

bool GuestCpu::Run(uint32_t eip, std::string* error) {
    for (;;) {
        // No time or instruction limit is given here; emulation leaves at a HLT, a fault or
        // uc_emu_stop. A trap's handler therefore runs outside uc_emu_start and can start a nested
        // run.
        uc_err err = uc_emu_start(uc_, eip, 0, 0, 0);
        uint32_t stop = 0;
        uc_reg_read(uc_, UC_X86_REG_EIP, &stop);
        // These flags come before the trap lookup: after uc_emu_stop, EIP is just wherever the
        // guest was, not past a stub.
        if (stopped_) {
            *error = std::string(kModuleCallsStoppedMessage) + " (at " + HexText(stop) + ")";
            return false;
        }
        if (over_budget_) {
            *error = "still running at " + HexText(stop) + " after " + std::to_string(limits_.instructions_per_call) +
                     " instructions, the limit for one call";
            return false;
        }
        if (err != UC_ERR_OK) {
            *error = "emulation fault at " + HexText(stop) + ": " + uc_strerror(err);
            return false;
        }
        // EIP stands one past the HLT: a halt on the stub 0x7F000003 leaves 0x7F000004, so trap 3.
        // A HLT elsewhere, or on a stub with no trap behind it, is an error.
        uint32_t id = stop - 1 - kStubBase;
        if (stop - 1 < kStubBase || id >= traps_.size()) {
            *error = "the module halted at " + HexText(stop - 1);
            return false;
        }
        if (stop - 1 == sentinel_) return true;
        if (!HandleTrap(id, &eip, error)) return false;
    }
}

bool GuestCpu::HandleTrap(uint32_t id, uint32_t* eip, std::string* error) {
    const Trap& trap = traps_[id];
    uint32_t esp;
    uc_reg_read(uc_, UC_X86_REG_ESP, &esp);
    uint32_t frame[1 + kMaxTrapArgs];
    if (!Read(esp, frame, 4 * (1 + trap.arg_words))) {
        *error = "call to " + trap.name + " with the stack outside guest memory";
        return false;
    }
    uint32_t result = 0;
    if (!trap.handler) {
        *error = "call to " + trap.name + ", which is not provided";
        return false;
    }
    Charge(GuestWorkCost::kServiceCall);
    if (OverBudget(frame[0], trap.name, error) || !trap.handler(frame + 1, &result, error) ||
        OverBudget(frame[0], trap.name, error))
        return false;
    // The service removes its own arguments, as a stdcall function does: with two, ESP moves 12
    // bytes, past the return address and both.
    esp += 4 * (1 + trap.arg_words);
    int regs[] = {UC_X86_REG_EAX, UC_X86_REG_ESP};
    void* values[] = {&result, &esp};
    uc_reg_write_batch(uc_, regs, values, 2);
    *eip = frame[0];
    return true;
}

bool GuestCpu::Call(uint32_t entry, const uint32_t* args, size_t arg_count, uint32_t* eax, std::string* error) {
    return Invoke(entry, args, arg_count, eax, nullptr, error);
}

bool GuestCpu::CallForDouble(uint32_t entry, const uint32_t* args, size_t arg_count, double* result,
                             std::string* error) {
    uint32_t eax;
    return Invoke(entry, args, arg_count, &eax, result, error);
}

bool GuestCpu::Invoke(uint32_t entry, const uint32_t* args, size_t arg_count, uint32_t* eax, double* result,
                      std::string* error) {
    if (ModuleCallsStopped()) {
        *error = kModuleCallsStoppedMessage;
        return false;
    }
    if (static_cast<uint32_t>(depth_) >= limits_.max_nesting) {
        *error = "calls between host and module nested more than " + std::to_string(limits_.max_nesting) +
                 " deep, the limit";
        return false;
    }
    // A call nested in a trap keeps what the interrupted call relies on: the
    // callee-saved registers, the stack and the x87 state.
    int saved_regs[] = {UC_X86_REG_EBX, UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP,
                        UC_X86_REG_ESP, UC_X86_REG_FPSW, UC_X86_REG_FPTAG};
    constexpr int kSaved = sizeof saved_regs / sizeof saved_regs[0];
    uint32_t saved[kSaved] = {};
    void* saved_ptrs[kSaved];
    for (int i = 0; i < kSaved; ++i) saved_ptrs[i] = &saved[i];
    // Only an outermost call resets the count and flags, so nested calls spend from the same
    // budget, and a stop raised in one still ends the call around it.
    if (depth_ > 0) {
        uc_reg_read_batch(uc_, saved_regs, saved_ptrs, kSaved);
    } else {
        executed_ = 0;
        over_budget_ = false;
        stopped_ = false;
        uint32_t control = limits_.fpu_control;
        uc_reg_write(uc_, UC_X86_REG_FPCW, &control);
    }
    // The calling convention hands every call an empty x87 stack, so a
    // routine that leaves no value behind is seen, whatever ran before.
    ClearFpuStack();
    ++depth_;
    bool ok = Enter(entry, args, arg_count, error);
    if (ok) uc_reg_read(uc_, UC_X86_REG_EAX, eax);
    if (ok && result) ok = PopSt0(result, error);
    // Depth goes down on failure too, and the saved registers come back whether or not the nested
    // call worked.
    --depth_;
    if (depth_ > 0) uc_reg_write_batch(uc_, saved_regs, saved_ptrs, kSaved);
    return ok;
}

void GuestCpu::ClearFpuStack() {
    // Two tag bits per register, 3 meaning empty: 0xFFFF marks all eight, and status 0 puts the
    // stack top at 0.
    uint32_t empty_status = 0, empty_tags = 0xFFFF;
    int regs[] = {UC_X86_REG_FPSW, UC_X86_REG_FPTAG};
    void* values[] = {&empty_status, &empty_tags};
    uc_reg_write_batch(uc_, regs, values, 2);
}

bool GuestCpu::PopSt0(double* result, std::string* error) {
    uint32_t status = 0, tags = 0;
    int regs[] = {UC_X86_REG_FPSW, UC_X86_REG_FPTAG};
    void* values[] = {&status, &tags};
    uc_reg_read_batch(uc_, regs, values, 2);
    // ST0 is the physical register the stack top points at.
    uint32_t top = (status >> 11) & 7;
    // A value pushed on the cleared stack moves the top from 0 to 7, so its tag is in bits 14 and
    // 15.
    if (((tags >> (2 * top)) & 3) == 3) {
        *error = "the routine returned no floating-point value (the x87 stack is empty)";
        return false;
    }
    uint8_t raw[16] = {};
    uc_reg_read(uc_, UC_X86_REG_FP0 + static_cast<int>(top), raw);
    long double extended;
    static_assert(sizeof(long double) >= 10, "x87 extended precision expected");
    memset(&extended, 0, sizeof extended);
    memcpy(&extended, raw, 10);
    *result = static_cast<double>(extended);
    // Pop: the stack top moves up and the register is empty again.
    status = (status & ~0x3800u) | (((top + 1) & 7) << 11);
    // With top 7 this sets bits 14 and 15, back to 0xFFFF, while the stack top above has wrapped
    // to 0.
    tags |= 3u << (2 * top);
    uc_reg_write_batch(uc_, regs, values, 2);
    return true;
}
