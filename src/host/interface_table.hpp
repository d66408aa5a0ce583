// SPDX-License-Identifier: MIT
// The interface of the vistrel family as one table, on the host side. For each
// function of the header it tells the name, what the function
// returns, which parameters are outputs, and how to call it with a given
// context and a given block of argument values. The tests, the fuzzer, the
// benchmark and the probe all call a driver through it.
//
// Nothing here is written per function: every entry is made from the
// header's VISTREL_FOR_EACH_FUNCTION and VISTREL_FN_<name> pointer types, by
// the header's conventions:
//   - a CamContext* parameter is the context; it comes first;
//   - every other pointer parameter is an output, storage the host owns;
//   - int32_t parameters take the integers of Arguments in order, a double
//     parameter takes its real;
//   - the functions named ..._blocking... wait, and their last integer is
//     the timeout in milliseconds.
// So adding a function to the interface touches the header and the driver,
// and this table follows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vistrel.h"
#include "vistrel_host.hpp"

namespace vistrel::host {

// What a function returns.
enum class Returns { nothing, integer, text, context };

// The most integer parameters, and of output parameters, of any function.
inline constexpr std::size_t max_integers = 3;
inline constexpr std::size_t max_outputs = 2;

// The argument values of one call, whatever the function: its int32_t
// parameters take integers[0], [1], ... in order, a double parameter real.
struct Arguments {
    std::array<std::int32_t, max_integers> integers = {};
    double real = 0.0;
};

// One call: the context (for the functions that take one), the argument
// values, and where each output parameter points. Every pointer, null
// included, is passed as it is: the caller chooses the storage.
struct Call {
    CamContext* context = nullptr;
    Arguments arguments;
    std::array<void*, max_outputs> outputs = {};
};

// What a call returned: `returns` tells which member holds it.
struct Result {
    Returns returns = Returns::nothing;
    std::int32_t integer = 0;
    const char* text = nullptr;
    CamContext* context = nullptr;
};

// The bytes of a frame buffer output (the uint8_t* of the grab_... calls) as
// the table's callers provide it; the interface leaves its size to the
// camera's frame size.
inline constexpr std::size_t frame_buffer_size = 64;

// Laid out for reading, not for size: the table is a few dozen constants.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
struct FunctionEntry {
    std::string_view name;
    bool takes_context;     // the first parameter is a CamContext*
    bool camera_operation;  // one of the CamContext_... operations
    Returns returns;
    std::size_t integer_count;  // int32_t parameters
    bool takes_real;            // a double parameter
    std::size_t output_count;   // output parameters, and the bytes of each
    std::array<std::size_t, max_outputs> output_sizes;
    int timeout_argument;  // index in Arguments::integers, or -1
    // Whether `driver` exports the function.
    bool (*exported)(const DriverFunctions& driver);
    // Calls the function of `driver`, which must export it.
    Result (*call)(const DriverFunctions& driver, const Call& call);
};

namespace table_detail {

enum class Kind { context, integer, real, output };

template <typename P>
consteval Kind kind_of() {
    if constexpr (std::is_same_v<P, CamContext*>) {
        return Kind::context;
    } else if constexpr (std::is_pointer_v<P>) {
        return Kind::output;
    } else if constexpr (std::is_same_v<P, std::int32_t>) {
        return Kind::integer;
    } else {
        static_assert(std::is_same_v<P, double>, "a parameter is a context, an output, an int32_t or a double");
        return Kind::real;
    }
}

template <typename P>
consteval std::size_t output_size() {
    using Pointee = std::remove_pointer_t<P>;
    return std::is_same_v<Pointee, std::uint8_t> ? frame_buffer_size : sizeof(Pointee);
}

// Parameter i of P... takes slot slots[i] of its kind.
template <typename... P>
consteval std::array<std::size_t, sizeof...(P)> slots_of() {
    constexpr std::array<Kind, sizeof...(P)> kinds = {kind_of<P>()...};
    std::array<std::size_t, sizeof...(P)> slots{};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            slots[i] += kinds[j] == kinds[i] ? std::size_t{1} : std::size_t{0};
        }
    }
    return slots;
}

template <typename P, std::size_t slot>
P argument(const Call& call) {
    if constexpr (kind_of<P>() == Kind::context) {
        return call.context;
    } else if constexpr (kind_of<P>() == Kind::output) {
        static_assert(slot < max_outputs);
        return static_cast<P>(call.outputs[slot]);
    } else if constexpr (kind_of<P>() == Kind::integer) {
        static_assert(slot < max_integers);
        return call.arguments.integers[slot];
    } else {
        static_assert(slot == 0, "at most one double parameter");
        return call.arguments.real;
    }
}

template <typename R>
consteval Returns returns_of() {
    if constexpr (std::is_void_v<R>) {
        return Returns::nothing;
    } else if constexpr (std::is_same_v<R, std::int32_t>) {
        return Returns::integer;
    } else if constexpr (std::is_same_v<R, const char*>) {
        return Returns::text;
    } else {
        static_assert(std::is_same_v<R, CamContext*>, "a function returns nothing, an int32_t, text or a context");
        return Returns::context;
    }
}

template <typename Function>
struct Signature;

template <typename R, typename... P>
struct Signature<R(VISTREL_CALL*)(P...)> {
    using Return = R;
    static constexpr std::array<Kind, sizeof...(P)> kinds = {kind_of<P>()...};
    static constexpr std::array<std::size_t, sizeof...(P)> slots = slots_of<P...>();

    static constexpr std::size_t count(Kind kind) {
        return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
    }

    static constexpr std::array<std::size_t, max_outputs> output_sizes() {
        std::array<std::size_t, max_outputs> sizes{};
        std::size_t at = 0;
        ((kind_of<P>() == Kind::output ? (sizes[at++] = output_size<P>(), 0) : 0), ...);
        return sizes;
    }

    template <std::size_t... I>
    static Result invoke(R(VISTREL_CALL* function)(P...), [[maybe_unused]] const Call& call,
                         std::index_sequence<I...> /*unused*/) {
        // The call written once, its result stored by the type it has.
        const auto made = [&] { return function(argument<P, slots[I]>(call)...); };
        Result result;
        result.returns = returns_of<R>();
        if constexpr (std::is_void_v<R>) {
            made();
        } else if constexpr (std::is_same_v<R, std::int32_t>) {
            result.integer = made();
        } else if constexpr (std::is_same_v<R, const char*>) {
            result.text = made();
        } else {
            result.context = made();
        }
        return result;
    }

    static Result call(R(VISTREL_CALL* function)(P...), const Call& call) {
        return invoke(function, call, std::index_sequence_for<P...>{});
    }
};

template <typename Function>
consteval FunctionEntry entry(std::string_view name, bool (*exported)(const DriverFunctions&),
                              Result (*call)(const DriverFunctions&, const Call&)) {
    using S = Signature<Function>;
    const bool blocking = name.find("_blocking") != std::string_view::npos;
    static_assert(S::count(Kind::integer) <= max_integers && S::count(Kind::output) <= max_outputs);
    return FunctionEntry{
        name,
        !S::kinds.empty() && S::kinds[0] == Kind::context,
        name.starts_with("CamContext_"),
        returns_of<typename S::Return>(),
        S::count(Kind::integer),
        S::count(Kind::real) != 0,
        S::count(Kind::output),
        S::output_sizes(),
        blocking ? static_cast<int>(S::count(Kind::integer)) - 1 : -1,
        exported,
        call,
    };
}

// Whether `driver` exports the function held in member `name`, and a call of
// it. Function templates, not lambdas: clang 14 miscompiles calls through
// the function pointers of lambdas written here (their arguments arrive
// null), which gcc does not.
template <auto name>
bool is_exported(const DriverFunctions& driver) {
    return driver.*name != nullptr;
}

template <typename Function, Function DriverFunctions::*name>
Result call_function(const DriverFunctions& driver, const Call& call) {
    return Signature<Function>::call(driver.*name, call);
}

}  // namespace table_detail

// The interface's functions, in the header's order.
inline constexpr FunctionEntry interface_functions[] = {
#define VISTREL_TABLE_ENTRY(name)                                                                     \
    table_detail::entry<VISTREL_FN_##name>(#name, &table_detail::is_exported<&DriverFunctions::name>, \
                                           &table_detail::call_function<VISTREL_FN_##name, &DriverFunctions::name>),
    VISTREL_FOR_EACH_FUNCTION(VISTREL_TABLE_ENTRY)
#undef VISTREL_TABLE_ENTRY
};

inline constexpr std::size_t function_count = std::size(interface_functions);

// The entry of the function called `name`, or null when the interface has none.
constexpr const FunctionEntry* find_function(std::string_view name) {
    const auto* found = std::find_if(std::begin(interface_functions), std::end(interface_functions),
                                     [name](const FunctionEntry& entry) { return entry.name == name; });
    return found != std::end(interface_functions) ? found : nullptr;
}

// The camera operations (CamContext_...), in the header's order.
inline constexpr auto camera_operations = [] {
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const FunctionEntry& entry : interface_functions) {
            n += entry.camera_operation ? std::size_t{1} : std::size_t{0};
        }
        return n;
    }();
    std::array<const FunctionEntry*, count> operations{};
    std::size_t at = 0;
    for (const FunctionEntry& entry : interface_functions) {
        if (entry.camera_operation) {
            operations[at++] = &entry;
        }
    }
    return operations;
}();

// The arguments that an entry's `call` passes for `call` to a function of
// pointer type `Function` (a VISTREL_FN_<name>), typed and in the order of its
// parameters: for a host that makes the call itself, in a loop of its own.
template <typename Function>
auto typed_arguments(const Call& call) {
    return []<typename R, typename... P, std::size_t... I>(R(VISTREL_CALL*)(P...), const Call& values,
                                                           std::index_sequence<I...> /*unused*/) {
        return std::tuple<P...>{table_detail::argument<P, table_detail::Signature<Function>::slots[I]>(values)...};
    }(Function{}, call, std::make_index_sequence<table_detail::Signature<Function>::kinds.size()>{});
}

}  // namespace vistrel::host
