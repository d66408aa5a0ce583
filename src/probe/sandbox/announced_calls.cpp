// SPDX-License-Identifier: MIT
#include "sandbox/announced_calls.hpp"

#include <atomic>
#include <cstddef>
#include <string>
#include <type_traits>

#include "interface_table.hpp"

namespace vistrel::probe::sandbox {
namespace {

// The relays are plain function pointers that carry no context, so they find the driver's table
// and the channel here; a second announced() would redirect relays already handed out.
host::DriverFunctions driver_functions;
ChannelWriter* announcements = nullptr;
std::atomic<int> calls_made{0};  // made, less those that returned

template <typename Function, Function host::DriverFunctions::*member, std::size_t index>
struct Relay;

// Matching the member's pointer type yields R and P, so call gets exactly the signature its slot
// in the table needs.
template <typename R, typename... P, R (VISTREL_CALL* host::DriverFunctions::*member)(P...), std::size_t index>
struct Relay<R(VISTREL_CALL*)(P...), member, index> {
    static R VISTREL_CALL call(P... arguments) {
        announcements->send(Entering{std::string(host::interface_functions[index].name)});
        // Two threads inside the driver make this 2; when one returns it drops to 1, and
        // call_in_progress() still holds.
        ++calls_made;
        if constexpr (std::is_void_v<R>) {
            (driver_functions.*member)(arguments...);
            --calls_made;
            announcements->send(Returned{});
        } else {
            R result = (driver_functions.*member)(arguments...);
            --calls_made;
            announcements->send(Returned{});
            return result;
        }
    }
};

constexpr std::size_t index_of(std::string_view name) {
    return static_cast<std::size_t>(host::find_function(name) - std::begin(host::interface_functions));
}

}  // namespace

bool call_in_progress() { return calls_made.load() > 0; }

host::DriverFunctions announced(const host::DriverFunctions& driver, ChannelWriter& channel) {
    driver_functions = driver;
    announcements = &channel;
    host::DriverFunctions relays;
// No relay is made for a slot the driver leaves null, since its call would go through that null
// pointer; the one name picks type, member and index alike.
#define VISTREL_PROBE_RELAY(name)                                                                     \
    if (driver.name != nullptr) {                                                                     \
        relays.name = &Relay<VISTREL_FN_##name, &host::DriverFunctions::name, index_of(#name)>::call; \
    }
    VISTREL_FOR_EACH_FUNCTION(VISTREL_PROBE_RELAY)
#undef VISTREL_PROBE_RELAY
    return relays;
}

}  // namespace vistrel::probe::sandbox
