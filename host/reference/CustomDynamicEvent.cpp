// The world module's body of the framework's custom-class operation that
// raises a dynamic event: it records the event and hands the transform to
// the class's own CreateCustomDynamic. Needs no other framework symbol.
#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefCallLog.h"

long kivCustomClass::CreateCustomDynamicEvent(float* const matrix) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivCustomClass::CreateCustomDynamicEvent", {ref::FormatMatrix(matrix)}});
    }
    return CreateCustomDynamic(matrix);
}
