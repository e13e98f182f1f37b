#include "playlists/freed_memory.h"

namespace lapsong {

// The Windows heap decommits large freed blocks by itself; there is nothing to ask for.
void returnFreedMemory() {}

}  // namespace lapsong
