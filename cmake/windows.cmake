# The Windows build's libraries: everything comes from the prefix that scripts/build-windows.sh
# fills (LAPSONG_WINDOWS_PREFIX, see cmake/mingw-w64.cmake). pkg-config reads only its files.
include_guard(GLOBAL)

if(NOT LAPSONG_WINDOWS_PREFIX)
  message(FATAL_ERROR "The Windows build needs LAPSONG_WINDOWS_PREFIX: build it with scripts/build-windows.sh")
endif()

# fmt header-only: the prefix's include folder links to the host's headers.
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY
  INTERFACE_INCLUDE_DIRECTORIES ${LAPSONG_WINDOWS_PREFIX}/include)

# Unicode everywhere in the system's API (the W functions); nothing of windows.h's extras.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# g++ 12 at -O3 warns wrongly about overlapping copies inside its own string code (-Wrestrict).
add_compile_options(-Wno-restrict)

# Tests that are Linux's alone, each beside why; every other GoogleTest case runs under wine.
# lapsong_linux_only(<test file> <why> [<Suite.Case> | <Suite.*>]...) keeps the whole file, or only
# the cases named, to Linux. A file or case that is not there stops the configure, so that a
# renamed test neither slips out of the Windows run unseen nor leaves a stale entry here.
set(LAPSONG_LINUX_ONLY_TEST_FILES)
function(lapsong_linux_only file why)
  file(GLOB source ${PROJECT_SOURCE_DIR}/tests/*/${file}.cpp)
  if(NOT source)
    message(FATAL_ERROR "Linux-only test file ${file}.cpp is not under tests/ (kept out because: ${why})")
  endif()
  if(NOT ARGN)
    set(LAPSONG_LINUX_ONLY_TEST_FILES ${LAPSONG_LINUX_ONLY_TEST_FILES} ${file} PARENT_SCOPE)
    return()
  endif()
  file(READ ${source} text)
  foreach(case IN LISTS ARGN)
    if(NOT case MATCHES "^([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+|\\*)$")
      message(FATAL_ERROR "Linux-only case '${case}' is not Suite.Case or Suite.*")
    endif()
    set(pattern "TEST(_F|_P)?\\([ \t\r\n]*${CMAKE_MATCH_1},")
    if(NOT CMAKE_MATCH_2 STREQUAL "*")
      string(APPEND pattern "[ \t\r\n]*${CMAKE_MATCH_2}[ \t\r\n]*\\)")
    endif()
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "Linux-only case ${case} is not in ${source} (kept out because: ${why})")
    endif()
  endforeach()
  set(LAPSONG_LINUX_ONLY_CASES_${file} ${LAPSONG_LINUX_ONLY_CASES_${file}} ${ARGN} PARENT_SCOPE)
endfunction()

lapsong_linux_only(discovery_test "mount folders under \"/\" and listing with readdir")
lapsong_linux_only(fat_image_test "mounts FAT and exFAT images")
lapsong_linux_only(remount_test "mounts ext2 images on a loop device and reads Linux mount numbers")
lapsong_linux_only(file_access_test "symbolic links, FIFOs and permission bits, which wine cannot make")
lapsong_linux_only(load_drive_test "permission bits, links and raw byte names")
lapsong_linux_only(platform_test "runs the Linux program in child processes")
lapsong_linux_only(about_notices_test "reads the Linux program's linked libraries")
lapsong_linux_only(mount_watcher_test "mounts a tmpfs; Windows has no mount table to watch")
lapsong_linux_only(translated_layout_test "switches the language through glibc's locale and LANGUAGE; the views are the same code on both systems (e2e_windows shows a translated window)")

lapsong_linux_only(backups_test "symbolic links, which wine cannot make (its CreateSymbolicLinkW creates nothing)"
  CreateBackup.CopiesEveryRegularFileOfSystemIntoANewFolder
  CreateBackup.ReportsEachFileOnlyOnceItIsCopiedWhole
  CreateBackup.LeavesNoStagingFolderAndStepsOverOneThatWasCutOff
  RestoreBackup.RefusesTheStagingFolderOfACutOffBackup
  RestoreBackup.DeletesStalePlaylistsCopiesTheBackupAndKeepsTheSongIndex
  RestoreBackup.ReportsTheBackupOfThePresentThenEachFilePutBack
  DriveGuard.*)
lapsong_linux_only(backups_test "symbolic links, and Linux's own error texts such as \"No such file or directory (os error 2)\""
  CreateBackup.OnAReadOnlyDriveFailsAndChangesNothing
  RestoreBackup.OfARemovedBackupFailsAndChangesNothing
  DeleteBackup.*)
lapsong_linux_only(backups_test "Linux's own error text \"File exists (os error 17)\""
  CreateBackup.ReportsABackupsFolderThatIsAFileWithTheSystemTextAlone)
lapsong_linux_only(create_playlists_test "symbolic links, which wine cannot make"
  CreatePlaylists.RefusesSystemLinkedOffTheDriveAndCreatesNothing
  CreatePlaylists.NeverWritesThroughALinkedIndexFile)
lapsong_linux_only(create_playlists_test "a 255-byte file name, which Windows paths cannot hold"
  CreatePlaylists.RefusesAPlaylistNameTheFileSystemRefusesBeforeAnyChange)
lapsong_linux_only(create_playlists_test "Linux's own error texts, such as \"No such file or directory (os error 2)\""
  RestoreBackupAction.WarnsWhenTheMusicChangedAndReportsFailures
  CreatePlaylists.TellsWhenTheDriveWentAwayAndWritesNothingWhereItWas)
lapsong_linux_only(backup_list_test "folder names that are not UTF-8, which Windows names (UTF-16) cannot be"
  BackupList.ANameThatIsNotUtf8ShowsRepairedAndRestoresAndDeletes)
lapsong_linux_only(backup_list_test "full regular expressions, which GoogleTest on Windows lacks (it has only its simple ones)"
  BackupList.ShowsTheFreeSpaceUnderTheHeading)
lapsong_linux_only(about_window_test "a \"Refresh\" that the test expects to end at once; on Windows it looks at every drive letter"
  AboutWindow.MainPanelStaysUsableWhileItIsOpen)
