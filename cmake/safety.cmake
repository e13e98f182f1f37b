# Safety checks beside the ordinary tests: sanitizer and fuzz builds (clang), a replay of the
# fuzz corpus, the fault-injection library with its property test, tests on real mounts and on
# hostile drives, and a measured run on a folder of 100,000 songs.
#
#   LAPSONG_SANITIZE=ON  everything with AddressSanitizer and UndefinedBehaviorSanitizer
#   LAPSONG_FUZZ=ON      the readers' libFuzzer targets `reader_fuzz` and `reader_differential_fuzz`
#                        (the JSON alone against a strict reader; clang only)
# scripts/test-safety.sh configures both with clang-19.

option(LAPSONG_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LAPSONG_FUZZ "Build the reader's libFuzzer target (needs clang)" OFF)

# Clang flags the deprecated helper that g++ 12's own std::stable_sort uses inside its header.
# Debian's g++ links with --as-needed by default and its clang does not; the program's linked
# libraries (which the About window's notices must cover) stay the same with it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  string(APPEND CMAKE_CXX_FLAGS " -Wno-deprecated-declarations")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--as-needed")
endif()

# CMake takes these flags as they stand at the end of the directory, so they reach every target
# of the project, the library defined before this file included.
if(LAPSONG_SANITIZE)
  set(LAPSONG_SANITIZER_FLAGS "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(APPEND LAPSONG_SANITIZER_FLAGS " -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/ubsan-ignorelist.txt")
  endif()
  string(APPEND CMAKE_C_FLAGS " ${LAPSONG_SANITIZER_FLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${LAPSONG_SANITIZER_FLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=address,undefined")
endif()

if(LAPSONG_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LAPSONG_FUZZ needs clang (for example CXX=clang++-19)")
  endif()
  # Coverage feedback from the library too, not only from the target's own file.
  string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link")
  foreach(fuzz_target IN ITEMS reader_fuzz reader_differential_fuzz)
    add_executable(${fuzz_target} ${PROJECT_SOURCE_DIR}/tests/fuzz/${fuzz_target}.cpp)
    target_compile_options(${fuzz_target} PRIVATE ${LAPSONG_WARNINGS})
    target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${fuzz_target} PRIVATE lapsong_core)
  endforeach()
endif()

if(NOT LAPSONG_BUILD_TESTS)
  return()
endif()

# The corpus, replayed by every build; in the fuzz build libFuzzer replays it as well.
add_executable(reader_corpus_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/reader_fuzz.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
target_compile_options(reader_corpus_replay PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(reader_corpus_replay PRIVATE lapsong_core)
add_test(NAME reader_corpus_replay COMMAND reader_corpus_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus)
# The differential target on both corpora: the records' and the JSON texts'.
add_executable(reader_differential_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/reader_differential_fuzz.cpp
                                          ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
target_compile_options(reader_differential_replay PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(reader_differential_replay PRIVATE lapsong_core)
add_test(NAME reader_differential_replay COMMAND reader_differential_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus
                                                  ${PROJECT_SOURCE_DIR}/tests/fuzz/differential_corpus)

# The rest mounts file systems, preloads a fault library or is timed on Linux: not on Windows.
if(WIN32)
  return()
endif()

# Mounting real file systems for the fault tests.
file(GLOB LAPSONG_FAULT_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fault/support/*.cpp)
add_library(lapsong_fault_support STATIC ${LAPSONG_FAULT_SUPPORT_SOURCES})
target_compile_options(lapsong_fault_support PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(lapsong_fault_support PUBLIC lapsong_test_support)

# GoogleTest tests of the safety work: tests/fuzz/*_test.cpp and tests/fault/*_test.cpp.
file(GLOB LAPSONG_SAFETY_TESTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tests/fuzz/*_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/fault/*_test.cpp)
# A preloaded library and AddressSanitizer do not mix: fault injection runs in the ordinary build.
list(FILTER LAPSONG_SAFETY_TESTS EXCLUDE REGEX "/(undo_property|drive_transactions)_test\\.cpp$")
if(NOT LAPSONG_SANITIZE)
  list(APPEND LAPSONG_SAFETY_TESTS ${PROJECT_SOURCE_DIR}/tests/fault/undo_property_test.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/fault/drive_transactions_test.cpp)
  add_library(fault_inject MODULE ${PROJECT_SOURCE_DIR}/tests/fault/fault_inject.c)
  target_compile_options(fault_inject PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(fault_inject PRIVATE ${CMAKE_DL_LIBS})
  # 100,000 songs in one folder: checked, timed and its peak memory printed (too slow under ASan).
  add_executable(huge_folder_run ${PROJECT_SOURCE_DIR}/tests/fault/huge_folder_run.cpp)
  target_compile_options(huge_folder_run PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(huge_folder_run PRIVATE lapsong_test_support)
  add_test(NAME huge_folder_run COMMAND huge_folder_run)
  add_executable(fault_victim ${PROJECT_SOURCE_DIR}/tests/fault/fault_victim.cpp)
  target_compile_options(fault_victim PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(fault_victim PRIVATE lapsong_core)
endif()
lapsong_add_executables(GTEST SOURCES ${LAPSONG_SAFETY_TESTS} LINK lapsong_fault_support GTest::gtest_main GTest::gmock)
foreach(victim_test IN ITEMS undo_property_test drive_transactions_test)
  if(TARGET ${victim_test})
    target_compile_definitions(${victim_test} PRIVATE
      LAPSONG_FAULT_LIBRARY="$<TARGET_FILE:fault_inject>" LAPSONG_FAULT_VICTIM="$<TARGET_FILE:fault_victim>")
    add_dependencies(${victim_test} fault_inject fault_victim)
  endif()
endforeach()

# The end-to-end test of drive work on a slow drive needs the program and the fault library.
if(TARGET fault_inject AND TARGET lapsong AND TARGET make_test_drive)
  add_test(NAME e2e_drive_work
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/drive_work_test.sh
            $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> $<TARGET_FILE:fault_inject>
            ${PROJECT_BINARY_DIR}/e2e-artifacts)
  set_tests_properties(e2e_drive_work PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
endif()

# "Create playlists" on a slow drive (every flush delayed by the fault library) while the window
# draws: a measured run that prints the frame times, the progress and the total against targets.
if(LAPSONG_BUILD_BENCHMARKS AND TARGET fault_inject AND TARGET lapsong_ui_harness)
  add_executable(create_on_slow_drive_run ${PROJECT_SOURCE_DIR}/bench/slow_drive/create_on_slow_drive_run.cpp)
  target_compile_options(create_on_slow_drive_run PRIVATE ${LAPSONG_WARNINGS})
  target_compile_definitions(create_on_slow_drive_run PRIVATE LAPSONG_FAULT_LIBRARY="$<TARGET_FILE:fault_inject>")
  target_link_libraries(create_on_slow_drive_run PRIVATE lapsong_ui_harness lapsong_bench_support)
  add_dependencies(create_on_slow_drive_run fault_inject)
  if(LAPSONG_BUILD_TESTS)
    add_test(NAME bench_create_on_slow_drive_run COMMAND create_on_slow_drive_run)
    set_tests_properties(bench_create_on_slow_drive_run PROPERTIES ENVIRONMENT LAPSONG_BENCH_SMOKE=1 LABELS benchmark)
  endif()
endif()
