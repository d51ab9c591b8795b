#pragma once

// Keeps this library loaded until the process ends, from the first moment
// that threads may be running its code: dlclose or FreeLibrary while another
// thread is inside a log call would unmap the code under it. The process's
// end still runs the library's clean-up.

namespace zelk::platform {

// Idempotent and cheap after the first call.
void keepLibraryLoaded();

}  // namespace zelk::platform
