// Writing a parameter value the way a host does: find the record with
// GetParam, write its bound variable from the value's text form according
// to the record's type, then call ParamChanged with the record.
#ifndef HOSTKIT_PARAM_WRITER_H
#define HOSTKIT_PARAM_WRITER_H

#include <stddef.h>

#include <string>

class kivObjClass;
class kivParam;

namespace hostkit {

// Longest text a PARAM_STRING variable takes: the explosion class's texts
// hold 256 bytes, terminator included. A longer one is refused, not cut:
// a cut model path or shader name would name something else.
const size_t MAX_TEXT_LENGTH = 255;

struct ParamWrite {
    bool ok = false;
    std::string error;  // when not ok: why, e.g. "'abc' is not an integer"
};

// Parses `text` in the text form of the record's type (the form ToString
// writes), stores it in the bound variable and calls ParamChanged. Nothing
// is written when the text does not parse. A record whose type has no
// readable form (no text, custom, unknown codes) accepts only its current
// text form and then changes nothing.
ParamWrite WriteParam(kivObjClass* objClass, kivParam* record, const std::string& text);
// The same for the record GetParam finds by `name`; an unknown name fails.
ParamWrite WriteParam(kivObjClass* objClass, const std::string& name, const std::string& text);

// The record's text form, as the module lists and saves it.
std::string ParamText(kivParam* record);

// Reads an integer or float parameter's current value; false when the class
// has no such record of that type.
bool ReadParam(kivObjClass* objClass, const char* name, int* value);
bool ReadParam(kivObjClass* objClass, const char* name, float* value);
bool ReadParam(kivObjClass* objClass, const char* name, std::string* value);

}  // namespace hostkit

#endif
