# The desktop program: the platform layer (window shell, fonts, folder chooser, link opener, icon),
# the `lapsong` executable and its end-to-end test. The views (`lapsong_ui`) come from ui.cmake.

pkg_check_modules(LAPSONG_IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(LAPSONG_GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(LAPSONG_STB REQUIRED IMPORTED_TARGET stb)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
if(WIN32)
  # The folder dialog (COM), the link opener (shell), DirectWrite's font list and GLFW's own needs.
  set(LAPSONG_SYSTEM_LIBRARIES ole32 uuid shell32 dwrite gdi32 user32)
else()
  pkg_check_modules(LAPSONG_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(LAPSONG_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  # Xlib itself: a lost display connection must not end the process in the middle of a write.
  pkg_check_modules(LAPSONG_X11 REQUIRED IMPORTED_TARGET x11)
  set(LAPSONG_SYSTEM_LIBRARIES PkgConfig::LAPSONG_GTK PkgConfig::LAPSONG_FONTCONFIG PkgConfig::LAPSONG_X11)
endif()

# The icon is built into the program: its bytes become a generated source.
set(LAPSONG_ICON_PNG ${PROJECT_SOURCE_DIR}/resources/icon.png)
set(LAPSONG_ICON_SOURCE ${PROJECT_BINARY_DIR}/generated/embedded_icon.cpp)
add_custom_command(
  OUTPUT ${LAPSONG_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${LAPSONG_ICON_PNG} -DOUTPUT=${LAPSONG_ICON_SOURCE}
          -DSYMBOL=embeddedIconPng -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
  DEPENDS ${LAPSONG_ICON_PNG} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
  COMMENT "Embedding the window icon"
  VERBATIM)

file(GLOB LAPSONG_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.cpp)
list(FILTER LAPSONG_PLATFORM_SOURCES EXCLUDE REGEX "${LAPSONG_OTHER_SYSTEM_SOURCES}")
add_library(lapsong_platform STATIC ${LAPSONG_PLATFORM_SOURCES} ${LAPSONG_ICON_SOURCE})
target_include_directories(lapsong_platform PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(lapsong_platform PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(lapsong_platform
  PUBLIC lapsong_core PkgConfig::LAPSONG_IMGUI
  PRIVATE PkgConfig::LAPSONG_GLFW ${LAPSONG_SYSTEM_LIBRARIES} PkgConfig::LAPSONG_STB OpenGL::GL)

# The program needs the views; without them (a partial checkout) only the platform layer builds.
if(TARGET lapsong_ui)
  add_executable(lapsong ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_compile_options(lapsong PRIVATE ${LAPSONG_WARNINGS})
  target_compile_definitions(lapsong PRIVATE LAPSONG_VERSION="${PROJECT_VERSION}")
  target_link_libraries(lapsong PRIVATE lapsong_ui lapsong_platform fmt::fmt)
  # Run from the build folder, it finds the catalogs in locale/ beside it.
  add_dependencies(lapsong lapsong_catalogs)
  if(WIN32)
    include(cmake/windows/program.cmake)
  endif()
else()
  message(STATUS "lapsong_ui is not defined: building the platform layer without the program")
endif()

if(LAPSONG_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  # Unit tests of the platform layer that need no display.
  file(GLOB LAPSONG_PLATFORM_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/*_test.cpp)
  if(WIN32)
    list(FILTER LAPSONG_PLATFORM_TESTS EXCLUDE REGEX "${LAPSONG_POSIX_ONLY_TESTS}")
  endif()
  foreach(test_source IN LISTS LAPSONG_PLATFORM_TESTS)
    get_filename_component(test_name ${test_source} NAME_WE)
    add_executable(${test_name} ${test_source})
    target_compile_options(${test_name} PRIVATE ${LAPSONG_WARNINGS})
    target_link_libraries(${test_name} PRIVATE lapsong_platform lapsong_test_support GTest::gtest_main
                                               PkgConfig::LAPSONG_GLFW)
    gtest_discover_tests(${test_name} DISCOVERY_TIMEOUT 60)
  endforeach()

  # Writes fixture drives for the end-to-end script, with the same helpers the unit tests use.
  add_executable(make_test_drive ${PROJECT_SOURCE_DIR}/tests/e2e/make_test_drive.cpp)
  target_compile_options(make_test_drive PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(make_test_drive PRIVATE lapsong_test_support)

  if(TARGET lapsong AND WIN32 AND LAPSONG_WINE_PREFIX)
    # lapsong.exe under wine on Xvfb, with a removable drive letter.
    add_test(NAME e2e_windows
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/e2e_windows_test.sh
              $<TARGET_FILE:lapsong> ${LAPSONG_WINE_PREFIX}
              ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_windows PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
  endif()
  if(TARGET lapsong AND NOT WIN32)
    add_test(NAME e2e_desktop_window
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/e2e_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_desktop_window PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    add_test(NAME e2e_backups
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/backups_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_backups PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    add_test(NAME e2e_nothing_off_drive
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/nothing_off_drive_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_nothing_off_drive PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    add_test(NAME e2e_window_thread_off_drive
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_thread_off_drive_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_window_thread_off_drive PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    add_test(NAME e2e_translated
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/translated_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_translated PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    add_test(NAME e2e_window_scale_keyboard
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_test.sh
              $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_window_scale_keyboard PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
  endif()
endif()
