# The installed layout of the desktop program and its Debian package (hardening: hardening.cmake).
#
#   cmake --install <build> [--prefix <dir>]    the program (stripped), its menu entry, icons,
#                                                software-centre metadata and license, and the
#                                                debug symbols under lib/debug/.build-id/
#   cpack --config <build>/CPackConfig.cmake    lapsong_<version>_<arch>.deb and the symbols as
#                                                lapsong-dbgsym_<version>_<arch>.deb
#
# tests/package/ checks all of it; only under CI=true does it install the package on the machine.
include_guard(GLOBAL)
# The Windows build packs a zip instead: cmake/windows/program.cmake.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)

if(NOT DEFINED LAPSONG_PRODUCT_PAGE)
  message(FATAL_ERROR "install.cmake needs LAPSONG_PRODUCT_PAGE from about.cmake")
endif()

# ---- Icons for the desktop's icon theme ----
# The 256-pixel icon is installed as it is; smaller sizes are resampled from it at build time, with
# the image library the program already uses, so the build needs no image tools.
add_executable(resize_icon ${PROJECT_SOURCE_DIR}/tools/resize_icon.cpp)
target_compile_options(resize_icon PRIVATE ${LAPSONG_WARNINGS})
target_link_libraries(resize_icon PRIVATE PkgConfig::LAPSONG_STB)

set(LAPSONG_ICON_SIZES 16 22 24 32 48 64 128)
set(LAPSONG_ICON_DIR ${PROJECT_BINARY_DIR}/generated/icons)
set(LAPSONG_ICON_FILES)
foreach(size IN LISTS LAPSONG_ICON_SIZES)
  set(icon ${LAPSONG_ICON_DIR}/${size}x${size}/lapsong.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LAPSONG_ICON_DIR}/${size}x${size}
    COMMAND resize_icon ${LAPSONG_ICON_PNG} ${size} ${icon}
    DEPENDS resize_icon ${LAPSONG_ICON_PNG}
    COMMENT "Resampling the icon to ${size} x ${size}"
    VERBATIM)
  list(APPEND LAPSONG_ICON_FILES ${icon})
endforeach()
add_custom_target(lapsong_icons ALL DEPENDS ${LAPSONG_ICON_FILES})
# Whoever builds the program can install it.
add_dependencies(lapsong lapsong_icons)

# ---- Software-centre metadata ----
# Its home page is the About window's product page, set in one place (about.cmake).
set(LAPSONG_APPSTREAM_ID io.github.lapsong.Lapsong)
set(LAPSONG_METAINFO ${PROJECT_BINARY_DIR}/generated/${LAPSONG_APPSTREAM_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/resources/${LAPSONG_APPSTREAM_ID}.metainfo.xml.in ${LAPSONG_METAINFO} @ONLY)

# ---- Install rules ----
# Component Runtime is the program; component Debug its symbols.
install(TARGETS lapsong RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# The installed copy loses its symbols; the build tree keeps them for the tests and the debugger.
install(CODE "set(LAPSONG_OBJCOPY \"${CMAKE_OBJCOPY}\")
set(LAPSONG_INSTALLED_PROGRAM \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:lapsong>\")"
  COMPONENT Runtime)
install(CODE [[
  set(program "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${LAPSONG_INSTALLED_PROGRAM}")
  message(STATUS "Stripping: ${program}")
  execute_process(COMMAND "${LAPSONG_OBJCOPY}" --strip-all --remove-section=.comment "${program}"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "objcopy could not strip ${program}")
  endif()
]] COMPONENT Runtime)

install(FILES ${PROJECT_SOURCE_DIR}/resources/lapsong.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
install(FILES ${LAPSONG_ICON_PNG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME lapsong.png COMPONENT Runtime)
foreach(size IN LISTS LAPSONG_ICON_SIZES)
  install(FILES ${LAPSONG_ICON_DIR}/${size}x${size}/lapsong.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT Runtime)
endforeach()
install(FILES ${LAPSONG_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
# Debian looks for the license as doc/<package>/copyright; the program shows the same texts.
install(FILES ${PROJECT_SOURCE_DIR}/resources/license.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/resources/third_party_notices.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

# The symbols, taken from the build tree's program, go where debuggers look them up by build ID:
# lib/debug/.build-id/<first two hex digits>/<the rest>.debug.
install(CODE "set(LAPSONG_OBJCOPY \"${CMAKE_OBJCOPY}\")
set(LAPSONG_READELF \"${CMAKE_READELF}\")
set(LAPSONG_UNSTRIPPED_PROGRAM \"$<TARGET_FILE:lapsong>\")"
  COMPONENT Debug)
install(CODE [[
  execute_process(COMMAND "${LAPSONG_READELF}" --notes "${LAPSONG_UNSTRIPPED_PROGRAM}"
                  OUTPUT_VARIABLE notes RESULT_VARIABLE read)
  if(NOT read EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${LAPSONG_UNSTRIPPED_PROGRAM} has no build ID to name its debug symbols by")
  endif()
  set(debug_file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(debug_dir "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_dir}")
  message(STATUS "Installing: ${debug_file}")
  execute_process(COMMAND "${LAPSONG_OBJCOPY}" --only-keep-debug --compress-debug-sections
                          "${LAPSONG_UNSTRIPPED_PROGRAM}" "${debug_file}"
                  RESULT_VARIABLE copied)
  if(NOT copied EQUAL 0)
    message(FATAL_ERROR "objcopy could not copy the debug symbols to ${debug_file}")
  endif()
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${debug_file}")
]] COMPONENT Debug)

# ---- Debian package ----
set(LAPSONG_PACKAGE_MAINTAINER "Lapsong maintainers <maintainers@example.com>" CACHE STRING
  "Maintainer field of the Debian package: name <e-mail>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lapsong)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lapsong developers")
set(CPACK_PACKAGE_CONTACT ${LAPSONG_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # the install rules strip and keep the symbols themselves
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LAPSONG_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LAPSONG_PRODUCT_PAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lapsong)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION sound)
# The libraries the program really links, as dpkg-shlibdeps finds them in the binary.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A font is found through fontconfig.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# A description's first line is its synopsis. (CPack would put a set CPACK_PACKAGE_DESCRIPTION_SUMMARY
# in front of each, the symbols package's too.)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Rebuild the playlists on Suunto Aqua swimming headphones
Lapsong finds the headphones' drive when they are connected with their USB
cable, checks their song index against the song files, plans one playlist per
music folder, lets you order each folder's songs by name, by date or by
dragging, backs up the headphones' index before every change, writes the
playlists, and restores any backup with one click.
.
Not affiliated with, endorsed by, or supported by Suunto.")

set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME lapsong-dbgsym)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "lapsong (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug symbols for lapsong
The symbols of the lapsong program, looked up by debuggers through its build ID.")

include(CPack)

# ---- Tests ----
if(LAPSONG_BUILD_TESTS)
  # Fortified calls exist only in optimised builds; the hardening check needs one.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" lapsong_build_type)
  if(LAPSONG_HARDEN AND lapsong_build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
    set(lapsong_check_hardening 1)
    add_test(NAME hardening_check
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_hardening.sh $<TARGET_FILE:lapsong>)
  else()
    set(lapsong_check_hardening 0)
  endif()
  # Installs the package only under CI=true; see the script.
  add_test(NAME package_deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh
            ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${LAPSONG_APPSTREAM_ID} ${lapsong_check_hardening})
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300 RESOURCE_LOCK x11_display)
endif()
