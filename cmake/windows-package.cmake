# Windows layout of the product (included by the top-level CMakeLists.txt on Windows): the two
# windowed programs and the three console ones, their assets, Qt and the other DLLs they load,
# then the per-user installer. `cmake --install <build> --prefix <dir>` gives a folder that runs
# as is; `cpack -G NSIS` in the build folder gives Tarvo-Ombral-1.0.0-setup.exe.
#
# On Windows windeployqt copies Qt's DLLs and plugins. A cross build from Linux has no
# windeployqt: there the rules below copy the same DLLs, plugins and translations themselves.

set(TARVO_PROGRAMS app startup checkup checkup-engine wallpaper)
# checkup.exe is also the console checkup that device-management tools run (docs/admin.md).
install(TARGETS ${TARVO_PROGRAMS} RUNTIME_DEPENDENCY_SET tarvo_runtime RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION assets)
# The licence texts of the libraries and runtime that ship (scripts/windows-deps gathers them).
foreach(prefix ${CMAKE_PREFIX_PATH})
    if(EXISTS ${prefix}/licenses)
        install(DIRECTORY ${prefix}/licenses/ DESTINATION licenses)
    endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/modules/network_troubleshoot/assets/
    DESTINATION modules/network_troubleshoot/assets)

get_filename_component(TARVO_QT_PREFIX ${Qt5_DIR}/../../.. ABSOLUTE)
set(TARVO_QT_BIN ${TARVO_QT_PREFIX}/bin)
set(TARVO_DLL_DIRS ${TARVO_QT_BIN})
foreach(prefix ${CMAKE_PREFIX_PATH})
    list(APPEND TARVO_DLL_DIRS ${prefix}/bin)
endforeach()
get_filename_component(TARVO_COMPILER_BIN ${CMAKE_CXX_COMPILER} DIRECTORY)
list(APPEND TARVO_DLL_DIRS ${TARVO_COMPILER_BIN})
if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
    list(APPEND TARVO_DLL_DIRS ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin)
endif()

find_program(TARVO_WINDEPLOYQT windeployqt HINTS ${TARVO_QT_BIN})
if(CMAKE_CROSSCOMPILING AND NOT TARVO_WINDEPLOYQT)
    # The cross compiler's own libraries (zlib1.dll) lie in <root>/lib.
    list(TRANSFORM CMAKE_FIND_ROOT_PATH APPEND /lib OUTPUT_VARIABLE TARVO_CROSS_LIB_DIRS)
    # The programs' imports are read with the cross objdump (the host would read ELF files).
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})
    # The system's own DLLs (KERNEL32, USER32, ...) are not on this machine: take only the DLLs
    # of the libraries and of the compiler runtime (lib*, zlib1; the names come in lower case).
    install(RUNTIME_DEPENDENCY_SET tarvo_runtime DESTINATION .
        PRE_INCLUDE_REGEXES "^lib[^/]+\\.dll$" "^zlib1\\.dll$"
        PRE_EXCLUDE_REGEXES ".*"
        DIRECTORIES ${TARVO_DLL_DIRS} ${TARVO_CROSS_LIB_DIRS})
    # What windeployqt does: Qt's DLLs, the Windows platform plugin, the native widget style,
    # the image formats the programs read (JPEG backgrounds, ICO/GIF in style sheets).
    foreach(component ${TARVO_QT_COMPONENTS})
        install(FILES $<TARGET_FILE:Qt5::${component}> DESTINATION .)
    endforeach()
    foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin
                   imageformats:QJpegPlugin imageformats:QICOPlugin imageformats:QGifPlugin)
        string(REPLACE ":" ";" plugin ${plugin})
        list(GET plugin 0 folder)
        list(GET plugin 1 target)
        install(FILES $<TARGET_FILE:Qt5::${target}> DESTINATION ${folder})
    endforeach()
    install(FILES ${TARVO_QT_PREFIX}/translations/qtbase_pt_BR.qm DESTINATION translations)
else()
    if(NOT TARVO_WINDEPLOYQT)
        message(FATAL_ERROR "windeployqt not found beside Qt (${TARVO_QT_BIN})")
    endif()
    # DLLs of the libraries found by find_package (spdlog, fmt, libcurl, zlib, ...). Qt's are
    # left to windeployqt, which also brings the plugins.
    install(RUNTIME_DEPENDENCY_SET tarvo_runtime DESTINATION .
        PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^Qt5" "^qt5"
        # What lies in the Windows folder is the system's own (C:/Windows/system32/...).
        POST_EXCLUDE_REGEXES "^[A-Za-z]:[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\]"
        DIRECTORIES ${TARVO_DLL_DIRS})
    if(MSVC)
        # The Visual C++ runtime goes in with the programs: the users have no administrator
        # rights to install the redistributable.
        set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
        set(CMAKE_INSTALL_UCRT_LIBRARIES ON)
        include(InstallRequiredSystemLibraries)
        set(TARVO_DEPLOY_RUNTIME --no-compiler-runtime)
    else()
        set(TARVO_DEPLOY_RUNTIME --compiler-runtime)
    endif()
    list(TRANSFORM TARVO_PROGRAMS APPEND .exe OUTPUT_VARIABLE TARVO_PROGRAM_FILES)
    list(TRANSFORM TARVO_PROGRAM_FILES PREPEND "\"\${CMAKE_INSTALL_PREFIX}/")
    list(TRANSFORM TARVO_PROGRAM_FILES APPEND "\"")
    list(JOIN TARVO_PROGRAM_FILES " " TARVO_PROGRAM_FILES)
    install(CODE "
        execute_process(
            COMMAND \"${TARVO_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler
                    --no-opengl-sw ${TARVO_DEPLOY_RUNTIME} --dir \"\${CMAKE_INSTALL_PREFIX}\"
                    ${TARVO_PROGRAM_FILES}
            RESULT_VARIABLE tarvo_deploy_result)
        if(NOT tarvo_deploy_result EQUAL 0)
            message(FATAL_ERROR \"windeployqt failed: \${tarvo_deploy_result}\")
        endif()")
    # Qt's own Portuguese texts (buttons of the standard dialogs), read from translations\.
    install(FILES ${TARVO_QT_PREFIX}/translations/qtbase_pt_BR.qm DESTINATION translations
        OPTIONAL)
endif()

# Strip what ships (the debug information goes to symbols/ in the build folder) and sign it when a
# certificate is configured: the last install step, so the package holds what it did.
if(NOT MSVC)
    set(TARVO_OBJCOPY_TOOL ${CMAKE_OBJCOPY})
    set(TARVO_STRIP_TOOL ${CMAKE_STRIP})
endif()
install(CODE "
    set(TARVO_OBJCOPY \"${TARVO_OBJCOPY_TOOL}\")
    set(TARVO_STRIP \"${TARVO_STRIP_TOOL}\")
    set(TARVO_SYMBOLS_DIR \"${PROJECT_BINARY_DIR}/symbols\")
    set(TARVO_SIGN_TOOL \"${TARVO_SIGN_TOOL}\")
    set(TARVO_SIGN_CERTIFICATE \"${TARVO_SIGN_CERTIFICATE}\")
    set(TARVO_SIGN_TIMESTAMP_URL \"${TARVO_SIGN_TIMESTAMP_URL}\")
    set(TARVO_SIGN_SCRIPT \"${CMAKE_CURRENT_LIST_DIR}/sign-file.cmake\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/windows-finish-install.cmake\")")

include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
