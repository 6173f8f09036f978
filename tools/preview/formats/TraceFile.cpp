// Writing the drawing trace.
#include "tools/preview/formats/TraceFile.h"

#include <stdio.h>

namespace preview {

namespace {

// Column order is a contract with the rows built below: 6 leading fields, 3 coordinates, 6 for
// sprites, 4 for models and 16 matrix elements, 35 in all. A column added here needs a field in
// both the sprite and the model branch.
const char* const HEADER =
    "frame,time_ms,entity,call,shader,model,x,y,z,size,color,rotation,blend,depth_bias,"
    "shader_time,animation_position,model_time,pass,lod,"
    "m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15\n";

// Nine significant digits tell any two single floats apart, so 0.1f becomes 0.100000001.
std::string Float(float value) {
    char text[32];
    snprintf(text, sizeof text, "%.9g", (double)value);
    return text;
}

// Names are the host's and never hold commas or quotes, but a trace must
// stay a table whatever a file names.
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled, so a"b comes out as "a""b".
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace

// A frame without draws leaves no row; its index is still used up, so later frames keep their
// numbers.
std::string FormatTrace(const Preview& preview) {
    std::string out = HEADER;
    for (size_t f = 0; f < preview.frames.size(); ++f) {
        const PreviewFrame& frame = preview.frames[f];
        for (const DrawCall& draw : frame.draws) {
            const bool sprite = draw.kind == DrawCall::SPRITE;
            std::string row = std::to_string(f) + "," + std::to_string(frame.timeMs) + "," +
                              std::to_string(draw.entity) + "," +
                              (sprite ? "kivQShader_DrawSprite" : "kivQModel_Render") + "," +
                              Quoted(draw.shader) + "," + Quoted(draw.model);
            for (float coordinate : draw.position) {
                row += "," + Float(coordinate);
            }
            if (sprite) {
                char color[16];
                // Padding to eight digits keeps a zero alpha visible, as in 0x00FF8040.
                snprintf(color, sizeof color, "0x%08X", (unsigned)draw.color);
                row += "," + Float(draw.size) + "," + color + "," + Float(draw.rotation) + "," +
                       std::to_string(draw.blend) + "," + Float(draw.depthBias) + "," +
                       Float(draw.shaderTime) + ",,,,";
                // The four commas before these leave the model fields empty, these sixteen the
                // matrix.
                row += std::string(16, ',');
            } else {
                // Seven commas pass over the six sprite fields and open animation_position.
                row += ",,,,,,," + Float(draw.animationPosition) + "," + Float(draw.time) + "," +
                       std::to_string(draw.pass) + "," + std::to_string(draw.lod);
                for (float element : draw.matrix) {
                    row += "," + Float(element);
                }
            }
            // The overload below counts on this last newline: without it, its search would fail
            // and `end` would wrap to 0.
            out += row + "\n";
        }
    }
    return out;
}

// With no runs, the header alone is returned.
std::string FormatTrace(const std::vector<Preview>& runs) {
    std::string out = std::string("variant,") + HEADER;
    for (size_t k = 0; k < runs.size(); ++k) {
        const std::string lead = std::to_string(k) + ",";
        const std::string trace = FormatTrace(runs[k]);
        // Every row after the header, led by the run's index.
        for (size_t at = trace.find('\n') + 1; at < trace.size();) {
            // One past the newline, so the row is copied with its line end.
            size_t end = trace.find('\n', at) + 1;
            out += lead;
            out.append(trace, at, end - at);
            at = end;
        }
    }
    return out;
}

}  // namespace preview
