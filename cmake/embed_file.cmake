# Turns a file into a C++ source holding its bytes, so the program carries the file inside itself.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P embed_file.cmake
# The source defines lapsong::<SYMBOL>() returning a std::span over the bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Twenty bytes a line keeps the generated file readable in an editor.
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include <cstddef>
#include <span>

namespace lapsong {
namespace {
const unsigned char kBytes[${byte_count}] = {
    ${bytes}
};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return {kBytes, sizeof kBytes}; }

}  // namespace lapsong
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
