// The explosion class keeps every slot of the custom-class interface and
// appends its own two operations after the host's event entry point.
#include <gtest/gtest.h>

#include "code/customs/cusExplode/cusExplode.h"
#include "tests/support/VirtualSlots.h"

namespace {

using test::SlotOf;

using GetParamByName = kivParam* (kivExplodeClass::*)(const char*);
using GetParamByIndex = kivParam* (kivExplodeClass::*)(int);

// A caller built against the interface finds a virtual function by its position in the table, so a
// function added, removed or moved in between would send such calls to the wrong one. The list is
// therefore in table order and must not be rearranged for looks. The two GetParam overloads need a
// cast, because the bare name does not say which one is meant.
TEST(ExplodeVirtualSlots, FollowTheCustomClassInterface) {
    const std::vector<test::NamedSlot> slots = {
        {"AddParam", SlotOf(&kivExplodeClass::AddParam)},
        {"SortParams", SlotOf(&kivExplodeClass::SortParams)},
        {"SetModule", SlotOf(&kivExplodeClass::SetModule)},
        {"GetModule", SlotOf(&kivExplodeClass::GetModule)},
        {"AddRef", SlotOf(&kivExplodeClass::AddRef)},
        {"Release", SlotOf(&kivExplodeClass::Release)},
        {"GetRefCount", SlotOf(&kivExplodeClass::GetRefCount)},
        {"GetParam(name)", SlotOf(static_cast<GetParamByName>(&kivExplodeClass::GetParam))},
        {"GetParam(index)", SlotOf(static_cast<GetParamByIndex>(&kivExplodeClass::GetParam))},
        {"PrintParams", SlotOf(&kivExplodeClass::PrintParams)},
        {"Create", SlotOf(&kivExplodeClass::Create)},
        {"Setup", SlotOf(&kivExplodeClass::Setup)},
        {"GetName", SlotOf(&kivExplodeClass::GetName)},
        {"GetNext", SlotOf(&kivExplodeClass::GetNext)},
        {"SetNext", SlotOf(&kivExplodeClass::SetNext)},
        {"PrintComments", SlotOf(&kivExplodeClass::PrintComments)},
        {"Save", SlotOf(&kivExplodeClass::Save)},
        {"Backup", SlotOf(&kivExplodeClass::Backup)},
        {"backup_file", SlotOf(&kivExplodeClass::backup_file)},
        {"CreateObj", SlotOf(&kivExplodeClass::CreateObj)},
        {"Identify", SlotOf(&kivExplodeClass::Identify)},
        {"ParamChanged", SlotOf(&kivExplodeClass::ParamChanged)},
        {"PrintInfo", SlotOf(&kivExplodeClass::PrintInfo)},
        {"SaveData", SlotOf(&kivExplodeClass::SaveData)},
        {"LoadData", SlotOf(&kivExplodeClass::LoadData)},
        {"GetDataSize", SlotOf(&kivExplodeClass::GetDataSize)},
        {"GetClassID", SlotOf(&kivExplodeClass::GetClassID)},
        {"SetClassID", SlotOf(&kivExplodeClass::SetClassID)},
        {"CreateCustomStatic", SlotOf(&kivExplodeClass::CreateCustomStatic)},
        {"CreateCustomDynamic", SlotOf(&kivExplodeClass::CreateCustomDynamic)},
        {"CreateCustomDynamicEvent", SlotOf(&kivExplodeClass::CreateCustomDynamicEvent)},
        {"InitEntity", SlotOf(&kivExplodeClass::InitEntity)},
        {"UpdateEntity", SlotOf(&kivExplodeClass::UpdateEntity)},
    };
    for (size_t i = 0; i < slots.size(); ++i) {
        // The destructor's slots come first, and their number depends on the compiler. AddParam,
        // entry 0, sits right behind them, AddRef four slots later, and UpdateEntity, entry 32,
        // closes the list.
        EXPECT_EQ(slots[i].slot, test::DESTRUCTOR_SLOTS + (long)i) << slots[i].name;
    }
}

// Render is protected: its address is taken from a derived class.
struct RenderAccess : kivExplodeClass {
    // C++ lets a derived class form a pointer to a protected member only through its own name,
    // hence RenderAccess and not kivExplodeClass.
    static long Slot() { return SlotOf(&RenderAccess::Render); }
};

// SlotOf answers -1 for a function without a slot. Making Render virtual would give the class a
// table entry that the list above does not have.
TEST(ExplodeVirtualSlots, RenderIsNotVirtual) {
    EXPECT_EQ(RenderAccess::Slot(), -1);
}

}  // namespace
