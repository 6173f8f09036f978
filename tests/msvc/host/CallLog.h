// The test host's record of the host calls it receives, one line per call,
// shared by the host modules (which add) and the host program (which
// compares). Lives in a DLL of its own, which every module imports.
#ifndef KIV_CALL_LOG_H
#define KIV_CALL_LOG_H

#ifdef KIV_CALL_LOG_BUILD
#define KIV_CALL_LOG_API __declspec(dllexport)
#else
#define KIV_CALL_LOG_API __declspec(dllimport)
#endif

extern "C" {

// Appends one line, printf-style; cut to fit. Lines past the capacity are
// counted but not kept.
KIV_CALL_LOG_API void kivCallLog_Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Number of lines added since the last clear; -1 when the log's storage was
// never set up (its static constructor did not run).
KIV_CALL_LOG_API int kivCallLog_Count(void);
// Line `index`, or null when it was not kept.
KIV_CALL_LOG_API const char* kivCallLog_Line(int index);
KIV_CALL_LOG_API void kivCallLog_Clear(void);
}

// A float as the log prints it, with -0 shown as 0 (a sign of zero is no
// part of any call's meaning here). Promoted to double by the caller's "%f".
inline double kivShown(float value) {
    return (double)(value + 0.0f);
}

#endif
