// SPDX-License-Identifier: MIT
// Camera 0 of a driver, opened for the clauses that judge a working camera
// (camera_clauses.cpp). Unlike the guarded call, which hands the driver
// outputs it must not touch, a session gives each operation storage of its
// own to write, as a host does, and frame buffers of the size a host would
// allocate with guard pages right behind them. Every call runs on a worker
// thread and is waited for at most the bound on calls.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bounded_worker.hpp"
#include "guard_pages.hpp"
#include "interface_table.hpp"
#include "vistrel_host.hpp"

namespace vistrel::contract {

// What one call of a session did.
struct SessionCall {
    std::string what;       // the call, as the details name it
    bool made = false;      // the driver exports it, and no earlier call had overrun
    bool returned = false;  // within the bound (false too when an earlier call had not)
    std::int32_t code = 0;  // vistrel_have_error() after it
    std::string text;       // the message, when it raised
    host::Result result;
    // The outputs as the call left them.
    std::array<std::array<std::byte, 16>, host::max_outputs> outputs{};

    [[nodiscard]] bool succeeded() const { return returned && code == 0; }
    // It was made and did not return within the bound.
    [[nodiscard]] bool overran() const { return made && !returned; }
    [[nodiscard]] bool not_implemented() const;
    template <typename T>
    [[nodiscard]] T output(std::size_t i) const {
        static_assert(sizeof(T) <= 16);
        T value{};
        std::memcpy(&value, outputs.at(i).data(), sizeof value);
        return value;
    }
    // What it did, for a detail: "did not return within N ms", "raised "..."".
    [[nodiscard]] std::string outcome(std::chrono::milliseconds bound) const;
};

// A frame buffer of `size` bytes, with guard pages right behind it that hold
// at least `reach` bytes more: a write past its end lands in them, and is
// told, where the guard pages catch it.
class FrameBuffer {
  public:
    FrameBuffer(std::size_t size, std::size_t reach) : size_(size), pages_(reach, GuardPages::OpenBefore{size}) {}
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the bytes as the interface types them
    [[nodiscard]] std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(pages_.open()); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool overrun() const { return pages_.touched(); }
    [[nodiscard]] bool overwritten() const { return pages_.written(); }

  private:
    std::size_t size_;
    GuardPages pages_;
};

class CameraSession {
  public:
    CameraSession(const host::DriverFunctions& driver, std::chrono::milliseconds bound);
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;
    CameraSession(CameraSession&&) = delete;
    CameraSession& operator=(CameraSession&&) = delete;
    // Deletes the context, when one is open and no call overran.
    ~CameraSession();

    // Opens camera 0. Nothing, with `why` telling, when the driver offers
    // no camera or the opening did not succeed.
    bool open(std::string& why);
    [[nodiscard]] const CamContext* context() const { return context_; }

    // Calls the operation `name` on the context with the values of `call`,
    // its outputs in storage of the call's own, or its frame buffer
    // `frame`, which the caller keeps alive while the call may run.
    SessionCall call(std::string_view name, const host::Call& call = {},
                     const std::shared_ptr<FrameBuffer>& frame = nullptr);

    // Runs `task` on the worker, within the bound; false when it overran.
    bool run(std::function<void()> task);

    [[nodiscard]] bool lost() const { return worker_.lost(); }
    [[nodiscard]] std::chrono::milliseconds bound() const { return worker_.bound(); }
    // The call that overran the bound, if one did.
    [[nodiscard]] const std::string& blocked() const { return blocked_; }
    [[nodiscard]] const host::DriverFunctions& driver() const { return driver_; }

  private:
    host::DriverFunctions driver_;
    BoundedWorker worker_;
    CamContext* context_ = nullptr;
    std::string blocked_;
};

}  // namespace vistrel::contract
