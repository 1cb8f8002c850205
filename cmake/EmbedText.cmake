# Writes a C++ source that holds a text file as a character array, so that a
# program carries the file inside its binary. Run as a script:
#   cmake -DINPUT=page.html -DOUTPUT=page.cpp -DNAME=ServePage -P EmbedText.cmake
# The source defines `std::string_view NAME::text()`.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
# a line break every 16 characters keeps the generated file readable by tools
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/EmbedText.cmake: do not edit.\n"
  "#include \"${NAME}.h\"\n\n"
  "namespace {\nconst char kText[] = {\n${_bytes}'\\0'};\n}  // namespace\n\n"
  "std::string_view ${NAME}::text() {\n    return std::string_view(kText, ${_size});\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
