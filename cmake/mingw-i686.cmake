# Cross-compiling the Windows programs (32-bit, i686) on Debian with the
# mingw-w64 toolchain (packages g++-mingw-w64-i686 and binutils-mingw-w64-i686):
#
#   cmake -S . -B build/windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SAVERKIT_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SAVERKIT_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SAVERKIT_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${SAVERKIT_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw-w64 sysroot only, never from the
# Linux host; programs (the compilers, windres) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SAVERKIT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs must run on a bare Windows: the compiler's run-time support is
# linked in, so that no mingw DLL (libgcc_s_*.dll, libstdc++-6.dll, or
# libwinpthread-1.dll with the posix-threads variant of the compiler) has to
# travel with them. Only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
