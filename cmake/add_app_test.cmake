# A test executable with the shared main (a QApplication on the offscreen platform), run by ctest in a clean
# environment: C.UTF-8, no display, and a temporary home so nothing reaches the user's own data folder.
function(add_app_test name)
    add_executable(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/main/test_main.cpp)
    target_link_libraries(${name} PRIVATE larkmoor_test_support)
    larkmoor_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(tmp ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${tmp})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen;HOME=${tmp};XDG_DATA_HOME=${tmp}/data;XDG_CONFIG_HOME=${tmp}/config;XDG_RUNTIME_DIR=${tmp}/runtime"
        TIMEOUT 900)
endfunction()
