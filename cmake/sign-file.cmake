# Authenticode-signs one Windows file in place (cmake -P), with osslsigncode (cross builds) or
# signtool (Visual Studio builds):
#   cmake -DTARVO_SIGN_TOOL=<osslsigncode|signtool> -DTARVO_SIGN_CERTIFICATE=<file.pfx>
#         [-DTARVO_SIGN_TIMESTAMP_URL=<address>] -DTARVO_SIGN_FILE=<file> -P sign-file.cmake
# The certificate's password comes from the environment variable TARVO_SIGN_PASSWORD; it never
# appears on a command line of osslsigncode nor in any message.
cmake_minimum_required(VERSION 3.25)

foreach(required TARVO_SIGN_TOOL TARVO_SIGN_CERTIFICATE TARVO_SIGN_FILE)
    if(NOT ${required})
        message(FATAL_ERROR "sign-file: ${required} is not set")
    endif()
endforeach()
if(NOT EXISTS "${TARVO_SIGN_FILE}")
    message(FATAL_ERROR "sign-file: ${TARVO_SIGN_FILE} does not exist")
endif()
set(description "Tarvo - Ombral")

get_filename_component(tool_name "${TARVO_SIGN_TOOL}" NAME_WE)
if(tool_name STREQUAL "signtool")
    set(command "${TARVO_SIGN_TOOL}" sign /fd sha256 /d "${description}"
        /f "${TARVO_SIGN_CERTIFICATE}")
    if(DEFINED ENV{TARVO_SIGN_PASSWORD})
        list(APPEND command /p "$ENV{TARVO_SIGN_PASSWORD}")
    endif()
    if(TARVO_SIGN_TIMESTAMP_URL)
        list(APPEND command /tr "${TARVO_SIGN_TIMESTAMP_URL}" /td sha256)
    endif()
    execute_process(COMMAND ${command} "${TARVO_SIGN_FILE}" RESULT_VARIABLE result
        OUTPUT_VARIABLE output ERROR_VARIABLE output)
else()
    set(signed "${TARVO_SIGN_FILE}.signed")
    set(command "${TARVO_SIGN_TOOL}" sign -pkcs12 "${TARVO_SIGN_CERTIFICATE}" -h sha256
        -n "${description}")
    if(DEFINED ENV{TARVO_SIGN_PASSWORD})
        # osslsigncode reads the password from a file: one in a folder only we may enter,
        # removed straight after.
        string(RANDOM LENGTH 16 token)
        set(private_dir "${TARVO_SIGN_FILE}.${token}.d")
        file(MAKE_DIRECTORY "${private_dir}")
        file(CHMOD "${private_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
        file(WRITE "${private_dir}/password" "$ENV{TARVO_SIGN_PASSWORD}")
        list(APPEND command -readpass "${private_dir}/password")
    endif()
    if(TARVO_SIGN_TIMESTAMP_URL)
        list(APPEND command -ts "${TARVO_SIGN_TIMESTAMP_URL}")
    endif()
    file(REMOVE "${signed}")
    execute_process(COMMAND ${command} -in "${TARVO_SIGN_FILE}" -out "${signed}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(private_dir)
        file(REMOVE_RECURSE "${private_dir}")
    endif()
    if(result EQUAL 0)
        file(RENAME "${signed}" "${TARVO_SIGN_FILE}")
    else()
        file(REMOVE "${signed}")
    endif()
endif()
if(NOT result EQUAL 0)
    if(DEFINED ENV{TARVO_SIGN_PASSWORD} AND NOT "$ENV{TARVO_SIGN_PASSWORD}" STREQUAL "")
        string(REPLACE "$ENV{TARVO_SIGN_PASSWORD}" "***" output "${output}")
    endif()
    message(FATAL_ERROR "Signing ${TARVO_SIGN_FILE} failed (${result}):\n${output}")
endif()
