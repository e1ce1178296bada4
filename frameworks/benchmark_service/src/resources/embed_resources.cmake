# Writes a C++ source holding the built-in resource table.
#   cmake -DOUTPUT=<file.cpp> -DENTRIES=<name>=<path>|<name>=<path>|... -P embed_resources.cmake
# Entries keep their order; entries naming the same file share one array.
string(REPLACE "|" ";" entries "${ENTRIES}")
set(arrays "")
set(rows "")
set(paths "")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  list(FIND paths "${path}" index)
  if(index EQUAL -1)
    list(LENGTH paths index)
    list(APPEND paths "${path}")
    file(READ "${path}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "const unsigned char kData${index}[] = {\n    ${bytes}0x00};\n")
  endif()
  file(SIZE "${path}" size)
  string(APPEND rows "    {\"${name}\", reinterpret_cast<const char*>(kData${index}), ${size}},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the files in src/resources/files by embed_resources.cmake; do not edit.\n"
  "#include \"resources/builtin_resources.h\"\n\n"
  "namespace {\n\n${arrays}\n}  // namespace\n\n"
  "namespace bsvc::builtin_resources {\n\n"
  "const BuiltinResource table[] = {\n${rows}    {nullptr, nullptr, 0},\n};\n\n"
  "}  // namespace bsvc::builtin_resources\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
