#pragma once

#include "coordinator/RelayArgs.h"

namespace coordinator {

// Runs the relay until the master tells it to stop or is gone; the exit status.
int RunRelay(const RelayArgs& args);

}  // namespace coordinator
