// An emulated x86-32 CPU (Unicorn) set up as a 32-bit Windows thread would
// find it: flat segments, a small thread block behind FS, a stack, the FPU
// and SSE control words Windows starts with. Guest memory is host memory
// mapped into the CPU, so the host reads and writes it without a call into
// the emulator.
//
// The guest reaches the host through traps: one-byte HLT stubs, each bound to
// a handler that takes the stub's stack arguments and returns with stdcall
// clean-up. A trap stops the emulator, the handler runs outside it and may
// itself call back into the guest (a panel service that runs value
// callbacks), and the interrupted call then resumes: calls nest without
// nesting the emulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/pe/guest_heap.h"

struct uc_struct;

// Handles one trap: `args` are the stub's stack arguments; `result` goes to
// EAX. False (with `error` set) stops the whole call.
using TrapHandler = std::function<bool(const uint32_t* args, uint32_t* result, std::string* error)>;

enum GuestAccess : uint32_t {
    GUEST_READ = 1,
    GUEST_WRITE = 2,
    GUEST_EXECUTE = 4,
};

// Where the CPU keeps what is not the module's: above every image base a
// PE32 gauge module can ask for.
constexpr uint32_t kGuestReservedStart = 0x70000000;

// What one call into the guest may do before it fails, and the FPU state it
// starts from.
struct GuestLimits {
    uint64_t instructions_per_call = 50000000;  // counted over the outermost call, all it nests and the
                                                // host's work for it (GuestWorkCost)
    uint32_t max_nesting = 16;                  // host -> guest calls in progress at once
    uint16_t fpu_control = 0x027F;              // x87 control word at each outermost call
};

// What the host's work for a module costs against a call's instruction
// limit, in instructions: each service call, each object a service makes,
// each byte it copies, clears, moves or draws. An emulated instruction takes
// about 10 ns; each figure is more than the work it stands for takes (a bare
// service call well under a microsecond, an object a few, a byte a fraction
// of a nanosecond), so that a call that keeps the host busy meets the limit
// no later than one that keeps the CPU busy, whichever service it loops on.
struct GuestWorkCost {
    static constexpr uint64_t kServiceCall = 1000;
    static constexpr uint64_t kObject = 10000;
    static constexpr uint64_t kBytesPerInstruction = 16;
};

class GuestCpu {
public:
    // Null with a message when the emulator cannot be opened.
    static std::unique_ptr<GuestCpu> Create(std::string* error);
    ~GuestCpu();
    GuestCpu(const GuestCpu&) = delete;
    GuestCpu& operator=(const GuestCpu&) = delete;

    // Maps `size` bytes (rounded up to pages) of fresh zeroed memory at
    // `address` with `access` (GuestAccess bits); the host's view of it.
    uint8_t* Map(uint32_t address, uint32_t size, uint32_t access, std::string* error);

    // Host access to guest memory. Read needs the range mapped; Write needs it
    // writable by the guest (code and read-only data are never changed).
    bool Read(uint64_t address, void* out, size_t size) const;
    bool Write(uint64_t address, const void* data, size_t size);
    // A NUL-terminated string of at most `limit` characters.
    bool ReadString(uint32_t address, std::string* out, size_t limit = 260) const;
    bool IsExecutable(uint64_t address) const;

    // A new trap that pops `arg_words` arguments; the address to call it at.
    // `name` names it in errors.
    uint32_t AddTrap(const std::string& name, uint32_t arg_words, TrapHandler handler);

    void SetLimits(const GuestLimits& limits) { limits_ = limits; }
    const GuestLimits& limits() const { return limits_; }

    // Calls `entry` with stdcall word arguments; EAX afterwards in `eax`.
    // Every call starts with an empty x87 stack.
    bool Call(uint32_t entry, const uint32_t* args, size_t arg_count, uint32_t* eax, std::string* error);
    // Calls `entry` and takes its double result from the x87 stack (popped).
    bool CallForDouble(uint32_t entry, const uint32_t* args, size_t arg_count, double* result, std::string* error);

    // Guest memory for the host's own objects (COM objects, vtables, locked
    // sound regions): 16-byte aligned, zeroed (counted as work); 0 when full.
    uint32_t Allocate(uint32_t size);
    void Free(uint32_t address);
    uint8_t* HostPointer(uint32_t address);
    const GuestHeap& heap() const { return heap_; }

    // Counts the host's work for the call in progress toward its limit; a
    // service that passes it ends the call when it returns.
    void ChargeBytes(uint64_t bytes) { Charge(bytes / GuestWorkCost::kBytesPerInstruction); }
    void ChargeObject() { Charge(GuestWorkCost::kObject); }

    // Every guest instruction run since the CPU was made, the host's charges
    // for its work left out: what a call costs the module, the same on
    // every run.
    uint64_t guest_instructions() const { return guest_instructions_; }

private:
    struct Region {
        uint32_t address;
        uint32_t size;
        uint32_t access;
        uint8_t* host;
    };
    struct Trap {
        std::string name;
        uint32_t arg_words;
        TrapHandler handler;
    };
    GuestCpu();
    bool SetUp(std::string* error);
    const Region* Find(uint64_t address, size_t size) const;
    bool Invoke(uint32_t entry, const uint32_t* args, size_t arg_count, uint32_t* eax, double* result,
                std::string* error);
    bool Enter(uint32_t entry, const uint32_t* args, size_t arg_count, std::string* error);
    bool Run(uint32_t eip, std::string* error);
    bool HandleTrap(uint32_t id, uint32_t* eip, std::string* error);
    bool PopSt0(double* result, std::string* error);
    void ClearFpuStack();
    static void CountInstruction(uc_struct* uc, uint64_t address, uint32_t size, void* cpu);
    void Charge(uint64_t instructions);
    bool OverBudget(uint32_t return_address, const std::string& service, std::string* error) const;

    uc_struct* uc_ = nullptr;
    std::vector<Region> regions_;
    std::deque<Trap> traps_;  // a handler may add traps: elements must not move
    GuestHeap heap_;
    uint32_t sentinel_ = 0;
    int depth_ = 0;       // calls in progress: a trap handler's calls nest
    GuestLimits limits_;
    uint64_t executed_ = 0;   // instructions run by the outermost call in progress
    uint64_t guest_instructions_ = 0;
    bool over_budget_ = false;
    bool stopped_ = false;    // the host asked every call to stop (ModuleCallsStopped)
};
