// The palette: a histogram of the frames' exact colours, boxes of it split
// greedily where the weighted squared error falls most (the criterion of
// Wu's quantiser, on the colours themselves rather than a 5-bit grid, which
// would step dark gradients in eights), and for each colour a mix of
// entries whose average is that colour (pattern dithering): the mix depends
// on the colour alone and the entry on the screen position, so still areas
// do not crawl the way error diffusion makes them.
//
// Every sum is an integer: weights are scaled to at most 2^20 in all and a
// histogram of more than 2^20 colours drops low bits, which keeps the
// squared sums below 2^62.
#include "tools/preview/formats/Palette.h"

#include <stdlib.h>

#include <algorithm>

namespace preview {

namespace {

const uint32_t EMPTY = 0xFFFFFFFFu;
const uint64_t MAX_WEIGHT = 1u << 20;
const size_t MAX_COLORS = 1u << 20;

int Channel(uint32_t rgb, int axis) {
    return (int)((rgb >> (16 - 8 * axis)) & 0xFF);
}

uint32_t Rgb(const int c[3]) {
    return (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | (uint32_t)c[2];
}

int Distance(uint32_t a, uint32_t b) {
    int total = 0;
    for (int axis = 0; axis < 3; ++axis) {
        int d = Channel(a, axis) - Channel(b, axis);
        total += d * d;
    }
    return total;
}

// Position of `key` in an open-addressed table (a power of two long), or
// of the free place where it would go.
size_t Probe(const std::vector<uint32_t>& keys, uint32_t key) {
    const size_t mask = keys.size() - 1;
    size_t at = (size_t)((key * 2654435761u) >> 8) & mask;
    while (keys[at] != key && keys[at] != EMPTY) {
        at = (at + 1) & mask;
    }
    return at;
}

struct Color {
    uint32_t rgb;
    uint64_t weight;  // pixels, scaled
};

// Every colour of the frames with its number of pixels, by colour.
std::vector<Color> Histogram(const std::vector<const Image*>& frames, uint32_t mask) {
    std::vector<uint32_t> keys(1u << 12, EMPTY);
    std::vector<uint64_t> counts(keys.size(), 0);
    size_t used = 0;
    auto add = [&](uint32_t key, uint64_t count) {
        size_t at = Probe(keys, key);
        if (keys[at] == EMPTY) {
            if (2 * (used + 1) > keys.size()) {
                std::vector<uint32_t> oldKeys(keys.size() * 2, EMPTY);
                std::vector<uint64_t> oldCounts(keys.size() * 2, 0);
                oldKeys.swap(keys);
                oldCounts.swap(counts);
                for (size_t i = 0; i < oldKeys.size(); ++i) {
                    if (oldKeys[i] != EMPTY) {
                        size_t to = Probe(keys, oldKeys[i]);
                        keys[to] = oldKeys[i];
                        counts[to] = oldCounts[i];
                    }
                }
                at = Probe(keys, key);
            }
            keys[at] = key;
            ++used;
        }
        counts[at] += count;
    };
    for (const Image* frame : frames) {
        const std::vector<uint32_t>& pixels = frame->pixels;
        for (size_t i = 0; i < pixels.size();) {
            const uint32_t key = pixels[i] & mask;
            size_t run = i + 1;
            while (run < pixels.size() && (pixels[run] & mask) == key) {
                ++run;
            }
            add(key, run - i);
            i = run;
        }
    }
    std::vector<Color> colors;
    colors.reserve(used);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != EMPTY) {
            colors.push_back({keys[i], counts[i]});
        }
    }
    std::sort(colors.begin(), colors.end(),
              [](const Color& a, const Color& b) { return a.rgb < b.rgb; });
    return colors;
}

// Weights scaled to at most about MAX_WEIGHT in all, none below 1.
void ScaleWeights(std::vector<Color>& colors) {
    uint64_t total = 0;
    for (const Color& color : colors) {
        total += color.weight;
    }
    if (total <= MAX_WEIGHT) {
        return;
    }
    for (Color& color : colors) {
        color.weight = std::max<uint64_t>(1, (color.weight * MAX_WEIGHT + total / 2) / total);
    }
}

struct Sums {
    uint64_t weight = 0;
    uint64_t sum[3] = {0, 0, 0};
    uint64_t squares = 0;

    void Add(const Color& color) {
        weight += color.weight;
        for (int axis = 0; axis < 3; ++axis) {
            uint64_t c = (uint64_t)Channel(color.rgb, axis);
            sum[axis] += c * color.weight;
            squares += c * c * color.weight;
        }
    }

    // Weight times squared mean, summed over the channels, rounded down.
    uint64_t Moment() const {
        uint64_t total = 0;
        for (int axis = 0; axis < 3; ++axis) {
            total += sum[axis] * sum[axis] / weight;
        }
        return total;
    }

    uint32_t Mean() const {
        int c[3];
        for (int axis = 0; axis < 3; ++axis) {
            c[axis] = (int)((sum[axis] + weight / 2) / weight);
        }
        return Rgb(c);
    }
};

struct Box {
    size_t begin;  // range in the colour list
    size_t end;
    Sums sums;
    uint64_t error;  // weighted squared distance to the mean
};

Box MakeBox(const std::vector<Color>& colors, size_t begin, size_t end) {
    Box box = {begin, end, Sums(), 0};
    for (size_t i = begin; i < end; ++i) {
        box.sums.Add(colors[i]);
    }
    box.error = box.sums.squares - box.sums.Moment();
    return box;
}

// Splits `box` at the channel value where the two halves' error is least,
// which is where the sum of their moments is largest. False when the box
// holds one colour.
bool SplitBox(std::vector<Color>& colors, const Box& box, Box* low, Box* high) {
    std::vector<Sums> buckets(256);
    int bestAxis = -1;
    int bestCut = 0;
    uint64_t best = 0;
    for (int axis = 0; axis < 3; ++axis) {
        std::fill(buckets.begin(), buckets.end(), Sums());
        for (size_t i = box.begin; i < box.end; ++i) {
            buckets[(size_t)Channel(colors[i].rgb, axis)].Add(colors[i]);
        }
        Sums below;
        for (int cut = 0; cut < 255; ++cut) {
            const Sums& bucket = buckets[(size_t)cut];
            below.weight += bucket.weight;
            for (int a = 0; a < 3; ++a) {
                below.sum[a] += bucket.sum[a];
            }
            if (below.weight == 0 || below.weight == box.sums.weight) {
                continue;
            }
            Sums above;
            above.weight = box.sums.weight - below.weight;
            for (int a = 0; a < 3; ++a) {
                above.sum[a] = box.sums.sum[a] - below.sum[a];
            }
            const uint64_t moment = below.Moment() + above.Moment();
            if (bestAxis < 0 || moment > best) {
                best = moment;
                bestAxis = axis;
                bestCut = cut;
            }
        }
    }
    if (bestAxis < 0) {
        return false;
    }
    auto middle = std::stable_partition(
        colors.begin() + (long)box.begin, colors.begin() + (long)box.end,
        [&](const Color& color) { return Channel(color.rgb, bestAxis) <= bestCut; });
    const size_t split = (size_t)(middle - colors.begin());
    *low = MakeBox(colors, box.begin, split);
    *high = MakeBox(colors, split, box.end);
    return true;
}

std::vector<uint32_t> SplitColors(std::vector<Color>& colors) {
    std::vector<Box> boxes;
    if (!colors.empty()) {
        boxes.push_back(MakeBox(colors, 0, colors.size()));
    }
    while (boxes.size() < (size_t)Palette::SIZE) {
        // The largest error goes first; the earliest box wins a tie.
        size_t chosen = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin > 1 &&
                (chosen == boxes.size() || boxes[i].error > boxes[chosen].error)) {
                chosen = i;
            }
        }
        Box low, high;
        if (chosen == boxes.size() || !SplitBox(colors, boxes[chosen], &low, &high)) {
            break;
        }
        boxes[chosen] = low;
        boxes.push_back(high);
    }
    std::vector<uint32_t> means;
    for (const Box& box : boxes) {
        means.push_back(box.sums.Mean());
    }
    return means;
}

int Luma(uint32_t rgb) {
    return 299 * Channel(rgb, 0) + 587 * Channel(rgb, 1) + 114 * Channel(rgb, 2);
}

// The nearest entry to a colour, the lower index on a tie, through a grid
// of 16x16x16 cells: each lists, once first asked for, the entries that can
// be nearest to some colour inside it, those no farther from the cell than
// the least distance, over the entries, from an entry to the farthest
// point of the cell.
class NearestEntry {
public:
    NearestEntry(const std::vector<uint32_t>& colors, int count)
        : colors_(colors), count_(count), cells_(4096), made_(4096, false) {}

    uint8_t Of(uint32_t rgb) {
        const size_t cell = (rgb >> 12 & 0xF00u) | (rgb >> 8 & 0xF0u) | (rgb >> 4 & 0xFu);
        if (!made_[cell]) {
            Make(cell);
        }
        int best = INT32_MAX;
        uint8_t chosen = 0;
        // In rising order, so the first of equals is kept.
        for (uint8_t entry : cells_[cell]) {
            const int distance = Distance(rgb, colors_[entry]);
            if (distance < best) {
                best = distance;
                chosen = entry;
            }
        }
        return chosen;
    }

private:
    void Make(size_t cell) {
        int low[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = (int)((cell >> (8 - 4 * axis)) & 0xF) * 16;
        }
        std::vector<int> nearest((size_t)count_);
        int limit = INT32_MAX;
        for (int entry = 0; entry < count_; ++entry) {
            int inside = 0;
            int farthest = 0;
            for (int axis = 0; axis < 3; ++axis) {
                const int c = Channel(colors_[(size_t)entry], axis);
                const int below = low[axis] - c;
                const int above = c - (low[axis] + 15);
                const int gap = std::max(0, std::max(below, above));
                const int far = std::max(std::abs(below), std::abs(above));
                inside += gap * gap;
                farthest += far * far;
            }
            nearest[(size_t)entry] = inside;
            limit = std::min(limit, farthest);
        }
        for (int entry = 0; entry < count_; ++entry) {
            if (nearest[(size_t)entry] <= limit) {
                cells_[cell].push_back((uint8_t)entry);
            }
        }
        made_[cell] = true;
    }

    const std::vector<uint32_t>& colors_;
    int count_;
    std::vector<std::vector<uint8_t>> cells_;
    std::vector<bool> made_;
};

}  // namespace

// A 4x4 Bayer matrix: each 2x2 and 4x4 block takes the mix's entries from
// its whole range of brightness.
const uint8_t Palette::THRESHOLDS[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

uint8_t Palette::Nearest(uint32_t rgb) const {
    int best = INT32_MAX;
    int chosen = 0;
    for (int entry = 0; entry < count_; ++entry) {
        const int distance = Distance(rgb, colors_[(size_t)entry]);
        if (distance < best) {
            best = distance;
            chosen = entry;
        }
    }
    return (uint8_t)chosen;
}

Palette Palette::Build(const std::vector<const Image*>& frames) {
    Palette palette;
    std::vector<Color> colors;
    for (;;) {
        colors = Histogram(frames, palette.keyMask_);
        if (colors.size() <= MAX_COLORS) {
            break;
        }
        palette.keyMask_ &= palette.keyMask_ << 1;
    }
    ScaleWeights(colors);
    palette.colors_ = SplitColors(colors);
    palette.count_ = (int)palette.colors_.size();
    palette.colors_.resize(SIZE, 0);
    NearestEntry nearest(palette.colors_, palette.count_);

    // Each colour's mix: entries chosen one after another, each the nearest
    // to the colour plus the error the mix has made so far, so the mix
    // averages out to the colour; ordered by brightness for the matrix.
    size_t tableSize = 16;
    while (tableSize < 2 * colors.size()) {
        tableSize *= 2;
    }
    palette.keys_.assign(tableSize, EMPTY);
    palette.slots_.assign(tableSize, 0);
    palette.mixes_.assign(colors.size() * MIX, 0);
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint32_t rgb = colors[i].rgb;
        const size_t at = Probe(palette.keys_, rgb);
        palette.keys_[at] = rgb;
        palette.slots_[at] = (uint32_t)i;
        uint8_t* mix = &palette.mixes_[i * MIX];
        int error[3] = {0, 0, 0};
        for (int m = 0; m < MIX; ++m) {
            int attempt[3];
            for (int axis = 0; axis < 3; ++axis) {
                attempt[axis] = std::min(255, std::max(0, Channel(rgb, axis) + error[axis] / 2));
            }
            mix[m] = nearest.Of(Rgb(attempt));
            for (int axis = 0; axis < 3; ++axis) {
                error[axis] += Channel(rgb, axis) - Channel(palette.colors_[mix[m]], axis);
            }
        }
        std::sort(mix, mix + MIX, [&palette](uint8_t a, uint8_t b) {
            const int la = Luma(palette.colors_[a]);
            const int lb = Luma(palette.colors_[b]);
            return la != lb ? la < lb : a < b;
        });
    }
    return palette;
}

void Palette::IndexRow(const uint32_t* pixels, int width, int y, uint8_t* out) const {
    const uint8_t* thresholds = THRESHOLDS[y & 3];
    uint32_t lastKey = EMPTY;
    const uint8_t* mix = nullptr;
    uint8_t fallback[MIX];
    for (int x = 0; x < width; ++x) {
        const uint32_t key = pixels[x] & keyMask_;
        if (key != lastKey) {
            const size_t at = Probe(keys_, key);
            lastKey = key;
            if (keys_[at] == key) {
                mix = &mixes_[(size_t)slots_[at] * MIX];
            } else {
                // Not a colour of the frames: its nearest entry, undithered.
                std::fill(fallback, fallback + MIX, Nearest(key));
                mix = fallback;
            }
        }
        out[x] = mix[thresholds[x & 3]];
    }
}

}  // namespace preview
