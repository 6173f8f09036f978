// The host drives framework classes through their virtual tables alone, so
// the slot of every virtual operation is part of the interface.
#include <gtest/gtest.h>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/support/VirtualSlots.h"

namespace {

using test::NamedSlot;
using test::SlotOf;

using GetParamByName = kivParam* (kivModuleClass::*)(const char*);
using GetParamByIndex = kivParam* (kivModuleClass::*)(int);

// Operations of the module in slot order, after the destructor.
template <typename Class>
std::vector<NamedSlot> ModuleSlots() {
    // The order of the rows is what gets tested: the row at index i must sit i slots after the
    // destructor. GetParam has two overloads, so each of its rows casts to a member pointer type
    // to pick one.
    return {
        {"AddParam", SlotOf(&Class::AddParam)},
        {"SortParams", SlotOf(&Class::SortParams)},
        {"SetModule", SlotOf(&Class::SetModule)},
        {"GetModule", SlotOf(&Class::GetModule)},
        {"AddRef", SlotOf(&Class::AddRef)},
        {"Release", SlotOf(&Class::Release)},
        {"GetRefCount", SlotOf(&Class::GetRefCount)},
        {"GetParam(name)", SlotOf(static_cast<GetParamByName>(&Class::GetParam))},
        {"GetParam(index)", SlotOf(static_cast<GetParamByIndex>(&Class::GetParam))},
        {"PrintParams", SlotOf(&Class::PrintParams)},
        {"Create", SlotOf(&Class::Create)},
        {"Setup", SlotOf(&Class::Setup)},
        {"GetName", SlotOf(&Class::GetName)},
        {"GetNext", SlotOf(&Class::GetNext)},
        {"SetNext", SlotOf(&Class::SetNext)},
        {"PrintComments", SlotOf(&Class::PrintComments)},
        {"Save", SlotOf(&Class::Save)},
        {"Backup", SlotOf(&Class::Backup)},
        {"backup_file", SlotOf(&Class::backup_file)},
    };
}

// Taking the operations through Class rather than the base checks that an override stays in the
// slot of the operation it replaces.
template <typename Class>
std::vector<NamedSlot> ObjClassSlots() {
    std::vector<NamedSlot> slots = ModuleSlots<Class>();
    std::vector<NamedSlot> added = {
        {"CreateObj", SlotOf(&Class::CreateObj)},
        {"Identify", SlotOf(&Class::Identify)},
        {"ParamChanged", SlotOf(&Class::ParamChanged)},
        {"PrintInfo", SlotOf(&Class::PrintInfo)},
        {"SaveData", SlotOf(&Class::SaveData)},
        {"LoadData", SlotOf(&Class::LoadData)},
        {"GetDataSize", SlotOf(&Class::GetDataSize)},
        {"GetClassID", SlotOf(&Class::GetClassID)},
        {"SetClassID", SlotOf(&Class::SetClassID)},
    };
    // The module's 19 rows stay in front, because a derived class gets its new virtual functions
    // after the inherited ones. CreateObj therefore has index 19 and is expected at
    // DESTRUCTOR_SLOTS + 19.
    slots.insert(slots.end(), added.begin(), added.end());
    return slots;
}

std::vector<NamedSlot> CustomClassSlots() {
    std::vector<NamedSlot> slots = ObjClassSlots<kivCustomClass>();
    std::vector<NamedSlot> added = {
        {"CreateCustomStatic", SlotOf(&kivCustomClass::CreateCustomStatic)},
        {"CreateCustomDynamic", SlotOf(&kivCustomClass::CreateCustomDynamic)},
        {"CreateCustomDynamicEvent", SlotOf(&kivCustomClass::CreateCustomDynamicEvent)},
    };
    // Nineteen module rows and nine object class rows come first, so CreateCustomStatic has index
    // 28.
    slots.insert(slots.end(), added.begin(), added.end());
    return slots;
}

// Compares each slot with its position in the list. EXPECT lets the loop go on after a mismatch,
// so an operation inserted in the middle of a class shows up as a run of failures, and the first
// name printed marks where the order breaks.
void ExpectConsecutiveAfterDestructor(const std::vector<NamedSlot>& slots) {
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].slot, test::DESTRUCTOR_SLOTS + (long)i) << slots[i].name;
    }
}

TEST(VirtualSlots, ModuleClassOrder) {
    ExpectConsecutiveAfterDestructor(ModuleSlots<kivModuleClass>());
}

TEST(VirtualSlots, ObjClassExtendsModuleOrder) {
    ExpectConsecutiveAfterDestructor(ObjClassSlots<kivObjClass>());
}

TEST(VirtualSlots, CustomClassExtendsObjClassOrder) {
    ExpectConsecutiveAfterDestructor(CustomClassSlots());
}

// kivObj is checked against a list of its own, which starts directly after its destructor and
// takes nothing from the module lists.
TEST(VirtualSlots, InstanceOrder) {
    ExpectConsecutiveAfterDestructor({
        {"GetName", SlotOf(&kivObj::GetName)},
        {"GetClass", SlotOf(&kivObj::GetClass)},
        {"LoadData", SlotOf(&kivObj::LoadData)},
        {"SaveData", SlotOf(&kivObj::SaveData)},
        {"GetDataSize", SlotOf(&kivObj::GetDataSize)},
        {"LoadData_2", SlotOf(&kivObj::LoadData_2)},
        {"SaveData_2", SlotOf(&kivObj::SaveData_2)},
        {"GetDataSize_2", SlotOf(&kivObj::GetDataSize_2)},
    });
}

}  // namespace
