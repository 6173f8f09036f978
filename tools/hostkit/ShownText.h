// Input as a message shows it: every text a message echoes (a line of an
// effect file, a parameter name or value, an option, a path) goes through
// here, so that no control character reaches the terminal and no echo
// grows with its input.
#ifndef HOSTKIT_SHOWN_TEXT_H
#define HOSTKIT_SHOWN_TEXT_H

#include <stddef.h>

#include <string>

namespace hostkit {

// Longest echo of a line, name or value, and of a path, in bytes shown.
const size_t SHOWN_TEXT_LENGTH = 120;
const size_t SHOWN_PATH_LENGTH = 1024;

// `text` with control characters escaped (\t \n \r, else \xNN, as C writes
// them; C1 controls and the invisible format characters such as a
// byte-order mark as \uNNNN), bytes that are not UTF-8 as \xNN, and cut to
// at most `limit` bytes followed by "..." when longer. Shown text shows
// unchanged, so a message may be shown whole after its pieces were.
std::string ShownText(const std::string& text, size_t limit = SHOWN_TEXT_LENGTH);

}  // namespace hostkit

#endif
