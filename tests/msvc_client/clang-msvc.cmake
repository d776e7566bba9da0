# tests/msvc_client/clang-msvc.cmake - clang in MSVC mode, linking with
# lld-link: a stand-in for Microsoft's compiler, to build MSVC-ABI clients
# of the installed package on this machine.
#
#   cmake -S tests/msvc_client/consumer -B <dir> -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=tests/msvc_client/clang-msvc.cmake \
#         -Dtag_list_DIR=<prefix>/lib/cmake/tag_list
#
# CMake links through clang with lld-link. Neither MSVC's runtimes nor the
# Windows SDK are at hand, so nothing is linked by default: a project brings
# its own entry point and import libraries.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

find_program(TAG_LIST_MSVC_CLANG NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${TAG_LIST_MSVC_CLANG})
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
# No runtime to link a test program with: CMake's compiler checks build a
# static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Nor the SDK's kernel32.lib, user32.lib and the rest.
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every program")
