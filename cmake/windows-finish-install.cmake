# Last step of the Windows install (run by install(CODE) from windows-package.cmake, in the
# installing process): every program and DLL in the install folder is stripped, its debug
# information kept beside the build in TARVO_SYMBOLS_DIR (with a link to it in the stripped file),
# then signed when a certificate is configured. It runs for `cmake --install` and for each time
# cpack stages the package, so the installer holds exactly these files.

get_filename_component(tarvo_install_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
file(GLOB_RECURSE tarvo_shipped LIST_DIRECTORIES false
    "${tarvo_install_root}/*.exe" "${tarvo_install_root}/*.dll")
list(SORT tarvo_shipped)
foreach(file ${tarvo_shipped})
    file(RELATIVE_PATH relative "${tarvo_install_root}" "${file}")
    if(TARVO_OBJCOPY AND TARVO_STRIP)
        set(symbols "${TARVO_SYMBOLS_DIR}/${relative}.debug")
        get_filename_component(symbols_dir "${symbols}" DIRECTORY)
        file(MAKE_DIRECTORY "${symbols_dir}")
        execute_process(COMMAND "${TARVO_OBJCOPY}" --only-keep-debug "${file}" "${symbols}"
            RESULT_VARIABLE result ERROR_VARIABLE output)
        if(result EQUAL 0)
            if(file MATCHES "\\.exe$")
                set(strip_mode --strip-all)
            else()
                set(strip_mode --strip-unneeded)
            endif()
            execute_process(COMMAND "${TARVO_STRIP}" ${strip_mode} "${file}"
                RESULT_VARIABLE result ERROR_VARIABLE output)
        endif()
        if(result EQUAL 0)
            execute_process(COMMAND "${TARVO_OBJCOPY}" "--add-gnu-debuglink=${symbols}" "${file}"
                RESULT_VARIABLE result ERROR_VARIABLE output)
        endif()
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Stripping ${relative} failed: ${output}")
        endif()
    endif()
    if(TARVO_SIGN_CERTIFICATE)
        execute_process(COMMAND "${CMAKE_COMMAND}" "-DTARVO_SIGN_TOOL=${TARVO_SIGN_TOOL}"
            "-DTARVO_SIGN_CERTIFICATE=${TARVO_SIGN_CERTIFICATE}"
            "-DTARVO_SIGN_TIMESTAMP_URL=${TARVO_SIGN_TIMESTAMP_URL}"
            "-DTARVO_SIGN_FILE=${file}" -P "${TARVO_SIGN_SCRIPT}"
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Signing ${relative} failed")
        endif()
    endif()
endforeach()
