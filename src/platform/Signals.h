#pragma once

namespace platform {

// Calls the handler whenever the process is asked to end (an interrupt or
// termination signal). Null restores the default behaviour. The handler runs in signal context, so it
// may only store to lock-free atomics.
void SetTerminationHandler(void (*handler)());

}  // namespace platform
