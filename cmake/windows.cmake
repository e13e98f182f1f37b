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

# Test files that are Linux's alone, with why. Every other GoogleTest suite runs under wine.
#   discovery_test       mount folders under "/" and listing with readdir
#   fat_image_test       mounts FAT and exFAT images
#   file_access_test     symbolic links, FIFOs and permission bits, which wine cannot make
#   load_drive_test      permission bits, links and raw byte names
#   platform_test        runs the Linux program in child processes
#   about_notices_test   reads the Linux program's linked libraries
#   mount_watcher_test   mounts a tmpfs; Windows has no mount table to watch
#   translated_layout_test  switches the language through glibc's locale and LANGUAGE; the views
#                        are the same code on both systems (e2e_windows shows a translated window)
set(LAPSONG_POSIX_ONLY_TESTS
  "/(discovery|fat_image|file_access|load_drive|platform|about_notices|mount_watcher|translated_layout)_test\\.cpp$")

# Single cases that are Linux's alone (a gtest filter of what is left out):
#   symbolic links, which wine cannot make (its CreateSymbolicLinkW creates nothing)
#   folder names that are not UTF-8, which Windows names (UTF-16) cannot be
#   Linux's own error texts, such as "File exists (os error 17)"
#   a 255-byte file name, which Windows paths cannot hold
#   a "Refresh" that the test expects to end at once; on Windows it looks at every drive letter
#   full regular expressions, which GoogleTest on Windows lacks (it has only its simple ones)
string(JOIN ":" LAPSONG_POSIX_ONLY_CASES
  "-CreateBackup.CopiesEveryRegularFileOfSystemIntoANewFolder"
  "CreateBackup.ReportsEachFileOnlyOnceItIsCopiedWhole"
  "CreateBackup.LeavesNoStagingFolderAndStepsOverOneThatWasCutOff"
  "CreateBackup.OnAReadOnlyDriveFailsAndChangesNothing"
  "CreateBackup.ReportsABackupsFolderThatIsAFileWithTheSystemTextAlone"
  "RestoreBackup.RefusesTheStagingFolderOfACutOffBackup"
  "RestoreBackup.DeletesStalePlaylistsCopiesTheBackupAndKeepsTheSongIndex"
  "RestoreBackup.ReportsTheBackupOfThePresentThenEachFilePutBack"
  "RestoreBackup.OfARemovedBackupFailsAndChangesNothing"
  "DriveGuard.*"
  "DeleteBackup.*"
  "BackupList.ANameThatIsNotUtf8ShowsRepairedAndRestoresAndDeletes"
  "CreatePlaylists.RefusesAPlaylistNameTheFileSystemRefusesBeforeAnyChange"
  "CreatePlaylists.RefusesSystemLinkedOffTheDriveAndCreatesNothing"
  "CreatePlaylists.NeverWritesThroughALinkedIndexFile"
  "CreatePlaylists.OnAnUnpluggedDrivesEmptyMountFolderMakesNoBackup"
  "RestoreBackupAction.WarnsWhenTheMusicChangedAndReportsFailures"
  "AboutWindow.MainPanelStaysUsableWhileItIsOpen"
  "BackupList.ShowsTheFreeSpaceUnderTheHeading"
  "CreatePlaylists.TellsWhenTheDriveWentAwayAndWritesNothingWhereItWas")
set(LAPSONG_TEST_FILTER TEST_FILTER "${LAPSONG_POSIX_ONLY_CASES}")
