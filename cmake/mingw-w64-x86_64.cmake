# cmake/mingw-w64-x86_64.cmake - cross-builds for 64-bit Windows with
# mingw-w64, and runs what it builds under Wine.
#
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model is required: the default win32 one lacks std::mutex
# and std::thread, which GoogleTest, the storage manager's test control and
# its test from several threads use, and the storage manager's spin lock
# yields through std::this_thread.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Headers and libraries come from the target's root only; programs run here.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into every DLL and executable, so that
# the build output runs on a bare Windows (or Wine) with nothing beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The 64-bit loader itself: Debian's `wine` wrapper prefers a 32-bit Wine and
# nags when there is none.
find_program(WINE64_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(WINE64_LOADER)
  set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wine-prefix)
  # Every build directory gets a Wine prefix of its own, made on first use
  # without a display or a prompt (cmake/wine_tests.cmake). The mono and
  # gecko overrides stop Wine from offering to download its .NET and HTML
  # engines.
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
    WINEPREFIX=${WINE_PREFIX_DIR}
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=
    WINELOADER=${WINE64_LOADER}
    ${WINE64_LOADER})
endif()
