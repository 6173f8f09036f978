// Parsing the parameter text forms back into values: "%d" integers, "%.5f"
// floats (nan and inf as printf writes them), colours as alpha, red, green
// and blue bytes, vectors of blank-separated pieces, and texts as they are.
#include "tools/hostkit/ParamWriter.h"

#include <string.h>

#include <vector>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tools/hostkit/NumberText.h"
#include "tools/hostkit/ShownText.h"

namespace hostkit {

namespace {

// A run of blanks separates once, and blanks at the ends make no empty piece: " 1  2 " gives "1"
// and "2", and a blank text gives no pieces.
std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        if (i > start) {
            pieces.push_back(text.substr(start, i - start));
        }
    }
    return pieces;
}

// The whole piece must be a number: "1.5" read as an integer stops at the point and is refused.
// `out` may hold the 1 by then, so it has to be scratch space rather than the parameter's
// variable.
template <typename T>
bool ParseNumber(const std::string& piece, T* out, const char* kind, std::string* why) {
    switch (ReadNumber(piece, out)) {
        case NumberRead::OK:
            return true;
        case NumberRead::OUT_OF_RANGE:
            *why = "'" + ShownText(piece) + "' is out of range for " + kind;
            return false;
        case NumberRead::NOT_A_NUMBER:
            break;
    }
    *why = "'" + ShownText(piece) + "' is not " + kind;
    return false;
}

// The number of pieces must be exactly `count`, and is checked before any is parsed. `out` needs
// room for `count` elements; when a later piece fails, the earlier ones have already been stored
// there.
template <typename T>
bool ParsePieces(const std::string& text, T* out, size_t count, const char* kind,
                 std::string* why) {
    std::vector<std::string> pieces = SplitBlanks(text);
    if (pieces.size() != count) {
        *why = "expected " + std::to_string(count) + (count == 1 ? " value" : " values") +
               ", got " + std::to_string(pieces.size());
        if (count == 1 && pieces.empty()) {
            *why = std::string("expected ") + kind + ", got nothing";
        }
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!ParseNumber(pieces[i], &out[i], kind, why)) {
            return false;
        }
    }
    return true;
}

// Read as signed 32-bit integers so that 256 or -1 reaches the range test and is named in the
// message instead of wrapping round.
bool ParseColor(const std::string& text, uint32_t* out, std::string* why) {
    int32_t bytes[4];
    if (!ParsePieces(text, bytes, 4, "an integer", why)) {
        *why += " (a colour is alpha red green blue, each 0 to 255)";
        return false;
    }
    uint32_t packed = 0;
    for (int32_t byte : bytes) {
        if (byte < 0 || byte > 255) {
            *why = "colour byte " + std::to_string(byte) + " is not in 0 to 255";
            return false;
        }
        // Each byte pushes the earlier ones up by eight bits, leaving alpha on top: "255 16 32 48"
        // becomes 0xFF102030.
        packed = packed << 8 | (uint32_t)byte;
    }
    *out = packed;
    return true;
}

// This test and the one for integers rely on the vector types being numbered in a row by length.
// WriteParam relies on it too when it works out the number of elements.
bool IsFloatVector(int type) {
    return type >= PARAM_FLOAT2 && type <= PARAM_FLOAT5;
}

bool IsIntVector(int type) {
    return type >= PARAM_INT2 && type <= PARAM_INT5;
}

}  // namespace

std::string ParamText(kivParam* record) {
    char text[KIV_TEXT_SIZE];
    record->ToString(text);
    return text;
}

// Works in two steps, each choosing by type: parse into locals, then copy to the bound variable
// and tell the class. A type added to one step needs its branch in the other, since the last
// branch of the copy takes whatever is left for a colour. A null record is reported as an error;
// `objClass` must not be null.
ParamWrite WriteParam(kivObjClass* objClass, kivParam* record, const std::string& text) {
    ParamWrite result;
    if (record == nullptr) {
        result.error = "no such parameter";
        return result;
    }
    const std::string name = ShownText(record->name);
    const int type = record->type;
    // A custom record may lack a variable because it ends in the comparison below, which stores
    // nothing.
    if (record->data == nullptr && type != PARAM_CUSTOM) {
        result.error = "parameter '" + name + "' has no variable bound";
        return result;
    }
    // Parse completely first: a value that does not parse leaves the
    // variable as it was.
    int32_t ints[5];
    float floats[5];
    uint32_t color = 0;
    bool parsed = false;
    if (type == PARAM_STRING) {
        // The closing zero comes on top of this limit, so a bound text variable needs
        // MAX_TEXT_LENGTH + 1 bytes.
        parsed = text.size() <= MAX_TEXT_LENGTH;
        if (!parsed) {
            result.error = "a text of " + std::to_string(text.size()) +
                           " characters does not fit: at most " + std::to_string(MAX_TEXT_LENGTH);
        }
    } else if (type == PARAM_INT) {
        parsed = ParsePieces(text, ints, 1, "an integer", &result.error);
    } else if (type == PARAM_FLOAT) {
        parsed = ParsePieces(text, floats, 1, "a float", &result.error);
    } else if (type == PARAM_COLOR) {
        parsed = ParseColor(text, &color, &result.error);
    } else if (IsFloatVector(type)) {
        // The number of elements follows from the type: PARAM_FLOAT2 gives 0 + 2 and PARAM_FLOAT5
        // gives 3 + 2, which just fills `floats`.
        parsed =
            ParsePieces(text, floats, (size_t)(type - PARAM_FLOAT2 + 2), "a float", &result.error);
    } else if (IsIntVector(type)) {
        parsed =
            ParsePieces(text, ints, (size_t)(type - PARAM_INT2 + 2), "an integer", &result.error);
    } else {
        // Nothing to parse into; the value saved from such a record reads
        // back as long as it is what the record says now.
        if (text == ParamText(record)) {
            result.ok = true;
        } else {
            result.error = "parameter '" + name + "' (type " + std::to_string(type) +
                           ") cannot be set from text";
        }
        // Success here means the text already matched: nothing was stored, and ParamChanged is not
        // called.
        return result;
    }
    if (!parsed) {
        return result;
    }
    if (type == PARAM_STRING) {
        char* target = (char*)record->data;
        memcpy(target, text.data(), text.size());
        target[text.size()] = '\0';
    } else if (type == PARAM_INT || IsIntVector(type)) {
        size_t count = type == PARAM_INT ? 1 : (size_t)(type - PARAM_INT2 + 2);
        // Copies just the elements that were parsed; the rest of the array was not set.
        memcpy(record->data, ints, count * sizeof ints[0]);
    } else if (type == PARAM_FLOAT || IsFloatVector(type)) {
        size_t count = type == PARAM_FLOAT ? 1 : (size_t)(type - PARAM_FLOAT2 + 2);
        memcpy(record->data, floats, count * sizeof floats[0]);
    } else {
        memcpy(record->data, &color, sizeof color);
    }
    // Called after the copy, so the class finds the new value in its variable. It is called even
    // when the value is the same as before.
    objClass->ParamChanged(record);
    result.ok = true;
    return result;
}

// Looks the name up and reports an unknown one itself, because the other overload, given a null
// record, has no name to show.
ParamWrite WriteParam(kivObjClass* objClass, const std::string& name, const std::string& text) {
    kivParam* record = objClass->GetParam(name.c_str());
    if (record == nullptr) {
        ParamWrite result;
        result.error = "unknown parameter '" + ShownText(name) + "'";
        return result;
    }
    return WriteParam(objClass, record, text);
}

// The type must match exactly: a float parameter is not converted, and the call returns false. In
// each of the three overloads `value` keeps what it held when the result is false.
bool ReadParam(kivObjClass* objClass, const char* name, int* value) {
    kivParam* record = objClass->GetParam(name);
    if (record == nullptr || record->type != PARAM_INT || record->data == nullptr) {
        return false;
    }
    *value = *(const int32_t*)record->data;
    return true;
}

bool ReadParam(kivObjClass* objClass, const char* name, float* value) {
    kivParam* record = objClass->GetParam(name);
    if (record == nullptr || record->type != PARAM_FLOAT || record->data == nullptr) {
        return false;
    }
    *value = *(const float*)record->data;
    return true;
}

// Copies up to the closing zero, so the result does not follow later changes to the parameter.
bool ReadParam(kivObjClass* objClass, const char* name, std::string* value) {
    kivParam* record = objClass->GetParam(name);
    if (record == nullptr || record->type != PARAM_STRING || record->data == nullptr) {
        return false;
    }
    *value = (const char*)record->data;
    return true;
}

}  // namespace hostkit
