// Reading effect files: splitting lines and applying them to a class.
#include "tools/hostkit/EffectFile.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tools/hostkit/FileReader.h"
#include "tools/hostkit/Files.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/ShownText.h"

namespace hostkit {

namespace {

// Space and tab are the whole set, so a carriage return inside a line counts as text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The two indices close in from either side. For text that is all blanks `begin` meets `end`, and
// the result is empty.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string ShownPath(const std::string& path) {
    return ShownText(path, SHOWN_PATH_LENGTH);
}

// `why` shows what it echoes itself.
std::string LineMessage(const std::string& path, int line, const std::string& why,
                        const std::string& text) {
    return ShownPath(path) + ":" + std::to_string(line) + ": " + why + ": " + ShownText(text);
}

std::string CannotRead(const std::string& path, const std::string& why) {
    return "cannot read effect file " + ShownPath(path) + ": " + why;
}

// "name = value": the name trimmed, the value after the one blank that the
// module writes behind "=".
void SplitSetting(const std::string& text, size_t equals, std::string* name, std::string* value) {
    *name = Trim(text.substr(0, equals));
    size_t start = equals + 1;
    // One blank goes and no more: "a =  b" gives the value " b", "a=b" gives "b", and "a =" gives
    // an empty value. Trimming here would lose blanks that belong to a text parameter.
    if (start < text.size() && text[start] == ' ') {
        ++start;
    }
    *value = text.substr(start);
}

// A `//name = ` line: a single word, "=", and nothing after it.
bool ParseCommentedOut(const std::string& comment, std::string* name) {
    // Anything but blanks after the first "=" makes the line a free comment, so "//size = 3" sets
    // nothing.
    size_t equals = comment.find('=');
    if (equals == std::string::npos || !Trim(comment.substr(equals + 1)).empty()) {
        return false;
    }
    *name = Trim(comment.substr(0, equals));
    if (name->empty()) {
        return false;
    }
    // The name may have blanks around it but none inside: "// size =" names `size`, while "// old
    // size =" is taken for prose.
    for (char c : *name) {
        if (IsBlank(c)) {
            return false;
        }
    }
    return true;
}

bool SameName(const std::string& a, const char* b) {
    return kivCompareNames(a.c_str(), b) == 0;
}

}  // namespace

// The result is built in a local EffectFile and copied to `out` at the very end, so a failed parse
// leaves the caller's `out` as it was. Only the shape of lines is judged here; unknown names,
// repeated names and bad values come to light in ApplyEffect, which has the class to ask.
bool ParseEffectText(const std::string& text, const std::string& path, EffectFile* out,
                     std::string* error) {
    EffectFile effect;
    effect.path = path;
    size_t start = 0;
    // A byte-order mark from an editor is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    // `<=` rather than `<` gives the text after the last line break a pass of its own, even when
    // it is empty. "a\n" has size 2: the first pass ends at 1 and sets `start` to 2, the second
    // sees an empty line and sets `start` to 3, which ends the loop.
    for (int line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string content = text.substr(start, end - start);
        start = end + 1;
        // One carriage return is dropped, which turns a CRLF end into an LF one; left in place it
        // would become the last character of the value.
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        // Names are handed on as C strings and texts are stored with a closing zero, so a zero
        // byte inside either would cut it short unnoticed. The test comes before the comment test
        // and so covers comments too.
        if (content.find('\0') != std::string::npos) {
            *error = LineMessage(path, line, "zero byte in line", content);
            return false;
        }
        std::string trimmed = Trim(content);
        if (trimmed.empty()) {
            // The empty "line" after the last line break is none.
            effect.linesNotKept += end < text.size() ? 1 : 0;
            continue;
        }
        // Tested on the trimmed text, so an indented comment is one as well. A commented-out
        // setting is kept for ApplyEffect, the autosave header is passed over without being
        // counted, and other comments add to `linesNotKept`.
        if (trimmed.compare(0, 2, "//") == 0) {
            EffectSetting setting;
            if (ParseCommentedOut(trimmed.substr(2), &setting.name)) {
                setting.line = line;
                setting.text = content;
                setting.commentedOut = true;
                effect.settings.push_back(setting);
            } else if (trimmed != KIV_AUTOSAVE_HEADER) {
                ++effect.linesNotKept;
            }
            continue;
        }
        // The first "=" divides the line, so "a = b = c" gives `a` the value "b = c". The search
        // is in `content`, not in `trimmed`, so that blanks at the end of a value survive.
        size_t equals = content.find('=');
        if (equals == std::string::npos) {
            *error = LineMessage(path, line, "expected 'name = value'", content);
            return false;
        }
        EffectSetting setting;
        setting.line = line;
        setting.text = content;
        SplitSetting(content, equals, &setting.name, &setting.value);
        if (setting.name.empty()) {
            *error = LineMessage(path, line, "missing parameter name", content);
            return false;
        }
        // The first module line carries the module text; a later one would
        // be a parameter of that name.
        if (!effect.hasModule && SameName(setting.name, "module")) {
            effect.hasModule = true;
            effect.module = setting.value;
            continue;
        }
        effect.settings.push_back(setting);
    }
    *out = effect;
    return true;
}

// Both ways of reading end in ParseEffectText. An installed reader is given the size limit and
// does its own checking of the path; without one, the file is opened, examined and read here.
bool ReadEffectFile(const std::string& path, EffectFile* out, std::string* error) {
    if (InstalledFileReader()) {
        std::string text, why;
        if (!InstalledFileReader()(path, MAX_EFFECT_FILE_BYTES, &text, &why)) {
            *error = CannotRead(path, why);
            return false;
        }
        return ParseEffectText(text, path, out, error);
    }
    // Without blocking, so a FIFO with no writer is refused rather than
    // waited on; the checks are of what was opened, not of the name.
    int in = OpenForReading(path);
    if (in < 0) {
        *error = CannotRead(path, strerror(errno));
        return false;
    }
    // From here on a refusal is put in `why` instead of returning at once, so that each path
    // reaches the single close() below.
    const FileStatus info = StatusOfOpen(in);
    std::string why;
    if (!info.exists) {
        why = strerror(errno);
    } else if (info.folder) {
        // On POSIX systems a folder can be opened for reading, so it is turned away here, in the
        // system's own words.
        why = strerror(EISDIR);
    } else if (!info.regular) {
        why = "not a regular file";
    } else if (info.size > MAX_EFFECT_FILE_BYTES) {
        why = "larger than " + std::to_string(MAX_EFFECT_FILE_BYTES >> 20) + " MiB";
    }
    std::string text;
    if (why.empty()) {
        // One byte past the limit tells a file that grew since fstat.
        char buffer[65536];
        // The condition keeps `wanted` at 1 or more, so a read of zero bytes means the end of the
        // file. With exactly the limit of 16777216 bytes read, one more byte is asked for; if it
        // comes, the size passes the limit and the loop ends.
        while (text.size() <= MAX_EFFECT_FILE_BYTES) {
            size_t wanted =
                (size_t)std::min((uint64_t)sizeof buffer, MAX_EFFECT_FILE_BYTES + 1 - text.size());
            ssize_t got = read(in, buffer, wanted);
            // A signal arrived before any byte was read; nothing is lost by reading again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                why = strerror(errno);
                break;
            }
            if (got == 0) {
                break;
            }
            text.append(buffer, (size_t)got);
        }
        if (why.empty() && text.size() > MAX_EFFECT_FILE_BYTES) {
            why = "larger than " + std::to_string(MAX_EFFECT_FILE_BYTES >> 20) + " MiB";
        }
    }
    // The error text was made before this call, because close() may change errno.
    close(in);
    if (!why.empty()) {
        *error = CannotRead(path, why);
        return false;
    }
    return ParseEffectText(text, path, out, error);
}

// Settings are written one by one with no way back: when the third fails, the first two stay in
// the class and ParamChanged has been called for them. A caller that needs all or nothing must
// restore the old values itself. The module text in `effect` is not looked at here.
bool ApplyEffect(kivObjClass* objClass, const EffectFile& effect, std::string* error) {
    // Keyed by the record rather than the name, so two spellings that GetParam resolves to the
    // same parameter count as one.
    std::map<kivParam*, int> firstLine;
    for (const EffectSetting& setting : effect.settings) {
        kivParam* record = objClass->GetParam(setting.name.c_str());
        if (setting.commentedOut) {
            // Skipped before the line is noted in `firstLine`, so a comment such as "//size = "
            // beside a real setting of a number is no repeat. For a text parameter, the
            // commented-out line does count as a setting, and a second line for it is refused.
            if (record == nullptr || record->type != PARAM_STRING) {
                continue;
            }
        } else if (record == nullptr) {
            *error =
                LineMessage(effect.path, setting.line,
                            "unknown parameter '" + ShownText(setting.name) + "'", setting.text);
            return false;
        }
        auto seen = firstLine.find(record);
        if (seen != firstLine.end()) {
            *error = LineMessage(effect.path, setting.line,
                                 "'" + ShownText(setting.name) + "' set twice (first on line " +
                                     std::to_string(seen->second) + ")",
                                 setting.text);
            return false;
        }
        firstLine[record] = setting.line;
        ParamWrite written =
            WriteParam(objClass, record, setting.commentedOut ? "" : setting.value);
        // WriteParam knows neither path nor line, so its reason is put into the full message here.
        if (!written.ok) {
            *error = LineMessage(effect.path, setting.line, written.error, setting.text);
            return false;
        }
    }
    return true;
}

}  // namespace hostkit
