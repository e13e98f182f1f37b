# The desktop program: the platform layer (window shell, fonts, folder chooser, link opener, icon),
# the `lapsong` executable and its end-to-end test. The views (`lapsong_ui`) and Dear ImGui come
# from ui.cmake.
include_guard(GLOBAL)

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
  # "Eject": GIO's mounts, and the mount table beside them.
  pkg_check_modules(LAPSONG_GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
  set(LAPSONG_SYSTEM_LIBRARIES PkgConfig::LAPSONG_GTK PkgConfig::LAPSONG_FONTCONFIG PkgConfig::LAPSONG_X11
      PkgConfig::LAPSONG_GIO_UNIX)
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
  PUBLIC lapsong_core PkgConfig::IMGUI
  PRIVATE PkgConfig::LAPSONG_GLFW ${LAPSONG_SYSTEM_LIBRARIES} PkgConfig::LAPSONG_STB OpenGL::GL)

add_executable(lapsong ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_compile_options(lapsong PRIVATE ${LAPSONG_WARNINGS})
target_compile_definitions(lapsong PRIVATE LAPSONG_VERSION="${PROJECT_VERSION}")
target_link_libraries(lapsong PRIVATE lapsong_ui lapsong_platform fmt::fmt)
# Run from the build folder, it finds the catalogs in locale/ beside it.
add_dependencies(lapsong lapsong_catalogs)
if(WIN32)
  include(cmake/windows/program.cmake)
endif()

if(LAPSONG_BUILD_TESTS)
  # Unit tests of the platform layer that need no display.
  file(GLOB LAPSONG_PLATFORM_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/platform/*_test.cpp)
  # "<name>_windows_test.cpp" tests what only Windows has.
  if(NOT WIN32)
    list(FILTER LAPSONG_PLATFORM_TESTS EXCLUDE REGEX "_windows_test\\.cpp$")
  endif()
  lapsong_add_executables(GTEST SOURCES ${LAPSONG_PLATFORM_TESTS}
    LINK lapsong_platform lapsong_test_support GTest::gtest_main PkgConfig::LAPSONG_GLFW)

  # Writes fixture drives for the end-to-end script, with the same helpers the unit tests use.
  add_executable(make_test_drive ${PROJECT_SOURCE_DIR}/tests/e2e/make_test_drive.cpp)
  target_compile_options(make_test_drive PRIVATE ${LAPSONG_WARNINGS})
  target_link_libraries(make_test_drive PRIVATE lapsong_test_support)

  if(WIN32 AND LAPSONG_WINE_PREFIX)
    # lapsong.exe under wine on Xvfb, with a removable drive letter.
    add_test(NAME e2e_windows
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/e2e_windows_test.sh
              $<TARGET_FILE:lapsong> ${LAPSONG_WINE_PREFIX}
              ${PROJECT_BINARY_DIR}/e2e-artifacts)
    set_tests_properties(e2e_windows PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
  endif()
  if(NOT WIN32)
    # The program in a display server, one script each: <test name>=<script in tests/e2e>.
    foreach(e2e IN ITEMS e2e_desktop_window=e2e_test e2e_backups=backups_test
                         e2e_nothing_off_drive=nothing_off_drive_test
                         e2e_window_thread_off_drive=window_thread_off_drive_test
                         e2e_translated=translated_test
                         e2e_window_scale_keyboard=window_test
                         e2e_plug=plug_test
                         e2e_eject=eject_test)
      string(REPLACE "=" ";" e2e ${e2e})
      list(GET e2e 0 e2e_name)
      list(GET e2e 1 e2e_script)
      add_test(NAME ${e2e_name}
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/${e2e_script}.sh
                $<TARGET_FILE:lapsong> $<TARGET_FILE:make_test_drive> ${PROJECT_BINARY_DIR}/e2e-artifacts)
      set_tests_properties(${e2e_name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
    endforeach()
    # Mounting an image needs root: without it the script says why and skips.
    set_tests_properties(e2e_plug e2e_eject PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
