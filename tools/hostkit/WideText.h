// Text between the tools' UTF-8 and the wide characters of the Windows
// system calls: paths stay UTF-8 everywhere inside and are converted only
// where they meet the system.
#ifndef HOSTKIT_WIDE_TEXT_H
#define HOSTKIT_WIDE_TEXT_H

#include <string>

namespace hostkit {

// UTF-8 as UTF-16; invalid sequences become U+FFFD.
std::wstring Widen(const std::string& text);
// UTF-16 as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(const std::wstring& text);
// One argument of a command line, as the C runtime's parser and
// CommandLineToArgvW read it back: quoted when it holds a blank or a quote,
// or is empty; a quote escaped, and the backslashes before a quote or the
// closing one doubled.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace hostkit

#endif
