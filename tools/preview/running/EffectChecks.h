// Settings that are legal but cannot do what their author most likely
// meant: overlapping fades, growth or fade-in longer than the life, no life
// at all, no size or a size spread that reaches zero, a model or shader that
// draws nothing, a model file with parts that cannot be drawn.
#ifndef PREVIEW_EFFECT_CHECKS_H
#define PREVIEW_EFFECT_CHECKS_H

#include <string>
#include <vector>

class kivObjClass;

namespace preview {

// One line per doubtful setting of a created and referenced class, read
// through its parameter records by name (one it lacks is taken at the
// explosion's default), its model files looked for as a run of `effectPath`
// does and its model as the host loaded it.
std::vector<std::string> CheckEffect(kivObjClass* objClass, const std::string& effectPath = "");

}  // namespace preview

#endif
