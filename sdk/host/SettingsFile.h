// A reader of the settings file that Save writes (the module autosave):
//
//   file    = header EOL module { EOL entry }      no EOL after the last line
//   header  = "// *** Module autosave ***"
//   module  = "module = " text
//   entry   = name " = " value                     a parameter with a text form
//           | "//" name " = "                      one without (nothing follows)
//   EOL     = LF | CR LF                           CR LF on Windows
//
// A name holds no blank; a value is the rest of its line (it may hold
// blanks; a line break inside a value was written as a blank).
#ifndef KIV_SAMPLE_SETTINGS_FILE_H
#define KIV_SAMPLE_SETTINGS_FILE_H

enum {
    SETTINGS_NAME_SIZE = 64,    // as the parameter records' names
    SETTINGS_VALUE_SIZE = 256,  // as their text forms
    SETTINGS_CAPACITY = 64,
};

struct SettingsEntry {
    char name[SETTINGS_NAME_SIZE];
    char value[SETTINGS_VALUE_SIZE];
    int hasText;  // 0: written commented out, the value has no text form
};

struct Settings {
    char module[SETTINGS_VALUE_SIZE];
    SettingsEntry entries[SETTINGS_CAPACITY];
    int count;
};

// Reads the file at `path` into `out`: 1, or 0 when it cannot be read or is
// not a settings file.
int ReadSettings(const char* path, Settings* out);
// The entry named `name` (compared without regard to case, as the records
// are), or null.
const SettingsEntry* FindSetting(const Settings* settings, const char* name);

#endif
