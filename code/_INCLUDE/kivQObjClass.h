// The engine's plug-in framework, class half: reference-counted class
// objects that make instances (kivObjClass, kivObj) and the class interface
// for custom world entities (kivCustomClass).
#ifndef KIV_QOBJCLASS_H
#define KIV_QOBJCLASS_H

#include "host/gvWorld.h"
#include "kivQModule.h"

#ifndef E_FAIL
#define E_FAIL ((long)(int32_t)0x80004005u)
#endif

class kivObj;

// A module that can make instances of itself and carries a class id.
class kivObjClass : public kivModuleClass {
public:
    uint32_t reserved;  // cleared at construction, read by nothing
    uint32_t dataSize;  // size of the class data; 0
    uint32_t spare;     // neither read nor written

    kivObjClass();
    // Prints "\n  Creating object: '<name>'" whenever the count leaves 0.
    void AddRef() override;
    // A new instance holding one reference, or null when memory is exhausted.
    virtual kivObj* CreateObj();
    virtual int Identify(const char* kind);
    virtual void ParamChanged(kivParam* record);
    virtual void PrintInfo();
    virtual void SaveData(unsigned char* buffer);
    virtual void LoadData(unsigned char* buffer);
    virtual unsigned long GetDataSize();
    virtual unsigned long GetClassID();
    // 0 leaves the class id unchanged.
    virtual void SetClassID(unsigned long classId);
};

// An instance: keeps its class referenced from construction to destruction.
class kivObj {
public:
    kivObjClass* objClass;  // not owned

    explicit kivObj(kivObjClass* owner);
    virtual ~kivObj();
    virtual char* GetName();
    virtual kivObjClass* GetClass();
    virtual void LoadData(unsigned char** buffer);
    virtual void SaveData(unsigned char** buffer);
    virtual unsigned long GetDataSize();
    virtual void LoadData_2(unsigned char** buffer);
    virtual void SaveData_2(unsigned char** buffer);
    virtual unsigned long GetDataSize_2();

    static void* operator new(size_t bytes, const char* file, int line) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const char* file, int line) noexcept;

    kivObj(const kivObj&) = delete;
    kivObj& operator=(const kivObj&) = delete;
};

// A class object for custom world entities; answers to the kind "custom".
class kivCustomClass : public kivObjClass {
public:
    int Identify(const char* kind) override;
    // Both refuse with E_FAIL; a concrete class overrides what it supports.
    virtual long CreateCustomStatic(kivQEntityRef* entity, void* data);
    // `matrix` is a 4x4 row-major transform of 16 floats.
    virtual long CreateCustomDynamic(float* const matrix);
    // Supplied by the host's world module; never called by the library.
    GVWORLD_API virtual long CreateCustomDynamicEvent(float* const matrix);
};

#endif
