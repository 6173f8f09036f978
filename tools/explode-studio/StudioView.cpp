// The view's JSON form and its checks.
#include "tools/explode-studio/StudioView.h"

#include <math.h>

#include <algorithm>
#include <initializer_list>

#include "tools/preview/formats/OptionValues.h"

namespace studio {

using nlohmann::json;

namespace {

// Gives the three-number array that ReadPoint takes back, so a point sent to the page can return
// unchanged.
json Point(const float p[3]) {
    return json::array({p[0], p[1], p[2]});
}

// Returns false in every case, so a reader can report and give up in one statement. `field` is the
// path below the view: "camera.fov" with "must be a number" becomes "view.camera.fov must be a
// number".
bool Fail(std::string* error, const std::string& field, const std::string& why) {
    *error = "view." + field + " " + why;
    return false;
}

// A missing key counts as success and leaves `out` as it was, which is what lets a patch name only
// the fields it changes. Both bounds are allowed values. `key` finds the value in its object,
// while `field` is its full path for the message.
bool ReadInt(const json& object, const char* key, const std::string& field, int low, int high,
             int* out, std::string* error) {
    if (!object.contains(key)) {
        return true;
    }
    const json& value = object[key];
    // A number written with a fraction is refused even when it is whole: 30 passes, 30.0 does not.
    if (!value.is_number_integer()) {
        return Fail(error, field, "must be an integer");
    }
    // Read wider than int, so that the range is checked before narrowing: 4294967297 cast straight
    // to int would usually come out as 1 and pass.
    long long number = value.get<long long>();
    if (number < low || number > high) {
        return Fail(
            error, field,
            std::to_string(number) + ": " + std::to_string(low) + " to " + std::to_string(high));
    }
    *out = (int)number;
    return true;
}

// Takes the value itself rather than an object and key, so it serves array items too; looking
// whether a field is present is left to the caller.
bool ReadFloat(const json& value, const std::string& field, float* out, std::string* error) {
    if (!value.is_number()) {
        return Fail(error, field, "must be a number");
    }
    double number = value.get<double>();
    // Finiteness has to be asked separately, because a NaN compares false with the limit and would
    // pass the second test alone.
    if (!isfinite(number) || fabs(number) > preview::MAX_COORDINATE) {
        return Fail(
            error, field,
            "must be a finite number of at most " + preview::FormatNumber(preview::MAX_COORDINATE));
    }
    *out = (float)number;
    return true;
}

// Accepts an array or text, and as with ReadInt a missing key is no error. `out` changes only once
// all three numbers have passed.
bool ReadPoint(const json& object, const char* key, const std::string& field, float out[3],
               std::string* error) {
    if (!object.contains(key)) {
        return true;
    }
    // A copy, because text is replaced by its array below and the caller's patch must stay as it
    // is.
    json numbers = object[key];
    if (numbers.is_string()) {
        // The text the command line takes ("240,120,240"), for a field typed in.
        float read[3];
        if (!preview::ReadPoint(numbers.get<std::string>(), read)) {
            return Fail(error, field, "must be three numbers, X,Y,Z");
        }
        // Turned into an array so that typed numbers go through the same limit checks as numbers
        // sent as JSON.
        numbers = {read[0], read[1], read[2]};
    }
    if (!numbers.is_array() || numbers.size() != 3) {
        return Fail(error, field, "must be an array of three numbers, or their text X,Y,Z");
    }
    float p[3];
    for (int i = 0; i < 3; ++i) {
        if (!ReadFloat(numbers[i], field, &p[i], error)) {
            return false;
        }
    }
    // Copied in a second loop: a bad third number must not leave the first two already changed.
    for (int i = 0; i < 3; ++i) {
        out[i] = p[i];
    }
    return true;
}

// An object holding only the keys `known`.
bool CheckObject(const json& value, const std::string& field,
                 std::initializer_list<const char*> known, std::string* error) {
    if (!value.is_object()) {
        return Fail(error, field, "must be an object");
    }
    // An unknown key is an error rather than ignored, so a misspelling shows: "fovv" in the camera
    // gives "view.camera.fovv is not a setting of camera".
    for (auto item = value.begin(); item != value.end(); ++item) {
        if (std::none_of(known.begin(), known.end(),
                         [&](const char* key) { return item.key() == key; })) {
            return Fail(error, field + "." + item.key(), "is not a setting of " + field);
        }
    }
    return true;
}

// Writes straight into `camera`, so a failure can leave it partly changed, for instance with a new
// position and the old target. PatchView therefore passes the camera of a copy.
bool PatchCamera(const json& patch, ref::Camera* camera, std::string* error) {
    if (!CheckObject(patch, "camera", {"position", "target", "fov"}, error) ||
        !ReadPoint(patch, "position", "camera.position", camera->position, error) ||
        !ReadPoint(patch, "target", "camera.target", camera->target, error)) {
        return false;
    }
    if (patch.contains("fov")) {
        float fov = 0.0f;
        if (!ReadFloat(patch["fov"], "camera.fov", &fov, error)) {
            return false;
        }
        // Both limits are themselves excluded, unlike the inclusive ranges of ReadInt.
        if (!(fov > preview::MIN_FOV_DEGREES && fov < preview::MAX_FOV_DEGREES)) {
            return Fail(error, "camera.fov",
                        "must be more than " + preview::FormatNumber(preview::MIN_FOV_DEGREES) +
                            " and less than " + preview::FormatNumber(preview::MAX_FOV_DEGREES) +
                            " degrees");
        }
        camera->fovDegrees = fov;
    }
    // Compared after the patch is applied, so moving only the position onto the target already set
    // is refused too. Equal points would leave the camera no direction to look in.
    const float* p = camera->position;
    const float* t = camera->target;
    if (p[0] == t[0] && p[1] == t[1] && p[2] == t[2]) {
        return Fail(error, "camera", "position and target must differ");
    }
    return true;
}

// "WxH" as -r takes it; `width` and `height` beside it apply after it.
bool ReadSize(const json& size, View* view, std::string* error) {
    const std::string bounds = std::to_string(preview::STUDIO_MIN_SIDE) + " to " +
                               std::to_string(preview::STUDIO_MAX_SIDE);
    // Held in locals until both sides pass, so a good width is not stored beside a bad height.
    int width = 0;
    int height = 0;
    if (!size.is_string() || !preview::ReadSize(size.get<std::string>(), &width, &height)) {
        return Fail(error, "size", std::string("expected ") + preview::SIZE_FORM);
    }
    for (int side : {width, height}) {
        if (side < preview::STUDIO_MIN_SIDE || side > preview::STUDIO_MAX_SIDE) {
            return Fail(error, "size",
                        preview::FormatSize(width, height) + ": each side " + bounds);
        }
    }
    view->width = width;
    view->height = height;
    return true;
}

// An array of times or their text as --schedule takes it.
bool ReadSchedule(const json& schedule, std::vector<int>* out, std::string* error) {
    const std::string field = "events.schedule";
    const std::string most = std::to_string(preview::STUDIO_MAX_LENGTH_MS);
    std::vector<int> times;
    if (schedule.is_string()) {
        if (!preview::ReadTimes(schedule.get<std::string>(), &times)) {
            return Fail(error, field, std::string("expected ") + preview::TIMES_FORM);
        }
    } else if (schedule.is_array()) {
        for (const json& at : schedule) {
            // The range is checked on the wide value, before the cast to int below could change
            // it.
            if (!at.is_number_integer() || at.get<long long>() < 0 ||
                at.get<long long>() > preview::STUDIO_MAX_LENGTH_MS) {
                return Fail(error, field, "times must be integers 0 to " + most);
            }
            times.push_back((int)at.get<long long>());
        }
    } else {
        return Fail(error, field, "must be an array of times or their text");
    }
    // Counted after either form is read, so text and array share the one limit. An empty array
    // passes and clears the schedule.
    if (times.size() > (size_t)preview::STUDIO_MAX_EVENTS) {
        return Fail(error, field,
                    "must have at most " + std::to_string(preview::STUDIO_MAX_EVENTS) + " times");
    }
    // The array's times have met this limit already; this pass holds times read from text to it.
    for (int at : times) {
        if (at > preview::STUDIO_MAX_LENGTH_MS) {
            return Fail(error, field, "times must be integers 0 to " + most);
        }
    }
    *out = times;
    return true;
}

// The count and a schedule are one setting seen two ways, changed one at a
// time from the page: a schedule given alone sets the count, and a count
// given alone cuts the schedule or goes on from its last time by its last
// gap. Both given must agree, as on the command line.
void FollowSchedule(bool countGiven, bool scheduleGiven, View* view) {
    std::vector<int>& times = view->scheduleMs;
    // Without a schedule the count stands alone. With both or neither in the patch there is
    // nothing to derive, and both stay as they are.
    if (times.empty() || countGiven == scheduleGiven) {
        return;
    }
    if (scheduleGiven) {
        view->events = (int)times.size();
        return;
    }
    const size_t count = (size_t)view->events;
    // From 0, 100, 300 the gap is 200, so a count of 5 gives 0, 100, 300, 500, 700. A single time
    // has no gap to go by and is repeated: 50 with a count of 3 becomes 50, 50, 50.
    const int gap = times.size() > 1 ? times.back() - times[times.size() - 2] : 0;
    while (times.size() < count) {
        times.push_back(times.back() + gap);
    }
    // Only shortens, since the loop has already filled a longer count: 0, 100, 300 with a count of
    // 2 keeps 0, 100. The count is at least 1 by its check in PatchEvents, so the schedule is
    // never cut to nothing.
    times.resize(count);
}

// Like PatchCamera, it writes fields as it goes and relies on being given a copy to discard on
// failure.
bool PatchEvents(const json& patch, View* view, std::string* error) {
    if (!CheckObject(patch, "events", {"count", "box", "layout", "seed", "spacing", "schedule"},
                     error) ||
        !ReadInt(patch, "count", "events.count", 1, preview::STUDIO_MAX_EVENTS, &view->events,
                 error) ||
        !ReadPoint(patch, "box", "events.box", view->box, error)) {
        return false;
    }
    if (patch.contains("layout")) {
        const json& layout = patch["layout"];
        if (!layout.is_string() || !preview::ReadLayout(layout.get<std::string>(), &view->layout)) {
            return Fail(error, "events.layout", "must be \"row\" or \"scatter\"");
        }
    }
    if (patch.contains("seed")) {
        const json& seed = patch["seed"];
        // Not read with ReadInt, whose int bounds cannot reach the top of an unsigned 32-bit seed.
        if (!seed.is_number_integer() || seed.get<long long>() < 0 ||
            seed.get<long long>() > 0xFFFFFFFFll) {
            return Fail(error, "events.seed", "must be an integer 0 to 4294967295");
        }
        view->seed = (uint32_t)seed.get<long long>();
    }
    // Limited only in magnitude, by ReadFloat: zero and negative spacings are accepted here.
    if (patch.contains("spacing") &&
        !ReadFloat(patch["spacing"], "events.spacing", &view->spacing, error)) {
        return false;
    }
    if (patch.contains("schedule") && !ReadSchedule(patch["schedule"], &view->scheduleMs, error)) {
        return false;
    }
    // Has to come after both fields are read, as it works from the values now in the view and
    // needs the patch only to know which of them was given.
    FollowSchedule(patch.contains("count"), patch.contains("schedule"), view);
    return true;
}

}  // namespace

// Each key written here is one PatchView accepts, so a whole view can be sent back as a patch.
// `frameMs` is derived by integer division, 33 at 30 fps, and relies on fps being at least 1.
json ViewToJson(const View& view) {
    json events = {{"count", view.events},   {"layout", preview::LayoutName(view.layout)},
                   {"seed", view.seed},      {"spacing", view.spacing},
                   {"box", Point(view.box)}, {"schedule", view.scheduleMs}};
    return {{"width", view.width},
            {"height", view.height},
            {"fps", view.fps},
            {"frameMs", 1000 / view.fps},
            {"lengthMs", view.lengthMs},
            {"background", preview::FormatHexColor(view.background)},
            {"backgroundImage",
             view.backgroundImage.empty() ? json(nullptr) : json(view.backgroundImage)},
            {"grid", view.grid},
            {"frameAll", view.frameAll},
            {"camera",
             {{"position", Point(view.camera.position)},
              {"target", Point(view.camera.target)},
              {"fov", view.camera.fovDegrees}}},
            {"events", events}};
}

// Checks the key names first, then reads the fields in a fixed order, so the error names the first
// bad field in that order, not in the patch's.
bool PatchView(const json& patch, View* view, std::string* error) {
    if (!patch.is_object()) {
        *error = "view must be a JSON object";
        return false;
    }
    // "frameMs" is listed although nothing below reads it: ViewToJson writes it, and a view sent
    // back whole would otherwise be refused.
    static const char* const KNOWN[] = {"size",     "width",      "height",          "fps",
                                        "lengthMs", "background", "backgroundImage", "grid",
                                        "camera",   "events",     "frameMs",         "frameAll"};
    for (auto item = patch.begin(); item != patch.end(); ++item) {
        bool known = false;
        for (const char* key : KNOWN) {
            known = known || item.key() == key;
        }
        if (!known) {
            *error = "view." + item.key() + " is not a view setting";
            return false;
        }
    }
    // All changes go to this copy, which replaces the view only at the end. The readers below may
    // store some fields before failing on another, and this is what keeps the caller's view
    // untouched then.
    View next = *view;
    // Read before the single sides so that they override it: "640x480" with a width of 800 gives
    // 800 by 480.
    if (patch.contains("size") && !ReadSize(patch["size"], &next, error)) {
        return false;
    }
    // A lengthMs of 0 is valid and sets no length: the worker then expects the end from the last
    // event and the explosion's duration, where that is positive.
    if (!ReadInt(patch, "width", "width", preview::STUDIO_MIN_SIDE, preview::STUDIO_MAX_SIDE,
                 &next.width, error) ||
        !ReadInt(patch, "height", "height", preview::STUDIO_MIN_SIDE, preview::STUDIO_MAX_SIDE,
                 &next.height, error) ||
        !ReadInt(patch, "fps", "fps", 1, preview::MAX_FPS, &next.fps, error) ||
        !ReadInt(patch, "lengthMs", "lengthMs", 0, preview::STUDIO_MAX_LENGTH_MS, &next.lengthMs,
                 error)) {
        return false;
    }
    if (patch.contains("background")) {
        const json& background = patch["background"];
        // The type is tested first because getting a string from any other JSON type throws, which
        // would bypass the error message.
        if (!background.is_string() ||
            !preview::ReadHexColor(background.get<std::string>(), &next.background)) {
            return Fail(error, "background", "must be hex RRGGBB or AARRGGBB");
        }
    }
    if (patch.contains("backgroundImage")) {
        const json& image = patch["backgroundImage"];
        // Null and an empty string both mean no image, and ViewToJson writes null for it. A path
        // is stored as given, without looking for the file here.
        if (image.is_null()) {
            next.backgroundImage.clear();
        } else if (image.is_string()) {
            next.backgroundImage = image.get<std::string>();
        } else {
            return Fail(error, "backgroundImage", "must be a workspace path or null");
        }
    }
    // Pairs each key with the field of the copy it sets, so both flags share one check. Only JSON
    // true and false pass, not 0 or 1.
    for (auto [key, flag] :
         {std::make_pair("grid", &next.grid), std::make_pair("frameAll", &next.frameAll)}) {
        if (patch.contains(key)) {
            if (!patch[key].is_boolean()) {
                return Fail(error, key, "must be true or false");
            }
            *flag = patch[key].get<bool>();
        }
    }
    if (patch.contains("camera") && !PatchCamera(patch["camera"], &next.camera, error)) {
        return false;
    }
    if (patch.contains("events") && !PatchEvents(patch["events"], &next, error)) {
        return false;
    }
    *view = next;
    return true;
}

preview::PreviewSettings PreviewSettingsOf(const View& view, const std::string& modulePath,
                                           const std::string& effectPath,
                                           const std::vector<std::string>& overrides) {
    // Copies just the PreviewSettings base of the view. Nothing is lost, as View adds a
    // constructor but no fields of its own.
    preview::PreviewSettings settings = view;
    settings.modulePath = modulePath;
    settings.effectPath = effectPath;
    settings.overrides = overrides;
    return settings;
}

}  // namespace studio
