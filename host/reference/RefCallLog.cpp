// The reference host's shared call log and the text forms of call arguments.
// Every module appends here, so one log shows the order of calls across all
// five modules; handle numbers live here too, since a model draw names a shader.
#include "host/reference/RefCallLog.h"

#include <stdio.h>

#include <map>
#include <unordered_map>
#include <utility>

namespace ref {
namespace {

// Stores call records in one list and numbers handles per kind, so that addresses, which vary
// between runs, become repeatable text such as shader#1. Argument texts are made with the Format
// functions and put into a HostCall, which CallLogAdd keeps only while the log is enabled. Handle
// numbering ignores that switch and CallLogClear. The shared state has no lock, so calls must not
// overlap between threads.
struct HandleNumbers {
    uint64_t next = 1;
    std::unordered_map<const void*, uint64_t> numbers;
};

bool enabledFlag = true;
std::vector<HostCall> calls;
std::map<std::string, HandleNumbers> handleKinds;

// `values` must hold at least count floats. The three values 1, 0.5 and 0 in round brackets give
// "(1,0.5,0)".
std::string FormatFloats(const float* values, int count, char open, char close) {
    if (values == nullptr) {
        return "null";
    }
    std::string text(1, open);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += FormatFloat(values[i]);
    }
    text += close;
    return text;
}

}  // namespace

std::string HostCall::Text() const {
    std::string text = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += args[i];
    }
    text += ")";
    return text;
}

void CallLogEnable(bool enabled) {
    enabledFlag = enabled;
}

bool CallLogEnabled() {
    return enabledFlag;
}

void CallLogClear() {
    calls.clear();
}

// Refers to the live list: a later CallLogAdd may move its elements and CallLogClear removes them,
// so copy what must outlast either.
const std::vector<HostCall>& CallLog() {
    return calls;
}

std::vector<std::string> CallLogFunctions() {
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const HostCall& call : calls) {
        names.push_back(call.function);
    }
    return names;
}

size_t CallLogCount(const std::string& function) {
    size_t count = 0;
    for (const HostCall& call : calls) {
        if (call.function == function) {
            ++count;
        }
    }
    return count;
}

void CallLogAdd(HostCall call) {
    if (enabledFlag) {
        calls.push_back(std::move(call));
    }
}

// Nine significant digits tell any two floats apart, at the price of forms such as 0.100000001 for
// 0.1f.
std::string FormatFloat(float value) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string FormatHex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Quotes and line breaks inside the text are not escaped.
std::string FormatText(const char* text) {
    if (text == nullptr) {
        return "null";
    }
    return std::string("\"") + text + "\"";
}

std::string FormatVector(const float* xyz) {
    return FormatFloats(xyz, 3, '(', ')');
}

std::string FormatMatrix(const float* m) {
    return FormatFloats(m, 16, '[', ']');
}

std::string FormatAddress(const void* address) {
    return address == nullptr ? "null" : "ptr";
}

// The first use of a kind creates its counter at 1. An address assigned again takes a new number,
// which suits memory reused for a new object.
void HandleNumberAssign(const char* kind, const void* handle) {
    HandleNumbers& kindNumbers = handleKinds[kind];
    kindNumbers.numbers[handle] = kindNumbers.next++;
}

// Leaves the counter alone, so a number is not given out twice: after shader#1 is forgotten the
// next is still shader#2.
void HandleNumberForget(const char* kind, const void* handle) {
    auto found = handleKinds.find(kind);
    if (found != handleKinds.end()) {
        found->second.numbers.erase(handle);
    }
}

// Drops the addresses along with the counter, so handles of this kind that are still alive print
// as "?" afterwards.
void HandleNumberReset(const char* kind) {
    handleKinds.erase(kind);
}

std::string FormatHandle(const char* kind, const void* handle) {
    if (handle == nullptr) {
        return "null";
    }
    std::string text = std::string(kind) + "#";
    auto found = handleKinds.find(kind);
    if (found != handleKinds.end()) {
        auto number = found->second.numbers.find(handle);
        if (number != found->second.numbers.end()) {
            return text + std::to_string(number->second);
        }
    }
    return text + "?";
}

}  // namespace ref
