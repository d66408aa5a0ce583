// SPDX-License-Identifier: MIT
// Relays between the probe's child and the driver it loaded: each relay has
// the signature of one function of the interface, tells the parent the
// function's name on the channel before it calls the driver's function, and
// that it returned after. A child that a call crashes, ends or hangs thus
// leaves behind where it was.
#pragma once

#include "sandbox/channel.hpp"
#include "vistrel_host.hpp"

namespace vistrel::probe::sandbox {

// The relays for the functions `driver` exports (null where it lacks one),
// which send on `channel`. One driver per process: the relays keep `driver`
// and `channel` in this process's static storage.
host::DriverFunctions announced(const host::DriverFunctions& driver, ChannelWriter& channel);

// Whether a call through the relays has not returned yet: a thread is still
// inside the driver.
bool call_in_progress();

}  // namespace vistrel::probe::sandbox
