// Makes the compiler lay out kivCustomClass's table for the slot check. In
// the plug-in the class is only ever a base: its inline constructor's store
// of the table is overwritten at once, and no object holds the table. This
// one constructs the class, with the plug-in's headers and flags.
#include "code/_INCLUDE/kivQObjClass.h"

kivCustomClass* kivMakeCustomClassForTableCheck();

kivCustomClass* kivMakeCustomClassForTableCheck() {
    return new ("VftableAnchors", 1) kivCustomClass;
}
