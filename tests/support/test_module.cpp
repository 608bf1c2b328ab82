/*
 * Loads a gauge module as a shared library and gives it service tables whose functions log each
 * call. The service functions receive no context argument, so they are instantiated once per bank
 * and find their RecordingServices through the owners array. The constructor claims a free bank
 * and fills the table from it; a call from the module then runs that bank's function, which packs
 * its arguments into words for Record. The destructor frees the bank, so a table must not be
 * called once its RecordingServices is gone.
 */
#include "tests/support/test_module.h"

#include <cstdlib>

#include "platform/platform_host.h"

TestModule::TestModule(const std::string& path) {
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        error_ = dlerror();
        return;
    }
    // Both pointers lead into the library's own memory, so they hold only until the destructor
    // closes it.
    linkage_ = static_cast<ModuleLinkage*>(dlsym(library_, "Linkage"));
    imports_ = static_cast<ModuleImportTable*>(dlsym(library_, "ImportTable"));
    if (!loaded()) error_ = "missing export Linkage or ImportTable";
}

TestModule::~TestModule() {
    if (library_ != nullptr) dlclose(library_);
}

HMODULE TestModule::handle() const { return PlatformModuleOf(linkage_); }

namespace {

// Two banks of service functions, so that two tables can live side by side and
// a test can tell which one a module called.
constexpr int kBanks = 2;
// Indexed by bank number; a null entry marks a bank that is free to claim.
RecordingServices* owners[kBanks] = {nullptr, nullptr};

uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The call is stored before on_call runs, so the callback finds it as the newest entry. The result
// is read afterwards, so the callback can still choose what this very call returns.
template <int B>
uint32_t Record(uint32_t slot, std::vector<uintptr_t> args) {
    RecordingServices* owner = owners[B];
    owner->calls.push_back({slot, std::move(args)});
    if (owner->on_call) owner->on_call(owner->calls.back(), owner->on_call_context);
    return owner->result;
}

template <int B>
struct Bank {
    static uint32_t GAUGE_CALL Query(ElementHeader* e) { return Record<B>(SERVICE_QUERY_ELEMENTS, {W(e)}); }
    static uint32_t GAUGE_CALL Install(ElementHeader* e, uint32_t p) {
        // Written before Record, so that on_call already sees the image in place.
        reinterpret_cast<StaticImageElement*>(e)->image = owners[B]->image_record;
        return Record<B>(SERVICE_INSTALL_ELEMENTS, {W(e), p});
    }
    // The element is the only argument, so each service of this signature needs its own
    // instantiation to know which slot was called.
    template <uint32_t Slot>
    static uint32_t GAUGE_CALL Element(ElementHeader* e) { return Record<B>(Slot, {W(e)}); }
    static uint32_t GAUGE_CALL Generate(ElementHeader* e, uint32_t p) {
        return Record<B>(SERVICE_GENERATE_ELEMENTS, {W(e), p});
    }
    static uint32_t GAUGE_CALL InstallMouse(MouseRect* m, GaugeHeader* h, void* a) {
        return Record<B>(SERVICE_INSTALL_MOUSE_RECTS, {W(m), W(h), W(a)});
    }
    template <uint32_t Slot>
    static uint32_t GAUGE_CALL Mouse(MouseRect* m, GaugeHeader* h) { return Record<B>(Slot, {W(m), W(h)}); }
    template <uint32_t Slot>
    static uint32_t GAUGE_CALL Var(ModuleVar* v) { return Record<B>(Slot, {W(v)}); }
    static void GAUGE_CALL Unexpected() { Record<B>(kUnexpectedSlot, {}); }
};

template <typename Fn>
PanelServiceEntry Entry(Fn fn) { return reinterpret_cast<PanelServiceEntry>(fn); }

template <int B>
void Fill(PanelServices& table) {
    using S = Bank<B>;
    // A slot not overwritten below logs kUnexpectedSlot with no arguments.
    for (auto& slot : table.slot) slot = S::Unexpected;
    table.slot[SERVICE_QUERY_ELEMENTS] = Entry(S::Query);
    table.slot[SERVICE_INSTALL_ELEMENTS] = Entry(S::Install);
    table.slot[SERVICE_INITIALIZE_ELEMENTS] = Entry(S::template Element<SERVICE_INITIALIZE_ELEMENTS>);
    table.slot[SERVICE_UPDATE_ELEMENTS] = Entry(S::template Element<SERVICE_UPDATE_ELEMENTS>);
    table.slot[SERVICE_GENERATE_ELEMENTS] = Entry(S::Generate);
    table.slot[SERVICE_DRAW_ELEMENTS] = Entry(S::template Element<SERVICE_DRAW_ELEMENTS>);
    table.slot[SERVICE_KILL_ELEMENTS] = Entry(S::template Element<SERVICE_KILL_ELEMENTS>);
    table.slot[SERVICE_INSTALL_MOUSE_RECTS] = Entry(S::InstallMouse);
    table.slot[SERVICE_REGISTER_MOUSE_RECTS] = Entry(S::template Mouse<SERVICE_REGISTER_MOUSE_RECTS>);
    table.slot[SERVICE_UNREGISTER_MOUSE_RECTS] = Entry(S::template Mouse<SERVICE_UNREGISTER_MOUSE_RECTS>);
    table.slot[SERVICE_BIND_VAR] = Entry(S::template Var<SERVICE_BIND_VAR>);
    table.slot[SERVICE_REFRESH_VAR] = Entry(S::template Var<SERVICE_REFRESH_VAR>);
}

}  // namespace

RecordingServices::RecordingServices() {
    // Stops at the first free bank: with only bank 0 taken bank_ ends as 1, with both taken as 2.
    for (bank_ = 0; bank_ < kBanks && owners[bank_] != nullptr; ++bank_) {
    }
    if (bank_ == kBanks) std::abort();  // more tables alive than the test support provides
    owners[bank_] = this;
    // Fill needs the bank at compile time, so a larger kBanks also needs another branch here.
    if (bank_ == 0)
        Fill<0>(table_);
    else
        Fill<1>(table_);
}

RecordingServices::~RecordingServices() { owners[bank_] = nullptr; }
