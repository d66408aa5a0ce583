// SPDX-License-Identifier: MIT
#include "bounded_worker.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace vistrel::contract {

// Hands one task at a time to a second thread and waits for it under a time limit. run() stores
// the task and wakes the thread, which moves it out, runs it and sets `finished`; `mutex` guards
// all three fields, and both sides wait on `changed`. After one timeout `lost_` stays set, so
// run() refuses further tasks and the destructor detaches where it would otherwise join.
struct BoundedWorker::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> task;  // empty when there is none to run
    bool finished = false;       // the last task returned
    bool stop = false;
};

BoundedWorker::BoundedWorker(std::chrono::milliseconds bound) : state_(std::make_shared<State>()), bound_(bound) {
    // The thread holds the state too: a detached worker keeps it alive.
    thread_ = std::thread([state = state_] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock, [&] { return state->stop || state->task; });
            if (state->stop) {
                return;
            }
            const std::function<void()> task = std::move(state->task);
            // A moved-from std::function may still hold a target, which would make the wait above
            // run it again.
            state->task = nullptr;
            // Unlocked while the task runs, since run() needs the mutex to return from wait_for,
            // even on a timeout.
            lock.unlock();
            task();
            lock.lock();
            state->finished = true;
            state->changed.notify_all();
        }
    });
}

BoundedWorker::~BoundedWorker() {
    if (lost_) {
        thread_.detach();
        return;
    }
    {
        const std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_all();
    thread_.join();
}

bool BoundedWorker::run(std::function<void()> task) {
    if (lost_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    state_->task = std::move(task);
    // Cleared under the same lock as the new task is stored, or the previous task's result would
    // end the wait at once.
    state_->finished = false;
    state_->changed.notify_all();
    if (!state_->changed.wait_for(lock, bound_, [&] { return state_->finished; })) {
        lost_ = true;
    }
    return !lost_;
}

}  // namespace vistrel::contract
