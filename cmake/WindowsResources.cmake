# The icon, version and manifest of a Windows program, in a .rc made from
# packaging/windows/program.rc.in with the project's version. Needs the RC
# language (enabled beside the include of this file).
function(veltrane_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    set(VELTRANE_PROGRAM ${target})
    set(VELTRANE_PROGRAM_DESCRIPTION "${description}")
    set(VELTRANE_ICON "${PROJECT_SOURCE_DIR}/packaging/windows/veltrane.ico")
    set(VELTRANE_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/veltrane.manifest")
    set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in" "${resources}" @ONLY)
    # The resource compiler reports no files it reads.
    set_source_files_properties("${resources}" PROPERTIES OBJECT_DEPENDS "${VELTRANE_ICON};${VELTRANE_MANIFEST}")
    target_sources(${target} PRIVATE "${resources}")
    if(MSVC)
        # The manifest comes from the resources: the linker makes none of its own.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
