# Writes a C++ source holding the payload files as byte arrays, looked up by bundle name.
# Usage: cmake -DOUT=file.cpp -DENTRIES="name1=path1|name2=path2" -P embed-payload.cmake
if(NOT OUT OR NOT ENTRIES)
  message(FATAL_ERROR "embed-payload: OUT and ENTRIES are required")
endif()

set(arrays "")
set(table "")
set(index 0)
string(REPLACE "|" ";" entry_list "${ENTRIES}")
foreach(pair IN LISTS entry_list)
  string(FIND "${pair}" "=" eq)
  string(SUBSTRING "${pair}" 0 ${eq} name)
  math(EXPR from "${eq} + 1")
  string(SUBSTRING "${pair}" ${from} -1 path)
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "embed-payload: payload file missing: ${path} (run `make payload`)")
  endif()
  file(SIZE "${path}" size)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One line per 32 bytes keeps the generated file readable in a diff.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  # The trailing zero keeps an empty file a valid array; the size excludes it.
  string(APPEND arrays "const unsigned char kEntry${index}[] = {\n${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(kEntry${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from the payload files by cmake/embed-payload.cmake. Do not edit.
#include \"bundle.hpp\"

namespace mirovanta {
namespace {
${arrays}
const BundleEntry kEntries[] = {
${table}};
}  // namespace

Bundle payloadBundle() { return Bundle{kEntries}; }

}  // namespace mirovanta
")
file(WRITE "${OUT}" "${content}")
