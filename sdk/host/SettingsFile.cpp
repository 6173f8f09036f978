// The settings file's reader; its grammar is in SettingsFile.h.
#include "sdk/host/SettingsFile.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

const char HEADER[] = "// *** Module autosave ***";
const char MODULE_KEY[] = "module";
const char SEPARATOR[] = " = ";

// The next line of `file` into `line` without its LF or CR LF: 1, or 0 at
// the end of the file or on a line too long for `size`.
int ReadLine(FILE* file, char* line, size_t size) {
    if (fgets(line, (int)size, file) == nullptr) {
        return 0;
    }
    size_t length = strlen(line);
    int ended = length > 0 && line[length - 1] == '\n';
    if (!ended && !feof(file)) {
        return 0;
    }
    if (ended) {
        line[--length] = '\0';
    }
    if (length > 0 && line[length - 1] == '\r') {
        line[--length] = '\0';
    }
    return 1;
}

// Splits "name = value" at the first separator; 0 when there is none or a
// part does not fit.
int Split(const char* line, char* name, size_t nameSize, char* value, size_t valueSize) {
    const char* separator = strstr(line, SEPARATOR);
    if (separator == nullptr || (size_t)(separator - line) >= nameSize ||
        strlen(separator + strlen(SEPARATOR)) >= valueSize) {
        return 0;
    }
    memcpy(name, line, (size_t)(separator - line));
    name[separator - line] = '\0';
    strcpy(value, separator + strlen(SEPARATOR));
    return 1;
}

int SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) {
            return 0;
        }
    }
    return *a == *b;
}

}  // namespace

int ReadSettings(const char* path, Settings* out) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return 0;
    }
    // Room for "//", a name, the separator and a value.
    char line[SETTINGS_NAME_SIZE + SETTINGS_VALUE_SIZE + 8];
    char key[SETTINGS_NAME_SIZE];
    int ok = ReadLine(file, line, sizeof line) && strcmp(line, HEADER) == 0 &&
             ReadLine(file, line, sizeof line) &&
             Split(line, key, sizeof key, out->module, sizeof out->module) &&
             strcmp(key, MODULE_KEY) == 0;
    out->count = 0;
    while (ok && ReadLine(file, line, sizeof line)) {
        if (out->count == SETTINGS_CAPACITY) {
            ok = 0;
            break;
        }
        SettingsEntry& entry = out->entries[out->count];
        entry.hasText = strncmp(line, "//", 2) != 0;
        const char* text = entry.hasText ? line : line + 2;
        ok = Split(text, entry.name, sizeof entry.name, entry.value, sizeof entry.value) &&
             entry.name[0] != '\0' && (entry.hasText || entry.value[0] == '\0');
        ++out->count;
    }
    fclose(file);
    return ok;
}

const SettingsEntry* FindSetting(const Settings* settings, const char* name) {
    for (int i = 0; i < settings->count; ++i) {
        if (SameName(settings->entries[i].name, name)) {
            return &settings->entries[i];
        }
    }
    return nullptr;
}
