// Frame pixels into the bytes the page reads, and their fast zlib stream.
#include "tools/explode-studio/FrameBytes.h"

#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace studio {

namespace {

// The lowest level: many times smaller still, for a frame of mostly flat background.
const int LEVEL = 1;
// Bands of the input compressed at once, each on a thread: a frame of the
// largest view takes several milliseconds at this level on one.
const size_t BAND_BYTES = 512 << 10;  // of RGBA bytes
const unsigned MAX_BANDS = 8;

struct Band {
    const uint32_t* pixels = nullptr;
    size_t count = 0;
    bool last = false;
    std::string out;  // raw deflate blocks; empty when zlib failed
    uLong adler = 0;
};

void ToRgba(const uint32_t* pixels, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t argb = pixels[i];
        *out++ = (char)(argb >> 16);
        *out++ = (char)(argb >> 8);
        *out++ = (char)argb;
        *out++ = (char)(argb >> 24);
    }
}

// A band's bytes as whole deflate blocks with no reference before its
// start, ending on a byte boundary (a sync flush) or, the last, with the
// final block: the bands one after another are one stream.
void Compress(Band* band) {
    std::string bytes(band->count * 4, '\0');
    ToRgba(band->pixels, band->count, &bytes[0]);
    const Bytef* data = reinterpret_cast<const Bytef*>(bytes.data());
    band->adler = adler32(adler32(0L, Z_NULL, 0), data, (uInt)bytes.size());
    z_stream z = {};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    // The bound, and room for the sync flush's empty block.
    std::string out(deflateBound(&z, (uLong)bytes.size()) + 16, '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = (uInt)bytes.size();
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = (uInt)out.size();
    const int status = deflate(&z, band->last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = band->last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (done) {
        band->out = std::move(out);
    }
}

}  // namespace

std::string RgbaBytes(const preview::Image& picture) {
    std::string bytes(picture.pixels.size() * 4, '\0');
    ToRgba(picture.pixels.data(), picture.pixels.size(), &bytes[0]);
    return bytes;
}

bool DeflateRgba(const preview::Image& picture, std::string* out) {
    out->clear();
    const size_t pixels = picture.pixels.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = (pixels * 4 + BAND_BYTES - 1) / BAND_BYTES;
    const size_t count = std::max<size_t>(1, std::min<size_t>({wanted, cores, MAX_BANDS}));
    const size_t step = (pixels + count - 1) / count;
    std::vector<Band> bands(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = std::min(pixels, i * step);
        bands[i].pixels = picture.pixels.data() + start;
        bands[i].count = std::min(pixels, start + step) - start;
        bands[i].last = i + 1 == count;
    }
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < count; ++i) {
        helpers.emplace_back(Compress, &bands[i]);
    }
    Compress(&bands[0]);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    // The zlib header of the fastest level, the bands, and the whole's Adler-32.
    *out = "\x78\x01";
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const Band& band : bands) {
        if (band.out.empty()) {
            out->clear();
            return false;
        }
        *out += band.out;
        adler = adler32_combine(adler, band.adler, (z_off_t)(band.count * 4));
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        *out += (char)((adler >> shift) & 0xff);
    }
    return true;
}

}  // namespace studio
