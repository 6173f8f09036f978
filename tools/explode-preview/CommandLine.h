// The explode-preview command: options into settings, the run, warnings on
// stderr, the outputs, and the paths written on stdout unless an output
// goes there.
#ifndef PREVIEW_COMMAND_LINE_H
#define PREVIEW_COMMAND_LINE_H

namespace preview {

// Exit status: 0 done; 2 bad input, a run too large for its memory budget
// or out of memory (nothing written); 3 an output could not be written,
// with the system's reason (every file as it was); 1 anything else.
int RunCommandLine(int argc, char** argv);

}  // namespace preview

#endif
