#pragma once

// How many processors this process may run on: fewer than the machine has when it is pinned to
// some of them (taskset, job objects, containers).

namespace platform::processors {

// At least 1.
int usable();

}  // namespace platform::processors
