#include "support/fixture.h"

#include "platform/files.h"
#include "platform/gfx.h"
#include "platform/ports.h"
#include "state/globals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace k7q::test {

namespace fs = std::filesystem;

const ScreenRecorder::Frame* ScreenRecorder::FindRow(int row, const std::string& text) const {
    for (const auto& f : frames)
        if (f.con.RowText(row).find(text) != std::string::npos) return &f;
    return nullptr;
}

bool ScreenRecorder::Anywhere(const std::string& text) const {
    for (const auto& f : frames)
        for (int r = 1; r <= 25; ++r)
            if (f.con.RowText(r).find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ScreenRecorder::Errors() const {
    std::vector<std::string> out;
    std::string last;
    for (const auto& f : frames) {
        std::string text;
        if (f.con.At(24, 3).bg == 12 && f.con.At(24, 3).fg == 15) {
            text = f.con.RowText(24);
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
        }
        if (!text.empty() && text != last) out.push_back(text);
        last = text;
    }
    return out;
}

namespace {
std::vector<std::string> gRefusedNames;

int RefuseListedNames(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return std::find(gRefusedNames.begin(), gRefusedNames.end(), name) != gRefusedNames.end() ? EACCES : 0;
}
} // namespace

RefusedNames::RefusedNames(std::vector<std::string> names) {
    Set(std::move(names));
}

RefusedNames::~RefusedNames() {
    Set({});
}

void RefusedNames::Set(std::vector<std::string> names) {
    gRefusedNames = std::move(names);
    SetRefusedOpens(gRefusedNames.empty() ? nullptr : RefuseListedNames);
}

void ExpectTexts(const Console& con, const std::vector<Placed>& texts) {
    for (const auto& t : texts)
        EXPECT_EQ(con.RowText(t.row).substr(t.col - 1, t.text.size()), t.text)
            << "row " << t.row << ", column " << t.col;
}

namespace {
// The folders of a parameterised test's name ("Walks/SweepFaultTest" holds a slash) stay for
// the whole program, where its tests may keep what they share (the sweep's healthy walk), and
// go when the program ends.
void RemoveAtExit(const fs::path& dir) {
    static std::vector<fs::path> dirs;
    static const pid_t owner = ::getpid();
    if (dirs.empty())
        std::atexit([] {
            if (::getpid() != owner) return;
            std::error_code ec;
            for (const auto& d : dirs) fs::remove_all(d, ec);
        });
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
}
} // namespace

void K7qTest::SetUp() {
    oldCwd_ = fs::current_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process number at a fixed width: the folder's path, shown cut short on some screens
    // ("File saved: ...0005316-SweepTest..."), then keeps its length whatever number the
    // process got, so one run's screens match another's.
    char pid[16];
    std::snprintf(pid, sizeof pid, "%07d", static_cast<int>(::getpid()));
    const std::string name = std::string("k7q-") + pid + "-" + info->test_suite_name() + "-" + info->name();
    tmp = fs::temp_directory_path() / name;
    if (const size_t slash = name.find('/'); slash != std::string::npos)
        RemoveAtExit(fs::temp_directory_path() / name.substr(0, slash));
    fs::remove_all(tmp);
    progDir = tmp / "prog";
    cfgDir = tmp / "K7QConfig";
    fs::create_directories(progDir);
    fs::create_directories(cfgDir);
    // An installed program: the configuration directory holds the shipped files.
    for (const auto& f : fs::directory_iterator(fs::path(K7Q_DATA_DIR) / "config"))
        fs::copy_file(f.path(), cfgDir / f.path().filename());
    fs::current_path(tmp);

    ::setenv("K7Q_CONFIG", cfgDir.c_str(), 1);
    SetProgramDir(progDir.string());
    SetClock(&clock);
    // A graphics screen a previous test left open is forgotten, and tests never open windows.
    GfxReset();
    SetGfxBackend(GfxBackend::Offscreen);
    SetKeyboard(&keys);
    SetConsolePresenter(nullptr);
    SetEndProgramHandler([](int code) { throw ProgramEnded{code}; });
    TakeNotices(); // a notice a previous test left is not this test's
    unit_ = std::make_unique<sim::Unit>();
    unit_->SetTracing(true);
    SetPorts(unit_.get());

    IniGlobalVar();
    Con().Reset();
}

void K7qTest::TearDown() {
    // A test may have shown the console through a presenter of its own, or opened a screen
    // that keeps it: both die with the test, and the next test of the program, with this
    // fixture or without, must not call through them.
    GfxReset();
    SetConsolePresenter(nullptr);
    SetPorts(nullptr);
    SetKeyboard(nullptr);
    SetClock(nullptr);
    SetEndProgramHandler(nullptr);
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

void K7qTest::UseScenario(const std::string& json) {
    // A fresh unit starts a session: the program's clock starts again with the unit's, so
    // that keys, time-outs and device timing fall alike in every session of a test. Left
    // running, it would be ahead of the unit's, and keys would come by it alone, however
    // long the program's port work took.
    clock.Restart();
    unit_ = std::make_unique<sim::Unit>(sim::ParseScenario(json));
    unit_->SetTracing(true);
    SetPorts(unit_.get());
}

int K7qTest::ExpectEnd(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProgramEnded& e) {
        return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

void K7qTest::RunUntilKeysRunOut(const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "returned before the keys ran out";
    } catch (const NoMoreKeys&) {
    }
}

} // namespace k7q::test
