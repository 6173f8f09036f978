// Makes the explosion class through the linked module's export and checks
// that it is the custom-entity class, then lets it go.
#include <stdio.h>

#include "code/customs/cusExplode/cusExplode.h"

int main() {
    kivObjClass* explode = CreateObjClass();
    if (explode == nullptr || explode->Identify("custom") != 1) {
        fprintf(stderr, "consumer: no explosion class from CreateObjClass\n");
        return 1;
    }
    delete explode;
    printf("consumer: ok\n");
    return 0;
}
