// Reference kernel module: a console that prints into a buffer, a seeded or
// scripted random source, and a frame timer that only moves when the world
// starts a frame, so runs are repeatable.
#include "host/gvKernel.h"

#include <stdarg.h>
#include <stdio.h>

#include <deque>

#include "host/reference/RefCallLog.h"
#include "host/reference/RefKernel.h"

namespace {

// Serves the host's console, random and timer calls from one shared state, which the functions in
// ref steer and read back. Printing appends to the console text. A random draw takes the next
// scripted value, else the constant, else a seeded one. Delta queries return the stored frame time
// without moving the clock; TimerBeginFrame advances it once per frame.
const uint32_t DEFAULT_SEED = 1;

struct KernelState {
    std::string console;

    uint32_t randomState = DEFAULT_SEED;
    std::deque<uint32_t> randomScript;
    bool randomIsConstant = false;
    uint32_t randomConstant = 0;
    uint64_t randomCalls = 0;

    uint32_t frameTime = 0;  // milliseconds
    std::deque<uint32_t> frameScript;
    uint64_t clock = 0;  // milliseconds
    uint64_t timerCalls = 0;
};

KernelState state;

// Linear congruential step of the classic C library generator: 15-bit values.
uint32_t NextSeeded() {
    // The product wraps modulo 2^32 by design. Seed 1 becomes 2745024, whose upper half gives 41
    // as the first value.
    state.randomState = state.randomState * 214013u + 2531011u;
    return (state.randomState >> 16) & 0x7FFFu;
}

}  // namespace

uint32_t kivTimer_GetDeltaTicks(int timer) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivTimer_GetDeltaTicks", {std::to_string(timer)}});
    }
    ++state.timerCalls;
    return state.frameTime;
}

long kivConsole_Print(const char* format, ...) {
    if (format == nullptr) {
        if (ref::CallLogEnabled()) {
            ref::CallLogAdd({"kivConsole_Print", {"null"}});
        }
        return 0;
    }
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // This pass only measures, on a copy, because vsnprintf uses up the list it reads. A negative
    // result (format error) leaves the text empty, so 0 is returned.
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        vsnprintf(&text[0], text.size() + 1, format, args);
    }
    va_end(args);

    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivConsole_Print", {ref::FormatText(text.c_str())}});
    }
    state.console += text;
    return static_cast<long>(text.size());
}

uint32_t kivRandom_Rand(void) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivRandom_Rand", {}});
    }
    ++state.randomCalls;
    // The script comes before the constant, so RandomConstant set while values are queued takes
    // effect only once they run out.
    if (!state.randomScript.empty()) {
        const uint32_t value = state.randomScript.front();
        state.randomScript.pop_front();
        return value;
    }
    if (state.randomIsConstant) {
        return state.randomConstant;
    }
    return NextSeeded();
}

namespace ref {

const std::string& ConsoleText() {
    return state.console;
}

void ConsoleClear() {
    state.console.clear();
}

void RandomSeed(uint32_t seed) {
    // A queued script is kept, so the new seed shows only after its last value.
    state.randomState = seed;
    state.randomIsConstant = false;
}

void RandomScript(const std::vector<uint32_t>& values) {
    state.randomScript.assign(values.begin(), values.end());
    state.randomIsConstant = false;
}

void RandomConstant(uint32_t value) {
    state.randomIsConstant = true;
    state.randomConstant = value;
}

uint64_t RandomCallCount() {
    return state.randomCalls;
}

void TimerSetFrameTime(uint32_t milliseconds) {
    state.frameTime = milliseconds;
}

void TimerScript(const std::vector<uint32_t>& milliseconds) {
    state.frameScript.assign(milliseconds.begin(), milliseconds.end());
}

void TimerBeginFrame() {
    // An exhausted script leaves the last time in force: {16, 33} gives frames of 16, 33, 33 and a
    // clock of 82 after three.
    if (!state.frameScript.empty()) {
        state.frameTime = state.frameScript.front();
        state.frameScript.pop_front();
    }
    state.clock += state.frameTime;
}

uint64_t TimerNow() {
    return state.clock;
}

uint64_t TimerCallCount() {
    return state.timerCalls;
}

void KernelReset() {
    state = KernelState();
}

}  // namespace ref
