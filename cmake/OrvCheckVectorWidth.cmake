# Checks that the engine's library holds no vector instructions wider than the block FIR kernel's
# build limit allows, and that it holds the widest allowed: GCC builds the AVX2 (ymm registers) and
# AVX-512 (zmm registers) paths up to ORV_FIR_MAX_ISA, clang builds the baseline alone.
# cmake -DOBJDUMP=objdump -DLIBRARY=liborv_dsp.a -DLIMIT=avx512|avx2|baseline -DCOMPILER=GNU|Clang -P this
function(count_register_uses out prefix)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${LIBRARY}"
                    COMMAND grep -c "%${prefix}mm[0-9]"
                    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE RESULTS_VARIABLE results)
    list(GET results 0 disassembled)
    if(NOT disassembled EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} could not disassemble ${LIBRARY}")
    endif()
    if(count STREQUAL "")
        set(count 0)
    endif()
    set(${out} ${count} PARENT_SCOPE)
endfunction()

set(widest ${LIMIT})
if(NOT COMPILER STREQUAL "GNU")
    set(widest baseline)
endif()
count_register_uses(zmm z)
count_register_uses(ymm y)
message(STATUS "limit ${LIMIT}, compiler ${COMPILER}: ${zmm} instructions on zmm registers, ${ymm} on ymm")
if(widest STREQUAL "avx512" AND (zmm EQUAL 0 OR ymm EQUAL 0))
    message(FATAL_ERROR "an AVX-512 build lacks a wide path's instructions")
elseif(widest STREQUAL "avx2" AND (NOT zmm EQUAL 0 OR ymm EQUAL 0))
    message(FATAL_ERROR "an AVX2 build must hold ymm but no zmm instructions")
elseif(widest STREQUAL "baseline" AND (NOT zmm EQUAL 0 OR NOT ymm EQUAL 0))
    message(FATAL_ERROR "a baseline build holds wider instructions")
endif()
