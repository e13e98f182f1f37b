# The window's views (library lapsong_ui), their headless harness tests and the frame benchmark.
# Included from the top-level file after the test support and before the desktop program.
include_guard(GLOBAL)

# Dear ImGui: the views draw with it and the platform layer (gui.cmake) runs it.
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
  file(GLOB LAPSONG_UI_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/ui/*_test.cpp)
  lapsong_add_executables(GTEST PREFIX ui_ SOURCES ${LAPSONG_UI_TESTS}
    LINK lapsong_ui_harness lapsong_test_support GTest::gtest_main GTest::gmock)
  # The compiled catalogs of the build folder, for the tests that draw the window translated.
  foreach(test_source IN LISTS LAPSONG_UI_TESTS)
    get_filename_component(test_name ${test_source} NAME_WE)
    if(TARGET ui_${test_name})
      target_compile_definitions(ui_${test_name} PRIVATE LAPSONG_CATALOG_DIR="${LAPSONG_CATALOG_DIR}"
                                                         LAPSONG_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      add_dependencies(ui_${test_name} lapsong_catalogs)
    endif()
  endforeach()
endif()

if(LAPSONG_BUILD_BENCHMARKS)
  file(GLOB LAPSONG_UI_BENCHMARKS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/ui/*_bench.cpp)
  lapsong_add_executables(BENCHMARK PREFIX ui_ SOURCES ${LAPSONG_UI_BENCHMARKS} LINK lapsong_ui_harness lapsong_bench_support)
endif()
