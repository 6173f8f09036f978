// Effect files: the module autosave format read back by a host. Lines are
// `name = value`, `//` comments, blank lines, and the `module = <text>`
// line; LF or CRLF line ends. A commented-out `//name = ` line, which the
// module writes for an empty text form, empties a text parameter.
#ifndef HOSTKIT_EFFECT_FILE_H
#define HOSTKIT_EFFECT_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

class kivObjClass;

namespace hostkit {

struct EffectSetting {
    int line = 0;               // counted from 1
    std::string name;           // as written, blanks around it removed
    std::string value;          // after "= ", as written (texts keep their blanks)
    std::string text;           // the whole line, for messages
    bool commentedOut = false;  // a `//name = ` line without a value
};

struct EffectFile {
    std::string path;                     // as given; named in messages
    bool hasModule = false;               // a `module = ` line was there
    std::string module;                   // its text
    std::vector<EffectSetting> settings;  // in file order
    // Free comments and blank lines: the module's Save writes its records
    // only, so saving over the file drops them.
    int linesNotKept = 0;
};

// Splits `text` into settings. Fails, with "path:line: why: text" in
// `error`, on a line that is neither blank, a comment nor `name = value`.
bool ParseEffectText(const std::string& text, const std::string& path, EffectFile* out,
                     std::string* error);
// Largest effect file read: the module writes a few kilobytes.
const uint64_t MAX_EFFECT_FILE_BYTES = (uint64_t)16 << 20;

// Reads and parses the file at `path`, a regular file of at most
// MAX_EFFECT_FILE_BYTES; anything else (a folder, a FIFO, a device) is
// refused without waiting for it.
bool ReadEffectFile(const std::string& path, EffectFile* out, std::string* error);

// Writes every setting into the class like a host (GetParam, the bound
// variable, ParamChanged), in file order. Stops at the first unknown name,
// value that does not parse or name set twice, with "path:line: why: text".
// A commented-out line empties a text parameter of that name; for other
// types, and names the class does not have, it is an ordinary comment.
// A text longer than its variable holds is such a value.
bool ApplyEffect(kivObjClass* objClass, const EffectFile& effect, std::string* error);

}  // namespace hostkit

#endif
