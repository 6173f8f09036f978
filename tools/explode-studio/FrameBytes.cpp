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
const size_t BAND_BYTES = 256 << 10;  // of RGBA bytes
const unsigned MAX_BANDS = 16;

void ToRgba(const uint32_t* pixels, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t argb = pixels[i];
        *out++ = (char)(argb >> 16);
        *out++ = (char)(argb >> 8);
        *out++ = (char)argb;
        *out++ = (char)(argb >> 24);
    }
}

unsigned MostBands() {
    return std::max(1u, std::min(std::thread::hardware_concurrency(), MAX_BANDS));
}

}  // namespace

std::string RgbaBytes(const preview::Image& picture) {
    std::string bytes(picture.pixels.size() * 4, '\0');
    ToRgba(picture.pixels.data(), picture.pixels.size(), &bytes[0]);
    return bytes;
}

// zlib's state points back at its stream, so a band never moves: the
// bands are made once, all of them.
struct FrameDeflater::Band {
    const uint32_t* pixels = nullptr;
    size_t count = 0;
    bool last = false;
    bool started = false;  // `z` initialised
    z_stream z = {};
    std::string bytes;   // the band's RGBA bytes
    std::string out;     // its deflate blocks: the first `written` bytes
    size_t written = 0;  // 0 when zlib failed
    uLong adler = 0;
};

FrameDeflater::FrameDeflater() : bands_(MostBands()) {
    pool_.Resize((int)bands_.size() - 1);
}

FrameDeflater::~FrameDeflater() {
    for (Band& band : bands_) {
        if (band.started) {
            deflateEnd(&band.z);
        }
    }
}

// A band's bytes as whole deflate blocks with no reference before its
// start, ending on a byte boundary (a sync flush) or, the last, with the
// final block: the bands one after another are one stream.
void FrameDeflater::CompressBand(void* self, int index, int) {
    Band& band = static_cast<FrameDeflater*>(self)->bands_[(size_t)index];
    band.written = 0;
    band.bytes.resize(band.count * 4);
    ToRgba(band.pixels, band.count, &band.bytes[0]);
    const Bytef* data = reinterpret_cast<const Bytef*>(band.bytes.data());
    band.adler = adler32(adler32(0L, Z_NULL, 0), data, (uInt)band.bytes.size());
    if (!band.started) {
        if (deflateInit2(&band.z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return;
        }
        band.started = true;
    } else if (deflateReset(&band.z) != Z_OK) {
        return;
    }
    z_stream& z = band.z;
    // The bound, and room for the sync flush's empty block.
    const size_t room = deflateBound(&z, (uLong)band.bytes.size()) + 16;
    if (band.out.size() < room) {
        band.out.resize(room);
    }
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = (uInt)band.bytes.size();
    z.next_out = reinterpret_cast<Bytef*>(&band.out[0]);
    z.avail_out = (uInt)band.out.size();
    const int status = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = band.last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0;
    if (done) {
        band.written = band.out.size() - z.avail_out;
    }
}

bool FrameDeflater::Deflate(const preview::Image& picture, std::string* out) {
    out->clear();
    const size_t pixels = picture.pixels.size();
    const size_t wanted = (pixels * 4 + BAND_BYTES - 1) / BAND_BYTES;
    const size_t count = std::max<size_t>(1, std::min(wanted, bands_.size()));
    const size_t step = (pixels + count - 1) / count;
    for (size_t i = 0; i < count; ++i) {
        const size_t start = std::min(pixels, i * step);
        bands_[i].pixels = picture.pixels.data() + start;
        bands_[i].count = std::min(pixels, start + step) - start;
        bands_[i].last = i + 1 == count;
    }
    pool_.Run((int)count, &FrameDeflater::CompressBand, this);
    // The zlib header of the fastest level, the bands, and the whole's Adler-32.
    size_t total = 2 + 4;
    for (size_t i = 0; i < count; ++i) {
        if (bands_[i].written == 0) {
            return false;
        }
        total += bands_[i].written;
    }
    out->reserve(total);
    *out = "\x78\x01";
    uLong adler = adler32(0L, Z_NULL, 0);
    for (size_t i = 0; i < count; ++i) {
        const Band& band = bands_[i];
        out->append(band.out, 0, band.written);
        adler = adler32_combine(adler, band.adler, (z_off_t)(band.count * 4));
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        *out += (char)((adler >> shift) & 0xff);
    }
    return true;
}

}  // namespace studio
