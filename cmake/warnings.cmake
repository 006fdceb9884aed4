function(larkmoor_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    larkmoor_nodiscard_tasks(${target})
endfunction()

# Every task is [[nodiscard]]: one that is started and dropped fails the build (morvane_core/task_nodiscard.h).
function(larkmoor_nodiscard_tasks target)
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/morvane_core/task_nodiscard.h
        -Werror=unused-result)
endfunction()
