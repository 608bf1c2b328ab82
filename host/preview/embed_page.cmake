# Writes the page's files into a C++ source as byte arrays.
# Called as: cmake -DOUTPUT=file.cpp -DINPUTS="a;b" -P embed_page.cmake
set(arrays "")
set(entries "")
set(index 0)
foreach(input ${INPUTS})
  get_filename_component(name "${input}" NAME)
  get_filename_component(ext "${input}" EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    set(type "application/octet-stream")
  endif()
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}0x00};\n")
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(APPEND entries "    {\"/${name}\", \"${type}\", kAsset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the page's files; do not edit.
#include \"host/preview/page_assets.h\"

namespace {
${arrays}
const PageAsset kAssets[] = {
${entries}};
}  // namespace

const PageAsset* FindPageAsset(const std::string& path) {
    const std::string wanted = path == \"/\" ? \"/index.html\" : path;
    for (const PageAsset& asset : kAssets) {
        if (wanted == asset.path) return &asset;
    }
    return nullptr;
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
