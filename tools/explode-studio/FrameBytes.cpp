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
const size_t BAND_BYTES = 512 << 10;
const unsigned MAX_BANDS = 8;

struct Band {
    const Bytef* data = nullptr;
    uInt size = 0;
    bool last = false;
    std::string out;  // raw deflate blocks; empty when zlib failed
    uLong adler = 0;
};

// A band as whole deflate blocks with no reference before its start, ending
// on a byte boundary (a sync flush) or, the last, with the final block: the
// bands one after another are one stream.
void Compress(Band* band) {
    band->adler = adler32(adler32(0L, Z_NULL, 0), band->data, band->size);
    z_stream z = {};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return;
    }
    // The bound, and room for the sync flush's empty block.
    std::string out(deflateBound(&z, band->size) + 16, '\0');
    z.next_in = const_cast<Bytef*>(band->data);
    z.avail_in = band->size;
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
    char* out = &bytes[0];
    for (uint32_t argb : picture.pixels) {
        *out++ = (char)(argb >> 16);
        *out++ = (char)(argb >> 8);
        *out++ = (char)argb;
        *out++ = (char)(argb >> 24);
    }
    return bytes;
}

bool DeflateBytes(const std::string& bytes, std::string* out) {
    out->clear();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = (bytes.size() + BAND_BYTES - 1) / BAND_BYTES;
    const size_t count = std::max<size_t>(1, std::min<size_t>({wanted, cores, MAX_BANDS}));
    const size_t step = (bytes.size() + count - 1) / count;
    std::vector<Band> bands(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = std::min(bytes.size(), i * step);
        bands[i].data = reinterpret_cast<const Bytef*>(bytes.data()) + start;
        bands[i].size = (uInt)(std::min(bytes.size(), start + step) - start);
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
        adler = adler32_combine(adler, band.adler, (z_off_t)band.size);
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        *out += (char)((adler >> shift) & 0xff);
    }
    return true;
}

}  // namespace studio
