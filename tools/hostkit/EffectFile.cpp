// Reading effect files: splitting lines and applying them to a class.
#include "tools/hostkit/EffectFile.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tools/hostkit/ParamWriter.h"

namespace hostkit {

namespace {

const size_t MESSAGE_TEXT_LENGTH = 120;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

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

// The offending line as a message shows it: short and on one line.
std::string Shown(const std::string& text) {
    std::string shown;
    for (char c : text) {
        shown += (unsigned char)c < 0x20 ? '?' : c;
    }
    if (shown.size() > MESSAGE_TEXT_LENGTH) {
        shown = shown.substr(0, MESSAGE_TEXT_LENGTH) + "...";
    }
    return shown;
}

std::string LineMessage(const std::string& path, int line, const std::string& why,
                        const std::string& text) {
    return path + ":" + std::to_string(line) + ": " + why + ": " + Shown(text);
}

// "name = value": the name trimmed, the value after the one blank that the
// module writes behind "=".
void SplitSetting(const std::string& text, size_t equals, std::string* name, std::string* value) {
    *name = Trim(text.substr(0, equals));
    size_t start = equals + 1;
    if (start < text.size() && text[start] == ' ') {
        ++start;
    }
    *value = text.substr(start);
}

// A `//name = ` line: a single word, "=", and nothing after it.
bool ParseCommentedOut(const std::string& comment, std::string* name) {
    size_t equals = comment.find('=');
    if (equals == std::string::npos || !Trim(comment.substr(equals + 1)).empty()) {
        return false;
    }
    *name = Trim(comment.substr(0, equals));
    if (name->empty()) {
        return false;
    }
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

bool ParseEffectText(const std::string& text, const std::string& path, EffectFile* out,
                     std::string* error) {
    EffectFile effect;
    effect.path = path;
    size_t start = 0;
    // A byte-order mark from an editor is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        start = 3;
    }
    for (int line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string content = text.substr(start, end - start);
        start = end + 1;
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        if (content.find('\0') != std::string::npos) {
            *error = LineMessage(path, line, "zero byte in line", content);
            return false;
        }
        std::string trimmed = Trim(content);
        if (trimmed.empty()) {
            continue;
        }
        if (trimmed.compare(0, 2, "//") == 0) {
            EffectSetting setting;
            if (ParseCommentedOut(trimmed.substr(2), &setting.name)) {
                setting.line = line;
                setting.text = content;
                setting.commentedOut = true;
                effect.settings.push_back(setting);
            }
            continue;
        }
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

bool ReadEffectFile(const std::string& path, EffectFile* out, std::string* error) {
    // Plain stdio: a folder opens, and only the read then says what it is.
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        *error = "cannot read effect file " + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    int failure = ferror(in) ? errno : 0;
    fclose(in);
    if (failure != 0) {
        *error = "cannot read effect file " + path + ": " + strerror(failure);
        return false;
    }
    return ParseEffectText(text, path, out, error);
}

bool ApplyEffect(kivObjClass* objClass, const EffectFile& effect, std::string* error) {
    std::map<kivParam*, int> firstLine;
    for (const EffectSetting& setting : effect.settings) {
        kivParam* record = objClass->GetParam(setting.name.c_str());
        if (setting.commentedOut) {
            if (record == nullptr || record->type != PARAM_STRING) {
                continue;
            }
        } else if (record == nullptr) {
            *error = LineMessage(effect.path, setting.line,
                                 "unknown parameter '" + setting.name + "'", setting.text);
            return false;
        }
        auto seen = firstLine.find(record);
        if (seen != firstLine.end()) {
            *error = LineMessage(effect.path, setting.line,
                                 "'" + setting.name + "' set twice (first on line " +
                                     std::to_string(seen->second) + ")",
                                 setting.text);
            return false;
        }
        firstLine[record] = setting.line;
        ParamWrite written =
            WriteParam(objClass, record, setting.commentedOut ? "" : setting.value);
        if (!written.ok) {
            *error = LineMessage(effect.path, setting.line, written.error, setting.text);
            return false;
        }
    }
    return true;
}

}  // namespace hostkit
