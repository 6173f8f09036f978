// Parsing the option values that CLI11 cannot check by type: a resolution
// "WxH", a point "X,Y,Z", a list of times "MS,MS,..." and a colour
// "RRGGBB" or "AARRGGBB" in hex.
#ifndef PREVIEW_OPTION_VALUES_H
#define PREVIEW_OPTION_VALUES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace preview {

// Each throws InputError naming `option` when the text does not parse.
void ParseResolution(const std::string& option, const std::string& text, int* width, int* height);
void ParsePoint(const std::string& option, const std::string& text, float out[3]);
// Whole milliseconds, none negative, in the order given.
std::vector<int> ParseTimes(const std::string& option, const std::string& text);
// A leading '#' or "0x" is allowed; six digits are opaque.
uint32_t ParseHexColor(const std::string& option, const std::string& text);

}  // namespace preview

#endif
