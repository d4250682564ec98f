# The organisation's proxy host (TARVO_PROXY_HOST) is written as typed into the user's Internet
# settings, so it must be an IPv4 address in plain dotted-decimal form: four numbers from 0 to
# 255, without leading zeros (Windows reads "010" as an octal number, so a proxy written as
# "010.0.0.1" would not be the one the wizard shows).
function(tarvo_check_proxy_host host)
    set(octet "(0|[1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])")
    if(NOT host MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
        message(FATAL_ERROR "TARVO_PROXY_HOST must be an IPv4 address, got '${host}'")
    endif()
endfunction()

# As a script: cmake -DTARVO_PROXY_HOST=<value> -P proxy-host.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tarvo_check_proxy_host("${TARVO_PROXY_HOST}")
endif()
