# Windows layout of the product (included by the top-level CMakeLists.txt on Windows): the two
# windowed programs, their assets, Qt (through windeployqt) and the other DLLs they load, then the
# per-user installer. `cmake --install <build> --prefix <dir>` gives a folder that runs as is;
# `cpack -G NSIS` in the build folder gives Tarvo-Ombral-1.0.0-setup.exe.

# checkup.exe: the console checkup that device-management tools run (docs/admin.md).
install(TARGETS app startup checkup RUNTIME DESTINATION .
    RUNTIME_DEPENDENCY_SET tarvo_runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION assets)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/modules/network_troubleshoot/assets/
    DESTINATION modules/network_troubleshoot/assets)

# DLLs of the libraries found by find_package (spdlog, fmt, libcurl, zlib, ...). Qt's are left
# to windeployqt, which also brings the plugins (platforms\qwindows.dll, styles, image formats).
get_filename_component(TARVO_QT_BIN ${Qt5_DIR}/../../../bin ABSOLUTE)
set(TARVO_DLL_DIRS ${TARVO_QT_BIN})
foreach(prefix ${CMAKE_PREFIX_PATH})
    list(APPEND TARVO_DLL_DIRS ${prefix}/bin)
endforeach()
get_filename_component(TARVO_COMPILER_BIN ${CMAKE_CXX_COMPILER} DIRECTORY)
list(APPEND TARVO_DLL_DIRS ${TARVO_COMPILER_BIN})
if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    list(APPEND TARVO_DLL_DIRS ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin)
endif()
install(RUNTIME_DEPENDENCY_SET tarvo_runtime DESTINATION .
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^Qt5" "^qt5"
    # What lies in the Windows folder is the system's own (C:/Windows/system32/...).
    POST_EXCLUDE_REGEXES "^[A-Za-z]:[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\]"
    DIRECTORIES ${TARVO_DLL_DIRS})

find_program(TARVO_WINDEPLOYQT windeployqt HINTS ${TARVO_QT_BIN} REQUIRED)
if(MSVC)
    # The Visual C++ runtime goes in with the programs: the users have no administrator rights to
    # install the redistributable.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    set(CMAKE_INSTALL_UCRT_LIBRARIES ON)
    include(InstallRequiredSystemLibraries)
    set(TARVO_DEPLOY_RUNTIME --no-compiler-runtime)
else()
    set(TARVO_DEPLOY_RUNTIME --compiler-runtime)
endif()
install(CODE "
    execute_process(
        COMMAND \"${TARVO_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler
                --no-opengl-sw ${TARVO_DEPLOY_RUNTIME} --dir \"\${CMAKE_INSTALL_PREFIX}\"
                \"\${CMAKE_INSTALL_PREFIX}/app.exe\" \"\${CMAKE_INSTALL_PREFIX}/startup.exe\"
                \"\${CMAKE_INSTALL_PREFIX}/checkup.exe\"
        RESULT_VARIABLE tarvo_deploy_result)
    if(NOT tarvo_deploy_result EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed: \${tarvo_deploy_result}\")
    endif()")

include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
