// The terminal's input read as it arrives: keys typed while nobody asks for one are the keys
// typed, each when it was typed.
#include "platform/terminput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace k7q {
namespace {

using namespace std::chrono_literals;

// A pipe standing for the terminal: the test writes what the terminal would send.
class TermInputTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(fds_), 0);
        std::string error;
        ASSERT_TRUE(input_.Start(fds_[0], error)) << error;
    }
    void TearDown() override {
        input_.Stop();
        for (int fd : fds_) close(fd);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (TermKey k; input_.Take(k);) keys.push_back(k.key);
        return keys;
    }

    int fds_[2] = {-1, -1};
    TermInput input_;
};

// Nobody reads keys while they are typed (the program is detecting the unit): typed apart
// they are still apart, and a sequence written at once is still one key.
TEST_F(TermInputTest, KeysTypedApartWhileNobodyAsksStayApart) {
    Send("\x1b");
    std::this_thread::sleep_for(300ms);
    Send("7");
    std::this_thread::sleep_for(300ms);
    Send("\x1b");
    std::this_thread::sleep_for(300ms);
    Send("O");
    std::this_thread::sleep_for(300ms);
    Send("r");
    Send("\x1bOr"); // the keypad's 2
    std::this_thread::sleep_for(50ms);
    input_.Settle();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"\x1b", "7", "\x1b", "O", "r", "2"}));

    // Stopped, nothing reads the terminal any more.
    input_.Stop();
    Send("q");
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    EXPECT_EQ(read(fds_[0], &c, 1), 1);
    EXPECT_EQ(c, 'q');
}

// Esc held down sends its ESC again every 33 ms: each read of the keys still returns, at the
// latest when the Esc it began with was due, and the keys are Esc keys.
TEST_F(TermInputTest, HeldEscNeverHoldsTheRead) {
    std::thread held([this] {
        for (int i = 0; i < 30; ++i) {
            Send("\x1b");
            std::this_thread::sleep_for(33ms);
        }
    });
    std::vector<std::string> keys;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        input_.Settle();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
        for (const std::string& k : Keys()) keys.push_back(k);
        std::this_thread::sleep_for(5ms);
    }
    held.join();
    input_.Settle();
    for (const std::string& k : Keys()) keys.push_back(k);
    // Under load two repeats may be read at once, as Alt+Esc: most still come.
    EXPECT_GE(keys.size(), 10u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "\x1b"), static_cast<long>(keys.size()));
}

} // namespace
} // namespace k7q
