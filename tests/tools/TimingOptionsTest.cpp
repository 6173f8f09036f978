// explode-preview's time options as a user gives them: --at shows the frame
// of a full run not after each age, whatever the fps; --every and --schedule
// raise the events at their times; bad values are refused with status 2.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace {

using TimingOptions = test::ToolTest;

const std::string FIREBALL = std::string(KIV_EXAMPLES_DIR) + "/fireball.txt -r 32x24";

TEST_F(TimingOptions, AtShowsTheLastFrameNotAfterTheAge) {
    struct Case {
        int fps;
        const char* frame;  // written by the same run
        const char* time;   // the frame's own time, told on stderr
    };
    for (const Case& c : {Case{30, "frames/frame-0003.png", "the frame at 99 ms"},
                          Case{60, "frames/frame-0006.png", "the frame at 96 ms"},
                          Case{25, "frames/frame-0002.png", "the frame at 80 ms"}}) {
        SCOPED_TRACE(c.fps);
        test::ToolRun run = RunTool(FIREBALL + " --fps " + std::to_string(c.fps) +
                                    " --at 100 --no-gif -o at.png --frames frames");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("--at 100 ms: " + std::string(c.time)), std::string::npos)
            << run.err;
        // One age without a GIF: the sheet is that frame's picture alone.
        EXPECT_TRUE(ReadBytes(PathOf("at.png")) == ReadBytes(PathOf(c.frame)));
    }
    // Several ages, or a GIF beside, make a sheet of labelled cells.
    test::ToolRun sheet = RunTool(FIREBALL + " --at 500,100 -o sheet.png --gif anim.gif");
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_NE(sheet.err.find("--at 500 ms: the frame at 495 ms"), std::string::npos);
    EXPECT_NE(sheet.err.find("--at 100 ms: the frame at 99 ms"), std::string::npos);
    EXPECT_FALSE(ReadBytes(PathOf("sheet.png")) == ReadBytes(PathOf("at.png")));
}

// The first time each entity is drawn, from a trace.
std::map<int, int> FirstDrawn(const std::string& trace) {
    std::map<int, int> first;
    std::istringstream lines(trace);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        if (fields.size() > 2) {
            first.emplace(std::stoi(fields[2]), std::stoi(fields[1]));
        }
    }
    return first;
}

TEST_F(TimingOptions, EveryAndScheduleRaiseTheEventsAtTheirTimes) {
    const std::string flash = std::string(KIV_EXAMPLES_DIR) + "/flash.txt -r 16x16 --fps 20 " +
                              "--no-sheet --no-gif --trace -";
    test::ToolRun every = RunTool(flash + " -n 3 --every 150");
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(FirstDrawn(every.out), (std::map<int, int>{{0, 0}, {1, 150}, {2, 300}}));
    // Times between frames wait for the next frame; the schedule sets -n.
    test::ToolRun schedule = RunTool(flash + " --schedule 0,0,120");
    ASSERT_EQ(schedule.status, 0) << schedule.err;
    EXPECT_EQ(FirstDrawn(schedule.out), (std::map<int, int>{{0, 0}, {1, 0}, {2, 150}}));
}

TEST_F(TimingOptions, BadValuesAreRefusedWithStatus2) {
    const std::vector<test::RefusedRun> cases = {
        {"--at -5", "--at -5: expected times in whole milliseconds"},
        {"--at 100,,200", "--at 100,,200: expected times"},
        {"--at 1.5", "--at 1.5: expected times"},
        {"--at 100,99999", "--at 99999 ms is after the run, whose last frame is at"},
        {"--every 0 -n 3", "--every 0: expected 1 ms or more"},
        {"--every -100 -n 3", "--every -100: expected 1 ms or more"},
        {"--every 100", "--every needs two events or more (-n)"},
        {"--every 2000000 -n 3", "--every 2000000 with 3 events ends after 3600000 ms"},
        {"--every 100 -n 2 --schedule 0,100", "--every and --schedule both set"},
        {"--schedule 0,300,100", "event times must not decrease: 100 ms follows 300 ms"},
        {"--schedule 0,-1", "--schedule 0,-1: expected times"},
        {"--schedule 0,100 -n 3", "--schedule has 2 times for -n 3 events"},
        {"--schedule 0,3600001", "event time 3600001 ms is not possible"},
        {"--frame-all --no-frame-all", "--frame-all and --no-frame-all contradict"},
    };
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ToolRun run = RunTool(FIREBALL + " -o sheet.png --gif anim.gif " + c.arguments);
        test::ExpectRefused(run, 2, c.message);
        EXPECT_EQ(FolderContents(), std::set<std::string>());
    }
}

}  // namespace
