// One run on the reference host from time 0: the events raised on their
// schedule, the world's frames stepped one by one and drawn when asked, and
// where the run stands, as one of four states.
#ifndef PREVIEW_HOST_RUN_H
#define PREVIEW_HOST_RUN_H

#include <stddef.h>

#include <vector>

#include "tools/hostkit/Events.h"
#include "tools/preview/running/DrawCapture.h"
#include "tools/preview/running/PreviewSettings.h"

class kivObjClass;

namespace preview {

class HostRun {
public:
    enum class State {
        STALE,       // no run, or one of other settings or another class: start one
        RUNNING,     // stepped up to Current() (-1: no frame yet); more may follow
        LAST_FRAME,  // the frame stepped last is the run's last
        PAST_END,    // the world was stepped one frame past the run's end
    };

    // The world, the kernel's clock and random source and the recorded draws
    // back to their start, for a run of `objClass` with these settings and
    // frames of `frameMs`; RUNNING.
    void Start(kivObjClass* objClass, const PreviewSettings& settings, int frameMs);
    // The run goes STALE: the settings or the class it was made with changed.
    void Forget() { state_ = State::STALE; }
    // Steps the next host frame, raising the events due by its time, and
    // with `draw` draws it. False when that frame is past the run's end, or
    // the run has ended or is STALE already.
    bool Step(bool draw);
    // Draws the frame the world holds again, in place of its recorded
    // draws; the effect's drawing changes no state, so it draws the same.
    void Redraw();

    State Now() const { return state_; }
    bool Ended() const { return state_ == State::LAST_FRAME || state_ == State::PAST_END; }
    // Index of the frame stepped last; -1 before the first.
    int Current() const { return current_; }
    // True when the world holds frame `index` of this run, drawn or not.
    bool Holds(int index) const {
        return (state_ == State::RUNNING || state_ == State::LAST_FRAME) && current_ == index;
    }
    const std::vector<hostkit::EventTransform>& Events() const { return events_; }
    // The draws of the frame drawn last, each with the event that made it.
    std::vector<DrawCall> Draws() const { return capture_.Draws(); }

private:
    void RaiseDue(int timeMs);
    bool Pending() const;

    State state_ = State::STALE;
    kivObjClass* objClass_ = nullptr;  // not owned
    std::vector<hostkit::EventTransform> events_;
    std::vector<int> scheduleMs_;  // empty: every event at time 0
    int limitMs_ = 0;
    int frameMs_ = 33;
    // Without a schedule, or with one and no length, the run ends once its
    // entities are gone; with both it lasts its length.
    bool endsWhenGone_ = true;
    size_t raised_ = 0;  // events raised so far
    int current_ = -1;
    DrawCapture capture_;
};

}  // namespace preview

#endif
