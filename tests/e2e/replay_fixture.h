// Key sessions on the shipped unit replayed from the main menu, every message answered at
// once: the program directory as installed (the test images, the update package, the
// interface boards' firmware and the chips' register sets) and every message recorded with
// the technician's action it fell in.
#pragma once

#include "e2e/answerer.h"
#include "e2e/shipped_unit.h"
#include "support/actionmsgs.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace k7q::test {

class ReplayFixture : public ShippedUnitTest {
protected:
    void SetUp() override {
        ShippedUnitTest::SetUp();
        msgs.notices = true;
        for (const char* d : {"Test_3G_TSD", "Test_fpll_3G", "Test_fpll_6G", "Test_fpll_12G", "Test_fpll_xG"})
            std::filesystem::copy(std::filesystem::path(K7Q_DATA_DIR) / d, progDir / d,
                                  std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / "UpdateFpga_T9B.tar.gz",
                                   progDir / "Test_fpll_xG" / "upd_T9B.tar.gz");
        std::ofstream(cfgDir / "K7QCfg.cfg", std::ios::binary) << "@CODECSUBDIR:Sz:.\\Test_fpll_xG\r\n";
        // The interface boards' firmware and the GS chips' register sets, as installed.
        std::filesystem::copy(std::filesystem::path(K7Q_DATA_DIR) / "PIC", progDir / "PIC",
                              std::filesystem::copy_options::recursive);
        for (const char* f : {"GS121xx.dat", "GS122xx.dat", "Qz27tID.dat"})
            std::filesystem::copy_file(std::filesystem::path(K7Q_DATA_DIR) / f, progDir / f);
    }
    // The shipped scenario with a change.
    void Use(const std::function<void(nlohmann::json&)>& change) {
        UseShipped(change);
        SetConsolePresenter(&msgs);
    }
    // Runs the program on the keys and quits at the end; the keys of the script with the
    // messages each one cost.
    std::vector<Answerer::Action> Session(const std::vector<std::pair<double, std::string>>& script,
                                          const std::function<void(const std::string&)>& onKey = {}) {
        msgs.noticesAfter = ActionKeys();
        return AnsweredSession(script, onKey);
    }
    // Every error message with the technician's action it fell in, timed ones included.
    ActionRecorder msgs;
    static std::string Show(const Answerer::Action& a) {
        std::string t = "after key \"" + a.key + "\":";
        for (const auto& m : a.messages) t += "\n  " + m;
        return t;
    }
};

} // namespace k7q::test
