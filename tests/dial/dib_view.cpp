/*
 * Finds a bitmap resource in a loaded module, checks its header and size, and reads single pixels
 * straight from the resource's memory. ReadBitmapResource writes the caller's view only after its
 * checks pass; on failure the view stays as it was and error holds the reason. The pixel readers
 * do no range checks, so x and y must lie within width and height.
 */
#include "tests/dial/dib_view.h"
#include "encoding/little_endian.h"

namespace {
}  // namespace

// With a height of 4, y 0 reads stored row 3, because the bottom row comes first.
int DibView::Index(int x, int y) const { return rows[static_cast<size_t>(height - 1 - y) * RowBytes() + x]; }

uint32_t DibView::PaletteColour(int index) const {
    // Palette entries are four bytes, blue first; the fourth is ignored.
    const uint8_t* q = palette + 4 * index;
    return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
}

uint32_t DibView::Colour(int x, int y) const {
    if (bits == 8) return PaletteColour(Index(x, y));
    const uint8_t* p = rows + static_cast<size_t>(height - 1 - y) * RowBytes() + 3 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

bool ReadBitmapResource(HMODULE module, int id, DibView* view, std::string* error) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (found == nullptr) {
        *error = "no bitmap resource " + std::to_string(id);
        return false;
    }
    // The view borrows this memory, so it must not outlive the loaded module.
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    const uint32_t size = SizeofResource(module, found);
    if (bytes == nullptr || size < 40) {
        *error = "bitmap " + std::to_string(id) + " is shorter than its header";
        return false;
    }
    DibView v;
    v.resource_size = size;
    v.header_size = ReadLe32(bytes);
    v.width = static_cast<int32_t>(ReadLe32(bytes + 4));
    v.height = static_cast<int32_t>(ReadLe32(bytes + 8));
    v.planes = ReadLe16(bytes + 12);
    v.bits = ReadLe16(bytes + 14);
    v.compression = ReadLe32(bytes + 16);
    v.colours_used = ReadLe32(bytes + 32);
    v.colours_important = ReadLe32(bytes + 36);
    const uint32_t palette_bytes = v.bits == 8 ? 1024 : 0;
    // A 24-bit bitmap 10 wide and 5 high has rows of 30 bytes padded to 32, so its resource must
    // be 40 + 160 = 200 bytes.
    if (v.header_size != 40 || v.width <= 0 || v.height <= 0 || (v.bits != 8 && v.bits != 24) ||
        size != 40 + palette_bytes + static_cast<uint32_t>(v.RowBytes() * v.height)) {
        *error = "bitmap " + std::to_string(id) + " is not an uncompressed bottom-up 8- or 24-bit DIB of its size";
        return false;
    }
    v.palette = v.bits == 8 ? bytes + 40 : nullptr;
    v.rows = bytes + 40 + palette_bytes;
    *view = v;
    return true;
}
