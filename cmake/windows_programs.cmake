# The Windows programs that saverpack packs (the installer stub, the
# uninstaller, the sample screen saver) and the driver that runs installers
# under Wine for saverpack try --wine (wine/), built from this source tree with the
# mingw-w64 toolchain as a configuration of their own, and installed beside
# the packer: <prefix>/share/saverkit/, where saverpack looks when it is not
# told --stub or --uninstaller (packer/cli/build_options.cpp).
#
# Host builds of one tree can share one Windows build (SAVERKIT_WINDOWS_BUILD_DIR):
# it does not depend on the host's build type or sanitizers. The Wine tests
# use the same folder.
find_program(SAVERKIT_MINGW_CXX i686-w64-mingw32-g++)
if(SAVERKIT_MINGW_CXX)
  set(windows_default ON)
else()
  set(windows_default OFF)
endif()
option(SAVERKIT_WINDOWS_PROGRAMS
  "Build and install the Windows programs with mingw-w64 (on when i686-w64-mingw32-g++ is found)"
  ${windows_default})
set(SAVERKIT_WINDOWS_BUILD_DIR ${CMAKE_BINARY_DIR}/windows CACHE PATH
  "The folder of the Windows programs' build")

if(NOT SAVERKIT_WINDOWS_PROGRAMS)
  return()
endif()

include(ExternalProject)
set(stub ${SAVERKIT_WINDOWS_BUILD_DIR}/shell/saverkit-setup-stub.exe)
set(uninstaller ${SAVERKIT_WINDOWS_BUILD_DIR}/uninstall/saverkit-uninstall.exe)
set(sample ${SAVERKIT_WINDOWS_BUILD_DIR}/saver/saverkit-sample.scr)
set(wine_driver ${SAVERKIT_WINDOWS_BUILD_DIR}/wine/wine-driver.exe)
set(wine_hook ${SAVERKIT_WINDOWS_BUILD_DIR}/wine/saverkit-wine-hook.dll)
ExternalProject_Add(saverkit_windows_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${SAVERKIT_WINDOWS_BUILD_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
    --target saver-setup-stub saver-uninstall sample-saver wine-driver
  # The Windows build has sources of its own to follow: ask it every time.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${stub} ${uninstaller} ${sample} ${wine_driver} ${wine_hook}
  INSTALL_COMMAND "")

# Beside the packer's own files, under the names the Windows build gives
# them (the driver's hook is loaded from the driver's folder); the driver
# under one that says whose it is.
install(FILES ${stub} ${uninstaller} ${sample} ${wine_hook} DESTINATION share/saverkit)
install(FILES ${wine_driver} DESTINATION share/saverkit RENAME saverkit-wine-driver.exe)
