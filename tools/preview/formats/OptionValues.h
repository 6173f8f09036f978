// The text forms of a run's values, read alike wherever they are typed (the
// command line's options, the studio's fields): a size "WxH", a point
// "X,Y,Z", a list of times "MS,MS,..." and a colour in hex; and the same
// forms written, for defaults shown to the user.
#ifndef PREVIEW_OPTION_VALUES_H
#define PREVIEW_OPTION_VALUES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace preview {

// Each false when `text` is not of its form; the output is then undefined.
// Numbers are read without regard to the locale, a point for decimals.
//   size    "256x256" or "256X256": two whole numbers
//   point   "0,30,140": three finite numbers
//   times   "0,100, 350": whole milliseconds, none negative, in the order
//           given, blanks allowed around each
//   colour  "RRGGBB" (opaque) or "AARRGGBB" in hex digits of either case,
//           after an optional '#', "0x" or "0X"
bool ReadSize(const std::string& text, int* width, int* height);
bool ReadPoint(const std::string& text, float out[3]);
bool ReadTimes(const std::string& text, std::vector<int>* out);
bool ReadHexColor(const std::string& text, uint32_t* argb);

// What each form is, for messages: "expected " + this.
extern const char* const SIZE_FORM;
extern const char* const POINT_FORM;
extern const char* const TIMES_FORM;
extern const char* const HEX_COLOR_FORM;

// The same, throwing InputError "OPTION TEXT: expected FORM".
void ParseResolution(const std::string& option, const std::string& text, int* width, int* height);
void ParsePoint(const std::string& option, const std::string& text, float out[3]);
std::vector<int> ParseTimes(const std::string& option, const std::string& text);
uint32_t ParseHexColor(const std::string& option, const std::string& text);

// The forms written, each read back as it was: "256x256", "0,30,140"
// (shortest of six significant digits), "141418" when opaque, else
// "AARRGGBB", upper case.
std::string FormatSize(int width, int height);
std::string FormatNumber(double value);
std::string FormatPoint(const float p[3]);
std::string FormatHexColor(uint32_t argb);

}  // namespace preview

#endif
