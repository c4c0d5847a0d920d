# Compiles one misuse case and prints what the compiler said, for the test to match.
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SRC} -DKIT_MISUSE=${CASE} ${SRC}/tests/game/kit_misuse.cpp
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
message("${err}${out}exit ${rc}")
