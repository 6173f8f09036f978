// Checking preview settings before anything runs.
#include "tools/preview/running/PreviewSettings.h"

#include <math.h>

#include "host/reference/RefModel.h"
#include "render/ObjModel.h"
#include "tools/hostkit/Files.h"
#include "tools/preview/formats/OptionValues.h"

namespace preview {

namespace {

// The message is an ordinary argument, so it is built at the call even when the condition holds;
// whatever it reads must be valid for good settings too.
void Require(bool condition, const std::string& message) {
    if (!condition) {
        throw InputError(message);
    }
}

// Both limits pass; NaN and the infinities do not.
bool Coordinate(float v) {
    return isfinite(v) && fabsf(v) <= MAX_COORDINATE;
}

bool Coordinates(const float v[3]) {
    return Coordinate(v[0]) && Coordinate(v[1]) && Coordinate(v[2]);
}

}  // namespace

// Throws at the first rule broken, so later checks can lean on earlier ones. RunPreview and
// SetRunSettings call it before they divide by fps.
void CheckSettings(const PreviewSettings& s) {
    Require(s.width > 0 && s.height > 0 && s.width <= MAX_SIDE && s.height <= MAX_SIDE,
            "resolution " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                " is not possible: each side must be 1 to " + std::to_string(MAX_SIDE));
    // 1000 / fps is a whole number of ms: the lower bound prevents a division by zero, and the
    // upper keeps a frame at 1 ms or more, which FrameAt divides by.
    Require(s.fps >= 1 && s.fps <= MAX_FPS, "fps " + std::to_string(s.fps) +
                                                " is not possible: it must be 1 to " +
                                                std::to_string(MAX_FPS));
    Require(s.lengthMs >= 0, "length " + std::to_string(s.lengthMs) + " ms is negative");
    Require(s.events >= 1 && s.events <= MAX_EVENTS, "events " + std::to_string(s.events) +
                                                         " is not possible: it must be 1 to " +
                                                         std::to_string(MAX_EVENTS));
    if (!s.scheduleMs.empty()) {
        Require(s.scheduleMs.size() == (size_t)s.events,
                "the schedule has " + std::to_string(s.scheduleMs.size()) + " times for " +
                    std::to_string(s.events) + " events");
        for (size_t i = 0; i < s.scheduleMs.size(); ++i) {
            const int at = s.scheduleMs[i];
            Require(at >= 0 && at <= MAX_SCHEDULE_MS, "event time " + std::to_string(at) +
                                                          " ms is not possible: it must be 0 to " +
                                                          std::to_string(MAX_SCHEDULE_MS));
            // A plain test instead of Require, whose message would read element i - 1 even at i =
            // 0. Equal times pass: 0, 500, 500 is accepted, while 0, 500, 400 throws at 400.
            if (i > 0 && at < s.scheduleMs[i - 1]) {
                throw InputError("event times must not decrease: " + std::to_string(at) +
                                 " ms follows " + std::to_string(s.scheduleMs[i - 1]) + " ms");
            }
        }
    }
    const std::string most = FormatNumber(MAX_COORDINATE);
    Require(
        Coordinates(s.camera.position) && Coordinates(s.camera.target) && Coordinates(s.camera.up),
        "camera position and target must be finite, each coordinate -" + most + " to " + most);
    // One differing coordinate is enough. NaN would count as different here, but the check above
    // has already refused it.
    Require(s.camera.position[0] != s.camera.target[0] ||
                s.camera.position[1] != s.camera.target[1] ||
                s.camera.position[2] != s.camera.target[2],
            "camera position and target are the same point");
    // Both ends are excluded, and NaN fails the comparisons as well.
    Require(s.camera.fovDegrees > MIN_FOV_DEGREES && s.camera.fovDegrees < MAX_FOV_DEGREES,
            "fov must be between " + FormatNumber(MIN_FOV_DEGREES) + " and " +
                FormatNumber(MAX_FOV_DEGREES) + " degrees");
    Require(Coordinate(s.spacing), "spacing must be finite, -" + most + " to " + most);
    // An edge of 0 is allowed and leaves the box flat along that axis.
    Require(Coordinates(s.box) && s.box[0] >= 0.0f && s.box[1] >= 0.0f && s.box[2] >= 0.0f,
            "box edge lengths must be finite, 0 to " + most);
    Require(s.threads >= 0 && s.threads <= MAX_THREADS,
            "threads " + std::to_string(s.threads) + " is not possible: it must be 0 (one per " +
                "core) to " + std::to_string(MAX_THREADS));
    Require(s.maxMemory > 0, "the memory budget must be more than 0 bytes");
}

const char* LayoutName(EventLayout layout) {
    return layout == EventLayout::Row ? "row" : "scatter";
}

// Matches the exact, case-sensitive names LayoutName gives, so a new layout needs adding to both.
// On false, `layout` is left untouched.
bool ReadLayout(const std::string& name, EventLayout* layout) {
    for (EventLayout known : {EventLayout::Row, EventLayout::Scatter}) {
        if (name == LayoutName(known)) {
            *layout = known;
            return true;
        }
    }
    return false;
}

// The last element is the latest time only because CheckSettings refuses a decreasing schedule.
int LastEventMs(const PreviewSettings& settings) {
    return settings.scheduleMs.empty() ? 0 : settings.scheduleMs.back();
}

// A set length wins even over later events. With events at 0 and 2000 ms, length 0 gives 12000;
// length 1500 gives 1500, and RunPreview warns of the event at 2000.
int RunLimitMs(const PreviewSettings& settings) {
    return settings.lengthMs > 0 ? settings.lengthMs
                                 : LastEventMs(settings) + MAX_MS_AFTER_LAST_EVENT;
}

std::string EffectName(const std::string& effectPath) {
    if (effectPath.empty()) {
        return "explosion";
    }
    // Either slash ends the folder part, on every platform.
    size_t slash = effectPath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? effectPath : effectPath.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "fx/big.blast.txt" gives "big.blast". A leading dot is kept,
    // so ".fx" stays whole.
    if (dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    // A path ending in a slash leaves no name and gets the default.
    return name.empty() ? "explosion" : name;
}

std::string ModelAssetRoot(const std::string& effectPath) {
    return hostkit::FolderPart(effectPath);
}

// Uses the same root Configure hands to the host.
std::string ModelFileFor(const std::string& effectPath, const std::string& name) {
    return render::IsObjFileName(name.c_str())
               ? ref::ModelResolvePath(ModelAssetRoot(effectPath), name)
               : std::string();
}

}  // namespace preview
