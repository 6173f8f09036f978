// What a frame drew, as the reference host recorded it: the finished
// picture, and the drawing calls, each matched to the event whose entity
// made it.
#ifndef PREVIEW_DRAW_CAPTURE_H
#define PREVIEW_DRAW_CAPTURE_H

#include <unordered_map>
#include <vector>

#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSettings.h"

struct kivQEntityRef;

namespace preview {

// Which event made each entity of the run, and the draws told apart by it.
class DrawCapture {
public:
    // Forgets every entity, as a new run starts.
    void Clear() { makers_.clear(); }
    // The world's newest entities were made by these events, one each, in
    // this order (the world lists entities in the order they were made).
    void MadeBy(const std::vector<int>& events);
    // The sprite draws, then the model draws, recorded since they were last
    // cleared.
    std::vector<DrawCall> Draws() const;

private:
    // Entity to the index of the event that made it; an address of a dead
    // entity may come back for a new one, which then takes it over.
    std::unordered_map<kivQEntityRef*, int> makers_;
};

// The settings' picture with nothing drawn: the background colour, or
// transparent black for a transparent picture.
Image BlankPicture(const PreviewSettings& settings);
// The renderer's last picture as it is, or a blank one when it has none of
// the settings' size.
Image CapturePicture(const PreviewSettings& settings);

}  // namespace preview

#endif
