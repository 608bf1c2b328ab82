#include "host/drawing/bilinear_blend.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Two channels of a pixel at once, each in its own 16-bit lane.
constexpr uint32_t kLanes = 0x00FF00FF;

// The four taps weighted by their nearness, `wx` and `wy` in [0, 127]
// (128ths of a pixel), per channel: down the columns first, then across,
// rounded once at the end. Exact integer arithmetic, so the vector and the
// plain form give the same pixels.
#ifdef __SSE2__
inline uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx, uint32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(tr), static_cast<int>(tl)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(br), static_cast<int>(bl)), zero);
    // Left and right columns, each channel at most 255 * 128.
    const __m128i columns = _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(128 - wy))),
                                          _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(wy))));
    // Each channel's left and right side by side, then weighted and summed.
    const __m128i pairs = _mm_unpacklo_epi16(columns, _mm_srli_si128(columns, 8));
    const __m128i weights = _mm_set1_epi32(static_cast<int>((wx << 16) | (128 - wx)));
    const __m128i sums = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(8192)), 14);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sums, zero), zero)));
}
#else
inline uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx, uint32_t wy) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t left = (tl >> shift & 0xFF) * (128 - wy) + (bl >> shift & 0xFF) * wy;
        const uint32_t right = (tr >> shift & 0xFF) * (128 - wy) + (br >> shift & 0xFF) * wy;
        out |= ((left * (128 - wx) + right * wx + 8192) >> 14) << shift;
    }
    return out;
}
#endif

// Premultiplied `s` OVER `d`: d * (255 - alpha(s)) / 255, rounded, plus s.
inline uint32_t Over(uint32_t s, uint32_t d) {
    const uint32_t keep = 255 - (s >> 24);
    uint32_t rb = (d & kLanes) * keep + 0x00800080;
    rb = (rb + (rb >> 8 & kLanes)) >> 8 & kLanes;
    uint32_t ag = (d >> 8 & kLanes) * keep + 0x00800080;
    ag = (ag + (ag >> 8 & kLanes)) & ~kLanes;
    return s + (rb | ag);
}

}  // namespace

void BlendImage(uint32_t* dest, int dest_stride, const cairo_rectangle_int_t& rect, const BitmapImage& image,
                const cairo_matrix_t& to_image) {
    cairo_surface_t* surface = image.surface.get();
    cairo_surface_flush(surface);
    const uint32_t* source = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    const int64_t width = image.width, height = image.height;
    // Outside the image everything is transparent.
    auto tap = [&](int64_t u, int64_t v) -> uint32_t {
        return u >= 0 && u < width && v >= 0 && v < height ? source[v * stride + u] : 0;
    };
    const cairo_matrix_t& m = to_image;
    // Image positions in 16.16 fixed point. Each row starts from column 0 and
    // steps by whole pixels, so a pixel's value never depends on where the
    // clip begins.
    const int64_t du = std::llround(m.xx * 65536), dv = std::llround(m.yx * 65536);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        // The filter's four taps start half a pixel before the sample point,
        // which is the pixel's centre mapped into the image.
        const double u0 = m.xy * (y + 0.5) + m.x0 + 0.5 * m.xx - 0.5;
        const double v0 = m.yy * (y + 0.5) + m.y0 + 0.5 * m.yx - 0.5;
        int64_t u = std::llround(u0 * 65536) + rect.x * du;
        int64_t v = std::llround(v0 * 65536) + rect.x * dv;
        uint32_t* out = dest + static_cast<int64_t>(y) * dest_stride + rect.x;
        for (int x = 0; x < rect.width; ++x, u += du, v += dv) {
            const int64_t iu = u >> 16, iv = v >> 16;
            uint32_t tl, tr, bl, br;
            if (iu >= 0 && iu + 1 < width && iv >= 0 && iv + 1 < height) {
                const uint32_t* p = source + iv * stride + iu;
                tl = p[0];
                tr = p[1];
                bl = p[stride];
                br = p[stride + 1];
            } else if (iu < -1 || iu >= width || iv < -1 || iv >= height) {
                continue;
            } else {
                tl = tap(iu, iv);
                tr = tap(iu + 1, iv);
                bl = tap(iu, iv + 1);
                br = tap(iu + 1, iv + 1);
            }
            if ((tl | tr | bl | br) == 0) continue;
            const uint32_t wx = static_cast<uint32_t>(u >> 9) & 0x7F, wy = static_cast<uint32_t>(v >> 9) & 0x7F;
            const uint32_t s = Bilinear(tl, tr, bl, br, wx, wy);
            if (s >> 24 == 0xFF) out[x] = s;
            else if (s != 0) out[x] = Over(s, out[x]);
        }
    }
}
