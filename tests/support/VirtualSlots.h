// Reads the virtual-table slot of a virtual member function from a pointer
// to it, without calling anything. On the Itanium C++ ABI (GCC, Clang on
// Linux and MinGW) such a pointer holds 1 + the slot's byte offset; the
// virtual destructor takes two slots there (complete and deleting).
#ifndef TEST_VIRTUAL_SLOTS_H
#define TEST_VIRTUAL_SLOTS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

// For a free function put into a virtual table in place of a member: the
// member's calling convention, which on 32-bit Windows passes `this` in a
// register and leaves the callee to pop the arguments.
#if defined(_WIN32) && defined(__i386__)
#define TEST_MEMBER_CALL __attribute__((thiscall))
#else
#define TEST_MEMBER_CALL
#endif

namespace test {

const long DESTRUCTOR_SLOTS = 2;

template <typename MemberFunction>
long SlotOf(MemberFunction function) {
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(MemberFunction) == sizeof(Representation), "Itanium member pointer");
    memcpy(&representation, &function, sizeof representation);
    if ((representation.pointer & 1u) == 0) {
        return -1;  // not virtual
    }
    return (long)((representation.pointer - 1) / sizeof(void*));
}

struct NamedSlot {
    std::string name;
    long slot;
};

// Stands in for a class derived from the effect (the plug-in is built
// without RTTI, so a test cannot derive from it): while this value lives,
// `object` runs on a copy of its virtual table whose `slot` points at
// `function`. `slots` is the number of slots to copy, so no slot the
// object's code calls meanwhile lies beyond the copy. Itanium layout: the
// offset-to-top and the type information precede the address point.
class SlotReplacement {
public:
    SlotReplacement(void* object, long slots, long slot, void* function)
        : object_(static_cast<void**>(object)),
          original_(static_cast<void**>(object_[0])),
          table_(original_ - 2, original_ + slots) {
        table_[2 + slot] = function;
        object_[0] = table_.data() + 2;
    }
    ~SlotReplacement() { object_[0] = original_; }

    SlotReplacement(const SlotReplacement&) = delete;
    SlotReplacement& operator=(const SlotReplacement&) = delete;

private:
    void** object_;
    void** original_;
    std::vector<void*> table_;
};

}  // namespace test

#endif
