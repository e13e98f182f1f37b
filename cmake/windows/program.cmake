# lapsong.exe as a Windows program: no console window, the icon, version information and a
# manifest (UTF-8 as the code page of the system's narrow functions, per-monitor DPI awareness);
# and the zip that carries it with the license and the notices (cpack -G ZIP).
include_guard(GLOBAL)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(LAPSONG_ICO ${PROJECT_BINARY_DIR}/generated/lapsong.ico)
add_custom_command(
  OUTPUT ${LAPSONG_ICO}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/png_to_ico.py ${LAPSONG_ICON_PNG} ${LAPSONG_ICO}
  DEPENDS ${LAPSONG_ICON_PNG} ${PROJECT_SOURCE_DIR}/tools/png_to_ico.py
  COMMENT "Making the Windows icon"
  VERBATIM)

set(LAPSONG_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," LAPSONG_VERSION_COMMAS "${LAPSONG_VERSION_QUAD}")
set(LAPSONG_MANIFEST ${PROJECT_BINARY_DIR}/generated/lapsong.manifest)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/lapsong.manifest ${LAPSONG_MANIFEST} @ONLY)
set(LAPSONG_RC ${PROJECT_BINARY_DIR}/generated/lapsong.rc)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/lapsong.rc.in ${LAPSONG_RC} @ONLY)
set_source_files_properties(${LAPSONG_RC} PROPERTIES OBJECT_DEPENDS "${LAPSONG_ICO};${LAPSONG_MANIFEST}")

target_sources(lapsong PRIVATE ${LAPSONG_RC})
set_target_properties(lapsong PROPERTIES WIN32_EXECUTABLE ON)

# ---- The zip ----
install(TARGETS lapsong RUNTIME DESTINATION . COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/resources/license.md DESTINATION . RENAME LICENSE.md COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/resources/third_party_notices.txt DESTINATION . COMPONENT Runtime)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lapsong)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lapsong developers")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
