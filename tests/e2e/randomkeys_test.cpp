// A technician's random keys deep into the menus of a unit whose hardware fails: a module
// that stops answering, a transceiver whose busy flag sticks, interface boards that are
// silent or send stray bytes, a power PIC whose transmitter sticks, a firmware list that is
// missing. Whatever the key, it costs at most a few messages, and every message takes its key.
#include "e2e/shipped_unit.h"
#include "platform/keyboard.h"
#include "platform/time.h"
#include "state/globals.h"
#include "support/fixture.h"

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

namespace k7q::test {
namespace {

// Passes keys on and counts the messages each key of the technician's brings: the messages
// shown from one key taken at a prompt until the next.
class CountingKeys : public Keyboard {
public:
    explicit CountingKeys(Keyboard& inner) : inner_(inner) {}
    std::string Inkey() override {
        std::string k = inner_.Inkey();
        if (!k.empty() && !InMessageWait()) {
            Close();
            last_ = k;
            start_ = MessageWaits();
            startUs_ = NowUs();
            ++actions_;
        }
        return k;
    }
    bool KeyWaiting() override { return inner_.KeyWaiting(); }
    std::string PeekKey() override { return inner_.PeekKey(); }
    bool Exhausted() override { return inner_.Exhausted(); }
    bool Held(int scan) override { return inner_.Held(scan); }

    void Close() {
        if (last_.empty()) return;
        const uint64_t n = MessageWaits() - start_;
        if (n > worst_) {
            worst_ = n;
            worstKey_ = last_;
            worstAt_ = actions_;
            worstFromUs_ = startUs_;
            worstToUs_ = NowUs();
        }
    }
    uint64_t worst_ = 0;
    std::string worstKey_;
    int worstAt_ = 0;
    uint64_t worstFromUs_ = 0, worstToUs_ = 0;
    int actions_ = 0;

private:
    Keyboard& inner_;
    std::string last_;
    uint64_t start_ = 0;
    uint64_t startUs_ = 0;
};

// The error messages shown between two times, each showing once.
std::string MessagesBetween(const ScreenRecorder& rec, uint64_t fromUs, uint64_t toUs) {
    std::string out, last;
    for (const auto& f : rec.frames) {
        if (f.us < fromUs || f.us > toUs) continue;
        std::string row = f.con.At(24, 3).bg == 12 ? f.con.RowText(24) : "";
        row.erase(row.find_last_not_of(' ') + 1);
        if (!row.empty() && row != last) out += "\n  " + row;
        last = row;
    }
    return out;
}

class RandomKeysTest : public ShippedUnitTest {};

// Keys at random from every key of the menus but those that end the program (Q at the
// main menu, Home at a message) or reach the operating system.
std::vector<std::string> RandomKeys(unsigned seed, int n) {
    std::vector<std::string> alphabet;
    for (char c : std::string("0123456789ABCDEFGHIJKLMNOPRSTUVWXYZabcdefghijklmnoprstuvwxyz-./?*+ \r"))
        alphabet.emplace_back(1, c);
    for (int i = 0; i < 6; ++i) alphabet.push_back(KeyEsc);
    for (const std::string& k : {KeyF1, KeyF2, KeyF3, KeyF4, KeyF5, KeyF6, KeyF7, KeyF8, KeyF9, KeyF10, KeyUp,
                                 KeyDown, KeyLeft, KeyRight, KeyPgUp, KeyPgDn})
        alphabet.push_back(k);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(alphabet[pick(gen)]);
    return out;
}

// A unit with its faults, the seeds whose keys reach deep into the menus in a few seconds
// each, and a key that answers a start-up message before them.
struct FaultyUnit {
    const char* name;
    std::function<void(nlohmann::json&)> faults;
    std::vector<unsigned> seeds;
    bool startUpMessage;
};

const FaultyUnit kFaultyUnits[] = {
    {"failing modules and interface boards",
     [](nlohmann::json& sc) {
         // Start-up is over before module 2 stops answering.
         sc["modules"]["slots"]["2"] = {{"ack_stops_after_ms", 40000}};
         sc["modules"]["slots"]["5"]["xcvr"] = {{"busy_stuck", true}};
         sc["ifboards"]["slots"]["1"] = {{"stray_bytes", 3}};
         sc["ifboards"]["slots"]["3"] = {{"silent", true}};
     },
     {2u, 3u},
     false},
    // A power PIC that started its module by itself and then hears nothing the program
    // sends: the start-up says so, and its module is not detected.
    {"a power PIC's transmitter stuck",
     [](nlohmann::json& sc) {
         sc["power_pics"]["slots"]["3"] = {{"tx_stuck", true}, {"start_on", true}};
     },
     {2u},
     true},
};

TEST_F(RandomKeysTest, NoKeyCostsMoreThanAFewMessagesOnAFailingUnit) {
    // The firmware files are installed, their list is not: every screen that looks a board's
    // firmware up, verifies or flashes meets the missing list.
    std::filesystem::create_directories(progDir / "PIC");
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(K7Q_DATA_DIR) / "PIC"))
        if (f.path().extension() == ".hex")
            std::filesystem::copy_file(f.path(), progDir / "PIC" / f.path().filename());
    for (const FaultyUnit& u : kFaultyUnits) {
        std::ifstream in(std::string(K7Q_DATA_DIR) + "/sim/default.json");
        auto sc = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
        u.faults(sc);
        for (unsigned seed : u.seeds) {
            SCOPED_TRACE(std::string(u.name) + ", seed " + std::to_string(seed));
            UseScenario(sc.dump());
            unit().SetTracing(false); // a long session's port trace would fill the memory
            constexpr int kKeys = 600;
            const auto random = RandomKeys(seed, kKeys);
            keys.Clear();
            // The random keys start once the start-up is over, so that they reach the menus
            // rather than its banner and its notices.
            uint64_t first = NowUs() + 30 * kSec;
            if (u.startUpMessage) {
                keys.Type("\r", first);
                first += 15 * kSec;
            }
            for (int i = 0; i < kKeys; ++i) keys.Type(random[i], first + i * kSec / 2);

            CountingKeys counting(keys);
            SetKeyboard(&counting);
            // Some keys end the program as they are meant to (an empty hexadecimal entry,
            // F10 at a continue prompt, ...): the technician starts it again on the same unit.
            int runs = 0;
            for (; runs < 20 && !keys.Exhausted(); ++runs) RunProgram();
            SetKeyboard(&keys);
            counting.Close();

            EXPECT_GT(counting.actions_, kKeys * 3 / 4) << "the keys reached the menus";
            EXPECT_TRUE(keys.Exhausted()) << runs << " runs";
            // At most one message for each device that fails: a key that configures every
            // board (6) meets the module that stopped, both faulty boards and the missing
            // image path.
            EXPECT_LE(counting.worst_, 4u)
                << "key " << counting.worstAt_ << " ('" << counting.worstKey_
                << "'):" << MessagesBetween(rec, counting.worstFromUs_, counting.worstToUs_);
        }
    }
}

} // namespace
} // namespace k7q::test
