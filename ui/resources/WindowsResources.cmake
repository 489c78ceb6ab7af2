# The Windows resource scripts and their manifests carry the version written
# once, in project(). Each NAME.rc.in and NAME.manifest.in is written into the
# build folder as NAME.rc and NAME.manifest with that version filled in.
# scripts/check-windows-resources.sh runs this file with cmake -P.

set(LUMARIS_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

# Writes the templates of source_dir into out_dir for the version given (1.3.0).
function(lumaris_write_windows_resources source_dir out_dir version)
    # Windows versions have four parts: 1.3.0 is 1.3.0.0, and 1,3,0,0 in FILEVERSION.
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    list(JOIN parts "." LUMARIS_FILE_VERSION)
    list(JOIN parts "," LUMARIS_FILE_VERSION_COMMAS)
    # The scripts keep Windows line ends, the manifests their own.
    file(GLOB scripts ${source_dir}/*.rc.in)
    foreach(template IN LISTS scripts)
        cmake_path(GET template STEM LAST_ONLY name)
        configure_file(${template} ${out_dir}/${name} @ONLY NEWLINE_STYLE CRLF)
    endforeach()
    file(GLOB manifests ${source_dir}/*.manifest.in)
    foreach(template IN LISTS manifests)
        cmake_path(GET template STEM LAST_ONLY name)
        configure_file(${template} ${out_dir}/${name} @ONLY NEWLINE_STYLE LF)
    endforeach()
endfunction()

# Gives a program the icon, the manifest and the version block of its own
# resource script, TARGET.rc.
function(lumaris_add_windows_resources target)
    set(out_dir ${PROJECT_BINARY_DIR}/resources)
    lumaris_write_windows_resources(${LUMARIS_RESOURCES_DIR} ${out_dir} ${PROJECT_VERSION})
    target_sources(${target} PRIVATE ${out_dir}/${target}.rc)
    # The resource compiler finds the manifest beside the script, the icon here.
    target_include_directories(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:RC>:${out_dir}> $<$<COMPILE_LANGUAGE:RC>:${LUMARIS_RESOURCES_DIR}>)
endfunction()

# cmake -DSOURCE_DIR=... -DOUT_DIR=... -P WindowsResources.cmake, the version
# read from the project() line of the top CMakeLists.txt.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    file(STRINGS ${LUMARIS_RESOURCES_DIR}/../../CMakeLists.txt project_line REGEX "^project\\(")
    if(NOT project_line MATCHES " VERSION ([0-9.]+)")
        message(FATAL_ERROR "No VERSION in the project() line of CMakeLists.txt")
    endif()
    lumaris_write_windows_resources(${SOURCE_DIR} ${OUT_DIR} ${CMAKE_MATCH_1})
endif()
