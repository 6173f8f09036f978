// Settings that are legal but cannot do what their author most likely
// meant: overlapping fades, growth longer than the life, no life at all, a
// size spread that reaches zero, a model or shader that draws nothing.
#ifndef PREVIEW_EFFECT_CHECKS_H
#define PREVIEW_EFFECT_CHECKS_H

#include <string>
#include <vector>

class kivObjClass;

namespace preview {

// One line per doubtful setting of a created and referenced explosion class.
std::vector<std::string> CheckEffect(kivObjClass* objClass);

}  // namespace preview

#endif
