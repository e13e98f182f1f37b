# What the tests and benchmarks share: the GoogleTest drive fixtures (lapsong_test_support), the
# benchmarks' drive generator (lapsong_bench_support), and one way to build a folder of test or
# benchmark files, one executable per file.
include_guard(GLOBAL)

# lapsong_add_executables(SOURCES <file>... LINK <library>... [PREFIX <text>] [GTEST] [BENCHMARK])
# One executable per source file, named <PREFIX><file name without extension>, built with the
# project's warnings. With GTEST its GoogleTest cases become CTest tests, less the files and cases
# that cmake/windows.cmake keeps to Linux. With BENCHMARK each becomes one CTest test that runs it
# once at a tiny size (bench/support/bench_size.h) and fails on any benchmark's error.
function(lapsong_add_executables)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GTEST;BENCHMARK" "PREFIX" "SOURCES;LINK")
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    if(name IN_LIST LAPSONG_LINUX_ONLY_TEST_FILES)
      continue()
    endif()
    set(target ${arg_PREFIX}${name})
    add_executable(${target} ${source})
    target_compile_options(${target} PRIVATE ${LAPSONG_WARNINGS})
    target_link_libraries(${target} PRIVATE ${arg_LINK})
    if(arg_GTEST)
      set(filter)
      if(LAPSONG_LINUX_ONLY_CASES_${name})
        list(JOIN LAPSONG_LINUX_ONLY_CASES_${name} ":" cases)
        set(filter TEST_FILTER "-${cases}")
      endif()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${filter})
    endif()
    if(arg_BENCHMARK AND LAPSONG_BUILD_TESTS)
      lapsong_add_benchmark_smoke_test(${target})
    endif()
  endforeach()
endfunction()

# A benchmark run once at a tiny size: its figures mean nothing, but a benchmark that stopped with
# an error (SkipWithError) or crashed fails.
function(lapsong_add_benchmark_smoke_test target)
  add_test(NAME bench_${target} COMMAND ${target} --benchmark_min_time=0)
  set_tests_properties(bench_${target} PROPERTIES ENVIRONMENT LAPSONG_BENCH_SMOKE=1
    FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" LABELS benchmark)
endfunction()

if(LAPSONG_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  file(GLOB LAPSONG_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
  list(FILTER LAPSONG_TEST_SUPPORT_SOURCES EXCLUDE REGEX "${LAPSONG_OTHER_SYSTEM_SOURCES}")
  add_library(lapsong_test_support STATIC ${LAPSONG_TEST_SUPPORT_SOURCES})
  target_include_directories(lapsong_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(lapsong_test_support PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(lapsong_test_support PUBLIC lapsong_core GTest::gtest)
endif()

if(LAPSONG_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
  file(GLOB LAPSONG_BENCH_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/support/*.cpp)
  add_library(lapsong_bench_support STATIC ${LAPSONG_BENCH_SUPPORT_SOURCES})
  target_include_directories(lapsong_bench_support PUBLIC ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(lapsong_bench_support PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(lapsong_bench_support PUBLIC lapsong_core benchmark::benchmark)
endif()
