/*
 * Gives module code a table of plain function pointers and turns a call through it into a slot
 * number plus a list of addresses for the handler in current. The backend swaps a target in before
 * it enters the module and puts the previous one back afterwards. Since a table entry carries no
 * context, current is how a call finds its handler and the string for its error.
 */
#include "host/native/native_services.h"

#include <cstdint>
#include <utility>

namespace {

// The module whose routine or callback runs now. Modules are called from one
// thread at a time per panel; thread_local keeps two panels on two threads apart.
thread_local NativeServiceTarget current;

// Without a handler the module gets 0 and runs on; a message is stored only if there is a string
// for it that is still empty, so the first error wins.
uint32_t Forward(uint32_t slot, std::initializer_list<ModuleAddress> args) {
    if (current.handler == nullptr) {
        if (current.error && current.error->empty())
            *current.error = "service slot " + std::to_string(slot) + " called outside a module call";
        return 0;
    }
    return current.handler->OnService(slot, args.begin(), args.size());
}

ModuleAddress A(const void* p) { return reinterpret_cast<uintptr_t>(p); }

uint32_t GAUGE_CALL Query(ElementHeader* e) { return Forward(SERVICE_QUERY_ELEMENTS, {A(e)}); }
uint32_t GAUGE_CALL Install(ElementHeader* e, uint32_t p) { return Forward(SERVICE_INSTALL_ELEMENTS, {A(e), p}); }
uint32_t GAUGE_CALL Generate(ElementHeader* e, uint32_t p) { return Forward(SERVICE_GENERATE_ELEMENTS, {A(e), p}); }
// The slot is a template argument because a bare function pointer has no room for it: each
// instantiation is a separate function that knows its own number.
template <uint32_t Slot>
uint32_t GAUGE_CALL Element(ElementHeader* e) { return Forward(Slot, {A(e)}); }
uint32_t GAUGE_CALL InstallMouse(MouseRect* m, GaugeHeader* h, void* a) {
    return Forward(SERVICE_INSTALL_MOUSE_RECTS, {A(m), A(h), A(a)});
}
template <uint32_t Slot>
uint32_t GAUGE_CALL Mouse(MouseRect* m, GaugeHeader* h) { return Forward(Slot, {A(m), A(h)}); }
template <uint32_t Slot>
uint32_t GAUGE_CALL Var(ModuleVar* v) { return Forward(Slot, {A(v)}); }

// Returns to the module like a normal call; the backend sees the failure afterwards, from the
// string no longer being empty.
template <uint32_t Slot>
void GAUGE_CALL Unsupported() {
    if (current.error && current.error->empty())
        *current.error = "unsupported service slot " + std::to_string(Slot);
}

template <typename Fn>
PanelServiceEntry Entry(Fn fn) { return reinterpret_cast<PanelServiceEntry>(fn); }

template <uint32_t... Slots>
void FillUnsupported(PanelServices& table, std::integer_sequence<uint32_t, Slots...>) {
    ((table.slot[Slots] = Unsupported<Slots>), ...);
}

PanelServices MakeTable() {
    PanelServices table{};
    // Fill first, then overwrite: a slot not assigned below keeps its own Unsupported function, so
    // a module calling it does not jump through null.
    FillUnsupported(table, std::make_integer_sequence<uint32_t, PANEL_SERVICE_SLOT_COUNT>());
    table.slot[SERVICE_QUERY_ELEMENTS] = Entry(Query);
    table.slot[SERVICE_INSTALL_ELEMENTS] = Entry(Install);
    table.slot[SERVICE_INITIALIZE_ELEMENTS] = Entry(Element<SERVICE_INITIALIZE_ELEMENTS>);
    table.slot[SERVICE_UPDATE_ELEMENTS] = Entry(Element<SERVICE_UPDATE_ELEMENTS>);
    table.slot[SERVICE_GENERATE_ELEMENTS] = Entry(Generate);
    table.slot[SERVICE_DRAW_ELEMENTS] = Entry(Element<SERVICE_DRAW_ELEMENTS>);
    table.slot[SERVICE_KILL_ELEMENTS] = Entry(Element<SERVICE_KILL_ELEMENTS>);
    table.slot[SERVICE_INSTALL_MOUSE_RECTS] = Entry(InstallMouse);
    table.slot[SERVICE_REGISTER_MOUSE_RECTS] = Entry(Mouse<SERVICE_REGISTER_MOUSE_RECTS>);
    table.slot[SERVICE_UNREGISTER_MOUSE_RECTS] = Entry(Mouse<SERVICE_UNREGISTER_MOUSE_RECTS>);
    table.slot[SERVICE_BIND_VAR] = Entry(Var<SERVICE_BIND_VAR>);
    table.slot[SERVICE_REFRESH_VAR] = Entry(Var<SERVICE_REFRESH_VAR>);
    return table;
}

}  // namespace

PanelServices* NativeServicesTable() {
    static PanelServices table = MakeTable();
    return &table;
}

NativeServiceTarget SwapNativeServiceTarget(NativeServiceTarget target) { return std::exchange(current, target); }
