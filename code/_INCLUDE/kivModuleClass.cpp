// The module: its parameter table (growth, lookup, sorting, listing),
// texts, link and reference count.
#include <stdlib.h>
#include <string.h>

#include "code/_INCLUDE/kivQModule.h"
#include "host/gvKernel.h"

namespace {

// Source place under which every parameter table is tracked.
const char* const TABLE_FILE = "kivQModule";
const int TABLE_LINE = 50;
const int TABLE_STEP = 10;

// qsort hands over the addresses of two table slots, and each slot holds a pointer, hence the
// double indirection.
int CompareRecords(const void* left, const void* right) {
    const kivParam* a = *(const kivParam* const*)left;
    const kivParam* b = *(const kivParam* const*)right;
    // A null entry has no name; it goes to the end.
    if (a == nullptr || b == nullptr) {
        // Gives 1 when only a is null, -1 when only b is, and 0 when both are, which keeps the
        // order consistent for qsort.
        return (a == nullptr) - (b == nullptr);
    }
    return kivCompareNames(a->name, b->name);
}

}  // namespace

// An id of 1 suits the first module of a chain; Setup raises it for later ones. Bit 0 of flags
// starts set, so Create sorts the table.
kivModuleClass::kivModuleClass()
    : id(1), next(nullptr), params(nullptr), paramCount(0), flags(1), refCount(0) {
    name[0] = '\0';
    module[0] = '\0';
    file[0] = '\0';
}

// The module owns its records as well as the table, so nothing else may delete a record given to
// AddParam.
kivModuleClass::~kivModuleClass() {
    for (int32_t i = 0; i < paramCount; ++i) {
        delete params[i];
    }
    TrackedFree(params);
    params = nullptr;
    paramCount = 0;
}

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, so callers have to check.
void* kivModuleClass::operator new(size_t bytes, const char* file, int line) noexcept {
    return TrackedAlloc(bytes, file, line);
}

void kivModuleClass::operator delete(void* block) noexcept {
    TrackedFree(block);
}

// The counterpart of the placement form above, called only when a constructor throws.
void kivModuleClass::operator delete(void* block, const char*, int) noexcept {
    TrackedFree(block);
}

void kivModuleClass::AddParam(kivParam* record) {
    // The capacity is not stored but follows from the count: room for 10 at 0 records, for 20 at
    // 10, and so on. Code that lowered paramCount would break this rule.
    if (paramCount % TABLE_STEP == 0) {
        size_t capacity = (size_t)paramCount + TABLE_STEP;
        kivParam** grown =
            (kivParam**)TrackedAlloc(capacity * sizeof(kivParam*), TABLE_FILE, TABLE_LINE);
        if (grown == nullptr) {
            // The table stays as it was; the record, handed over to us, must not leak.
            delete record;
            return;
        }
        if (params != nullptr) {
            memcpy(grown, params, (size_t)paramCount * sizeof(kivParam*));
            TrackedFree(params);
        }
        params = grown;
    }
    params[paramCount] = record;
    ++paramCount;
}

void kivModuleClass::SortParams() {
    if (paramCount > 1) {
        qsort(params, (size_t)paramCount, sizeof(kivParam*), CompareRecords);
    }
}

void kivModuleClass::SetModule(const char* text) {
    kivCopyText(module, sizeof module, text);
}

char* kivModuleClass::GetModule() {
    return module;
}

void kivModuleClass::AddRef() {
    ++refCount;
}

// Only counts; reaching zero does not destroy the module.
void kivModuleClass::Release() {
    --refCount;
}

int kivModuleClass::GetRefCount() {
    return refCount;
}

// A linear search that does not depend on sorting. Among records with equal names the first in the
// table wins.
kivParam* kivModuleClass::GetParam(const char* wanted) {
    for (int32_t i = 0; i < paramCount; ++i) {
        if (params[i] != nullptr && kivCompareNames(params[i]->name, wanted) == 0) {
            return params[i];
        }
    }
    return nullptr;
}

// Sorting moves records, so an index taken before Create may name another record afterwards.
kivParam* kivModuleClass::GetParam(int index) {
    if (index < 0 || index >= paramCount) {
        return nullptr;
    }
    return params[index];
}

void kivModuleClass::PrintParams() {
    char text[KIV_TEXT_SIZE];
    for (int32_t i = 0; i < paramCount; ++i) {
        if (params[i] == nullptr) {
            continue;
        }
        params[i]->ToString(text);
        // Numbers start at 1 and follow the table position, so a null entry leaves a gap.
        kivConsole_Print("\n%2d: %s = %s", (int)(i + 1), params[i]->name, text);
    }
}

long kivModuleClass::Create() {
    if (flags & 1) {
        SortParams();
    }
    return 0;
}

void kivModuleClass::Setup(const char* name_, const char* file_, const char* module_,
                           kivModuleClass* previous) {
    kivCopyText(name, sizeof name, name_);
    kivCopyText(module, sizeof module, module_);
    kivCopyPath(file, sizeof file, file_);
    // The chain runs from the newest module back to the first; the third one set up gets id 3.
    next = previous;
    if (previous != nullptr) {
        id = previous->id + 1;
    }
}

char* kivModuleClass::GetName() {
    return name;
}

kivModuleClass* kivModuleClass::GetNext() {
    return next;
}

void kivModuleClass::SetNext(kivModuleClass* other) {
    next = other;
}

void kivModuleClass::PrintComments(FILE*) {}
