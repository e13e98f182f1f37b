# The window's texts in the user's language: gettext (glibc's on Linux; on Windows the static
# libintl that scripts/build-windows.sh builds from Debian's gettext source), and the catalogs
# in po/ compiled with msgfmt into <build>/locale/<ll>/LC_MESSAGES/lapsong.mo, where the program
# finds them when run from the build folder. Installed under share/locale, or locale/ in the zip.
include_guard(GLOBAL)

find_package(Intl REQUIRED)
find_program(LAPSONG_MSGFMT msgfmt REQUIRED)
target_link_libraries(lapsong_core PUBLIC Intl::Intl)

file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS LAPSONG_LANGUAGES REGEX "^[a-z]")
set(LAPSONG_CATALOG_DIR ${PROJECT_BINARY_DIR}/locale)
set(LAPSONG_CATALOGS)
foreach(language IN LISTS LAPSONG_LANGUAGES)
  set(catalog ${LAPSONG_CATALOG_DIR}/${language}/LC_MESSAGES/lapsong.mo)
  add_custom_command(
    OUTPUT ${catalog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LAPSONG_CATALOG_DIR}/${language}/LC_MESSAGES
    COMMAND ${LAPSONG_MSGFMT} --check -o ${catalog} ${PROJECT_SOURCE_DIR}/po/${language}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${language}.po
    COMMENT "Compiling the ${language} catalog"
    VERBATIM)
  list(APPEND LAPSONG_CATALOGS ${catalog})
  if(WIN32)
    set(destination locale/${language}/LC_MESSAGES)
  else()
    include(GNUInstallDirs)
    set(destination ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
  endif()
  install(FILES ${catalog} DESTINATION ${destination} COMPONENT Runtime)
endforeach()
add_custom_target(lapsong_catalogs ALL DEPENDS ${LAPSONG_CATALOGS})
