// The module's autosave file and time-stamped backups. A save replaces its
// target only once the new file is complete, so a failed save never costs
// the previous file.
#include <stdio.h>
#include <string.h>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivQModule.h"

namespace {

// Longest line: "\n//" or "\n", a 63-character name, " = ", a 255-character value.
const size_t LINE_SIZE = 2 * KIV_TEXT_SIZE;

// A value is one line: line breaks inside a text would start lines of their own.
void FlattenLineBreaks(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text == '\n' || *text == '\r') {
            *text = ' ';
        }
    }
}

struct AutosaveWriter {
    FILE* out;
    int ok;

    void Line(const char* format, const char* first, const char* second) {
        char line[LINE_SIZE];
        snprintf(line, sizeof line, format, first, second);
        if (ok && !kivPlatform->WriteText(out, line)) {
            ok = 0;
        }
    }
};

}  // namespace

int kivModuleClass::WriteAutosave(FILE* out) {
    AutosaveWriter writer = {out, 1};
    char moduleText[KIV_NAME_SIZE];
    kivCopyText(moduleText, sizeof moduleText, module);
    FlattenLineBreaks(moduleText);
    writer.Line("%s%s", KIV_AUTOSAVE_HEADER, "");
    writer.Line("\nmodule = %s%s", moduleText, "");
    char value[KIV_TEXT_SIZE];
    char recordName[KIV_NAME_SIZE];
    for (int32_t i = 0; i < paramCount && writer.ok; ++i) {
        kivParam* record = params[i];
        if (record == nullptr) {
            continue;
        }
        record->ToString(value);
        FlattenLineBreaks(value);
        kivCopyText(recordName, sizeof recordName, record->name);
        FlattenLineBreaks(recordName);
        if (value[0] != '\0') {
            writer.Line("\n%s = %s", recordName, value);
        } else {
            writer.Line("\n//%s = %s", recordName, "");
        }
    }
    return writer.ok;
}

int kivModuleClass::Save(const char* path) {
    const char* target = path != nullptr ? path : file;
    if (target[0] == '\0') {
        return 0;
    }
    kivReplacement* replacement = kivPlatform->BeginReplace(target, 0);
    if (replacement == nullptr) {
        return 0;
    }
    int written = WriteAutosave(kivPlatform->ReplacementStream(replacement));
    int sealed = kivPlatform->SealReplace(replacement);
    if (written && sealed) {
        return kivPlatform->CommitReplace(replacement);
    }
    kivPlatform->AbandonReplace(replacement);
    return 0;
}

int kivModuleClass::Backup() {
    return backup_file(file);
}

int kivModuleClass::backup_file(const char* path) {
    if (path == nullptr || !kivPlatform->PathExists(path)) {
        return 0;
    }
    kivLocalTime now;
    kivPlatform->GetLocalTime(&now);
    char backupName[KIV_PATH_SIZE];
    int length = snprintf(backupName, sizeof backupName, "%s.%dy%02dm%02dd_%02d_%02d_%02d", path,
                          now.year, now.month, now.day, now.hour, now.minute, now.second);
    // A name that does not fit would copy to a cut-off path; refuse instead.
    if (length < 0 || (size_t)length >= sizeof backupName) {
        return 0;
    }
    return kivPlatform->CopyFileReplacing(path, backupName);
}
