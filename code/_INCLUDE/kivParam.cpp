// Parameter records: construction and the text form of the bound value,
// shared by the console listing and the autosave file.
#include <stdio.h>
#include <string.h>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivQModule.h"

// The name is copied, but the value is only pointed to: the text must outlive the record, and
// ToString shows whatever it holds at that moment.
kivParam::kivParam(const char* name_, char* text, intptr_t extra_)
    : type(PARAM_STRING), data(text), extra(extra_) {
    kivCopyText(name, sizeof name, name_);
}

kivParam::kivParam(const char* name_, int32_t* value, intptr_t extra_)
    : type(PARAM_INT), data(value), extra(extra_) {
    kivCopyText(name, sizeof name, name_);
}

kivParam::kivParam(const char* name_, float* value, intptr_t extra_)
    : type(PARAM_FLOAT), data(value), extra(extra_) {
    kivCopyText(name, sizeof name, name_);
}

// The type is taken on trust, and ToString reads the data according to it, so the two must agree.
// The vector, colour and custom types come through here.
kivParam::kivParam(const char* name_, int32_t type_, void* data_, intptr_t extra_)
    : type(type_), data(data_), extra(extra_) {
    kivCopyText(name, sizeof name, name_);
}

// The bound value belongs to the caller and is not freed.
kivParam::~kivParam() {}

// Returns null on failure instead of throwing; the constructor is then skipped.
void* kivParam::operator new(size_t bytes) noexcept {
    return kivPlatform->HeapAlloc(bytes);
}

void kivParam::operator delete(void* block) noexcept {
    if (block != nullptr) {
        kivPlatform->HeapFree(block);
    }
}

namespace {

// Appends pieces written with `format`, then drops the blank after the last.
template <typename T>
char* FormatVector(char* out, const T* values, int n, const char* format) {
    out[0] = '\0';
    size_t length = 0;
    for (int i = 0; i < n; ++i) {
        int written = snprintf(out + length, KIV_TEXT_SIZE - length, format, values[i]);
        if (written < 0) {
            break;
        }
        length += (size_t)written;
        // snprintf returns the length the piece needed, not what fitted. Without this limit the
        // offset would pass the end and the remaining size would wrap to a huge number.
        if (length >= KIV_TEXT_SIZE - 1) {
            length = KIV_TEXT_SIZE - 1;
            break;
        }
    }
    if (length > 0) {
        // 1 and 2.5 with "%.2f " build "1.00 2.50 ", and this removes the final blank. When the
        // text was cut, its last character goes instead.
        out[length - 1] = '\0';
    }
    return out;
}

}  // namespace

char* FormatFloatVector(char* out, const float* values, int n) {
    return FormatVector(out, values, n, "%.2f ");
}

char* FormatIntVector(char* out, const int32_t* values, int n) {
    return FormatVector(out, values, n, "%d ");
}

// The buffer must hold KIV_TEXT_SIZE characters. Unknown types and null data leave it empty, which
// WriteAutosave turns into a commented-out line.
void kivParam::ToString(char* out) {
    out[0] = '\0';
    // A custom formatter receives the data pointer itself, so null is passed on to it.
    if (data == nullptr && type != PARAM_CUSTOM) {
        return;
    }
    switch (type) {
        case PARAM_STRING:
            kivCopyText(out, KIV_TEXT_SIZE, (const char*)data);
            break;
        case PARAM_INT:
            snprintf(out, KIV_TEXT_SIZE, "%d", *(const int32_t*)data);
            break;
        case PARAM_FLOAT:
            snprintf(out, KIV_TEXT_SIZE, "%.5f", (double)*(const float*)data);
            break;
        case PARAM_COLOR: {
            // Printed from the top byte down: 0xFF804020 gives "255 128 64 32".
            uint32_t color = *(const uint32_t*)data;
            snprintf(out, KIV_TEXT_SIZE, "%d %d %d %d", (int)(color >> 24),
                     (int)((color >> 16) & 0xFF), (int)((color >> 8) & 0xFF), (int)(color & 0xFF));
            break;
        }
        case PARAM_FLOAT2:
        case PARAM_FLOAT3:
        case PARAM_FLOAT4:
        case PARAM_FLOAT5:
            // The count comes from the type's distance to PARAM_FLOAT2, so these constants must
            // stay consecutive: PARAM_FLOAT4 gives 2 + 2 = 4. The integer types below work the
            // same way.
            FormatFloatVector(out, (const float*)data, type - PARAM_FLOAT2 + 2);
            break;
        case PARAM_INT2:
        case PARAM_INT3:
        case PARAM_INT4:
        case PARAM_INT5:
            FormatIntVector(out, (const int32_t*)data, type - PARAM_INT2 + 2);
            break;
        case PARAM_CUSTOM:
            // For this type extra holds the formatter's address. The formatter is not told the
            // buffer size, so the last byte is set to end the text in any case.
            if (extra != 0) {
                ((ParamFormatter)extra)(out, data, 2);
                out[KIV_TEXT_SIZE - 1] = '\0';
            }
            break;
        default:
            break;
    }
}
