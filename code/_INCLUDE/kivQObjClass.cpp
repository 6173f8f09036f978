// Class objects, their instances and the custom-entity class interface.
#include "code/_INCLUDE/kivQObjClass.h"

#include "host/gvKernel.h"

namespace {

// Source place under which every instance is tracked.
const char* const INSTANCE_FILE = "kivQObjClass";
const int INSTANCE_LINE = 66;

}  // namespace

kivObjClass::kivObjClass() : reserved(0), dataSize(0), spare(0) {}

void kivObjClass::AddRef() {
    // The test comes before the increment, so going from 0 to 1 prints and going from 1 to 2 stays
    // silent.
    if (refCount == 0) {
        kivConsole_Print("\n  Creating object: '%s'", name);
    }
    ++refCount;
}

kivObj* kivObjClass::CreateObj() {
    // The class's operator new is noexcept, so a null block skips the constructor and the class's
    // reference count stays unchanged.
    return new (INSTANCE_FILE, INSTANCE_LINE) kivObj(this);
}

int kivObjClass::Identify(const char*) {
    return 0;
}

void kivObjClass::ParamChanged(kivParam*) {}

void kivObjClass::PrintInfo() {}

void kivObjClass::SaveData(unsigned char*) {}

void kivObjClass::LoadData(unsigned char*) {}

unsigned long kivObjClass::GetDataSize() {
    return dataSize;
}

unsigned long kivObjClass::GetClassID() {
    return id;
}

void kivObjClass::SetClassID(unsigned long classId) {
    // Zero is ignored, so an id once set cannot be cleared through this call.
    if (classId != 0) {
        id = (uint32_t)classId;
    }
}

kivObj::kivObj(kivObjClass* owner) : objClass(owner) {
    // AddRef is virtual: for kivExplodeClass the first instance thereby makes the shader and loads
    // the model.
    objClass->AddRef();
}

kivObj::~kivObj() {
    // Balances the constructor's AddRef, so the class object must still exist when its last
    // instance is destroyed.
    objClass->Release();
}

void* kivObj::operator new(size_t bytes, const char* file, int line) noexcept {
    return TrackedAlloc(bytes, file, line);
}

void kivObj::operator delete(void* block) noexcept {
    TrackedFree(block);
}

// Matches the file-and-line operator new; the language calls it only when a constructor throws
// after allocation.
void kivObj::operator delete(void* block, const char*, int) noexcept {
    TrackedFree(block);
}

char* kivObj::GetName() {
    return objClass->GetName();
}

kivObjClass* kivObj::GetClass() {
    return objClass;
}

void kivObj::LoadData(unsigned char**) {}

void kivObj::SaveData(unsigned char**) {}

unsigned long kivObj::GetDataSize() {
    return 0;
}

void kivObj::LoadData_2(unsigned char**) {}

void kivObj::SaveData_2(unsigned char**) {}

unsigned long kivObj::GetDataSize_2() {
    return 0;
}

int kivCustomClass::Identify(const char* kind) {
    // Null is rejected before the comparison; "Custom" folds to "custom" and gives 1.
    return kind != nullptr && kivCompareNames(kind, "custom") == 0 ? 1 : 0;
}

long kivCustomClass::CreateCustomStatic(kivQEntityRef*, void*) {
    return E_FAIL;
}

long kivCustomClass::CreateCustomDynamic(float* const) {
    return E_FAIL;
}
