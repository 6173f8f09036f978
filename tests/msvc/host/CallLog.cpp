// The call log. Its storage comes from the heap in a static constructor, so
// that the log only works when the DLL entry point ran the module's
// static constructors.
#include "tests/msvc/host/CallLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

const int LINE_SIZE = 240;
const int LINE_CAPACITY = 160;

struct LogStorage {
    char* lines;
    int count;

    LogStorage() : lines((char*)calloc(LINE_CAPACITY, LINE_SIZE)), count(0) {}
    ~LogStorage() { free(lines); }
};

LogStorage storage;

}  // namespace

void kivCallLog_Add(const char* format, ...) {
    if (storage.lines == nullptr) {
        return;
    }
    if (storage.count < LINE_CAPACITY) {
        va_list args;
        va_start(args, format);
        vsnprintf(storage.lines + storage.count * LINE_SIZE, LINE_SIZE, format, args);
        va_end(args);
    }
    ++storage.count;
}

int kivCallLog_Count(void) {
    return storage.lines != nullptr ? storage.count : -1;
}

const char* kivCallLog_Line(int index) {
    if (storage.lines == nullptr || index < 0 || index >= storage.count || index >= LINE_CAPACITY) {
        return nullptr;
    }
    return storage.lines + index * LINE_SIZE;
}

void kivCallLog_Clear(void) {
    storage.count = 0;
}
