// One editing session (a browser tab): the open effect file, the view, the
// edits, and the worker processes that hold the plug-in: B, the settings
// being edited, and A, the pinned settings of a comparison. Each operation
// answers with a Reply, which the server sends as it is; the server holds
// the session's lock around each call. The history of edits is the page's:
// the session holds only the values the module took.
#ifndef STUDIO_SESSION_H
#define STUDIO_SESSION_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/explode-studio/ParamKinds.h"
#include "tools/explode-studio/StudioView.h"
#include "tools/explode-studio/WorkerProcess.h"
#include "tools/explode-studio/Workspace.h"
#include "tools/hostkit/EffectFile.h"

namespace studio {

// What every session shares: where the module, the workers and the files are.
struct SessionContext {
    std::string modulePath;
    std::string workerProgram;  // started as `workerProgram --worker --module modulePath`
    const Workspace* workspace = nullptr;
    Offers offers;
    int deadlineMs = 0;            // a worker's longest answer: StudioOptions::deadlineMs
    size_t workerMemoryBytes = 0;  // each worker's limit; 0: none
};

// An answer to a request: JSON, or bytes of a content type.
struct Reply {
    int status = 200;
    nlohmann::json json;
    std::string bytes;  // sent instead of the JSON when contentType is set
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply ErrorReply(int status, const std::string& message);

// A flipbook's cell side and frame count, the preview's options of the same
// names (0: its defaults); the other exports take none.
struct ExportOptions {
    int flipbookCell = 0;
    int flipbookFrames = 0;
};

class Session {
public:
    Session(std::string id, const SessionContext& context);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the worker on `effect` (a workspace path; empty: the defaults).
    Reply Start(const std::string& effect);
    // The session as it is; the files are looked at (a stat each), no
    // worker is asked or configured.
    Reply State();
    Reply Restart();
    // body {name, value[, frame: {age, format}][, write]}: with `frame`, the
    // worker starts on that frame of side B at once, before it is asked
    // for; `write` numbers the write for a frame asked for with it.
    Reply SetParam(const nlohmann::json& body);
    // Holds `lock` (of `mutex`) until the write numbered `write` has been
    // taken or refused, for at most `bound`: a frame asked for together
    // with a write is drawn of its value.
    void AwaitWrite(std::unique_lock<std::mutex>* lock, long long write,
                    std::chrono::milliseconds bound);
    Reply SetView(const nlohmann::json& body);
    // side 'A' (pinned) or 'B' (current); format "rgba", "deflate" or
    // "png" (FrameBytes.h). A model file or background image changed on
    // disk is read again first.
    Reply Frame(int age, char side, const std::string& format);
    // B's curves, sampled by its worker when its version has moved on.
    Reply Curves();
    Reply Pin();
    Reply Swap();
    Reply Unpin();
    Reply Open(const nlohmann::json& body);
    Reply Save(const nlohmann::json& body);
    Reply Reload(const nlohmann::json& body);
    Reply Export(const std::string& kind, const ExportOptions& options = ExportOptions());

    std::mutex mutex;
    std::chrono::steady_clock::time_point lastUsed;

private:
    std::condition_variable writeHeard_;
    long long lastWrite_ = 0;  // the highest write number heard

    struct Param {
        std::string name;
        int type = 0;
        std::string text;
    };
    // One worker and the settings it holds.
    struct Side {
        std::unique_ptr<WorkerProcess> worker;
        std::vector<std::pair<std::string, std::string>> edits;  // name, text as given
        std::vector<Param> params;
        nlohmann::json warnings = nlohmann::json::array();
        nlohmann::json curves;  // the first explosion's, sampled through the host; null: not yet
        long long curvesVersion = 0;  // moved on by every change absorbed
        int runEndMs = 0;
        int frameMs = 33;
        // A frame request sent ahead of its asking (FrameAhead), whose
        // answer is still to be read; null: none.
        nlohmann::json ahead;
    };
    // A file the picture is made from whose check on disk failed.
    struct FileError {
        std::string file;  // as the effect or the view names it; empty: none
        std::string error;
    };

    bool Launch(Side* side, Reply* failure);
    // Sends a request to a side's worker; false with the reply to send.
    bool Call(Side* side, const nlohmann::json& request, const std::string& doing,
              nlohmann::json* answer, std::string* body, Reply* failure);
    // The worker reads the open file itself, then takes the overrides.
    bool Configure(Side* side, const std::vector<std::pair<std::string, std::string>>& overrides,
                   const std::string& doing, Reply* failure);
    // Sends `request` without waiting: the next Call of that side reads
    // its answer, and takes it when it asks the same.
    void FrameAhead(Side* side, const nlohmann::json& request);
    // The worker's answer to the last request sent, as Call reads it.
    bool Receive(Side* side, const std::string& doing, nlohmann::json* answer, std::string* body,
                 Reply* failure);
    bool WorkerFailed(Side* side, const WorkerFailure& why, const std::string& doing,
                      Reply* failure);
    void Absorb(Side* side, const nlohmann::json& answer);
    bool WriteParam(const std::string& name, const std::string& text, Reply* failure);
    // Whether the open file is still as it was read: a stat, nothing is sent.
    void NoticeEffectChange();
    // The open file is no longer on disk (deleted, or moved away).
    bool EffectGone() const;
    // The preview's warnings, and one for a sprite wider than the view.
    nlohmann::json Warnings() const;
    // The parameters whose value in the file on disk is not the session's.
    nlohmann::json DiskDiffers();
    // The model file (as the effect names it) and the background image that
    // changed on disk and are read again before the next frame.
    std::vector<std::string> ChangedFiles() const;
    bool ModelChanged() const;
    FileStamp ImageStamp() const;
    bool ImageChanged() const;
    // Reads a changed model file or background image into the workers;
    // a failure is kept to be reported in the State.
    void TakeFileChanges();
    // Every parameter's text as the edits gave it or as the class reports it:
    // settings that a fresh class takes to the same values.
    std::vector<std::pair<std::string, std::string>> FullOverrides(const Side& side) const;
    std::string TextOf(const Side& side, const std::string& name) const;
    std::string EffectPath() const;
    std::string ModelAbsolute() const;
    // The effect file at `path` read and parsed; a failure is the reply.
    bool ReadEffect(const std::string& path, hostkit::EffectFile* effect, FileStamp* stamp,
                    Reply* failure);
    bool CheckImage(const std::string& path, FileStamp* stamp, Reply* failure) const;
    bool SendView(const View& view, Reply* failure);
    void MarkSaved();
    // The parameters' texts as the file just opened gives them.
    void TakeDefaults();

    std::string id_;
    const SessionContext& context_;
    View view_;
    std::string effect_;  // workspace path of the open file; empty: none
    FileStamp effectStamp_;
    int linesNotKept_ = 0;  // the open file's, when last read
    FileStamp modelStamp_;  // the model file's, when last read
    FileStamp modelTried_;  // the model file's, when reading it again was refused
    FileStamp imageStamp_;  // the background image's, when last checked
    FileError modelError_;
    FileError imageError_;
    bool diskChanged_ = false;
    Side edited_;             // B: the settings being edited
    Side pinned_;             // A: the settings pinned for a comparison
    bool comparing_ = false;  // pinned_ holds a worker
    // Curves versions are the session's, so that a swap or a new worker moves them on.
    long long lastCurvesVersion_ = 0;
    std::vector<std::pair<std::string, std::string>> saved_;  // name, text when last saved or read
    std::vector<std::string> defaults_;                       // texts when the file was opened
    bool failed_ = false;
    std::string failure_;
    std::string failedDoing_;
};

}  // namespace studio

#endif
