# cmake -DOBJDUMP=<objdump> -DOBJECTS=<object>|<object>... -DINSTRUCTION=<mnemonic> -DWHAT=<text> -P
# require_vector_code.cmake: fails unless every object has the instruction on 256- or 512-bit
# registers (packed code in ymm or zmm), the proof that the compiler vectorised a baseline.
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${WHAT}: ${OBJDUMP} cannot read ${object}")
  endif()
  string(REGEX MATCHALL "${INSTRUCTION}[ \t]+[^\n]*%[yz]mm[0-9]+" wide "${listing}")
  list(LENGTH wide count)
  get_filename_component(name ${object} NAME)
  if(count EQUAL 0)
    message(FATAL_ERROR "${WHAT}: ${name} has no ${INSTRUCTION} on ymm or zmm registers: the compiler left "
      "the loop scalar, and a scalar baseline is not the CPU's best")
  endif()
  message(STATUS "${WHAT}: ${name} has ${count} ${INSTRUCTION} on ymm or zmm registers")
endforeach()
