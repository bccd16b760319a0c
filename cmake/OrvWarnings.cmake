# Warnings for our own code. The framework's headers are included as system headers, so only
# our code has to be warning-free.
function(orv_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        # GCC 12 reports false dangling pointers inside the framework's listener lists (clang has
        # no such warning and would warn about the unknown option).
        $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()
