// Host-side parameter writing and event raising for tests.
#include "tests/support/ExplodeHost.h"

#include <stdlib.h>
#include <string.h>

#include <sstream>

namespace test {

namespace {

// Sets a parameter from text, reads one back as text, and raises events on an object class.
// SetParam looks up the record, parses the text by the record's type into the bound variable, and
// calls ParamChanged only if that worked. ParseValues takes exactly `count` values separated by
// white space: "1 2" is refused for a single int, while trailing blanks are accepted.
template <typename T>
bool ParseValues(const std::string& text, T* out, int count) {
    std::istringstream in(text);
    for (int i = 0; i < count; ++i) {
        if (!(in >> out[i])) {
            return false;
        }
    }
    std::string rest;
    return !(in >> rest);
}

}  // namespace

bool SetParam(kivObjClass* objClass, const std::string& name, const std::string& value) {
    kivParam* record = objClass->GetParam(name.c_str());
    // A record with no bound variable counts as a missing one, since there is nowhere to write.
    if (record == nullptr || record->data == nullptr) {
        return false;
    }
    bool parsed = false;
    switch (record->type) {
        case PARAM_STRING: {
            char* text = (char*)record->data;
            // Bound texts of this library hold 256 characters.
            kivCopyText(text, 256, value.c_str());
            parsed = true;
            break;
        }
        case PARAM_INT:
            parsed = ParseValues(value, (int32_t*)record->data, 1);
            break;
        case PARAM_FLOAT:
            parsed = ParseValues(value, (float*)record->data, 1);
            break;
        // The four numbers go through a local array because they are packed into one word, alpha
        // highest: "255 16 32 48" becomes 0xFF102030. Only the low byte of each is kept.
        case PARAM_COLOR: {
            int32_t argb[4];
            parsed = ParseValues(value, argb, 4);
            if (parsed) {
                *(uint32_t*)record->data = (uint32_t)(argb[0] & 0xFF) << 24 |
                                           (uint32_t)(argb[1] & 0xFF) << 16 |
                                           (uint32_t)(argb[2] & 0xFF) << 8 |
                                           (uint32_t)(argb[3] & 0xFF);
            }
            break;
        }
        default:
            // The count comes from the distance to the first type of the range, so PARAM_FLOAT2
            // reads 2 values; this relies on the types being numbered in sequence.
            if (record->type >= PARAM_FLOAT2 && record->type <= PARAM_FLOAT5) {
                parsed = ParseValues(value, (float*)record->data, record->type - PARAM_FLOAT2 + 2);
            } else if (record->type >= PARAM_INT2 && record->type <= PARAM_INT5) {
                parsed = ParseValues(value, (int32_t*)record->data, record->type - PARAM_INT2 + 2);
            }
            break;
    }
    if (parsed) {
        objClass->ParamChanged(record);
    }
    return parsed;
}

std::string GetParamText(kivObjClass* objClass, const std::string& name) {
    kivParam* record = objClass->GetParam(name.c_str());
    if (record == nullptr) {
        return "<none>";
    }
    char text[KIV_TEXT_SIZE];
    record->ToString(text);
    return text;
}

EventTransform EventTransform::At(float x, float y, float z) {
    EventTransform event = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    return event;
}

// The cast is unchecked, so objClass must really be a kivCustomClass.
long Spawn(kivObjClass* objClass, const EventTransform& event) {
    // The custom-class interface takes the transform as a mutable array.
    EventTransform copy = event;
    return static_cast<kivCustomClass*>(objClass)->CreateCustomDynamic(copy.m);
}

}  // namespace test
