# Windows resources of the programs (included by src/CMakeLists.txt on Windows): each program gets
# one resource script made from packaging/windows/program.rc.in, with the product's icon, its
# application manifest (packaging/windows/program.manifest.in) and the version information made
# from the project's version and the organisation's name (TARVO_ORGANIZATION).

enable_language(RC)
get_filename_component(TARVO_RESOURCES_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TARVO_PRODUCT_NAME "Tarvo - Ombral")
string(TIMESTAMP TARVO_BUILD_YEAR "%Y" UTC)
set(TARVO_COPYRIGHT "© ${TARVO_BUILD_YEAR} ${TARVO_ORGANIZATION}")
set(TARVO_RC_VERSION_DOTS
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," TARVO_RC_VERSION_COMMAS ${TARVO_RC_VERSION_DOTS})

set(TARVO_DESCRIPTION_app "Tarvo - Ombral")
set(TARVO_DESCRIPTION_startup "Tarvo - Ombral: checkup automático ao iniciar a sessão")
set(TARVO_DESCRIPTION_checkup "Tarvo - Ombral: checkup do sistema")
set(TARVO_DESCRIPTION_checkup-engine "Tarvo - Ombral: motor do checkup")
set(TARVO_DESCRIPTION_wallpaper "Tarvo - Ombral: papel de parede informativo")

# tarvo_windows_resources(target): adds the target's configured resource script to it.
function(tarvo_windows_resources target)
    set(TARVO_RC_NAME ${target})
    set(TARVO_RC_DESCRIPTION "${TARVO_DESCRIPTION_${target}}")
    if(NOT TARVO_RC_DESCRIPTION)
        message(FATAL_ERROR "No file description for the program ${target}")
    endif()
    set(TARVO_RC_ICON ${TARVO_RESOURCES_ROOT}/assets/images/icon.ico)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/resources/${target})
    set(TARVO_RC_MANIFEST ${folder}/${target}.manifest)
    configure_file(${TARVO_RESOURCES_ROOT}/packaging/windows/program.manifest.in
        ${TARVO_RC_MANIFEST} @ONLY)
    configure_file(${TARVO_RESOURCES_ROOT}/packaging/windows/program.rc.in
        ${folder}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
