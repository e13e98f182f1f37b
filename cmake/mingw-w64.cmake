# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads variant, which
# std::thread needs). scripts/build-windows.sh passes LAPSONG_WINDOWS_PREFIX: the folder holding the
# Windows builds of GLFW, Dear ImGui, ICU and GoogleTest, and an include folder with links to the
# header-only libraries taken from the host (fmt, RapidJSON, stb). The host's /usr/include itself
# must never be searched: glibc's headers break the build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LAPSONG_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LAPSONG_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LAPSONG_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LAPSONG_MINGW_TRIPLET}-windres)

# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAPSONG_WINDOWS_PREFIX LAPSONG_WINE_PREFIX)
if(NOT LAPSONG_WINDOWS_PREFIX AND DEFINED ENV{LAPSONG_WINDOWS_PREFIX})
  set(LAPSONG_WINDOWS_PREFIX $ENV{LAPSONG_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${LAPSONG_MINGW_TRIPLET} ${LAPSONG_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(LAPSONG_WINDOWS_PREFIX)
  # pkg-config sees only the Windows libraries' files, and gives their paths unchanged.
  set(ENV{PKG_CONFIG_LIBDIR} ${LAPSONG_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Without the C and C++ runtimes as DLLs, lapsong.exe imports only system libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under wine, in the prefix that scripts/build-windows.sh prepares (fonts installed).
if(LAPSONG_WINE_PREFIX)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${LAPSONG_WINE_PREFIX})
endif()
