// The run's frames on the host. The events of time 0 are raised before the
// first frame, whose update ages nothing; later ones after their frame's
// update, so that each is drawn at age 0 in the frame it is raised in.
#include "tools/preview/running/HostRun.h"

#include "host/reference/RefHost.h"

namespace preview {

namespace {

std::vector<hostkit::EventTransform> EventsOf(const PreviewSettings& settings) {
    if (settings.layout == EventLayout::Scatter) {
        return hostkit::EventScatter(settings.events, settings.box, settings.seed);
    }
    return hostkit::EventRow(settings.events, settings.spacing);
}

}  // namespace

void HostRun::Start(kivObjClass* objClass, const PreviewSettings& settings, int frameMs) {
    // The class's shader and model stay: only the world and the kernel's
    // clock and random source go back to their start.
    ref::WorldReset();
    ref::KernelReset();
    ref::RandomSeed(settings.seed);
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
    objClass_ = objClass;
    events_ = EventsOf(settings);
    scheduleMs_ = settings.scheduleMs;
    limitMs_ = RunLimitMs(settings);
    frameMs_ = frameMs;
    endsWhenGone_ = settings.scheduleMs.empty() || settings.lengthMs == 0;
    raised_ = 0;
    current_ = -1;
    capture_.Clear();
    state_ = State::RUNNING;
}

bool HostRun::Pending() const {
    if (raised_ >= events_.size()) {
        return false;
    }
    return scheduleMs_.empty() || scheduleMs_[raised_] <= limitMs_;
}

void HostRun::RaiseDue(int timeMs) {
    std::vector<int> made;
    while (raised_ < events_.size() && (scheduleMs_.empty() || scheduleMs_[raised_] <= timeMs)) {
        uint64_t before = ref::WorldCreatedCount();
        hostkit::RaiseEvent(objClass_, events_[raised_]);
        if (ref::WorldCreatedCount() > before) {
            made.push_back((int)raised_);
        }
        ++raised_;
    }
    capture_.MadeBy(made);
}

void HostRun::Redraw() {
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
    ref::WorldRender();
}

bool HostRun::Step(bool draw) {
    if (state_ != State::RUNNING) {
        return false;
    }
    const int index = current_ + 1;
    const int timeMs = index * frameMs_;
    if (index == 0) {
        RaiseDue(0);
        ref::TimerSetFrameTime(0);
    }
    // The world's frame taken apart (TimerBeginFrame, updates, renders) so
    // that a frame can go undrawn.
    ref::TimerBeginFrame();
    ref::WorldUpdate();
    if (index > 0) {
        RaiseDue(timeMs);
    }
    if (draw) {
        Redraw();
    }
    ref::TimerSetFrameTime((uint32_t)frameMs_);
    current_ = index;
    const bool gone = endsWhenGone_ && ref::WorldEntityCount() == 0 && !Pending();
    // The first frame is kept even with nothing in it.
    if (gone && index > 0) {
        state_ = State::PAST_END;
        return false;
    }
    state_ = gone || timeMs + frameMs_ > limitMs_ ? State::LAST_FRAME : State::RUNNING;
    return true;
}

}  // namespace preview
