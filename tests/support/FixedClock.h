// Puts a fixed local time into the platform seam for the lifetime of the
// object, so a backup's name is known in advance.
#ifndef TEST_FIXED_CLOCK_H
#define TEST_FIXED_CLOCK_H

#include "code/_INCLUDE/kivPlatform.h"

namespace test {

class FixedClock {
public:
    explicit FixedClock(const kivLocalTime& time)
        : previous_(kivPlatform), services_(*kivPlatform) {
        Now() = time;
        services_.GetLocalTime = &Read;
        kivPlatform = &services_;
    }
    ~FixedClock() { kivPlatform = previous_; }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    static kivLocalTime& Now() {
        static kivLocalTime now;
        return now;
    }
    static void Read(kivLocalTime* out) { *out = Now(); }

    const kivPlatformServices* previous_;
    kivPlatformServices services_;
};

}  // namespace test

#endif
