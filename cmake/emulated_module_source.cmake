# cmake -DPTX=<module.ptx> -DSOURCE=<module.cu> -DOUTPUT=<file.cpp> -P emulated_module_source.cmake
# Writes the C++ source of an emulated module: the CUDA C source, then the entry table of
# every entry the PTX declares.
file(READ ${PTX} text)
string(REGEX MATCHALL "\\.entry[ \t]+[A-Za-z_][A-Za-z0-9_]*" found "${text}")
set(entries)
foreach(match IN LISTS found)
  string(REGEX REPLACE "\\.entry[ \t]+" "" entry "${match}")
  list(APPEND entries "QB_EMU_ENTRY_OF(${entry})")
endforeach()
list(JOIN entries ",\n    " table)
file(WRITE ${OUTPUT}.new "// Generated from ${PTX}.\n#include \"${SOURCE}\"\n\n#include \"qb/cu/emu/emu_module.h\"\n\nQB_EMU_DEFINE_MODULE(\n    ${table})\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
