// A preview that stays loaded: the module open and its class made once,
// configured from settings, its parameters written like a host's, and
// the run restarted, stepped and drawn at any age on demand. RunPreview and
// the studio are both built on it. One session at a time per process
// (HostClaim.h).
#ifndef PREVIEW_SESSION_H
#define PREVIEW_SESSION_H

#include <string>
#include <vector>

#include "host/reference/RefRender.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/PluginModule.h"
#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/FileWatch.h"
#include "tools/preview/running/HostClaim.h"
#include "tools/preview/running/HostRun.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSettings.h"

class kivObjClass;

namespace preview {

class PreviewSession {
public:
    // Claims and resets the host, loads the module and checks that it
    // makes a custom-entity class; InputError when it cannot be used.
    explicit PreviewSession(const std::string& modulePath);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Ends any run, gives the class a fresh object from the open module
    // (so an effect file starts from the class's own defaults, as in a new
    // process), then Setup, the effect file, the overrides, Create and
    // AddRef. The warnings about the effect (CheckEffect). InputError for
    // bad settings or an effect that cannot be applied; the session then
    // has no usable class until configured again. A module path in the
    // settings must be the session's or empty.
    std::vector<std::string> Configure(const PreviewSettings& settings);
    // Takes the settings of the run alone (picture, clock, camera, events,
    // schedule, framing): the class keeps its values. In force at the next
    // Restart. InputError for settings no run can honour.
    void SetRunSettings(const PreviewSettings& settings);
    const PreviewSettings& Settings() const { return settings_; }
    // What a frame shows behind the effect: the background image fitted to
    // the picture, or the background colour (transparent black for
    // transparent pictures).
    Image Backdrop() const;

    // Writes one parameter from its text as a host does: the bound
    // variable, then ParamChanged. Entities alive keep what was decided at
    // their birth; Restart to see the value from the start.
    hostkit::ParamWrite SetParam(const std::string& name, const std::string& text);
    // The configured class object, null when not configured; it is
    // replaced by the next Configure.
    kivObjClass* Class() const { return objClass_; }
    // CheckEffect for the class as it is now.
    std::vector<std::string> Warnings() const;

    // Starts the run again from time 0: the previous run's entities gone,
    // the host's clock and random source back to their start, the picture,
    // camera (framed when the settings ask) and background of the settings.
    void Restart();
    // Runs the next host frame, raising the events due by its time, and with
    // `frame` draws it and fills it in. False when that frame is past the
    // end of the run (nothing is filled in); starts the run when needed.
    bool Step(PreviewFrame* frame);
    // True once the last frame of the run has been stepped.
    bool Ended() const { return run_.Ended(); }
    int FrameMs() const { return frameMs_; }
    int LiveCount() const;
    // The frame the run shows at `ageMs`: the last one whose time is not
    // after it (frame floor(age / frameMs)). Steps forward without drawing
    // where it can and restarts to go back; the same pixels and draws as a
    // run drawn frame by frame. False, with nothing filled in, when the run
    // ends before that frame.
    bool FrameAt(int ageMs, PreviewFrame* frame);
    // The camera of the current run (after framing).
    const ref::Camera& Camera() const { return camera_; }

private:
    void CloseClass();
    void StartRun(const ref::Camera& camera);
    void Capture(PreviewFrame* frame) const;
    ref::Camera FramingCamera();

    HostClaim claim_;
    hostkit::PluginModule module_;
    // Configured, created and referenced; null until a Configure succeeds.
    kivObjClass* objClass_ = nullptr;
    PreviewSettings settings_;
    int frameMs_ = 33;
    HostRun run_;
    ref::Camera camera_;
    std::string gridLabel_;  // empty without a grid
    // The background image as decoded, kept while its path and stamp stay,
    // and fitted to the settings' picture; empty without one.
    std::string imagePath_;
    FileStamp imageStamp_;
    Image image_;
    Image backdrop_;
    int threads_ = -1;  // threads last given to the renderer
};

}  // namespace preview

#endif
