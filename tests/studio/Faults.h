// The faults the test plug-in (FaultExplode.cpp) makes, as each system has
// them: one source file per system.
#ifndef TESTS_STUDIO_FAULTS_H
#define TESTS_STUDIO_FAULTS_H

// Ends the process as a crash does that no handler catches.
void CrashNow();
// Waits for ever, as a plug-in caught in a loop does.
void HangNow();

#endif
