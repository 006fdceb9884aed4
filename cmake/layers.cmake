# Each library of the application sees only its own headers and those of the libraries below it: its headers are
# linked into an include tree of its own in the build folder, and the repository root is on no library's include
# path. An include in the wrong direction therefore fails to compile ("No such file or directory").
#
#   larkmoor_layer(<target> <PUBLIC|INTERFACE> GLOBS <patterns relative to the source root> [EXCLUDE <regex>...])
function(larkmoor_layer target scope)
    cmake_parse_arguments(L "" "" "GLOBS;EXCLUDE" ${ARGN})
    set(patterns "")
    foreach(glob ${L_GLOBS})
        list(APPEND patterns ${CMAKE_SOURCE_DIR}/${glob})
    endforeach()
    file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${patterns})
    foreach(regex ${L_EXCLUDE})
        list(FILTER headers EXCLUDE REGEX "${regex}")
    endforeach()
    set(tree ${CMAKE_BINARY_DIR}/layers/${target})
    # Made afresh at every configure, so a header that moved to another library leaves nothing behind here.
    file(REMOVE_RECURSE ${tree})
    foreach(header ${headers})
        get_filename_component(folder ${tree}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${tree}/${header} SYMBOLIC)
    endforeach()
    file(MAKE_DIRECTORY ${tree})
    target_include_directories(${target} ${scope} ${tree})
    set_property(GLOBAL APPEND PROPERTY LARKMOOR_LAYER_HEADERS ${headers})
endfunction()

# The sources of one folder of the application, its ui/ sub-folder and the entry point left out.
function(larkmoor_layer_sources out)
    set(patterns "")
    foreach(glob ${ARGN})
        list(APPEND patterns ${CMAKE_SOURCE_DIR}/${glob})
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Links a layer on its own as a shared object that must resolve every symbol from the layer and those below it,
# so a call into a higher layer fails the build even where no header was included. Not with the sanitizers, whose
# run-time is linked into programs only.
function(larkmoor_layer_link_check target)
    if(LARKMOOR_SANITIZE)
        return()
    endif()
    add_library(${target}_link_check SHARED ${CMAKE_SOURCE_DIR}/cmake/link_check.cpp)
    target_link_libraries(${target}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
    target_link_options(${target}_link_check PRIVATE -Wl,--no-undefined)
endfunction()
