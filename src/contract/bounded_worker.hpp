// SPDX-License-Identifier: MIT
// A worker thread that runs one task at a time for a host that must not wait
// on a driver for ever: the host waits for each task at most a bound, and a
// task that overruns it costs the worker, not the host.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vistrel::contract {

class BoundedWorker {
  public:
    explicit BoundedWorker(std::chrono::milliseconds bound);
    BoundedWorker(const BoundedWorker&) = delete;
    BoundedWorker& operator=(const BoundedWorker&) = delete;
    BoundedWorker(BoundedWorker&&) = delete;
    BoundedWorker& operator=(BoundedWorker&&) = delete;
    // Stops the worker; one still running a task is left to it, detached.
    ~BoundedWorker();

    // Runs `task` on the worker and waits for it at most the bound. Returns
    // true when it finished in time. Returns false when it did not, or when
    // an earlier task had not (the worker is then lost and runs nothing
    // more). A task that overruns may go on running after this returns, so
    // it must own everything it touches.
    bool run(std::function<void()> task);

    // Whether a task overran the bound.
    [[nodiscard]] bool lost() const { return lost_; }
    [[nodiscard]] std::chrono::milliseconds bound() const { return bound_; }

  private:
    struct State;  // shared with the worker thread, which may outlive this
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::chrono::milliseconds bound_;
    bool lost_ = false;
};

}  // namespace vistrel::contract
