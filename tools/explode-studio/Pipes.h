// The pipes between the server and its workers, as the system makes and
// reads them: descriptors on every system (on Windows the C runtime's,
// over pipe handles), read with a wait that can end early. One source
// file per system implements them; Protocol.h frames messages over them.
#ifndef STUDIO_PIPES_H
#define STUDIO_PIPES_H

#include <stddef.h>

#include <string>

namespace studio {

// What ReadPipe gives when nothing arrived within its wait.
const long PIPE_NOTHING_YET = -2;

// A pipe whose ends[0] reads and ends[1] writes, neither inherited by a
// child process unless handed to it; false when the system refuses.
bool MakePipe(int ends[2]);
void ClosePipe(int fd);
// Why the last of these calls failed, as the system says it.
std::string PipeError();
// Some of the bytes there are, up to `size`, waiting at most `waitMs` for
// the first (-1: without limit): their count, 0 once the writer closed its
// end, -1 on an error, or PIPE_NOTHING_YET (also when a signal interrupted
// the wait).
long ReadPipe(int fd, char* data, size_t size, int waitMs);
// All of the bytes; false when the reader closed its end or the write fails.
bool WritePipe(int fd, const char* data, size_t size);

// The ends a worker reads requests from and writes answers to: descriptors
// 3 and 4 on POSIX systems, the handles named in `given` (the value of
// WORKER_PIPES_OPTION) on Windows; false when there are none.
bool WorkerPipeEnds(const std::string& given, int* request, int* reply);
// The worker's option that names its pipes where the system needs one.
const char* const WORKER_PIPES_OPTION = "--worker-pipes";

}  // namespace studio

#endif
