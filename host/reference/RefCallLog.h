// Ordered log of every host call made into the reference host, shared by
// all five modules, so tests can assert the order and arguments of calls.
#ifndef REF_CALL_LOG_H
#define REF_CALL_LOG_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RefHostApi.h"

namespace ref {

// One call: the host function's name and its arguments as text.
// Argument forms: integers in decimal; unsigned 32-bit colours as 0xAARRGGBB
// (upper-case hex, 8 digits); floats with "%.9g" (exact round trip);
// texts in double quotes; handles as "shader#N" / "model#N" / "entity#N" or
// "null"; a vector as "(x,y,z)" and a matrix as "[m0,...,m15]" with the
// floats in "%.9g"; other addresses as "ptr".
struct HostCall {
    std::string function;
    std::vector<std::string> args;
    REFCALLLOG_API std::string Text() const;  // "function(arg, arg, ...)"
};

REFCALLLOG_API void CallLogEnable(bool enabled);  // on by default
REFCALLLOG_API bool CallLogEnabled();
REFCALLLOG_API void CallLogClear();
REFCALLLOG_API const std::vector<HostCall>& CallLog();
// Names of the logged functions, in order.
REFCALLLOG_API std::vector<std::string> CallLogFunctions();
// Number of logged calls of one function.
REFCALLLOG_API size_t CallLogCount(const std::string& function);
// Used by the modules themselves.
REFCALLLOG_API void CallLogAdd(HostCall call);
REFCALLLOG_API std::string FormatFloat(float value);
REFCALLLOG_API std::string FormatHex(uint32_t value);           // "0xAARRGGBB"
REFCALLLOG_API std::string FormatText(const char* text);        // quoted, or "null"
REFCALLLOG_API std::string FormatVector(const float* xyz);      // "(x,y,z)", or "null"
REFCALLLOG_API std::string FormatMatrix(const float* m);        // "[m0,...,m15]", or "null"
REFCALLLOG_API std::string FormatAddress(const void* address);  // "ptr", or "null"

// Handle numbering, per kind ("shader", "model", "entity"): numbers count
// from 1 in order of creation and are kept whether or not the log is on.
REFCALLLOG_API void HandleNumberAssign(const char* kind, const void* handle);
REFCALLLOG_API void HandleNumberForget(const char* kind, const void* handle);
// Numbering of the kind starts again from 1.
REFCALLLOG_API void HandleNumberReset(const char* kind);
// "kind#N"; "null" for null; "kind#?" for an address never numbered or forgotten.
REFCALLLOG_API std::string FormatHandle(const char* kind, const void* handle);

}  // namespace ref

#endif
