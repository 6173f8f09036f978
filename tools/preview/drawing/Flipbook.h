// A flipbook for other engines' particles: frames of the effect drawn
// again over a transparent background, in square cells of a power-of-two
// side, laid out in a grid without labels, with a JSON description beside
// the picture that says how to play it.
#ifndef PREVIEW_FLIPBOOK_H
#define PREVIEW_FLIPBOOK_H

#include <string>
#include <vector>

#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSettings.h"

namespace preview {

const int DEFAULT_FLIPBOOK_CELL = 128;
const int MIN_FLIPBOOK_CELL = 8;
const int MAX_FLIPBOOK_CELL = 2048;
// Most engines take textures up to this side.
const int MAX_FLIPBOOK_SIDE = 8192;
static_assert(MAX_FLIPBOOK_CELL <= MAX_SIDE, "each cell is drawn as a frame of a run");

struct Flipbook {
    int cell = 0;  // side of a cell in pixels; 0: no flipbook
    int rows = 0;
    int columns = 0;
    std::vector<int> timesMs;  // each cell's frame time, row by row from the top left
    double frameMs = 0.0;      // how long each cell shows to play at the effect's speed
    int totalMs = 0;           // the preview's frames as played: their count times their length
    Image picture;             // straight alpha, 0xAARRGGBB
};

// Throws InputError for a cell side that is not a power of two from
// MIN_FLIPBOOK_CELL to MAX_FLIPBOOK_CELL, or a negative frame count.
void CheckFlipbookOptions(int cell, int frames);

// Rows and columns, near square, for `count` cells; throws InputError when
// the picture would pass MAX_FLIPBOOK_SIDE.
void FlipbookGrid(int count, int cell, int* rows, int* columns);

// The flipbook of `preview`, run with `settings`: `frames` of its frames
// spread evenly (0: all) drawn at `cell` x `cell` by a second run of the
// same settings over a transparent background, in a session of its own
// (HostClaim.h): call it after RunPreview; the preview is not touched.
Flipbook MakeFlipbook(const PreviewSettings& settings, const Preview& preview, int cell,
                      int frames);

// The description beside the picture, named `pictureName`.
std::string FlipbookJson(const Flipbook& flipbook, const std::string& pictureName);

// Where the description goes: the picture's path with .json for .png.
std::string FlipbookJsonPath(const std::string& picturePath);

}  // namespace preview

#endif
