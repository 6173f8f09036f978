// The engine's plug-in framework, module half: typed parameter records
// (kivParam), the named module that owns a table of them (kivModuleClass)
// with its console listing, autosave and backup, and tracked memory.
#ifndef KIV_QMODULE_H
#define KIV_QMODULE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "kivText.h"
#include "kivTrackedMemory.h"

// Parameter type codes; the code selects what `data` points to and the text form.
enum {
    PARAM_STRING = 1,  // zero-terminated character array
    PARAM_INT = 2,     // int32_t
    PARAM_FLOAT = 3,   // float
    PARAM_COLOR = 4,   // uint32_t 0xAARRGGBB
    PARAM_FLOAT2 = 5,
    PARAM_FLOAT3 = 6,
    PARAM_FLOAT4 = 7,
    PARAM_FLOAT5 = 8,
    PARAM_INT2 = 9,
    PARAM_INT3 = 10,
    PARAM_INT4 = 11,
    PARAM_INT5 = 12,
    PARAM_NOTEXT = 13,  // no text form
    PARAM_CUSTOM = 14,  // text form written by the ParamFormatter in `extra`
};

enum {
    KIV_NAME_SIZE = 64,   // module names, module texts and parameter names
    KIV_PATH_SIZE = 256,  // file paths
    KIV_TEXT_SIZE = 256,  // the buffer every caller gives ToString
};

// Formats the value behind `data` into `out` (KIV_TEXT_SIZE characters);
// the framework always passes mode 2. The result is ignored.
typedef int (*ParamFormatter)(char* out, void* data, int mode);

// One configurable variable of a module: its name, type code and the address
// of the variable, which the record neither owns nor frees.
class kivParam {
public:
    char name[KIV_NAME_SIZE];
    int32_t type;
    void* data;
    intptr_t extra;  // PARAM_CUSTOM: the ParamFormatter; otherwise unused

    kivParam(const char* name, char* text, intptr_t extra);
    kivParam(const char* name, int32_t* value, intptr_t extra);
    kivParam(const char* name, float* value, intptr_t extra);
    kivParam(const char* name, int32_t type, void* data, intptr_t extra);
    virtual ~kivParam();

    // Text form of the bound value into `out`, which holds KIV_TEXT_SIZE
    // characters; longer texts are cut and always terminated.
    void ToString(char* out);

    // Records live on the ordinary heap; null when it is exhausted.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    kivParam(const kivParam&) = delete;
    kivParam& operator=(const kivParam&) = delete;
};

// Fills `out` with the n floats as "%.2f" pieces separated by blanks.
char* FormatFloatVector(char* out, const float* values, int n);
// Fills `out` with the n integers as "%d" pieces separated by blanks.
char* FormatIntVector(char* out, const int32_t* values, int n);

// Root of the framework's classes: a named module holding a table of
// parameter records. The order of the virtual operations is the interface
// the host drives and must not change; subclasses append after it.
class kivModuleClass {
public:
    uint32_t id;  // module number; for class objects the class id
    char name[KIV_NAME_SIZE];
    char module[KIV_NAME_SIZE];  // module text, second line of the autosave
    char file[KIV_PATH_SIZE];    // default autosave target and file that Backup copies
    kivModuleClass* next;        // not owned
    kivParam** params;           // capacity: paramCount rounded up to a multiple of 10
    int32_t paramCount;
    uint8_t flags;  // bit 0: Create sorts the parameter table
    int32_t refCount;

    kivModuleClass();
    virtual ~kivModuleClass();
    virtual void AddParam(kivParam* record);
    virtual void SortParams();
    virtual void SetModule(const char* text);
    virtual char* GetModule();
    virtual void AddRef();
    virtual void Release();
    virtual int GetRefCount();
#if defined(_MSC_VER)
    // The Microsoft ABI groups overloads in reverse order of declaration;
    // both ABIs then give the lookup by name the first slot.
    virtual kivParam* GetParam(int index);
    virtual kivParam* GetParam(const char* name);
#else
    virtual kivParam* GetParam(const char* name);
    virtual kivParam* GetParam(int index);
#endif
    virtual void PrintParams();
    virtual long Create();
    virtual void Setup(const char* name, const char* file, const char* module,
                       kivModuleClass* previous);
    virtual char* GetName();
    virtual kivModuleClass* GetNext();
    virtual void SetNext(kivModuleClass* other);
    virtual void PrintComments(FILE* out);
    // Writes the autosave to `path`, or to `file` when null; 1 on success.
    virtual int Save(const char* path);
    virtual int Backup();
    // Copies `path` to `path` + ".<year>y<mm>m<dd>d_<hh>_<mm>_<ss>"; 1 on success.
    virtual int backup_file(const char* path);

    // Modules live in tracked memory, registered under the creating place.
    static void* operator new(size_t bytes, const char* file, int line) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const char* file, int line) noexcept;

    kivModuleClass(const kivModuleClass&) = delete;
    kivModuleClass& operator=(const kivModuleClass&) = delete;

private:
    int WriteAutosave(FILE* out);
};

// The autosave's first line; a reader of the file meets it as a comment.
#define KIV_AUTOSAVE_HEADER "// *** Module autosave ***"

#endif
