# Cross build for 64-bit Windows with Debian's mingw-w64, run under Wine.
#   cmake -S wintest -B build-windows/platform -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The product adds -DTARVO_WINDOWS_DEPS="$(scripts/windows-deps)".
# The -posix compilers carry std::thread / std::mutex (winpthreads); the default -win32 ones
# cannot build GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVO_MINGW_PREFIX}-windres)

# TARVO_WINDOWS_DEPS: the prefixes scripts/windows-deps prints (Qt, libcurl, spdlog, ...).
set(CMAKE_FIND_ROOT_PATH /usr/${TARVO_MINGW_PREFIX} ${TARVO_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${TARVO_WINDOWS_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVO_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT TARVO_WINDOWS_DEPS)
    # Self-contained executables: Wine then needs no MinGW runtime DLLs on its path. Programs
    # that load Qt's DLLs share their runtime DLLs instead (beside them in the install folder).
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

find_program(TARVO_WINE wine)
if(TARVO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVO_WINE})
endif()
