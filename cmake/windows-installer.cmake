# The per-user NSIS installer, built by CPack from what the install rules put in the package:
# app.exe, startup.exe, assets/ (and, in the product, the Qt and runtime DLLs). The NSIS script is
# packaging/windows/NSIS.template.in. Build it with `cpack -G NSIS` in the build folder.
#
# The logon entry and the toast identity must match the programs: the Run value is the one the
# configuration names (config::STARTUP_REGISTRY_KEY / STARTUP_REGISTRY_VALUE) and the
# AppUserModelID is the one the notifications use.

get_filename_component(TARVO_PACKAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME "Tarvo-Ombral")
set(CPACK_PACKAGE_VENDOR "Tarvo - Ombral")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Checkup e soluções para as estações de trabalho")
set(CPACK_PACKAGE_VERSION "1.0.0")
set(CPACK_TARVO_VERSION_QUAD "${CPACK_PACKAGE_VERSION}.0")
# The organisation's name is the Publisher of the Apps & features entry and the installer's
# CompanyName (the wintest stand-in package has none of its own).
if(TARVO_ORGANIZATION)
    set(CPACK_TARVO_ORGANIZATION "${TARVO_ORGANIZATION}")
else()
    set(CPACK_TARVO_ORGANIZATION "Organização de teste")
endif()
string(TIMESTAMP TARVO_INSTALLER_YEAR "%Y" UTC)
set(CPACK_TARVO_COPYRIGHT "© ${TARVO_INSTALLER_YEAR} ${CPACK_TARVO_ORGANIZATION}")
# With a certificate configured, makensis signs the uninstaller and the installer it writes.
set(CPACK_TARVO_SIGN_COMMAND "")
if(TARVO_SIGN_CERTIFICATE)
    set(CPACK_TARVO_SIGN_COMMAND "\"${CMAKE_COMMAND}\" \"-DTARVO_SIGN_TOOL=${TARVO_SIGN_TOOL}\" \"-DTARVO_SIGN_CERTIFICATE=${TARVO_SIGN_CERTIFICATE}\" \"-DTARVO_SIGN_TIMESTAMP_URL=${TARVO_SIGN_TIMESTAMP_URL}\" \"-DTARVO_SIGN_FILE=%1\" -P \"${CMAKE_CURRENT_LIST_DIR}/sign-file.cmake\"")
endif()
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Tarvo-Ombral")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Tarvo-Ombral")
set(CPACK_PACKAGE_FILE_NAME "Tarvo-Ombral-1.0.0-setup")
set(TARVO_INSTALLER_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}.exe)
set(CPACK_NSIS_DISPLAY_NAME "Tarvo - Ombral")
set(CPACK_NSIS_PACKAGE_NAME "Tarvo - Ombral")
set(CPACK_TARVO_APP_USER_MODEL_ID "Tarvo-Ombral")
set(CPACK_TARVO_RUN_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Run")
set(CPACK_TARVO_RUN_VALUE "Tarvo_Ombral")
# Our own NSIS.template.in replaces CPack's, which installs for all users as administrator.
set(CPACK_MODULE_PATH ${TARVO_PACKAGING_ROOT}/packaging/windows ${CPACK_MODULE_PATH})
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Values reach CPackConfig.cmake as written (the registry paths hold backslashes).
set(CPACK_VERBATIM_VARIABLES ON)

include(CPack)
