// Building and running the columns of a comparison.
#include "tools/preview/running/Comparison.h"

#include <ctype.h>

#include <algorithm>

#include "tools/preview/running/MemoryBudget.h"
#include "tools/preview/running/PreviewSession.h"

namespace preview {

namespace {

// True when `text` from `at` is a parameter name followed by '='.
bool NameAndEquals(const std::string& text, size_t at) {
    // `at` may equal the text's size, as after a trailing comma; both loops then stop at once and
    // the answer is false. The cast matters because isalnum is undefined for negative chars.
    size_t end = at;
    while (end < text.size() && (isalnum((unsigned char)text[end]) || text[end] == '_')) {
        ++end;
    }
    while (end < text.size() && text[end] == ' ') {
        ++end;
    }
    // Something must stand before the '=': in "a=1,=2" the comma starts no new assignment and
    // stays in the value of a.
    return end > at && end < text.size() && text[end] == '=';
}

// Only spaces are cut, not tabs. A text of spaces alone gives an empty one, which SplitVariant
// relies on to refuse a missing name.
std::string Trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

std::string VariantLabel(const std::vector<std::string>& assignments) {
    std::string label;
    for (const std::string& assignment : assignments) {
        // Each assignment must hold an '=', which SplitVariant guarantees. Only the name is
        // trimmed: "size =4" and "life=2" give the label "size=4, life=2".
        size_t equals = assignment.find('=');
        label += (label.empty() ? "" : ", ") + Trimmed(assignment.substr(0, equals)) + "=" +
                 assignment.substr(equals + 1);
    }
    return label;
}

std::string FileName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

size_t LongestRun(const Comparison& comparison) {
    // Without runs this returns 0, which is then no valid index.
    size_t longest = 0;
    for (size_t k = 0; k < comparison.runs.size(); ++k) {
        if (comparison.runs[k].frames.size() > comparison.runs[longest].frames.size()) {
            longest = k;
        }
    }
    return longest;
}

std::vector<std::string> SplitVariant(const std::string& text) {
    std::vector<std::string> assignments;
    size_t start = 0;
    // The loop goes one step past the end so that the last piece is closed by the same code. In
    // "a=1,2,b=3" the comma at 3 is followed by "2," and stays in the value; the one at 5 is
    // followed by "b=" and splits, giving "a=1,2" and "b=3".
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || (text[at] == ',' && NameAndEquals(text, at + 1))) {
            std::string piece = text.substr(start, at - start);
            size_t equals = piece.find('=');
            // An empty text makes one empty piece and is refused here too.
            if (equals == std::string::npos || Trimmed(piece.substr(0, equals)).empty()) {
                throw InputError("--variant " + text + ": expected NAME=VALUE[,NAME=VALUE...]");
            }
            assignments.push_back(piece);
            start = at + 1;
        }
    }
    return assignments;
}

std::vector<ComparisonColumn> ComparisonColumns(const PreviewSettings& settings,
                                                const ComparisonRequest& request) {
    std::vector<ComparisonColumn> columns;
    // The order is relied on elsewhere: index 0 is the run as set, the variants follow, and an
    // index above their count is a compared file.
    columns.push_back(ComparisonColumn{
        settings.effectPath.empty() ? "defaults" : FileName(settings.effectPath), settings});
    for (const std::string& variant : request.variants) {
        std::vector<std::string> assignments = SplitVariant(variant);
        ComparisonColumn column{VariantLabel(assignments), settings};
        // Added behind the run's own overrides, which stay in force for parameters the variant
        // does not name.
        column.settings.overrides.insert(column.settings.overrides.end(), assignments.begin(),
                                         assignments.end());
        columns.push_back(column);
    }
    for (const std::string& path : request.compared) {
        ComparisonColumn column{FileName(path), settings};
        column.settings.effectPath = path;
        columns.push_back(column);
    }
    return columns;
}

void CheckVariants(const PreviewSettings& settings, const ComparisonRequest& request) {
    if (request.variants.empty()) {
        return;
    }
    // One session serves all variants, since only whether each value is accepted counts here; the
    // runs themselves use other sessions.
    PreviewSession session(settings.modulePath);
    session.Configure(settings);
    for (const std::string& variant : request.variants) {
        for (const std::string& assignment : SplitVariant(variant)) {
            size_t equals = assignment.find('=');
            // The name loses its outer spaces, but the value is passed on exactly as written.
            hostkit::ParamWrite written = session.SetParam(Trimmed(assignment.substr(0, equals)),
                                                           assignment.substr(equals + 1));
            if (!written.ok) {
                throw InputError("--variant " + variant + ": " + written.error);
            }
        }
    }
}

int LongestEndMs(const std::vector<ComparisonColumn>& columns) {
    int longest = 0;
    for (const ComparisonColumn& column : columns) {
        // Each column's class as it will run, to read the life it gives.
        PreviewSession session(column.settings.modulePath);
        session.Configure(column.settings);
        int duration = 0;
        hostkit::ReadParam(session.Class(), "duration", &duration);
        longest = std::max(longest, ExpectedEndMs(column.settings, duration));
    }
    return longest;
}

std::string ComparedLabel(const std::string& effectPath, const Preview& first,
                          const Preview& compared) {
    std::string differs;
    // Parameters are paired by name, and one that only one of the runs has is left out. A file
    // fire.txt whose size alone differs gives "fire.txt: size=4".
    for (const ParamValue& value : compared.parameters) {
        for (const ParamValue& reference : first.parameters) {
            if (reference.name == value.name && reference.text != value.text) {
                differs += (differs.empty() ? "" : ", ") + value.name + "=" + value.text;
            }
        }
    }
    std::string name = FileName(effectPath);
    return differs.empty() ? name + ": the same" : name + ": " + differs;
}

Comparison RunComparison(const PreviewSettings& settings, const ComparisonRequest& request,
                         const ProgressFunction& progress) {
    // All checks come before the first run, so a bad variant or too much memory is refused before
    // time is spent on drawing.
    CheckSettings(settings);
    std::vector<ComparisonColumn> columns = ComparisonColumns(settings, request);
    CheckVariants(settings, request);
    // Every column's frames are kept and the outputs put them side by side:
    // as much as one run of frames twice as wide as all the columns, as long
    // as the longest column runs.
    PreviewSettings together = settings;
    // Three columns of width 200 are counted as one picture 1200 wide: 600 for the runs' own
    // frames and 600 for the joined ones.
    together.width = settings.width * 2 * (int)columns.size();
    CheckMemory(together, nullptr, RunLength{1000 / settings.fps, LongestEndMs(columns)});
    Comparison comparison;
    // Alpha is forced to full: 0x00203040 becomes 0xFF203040.
    comparison.background = settings.background | 0xFF000000u;
    const int count = (int)columns.size();
    for (int k = 0; k < count; ++k) {
        // Stays empty when the caller wants no progress, so the lambda never calls an empty
        // function.
        ProgressFunction step;
        if (progress) {
            step = [&progress, k, count](int timeMs, int endMs) {
                // Column 1 of 3 at 500 of 1000 ms reports 1500 of 3000.
                progress(k * endMs + timeMs, count * endMs);
            };
        }
        comparison.runs.push_back(RunPreview(columns[(size_t)k].settings, step));
        // With two variants, columns 0 to 2 keep their labels and 3 onward are compared files.
        // Their label needs the parameters read back from the run, so the run must be pushed first
        // for back() to be this column's.
        const bool compared = (size_t)k > request.variants.size();
        comparison.labels.push_back(compared ? ComparedLabel(columns[(size_t)k].settings.effectPath,
                                                             comparison.runs.front(),
                                                             comparison.runs.back())
                                             : columns[(size_t)k].label);
    }
    return comparison;
}

}  // namespace preview
