// The reference host's picture: the one renderer (render/Renderer.h) that
// the shader and model modules draw into and whose camera the world
// reports, so a frame of the world can be looked at. Off until a target size
// is set; drawing is recorded by the modules either way.
#ifndef REF_RENDER_H
#define REF_RENDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RefHostApi.h"
#include "render/Camera.h"
#include "render/LineRaster.h"

namespace ref {

// The view is Direct3D's left-handed look-at: seen from the default camera
// (on +z, looking at the origin, y up) world +x lies to the left.
using Camera = render::Camera;

// Also what kivQWorld_GetClientCamera reports.
REFRENDER_API void RenderSetCamera(const Camera& camera);
REFRENDER_API const Camera& RenderCamera();
// Framebuffer size in pixels; 0 x 0 (or any side 0 or less) switches
// rasterising off. Ends a picture in progress without finishing it.
REFRENDER_API void RenderSetTarget(int width, int height);
REFRENDER_API int RenderWidth();
REFRENDER_API int RenderHeight();
REFRENDER_API void RenderSetBackground(uint32_t argb);
// A picture behind everything in place of the background colour, opaque
// pixels of the target's size (render::Renderer::SetBackgroundPicture);
// empty: none.
REFRENDER_API void RenderSetBackgroundPicture(int width, int height,
                                              const std::vector<uint32_t>& argb);
// Pictures packed with straight colour and the coverage as alpha, for a
// background that is not opaque; off (the default) packs the blended colour.
REFRENDER_API void RenderSetStraightAlpha(bool straight);
// Threads that draw each picture: 0 for one per processor core, 1 (the
// default) for the host's own thread alone. The picture is the same for any
// number.
REFRENDER_API void RenderSetThreads(int count);
REFRENDER_API int RenderThreads();
// Starts a picture: the camera in force now is the picture's. The world
// calls it before the render messages of a frame; draws outside a picture
// are only recorded.
REFRENDER_API void RenderBeginFrame();
// Ends a picture: draws the models, then the sprites of the frame back to
// front, blended over the depth-tested models. The world calls it after the
// render messages.
REFRENDER_API void RenderEndFrame();
// Pixels of the last finished picture, 0xAARRGGBB, rows top to bottom;
// the background until a picture is finished, empty with rasterising off.
REFRENDER_API const std::vector<uint32_t>& RenderPixels();
// Screen position (pixels, origin top left; pixel (i, j) covers [i, i+1) x
// [j, j+1)) and view depth of a world point; false when it is behind the
// camera (or nearer than 0.1 units) or rasterising is off.
REFRENDER_API bool RenderProject(const float world[3], float* x, float* y, float* depth);
// Pixels covered by one world unit at a view depth, at the screen centre.
REFRENDER_API float RenderPixelsPerUnit(float depth);
// Lines drawn in every picture (a ground grid, say) until replaced: depth-
// tested against the models, under the sprites; RenderReset clears them.
using SceneLine = render::SceneLine;
REFRENDER_API void RenderSetSceneLines(const std::vector<SceneLine>& lines);
// Names of the built-in procedural shaders and models, matched without
// regard to case. A shader of any other name draws like "white"; a model of
// a name ending in ".obj" is read from that Wavefront file, and any other
// name loads as a cube, -1..1 on each axis. The built-in models animate over
// positions 0..10 (kivQModel_RewindAnimation) and then hold their last pose;
// their box is the box of the whole animation. Animated shaders are drawn at
// the nearest of 33 steps of their time (0, 1/32, ... 1).
REFRENDER_API std::vector<std::string> RenderShaderNames();
REFRENDER_API std::vector<std::string> RenderModelNames();
// Camera back to the default, target 0 x 0, background opaque black and
// no picture, colour packed as blended; the thread count stays.
REFRENDER_API void RenderReset();

}  // namespace ref

#endif
