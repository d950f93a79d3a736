# Reference bits for the deterministic math suite: libm_oracle.c is linked
# statically with musl and run at build time; libm_test reads its output.
# A missing musl toolchain is an error, never a silent skip: without the
# reference the suite would prove nothing.

find_program(QUORIN_MUSL_GCC musl-gcc)
if(NOT QUORIN_MUSL_GCC)
    message(FATAL_ERROR
        "musl-gcc nao encontrado: instale o pacote musl-tools (scripts/setup.sh); "
        "os testes da matematica deterministica dependem dele.")
endif()

set(libm_oracle_src ${CMAKE_CURRENT_SOURCE_DIR}/libm_oracle.c)
set(libm_oracle_exe ${CMAKE_CURRENT_BINARY_DIR}/libm_oracle)
set(libm_reference ${CMAKE_CURRENT_BINARY_DIR}/libm_reference.bin)

# -fno-builtin keeps the compiler from folding calls with its own math.
add_custom_command(
    OUTPUT ${libm_oracle_exe}
    COMMAND ${QUORIN_MUSL_GCC} -static -O2 -std=c11 -fno-builtin -ffp-contract=off
            ${libm_oracle_src} -o ${libm_oracle_exe} -lm
    DEPENDS ${libm_oracle_src}
    COMMENT "Compilando o oraculo da matematica deterministica com musl"
    VERBATIM)

add_custom_command(
    OUTPUT ${libm_reference}
    COMMAND ${libm_oracle_exe} ${libm_reference}
    DEPENDS ${libm_oracle_exe}
    COMMENT "Gerando os bits de referencia da matematica deterministica"
    VERBATIM)

add_custom_target(quorin_libm_reference DEPENDS ${libm_reference})

if(TARGET core_foundation_libm_test)
    add_dependencies(core_foundation_libm_test quorin_libm_reference)
    quorin_test_definitions(core_foundation_libm_test
        QUORIN_LIBM_REFERENCE="${libm_reference}")
endif()
