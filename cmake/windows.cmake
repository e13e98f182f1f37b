# The Windows build's libraries: everything comes from the prefix that scripts/build-windows.sh
# fills (LAPSONG_WINDOWS_PREFIX, see cmake/mingw-w64.cmake). pkg-config reads only its files.
include_guard(GLOBAL)

if(NOT LAPSONG_WINDOWS_PREFIX)
  message(FATAL_ERROR "The Windows build needs LAPSONG_WINDOWS_PREFIX: build it with scripts/build-windows.sh")
endif()

# fmt header-only: the prefix's include folder links to the host's headers.
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY
  INTERFACE_INCLUDE_DIRECTORIES ${LAPSONG_WINDOWS_PREFIX}/include)

# Unicode everywhere in the system's API (the W functions); nothing of windows.h's extras.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
