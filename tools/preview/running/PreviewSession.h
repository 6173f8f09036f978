// A preview that stays loaded: the module open and its explosion class made
// once, configured from settings, its parameters written like a host's, and
// the run restarted, stepped and drawn at any age on demand. RunPreview and
// the studio are both built on it.
//
// The reference host's state belongs to the process, so only one session
// may be open in a process at a time; opening a second one while the first
// lives throws std::logic_error and leaves the first untouched.
#ifndef PREVIEW_SESSION_H
#define PREVIEW_SESSION_H

#include <stddef.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "host/reference/RefRender.h"
#include "tools/preview/running/FileWatch.h"
#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSettings.h"
#include "tools/hostkit/Events.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/PluginModule.h"

class kivObjClass;
struct kivQEntityRef;

namespace preview {

class PreviewSession {
public:
    // Resets the host, loads the module and checks that it makes an
    // explosion class; InputError when it cannot be used.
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
    // The configured class object; it is replaced by the next Configure.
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
    bool Ended() const { return ended_; }
    // Time of the last frame stepped, ms; -1 before the first.
    int TimeMs() const { return current_ < 0 ? -1 : current_ * frameMs_; }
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
    void ResetRun(const ref::Camera& camera);
    bool StepRun(bool render, PreviewFrame* frame);
    void Capture(int timeMs, PreviewFrame* frame) const;
    void RaiseDue(int timeMs);
    bool Pending() const;
    ref::Camera FramingCamera();

    struct OpenFlag {
        OpenFlag();
        ~OpenFlag();
    } open_;
    hostkit::PluginModule module_;
    kivObjClass* objClass_ = nullptr;
    bool referenced_ = false;
    bool configured_ = false;
    PreviewSettings settings_;
    ref::Camera camera_;
    std::string gridLabel_;  // empty without a grid
    // The background image as decoded, kept while its path and stamp stay,
    // and fitted to the settings' picture; empty without one.
    std::string imagePath_;
    FileStamp imageStamp_;
    Image image_;
    Image backdrop_;
    int frameMs_ = 33;
    bool started_ = false;
    bool ended_ = false;
    int next_ = 0;               // index of the next frame to step
    int current_ = -1;           // index of the last frame stepped
    bool currentInRun_ = false;  // the last frame stepped belongs to the run
    std::vector<hostkit::EventTransform> events_;
    size_t raised_ = 0;  // events raised so far
    int threads_ = -1;   // threads last given to the renderer
    // Entity to the index of the event that made it.
    std::unordered_map<kivQEntityRef*, int> makers_;
};

}  // namespace preview

#endif
