#include "playlists/freed_memory.h"

#include <malloc.h>

namespace lapsong {

// glibc keeps freed heap for later unless asked to give it back.
void returnFreedMemory() { ::malloc_trim(0); }

}  // namespace lapsong
