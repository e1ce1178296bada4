# Builds the compare database from its SQL script with the SQLite shell.
#   -DSHELL=<sqlcipher or sqlite3> -DSCRIPT=<sql file> -DOUTPUTS=<file|file...>
# A partly written file never takes the place of a good one: the database is built beside
# the first output and renamed into place.
string(REPLACE "|" ";" OUTPUTS "${OUTPUTS}")
list(GET OUTPUTS 0 first)
get_filename_component(folder ${first} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(temporary ${first}.building)
file(REMOVE ${temporary})
execute_process(COMMAND ${SHELL} -bail ${temporary}
                INPUT_FILE ${SCRIPT}
                RESULT_VARIABLE rc
                ERROR_VARIABLE errors)
if(NOT rc EQUAL 0 OR errors)
  file(REMOVE ${temporary})
  message(FATAL_ERROR "Building ${first} from ${SCRIPT} failed (${rc}): ${errors}")
endif()
foreach(output IN LISTS OUTPUTS)
  get_filename_component(folder ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${temporary} ${output}.building2)
  file(RENAME ${output}.building2 ${output})
endforeach()
file(REMOVE ${temporary})
