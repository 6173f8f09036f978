// Draws matched to entities by place: entities draw in the world's order
// and never move, so each draw belongs to the next live entity at its
// position.
#include "tools/preview/running/DrawCapture.h"

#include <string.h>

#include <algorithm>

#include "host/reference/RefHost.h"

namespace preview {

namespace {

// Ties each recorded draw to the event behind it by comparing positions for exact equality. MadeBy
// fills the entity-to-event map as a run raises its events; Draws then goes through the recorded
// sprites and models, with a matcher moving forward over the live entities beside each list. The
// picture functions stand apart from this and hand back the renderer's pixels or a blank.
class EntityMatcher {
public:
    explicit EntityMatcher(const std::unordered_map<kivQEntityRef*, int>& index)
        : index_(index), live_(ref::WorldEntities()) {}

    // Entities that drew nothing are passed over, and two at one position are handed out in turn.
    // A draw without a match leaves next_ alone, so later draws can still find theirs. -1 also
    // stands for an entity missing from the map.
    int Next(const float position[3]) {
        for (size_t k = next_; k < live_.size(); ++k) {
            const float* at = live_[k]->position;
            if (at[0] == position[0] && at[1] == position[1] && at[2] == position[2]) {
                next_ = k + 1;
                auto found = index_.find(live_[k]);
                return found == index_.end() ? -1 : found->second;
            }
        }
        return -1;
    }

    void Restart() { next_ = 0; }

private:
    const std::unordered_map<kivQEntityRef*, int>& index_;
    std::vector<kivQEntityRef*> live_;
    size_t next_ = 0;
};

}  // namespace

void DrawCapture::MadeBy(const std::vector<int>& events) {
    if (events.empty()) {
        return;
    }
    std::vector<kivQEntityRef*> entities = ref::WorldEntities();
    // With 5 entities and 2 events, first is 3, so entities 3 and 4 take events[0] and events[1].
    // The min keeps the unsigned subtraction from wrapping when there are fewer entities than
    // events.
    const size_t first = entities.size() - std::min(entities.size(), events.size());
    for (size_t k = first; k < entities.size(); ++k) {
        makers_[entities[k]] = events[k - first];
    }
}

std::vector<DrawCall> DrawCapture::Draws() const {
    std::vector<DrawCall> draws;
    EntityMatcher matcher(makers_);
    for (const ref::SpriteDraw& sprite : ref::SpriteDraws()) {
        DrawCall draw;
        draw.kind = DrawCall::SPRITE;
        memcpy(draw.position, sprite.position, sizeof draw.position);
        draw.entity = matcher.Next(draw.position);
        draw.shader = ref::ShaderName(sprite.shader);
        draw.size = sprite.size;
        draw.color = sprite.color;
        draw.rotation = sprite.rotation;
        draw.blend = sprite.blend;
        draw.depthBias = sprite.depthBias;
        draw.shaderTime = sprite.shaderTime;
        draws.push_back(draw);
    }
    // Models are a second pass over the same world; without this, those of entities before the
    // last matched sprite would get -1.
    matcher.Restart();
    for (const ref::ModelDraw& model : ref::ModelDraws()) {
        DrawCall draw;
        draw.kind = DrawCall::MODEL;
        memcpy(draw.matrix, model.matrix, sizeof draw.matrix);
        memcpy(draw.position, model.matrix + 12, sizeof draw.position);
        draw.entity = matcher.Next(draw.position);
        draw.shader = ref::ShaderName(model.shader);
        draw.model = ref::ModelName(model.model);
        draw.animationPosition = model.animationPosition;
        draw.time = model.time;
        draw.pass = model.pass;
        draw.lod = model.lod;
        draws.push_back(draw);
    }
    return draws;
}

Image BlankPicture(const PreviewSettings& settings) {
    // An opaque picture gets full alpha whatever the setting holds: 0x00203040 becomes 0xFF203040.
    return Image(settings.width, settings.height,
                 settings.transparent ? 0u : settings.background | 0xFF000000u);
}

Image CapturePicture(const PreviewSettings& settings) {
    const std::vector<uint32_t>& pixels = ref::RenderPixels();
    if (pixels.size() != (size_t)settings.width * (size_t)settings.height) {
        return BlankPicture(settings);
    }
    // The renderer's picture as it is, without filling a blank one first.
    Image picture;
    picture.width = settings.width;
    picture.height = settings.height;
    picture.pixels = pixels;
    return picture;
}

}  // namespace preview
