# The window's views (library lapsong_ui), their headless harness tests and the frame benchmark.
# Included from the top-level file before the desktop program, which links lapsong_ui.
include_guard(GLOBAL)

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
# Right-to-left names are put in reading order for display.
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)

file(GLOB LAPSONG_UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp)
add_library(lapsong_ui STATIC ${LAPSONG_UI_SOURCES})
target_compile_options(lapsong_ui PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(lapsong_ui PUBLIC lapsong_core PkgConfig::IMGUI PRIVATE PkgConfig::FRIBIDI)

# The harness draws real frames without a window: an ImGui context, a real font atlas and input
# driven by the test. The benchmark uses it too.
if(LAPSONG_BUILD_TESTS OR LAPSONG_BUILD_BENCHMARKS)
  add_library(lapsong_ui_harness STATIC ${PROJECT_SOURCE_DIR}/tests/ui/harness.cpp)
  target_include_directories(lapsong_ui_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(lapsong_ui_harness PRIVATE ${LAPSONG_WARNINGS})
  target_compile_definitions(lapsong_ui_harness PRIVATE
    LAPSONG_HARNESS_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    LAPSONG_HARNESS_MONO_FONT="/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")
  target_link_libraries(lapsong_ui_harness PUBLIC lapsong_ui)
endif()

if(LAPSONG_BUILD_TESTS)
  # The top-level file sets these up after this file is included; doing it here too is harmless.
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  file(GLOB LAPSONG_UI_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/ui/*_test.cpp)
  if(WIN32)
    list(FILTER LAPSONG_UI_TESTS EXCLUDE REGEX "${LAPSONG_POSIX_ONLY_TESTS}")
  endif()
  foreach(test_source IN LISTS LAPSONG_UI_TESTS)
    get_filename_component(test_name ${test_source} NAME_WE)
    set(test_target ui_${test_name})
    add_executable(${test_target} ${test_source})
    target_include_directories(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${test_target} PRIVATE ${LAPSONG_WARNINGS})
    # lapsong_test_support (the drive fixture) is defined by the top-level file after this one.
    target_link_libraries(${test_target} PRIVATE lapsong_ui_harness lapsong_test_support GTest::gtest_main GTest::gmock)
    # The compiled catalogs of the build folder, for the tests that draw the window translated.
    target_compile_definitions(${test_target} PRIVATE LAPSONG_CATALOG_DIR="${LAPSONG_CATALOG_DIR}"
                                                      LAPSONG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${test_target} lapsong_catalogs)
    gtest_discover_tests(${test_target} DISCOVERY_TIMEOUT 60 ${LAPSONG_TEST_FILTER})
  endforeach()
endif()

if(LAPSONG_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
  file(GLOB LAPSONG_UI_BENCHMARKS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/ui/*_bench.cpp)
  file(GLOB LAPSONG_UI_BENCH_SUPPORT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/support/*.cpp)
  foreach(bench_source IN LISTS LAPSONG_UI_BENCHMARKS)
    get_filename_component(bench_name ${bench_source} NAME_WE)
    set(bench_target ui_${bench_name})
    add_executable(${bench_target} ${bench_source} ${LAPSONG_UI_BENCH_SUPPORT})
    target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    target_compile_options(${bench_target} PRIVATE ${LAPSONG_WARNINGS})
    target_link_libraries(${bench_target} PRIVATE lapsong_ui_harness benchmark::benchmark)
  endforeach()
endif()
