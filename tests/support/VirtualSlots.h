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

}  // namespace test

#endif
