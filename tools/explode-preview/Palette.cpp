// Median cut: start with one box holding every colour seen, split the box
// whose population times longest side is largest at the median along that
// side, until there are 256 boxes; each box's weighted mean is an entry.
#include "tools/explode-preview/Palette.h"

#include <algorithm>

namespace preview {

namespace {

const int KEYS = 1 << 15;

struct Entry {
    uint16_t key;
    uint32_t count;
};

int Channel(uint16_t key, int axis) {
    return (key >> (10 - 5 * axis)) & 0x1F;
}

struct Box {
    size_t begin;  // range in the entry list
    size_t end;
    uint64_t population;
    int axis;   // longest side: 0 red, 1 green, 2 blue
    int range;  // its length in 5-bit steps
};

Box MakeBox(const std::vector<Entry>& entries, size_t begin, size_t end) {
    Box box = {begin, end, 0, 0, 0};
    int low[3] = {31, 31, 31};
    int high[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.population += entries[i].count;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], Channel(entries[i].key, axis));
            high[axis] = std::max(high[axis], Channel(entries[i].key, axis));
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (high[axis] - low[axis] > box.range) {
            box.range = high[axis] - low[axis];
            box.axis = axis;
        }
    }
    return box;
}

// 5-bit channel to 8 bits, so 31 becomes 255.
uint32_t Widen(uint32_t value) {
    return (value << 3) | (value >> 2);
}

uint32_t MeanColor(const std::vector<Entry>& entries, const Box& box) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            sum[axis] +=
                Widen((uint32_t)Channel(entries[i].key, axis)) * (uint64_t)entries[i].count;
        }
    }
    uint32_t color = 0;
    for (int axis = 0; axis < 3; ++axis) {
        uint64_t mean = (sum[axis] + box.population / 2) / box.population;
        color = color << 8 | (uint32_t)mean;
    }
    return color;
}

uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t total = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
        total += (uint32_t)(d * d);
    }
    return total;
}

}  // namespace

Palette Palette::Build(const std::vector<const Image*>& frames) {
    std::vector<uint32_t> histogram(KEYS, 0);
    for (const Image* frame : frames) {
        for (uint32_t pixel : frame->pixels) {
            ++histogram[Key(pixel)];
        }
    }
    std::vector<Entry> entries;
    for (int key = 0; key < KEYS; ++key) {
        if (histogram[key] != 0) {
            entries.push_back({(uint16_t)key, histogram[key]});
        }
    }
    std::vector<Box> boxes;
    if (!entries.empty()) {
        boxes.push_back(MakeBox(entries, 0, entries.size()));
    }
    while (boxes.size() < (size_t)SIZE) {
        // Earliest box wins a tie, so the order of splits is fixed.
        size_t chosen = boxes.size();
        uint64_t best = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            uint64_t score = boxes[i].population * (uint64_t)boxes[i].range;
            if (boxes[i].end - boxes[i].begin > 1 && score > best) {
                best = score;
                chosen = i;
            }
        }
        if (chosen == boxes.size()) {
            break;
        }
        Box box = boxes[chosen];
        // Keys are unique, so sorting by (channel, key) is a total order.
        int axis = box.axis;
        std::sort(entries.begin() + (long)box.begin, entries.begin() + (long)box.end,
                  [axis](const Entry& a, const Entry& b) {
                      int ca = Channel(a.key, axis);
                      int cb = Channel(b.key, axis);
                      return ca != cb ? ca < cb : a.key < b.key;
                  });
        uint64_t half = box.population / 2;
        uint64_t running = 0;
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            running += entries[i].count;
            split = i + 1;
            if (running >= half) {
                break;
            }
        }
        boxes[chosen] = MakeBox(entries, box.begin, split);
        boxes.push_back(MakeBox(entries, split, box.end));
    }

    Palette palette;
    palette.colors_.assign(SIZE, 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        palette.colors_[i] = MeanColor(entries, boxes[i]);
    }
    // Each colour the frames hold maps to its nearest entry; nothing else is
    // ever looked up.
    palette.lookup_.assign(KEYS, 0);
    for (const Entry& entry : entries) {
        uint32_t color = Widen((uint32_t)Channel(entry.key, 0)) << 16 |
                         Widen((uint32_t)Channel(entry.key, 1)) << 8 |
                         Widen((uint32_t)Channel(entry.key, 2));
        uint32_t best = UINT32_MAX;
        for (size_t i = 0; i < boxes.size(); ++i) {
            uint32_t distance = Distance(color, palette.colors_[i]);
            if (distance < best) {
                best = distance;
                palette.lookup_[entry.key] = (uint8_t)i;
            }
        }
    }
    return palette;
}

}  // namespace preview
