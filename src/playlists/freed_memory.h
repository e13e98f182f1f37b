#pragma once

// Per system: freed_memory_posix.cpp, freed_memory_windows.cpp.
namespace lapsong {

// Hands heap memory that is free again back to the system where the allocator keeps it for later.
void returnFreedMemory();

}  // namespace lapsong
