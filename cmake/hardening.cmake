# Release hardening of the Linux build: fortified calls, stack protector, PIE and full RELRO.
# tests/package/check_hardening.sh checks the program for each (install.cmake adds that test).
include_guard(GLOBAL)

option(LAPSONG_HARDEN "Harden the build: fortified calls, stack protector, PIE, full RELRO" ON)

# PIE and RELRO are ELF's; the Windows program is a PE file built by its own rules.
if(WIN32 OR NOT LAPSONG_HARDEN OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# As flags variables, which CMake reads at the end of the directory, so they reach every target,
# also those defined before this file is included.
foreach(lang C CXX)
  string(APPEND CMAKE_${lang}_FLAGS " -fstack-protector-strong -fPIE")
  # Fortified calls need the optimiser; the sanitizer builds check the same calls better without.
  if(NOT LAPSONG_SANITIZE AND NOT LAPSONG_FUZZ)
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
      string(APPEND CMAKE_${lang}_FLAGS_${config} " -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
    endforeach()
  endif()
endforeach()
# A module library still gets -fPIC: CMake puts it after these flags, and the last one counts.
# The build ID names the file of split debug symbols.
string(APPEND CMAKE_EXE_LINKER_FLAGS " -pie -Wl,-z,relro,-z,now -Wl,--build-id")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-z,relro,-z,now")
string(APPEND CMAKE_MODULE_LINKER_FLAGS " -Wl,-z,relro,-z,now")
