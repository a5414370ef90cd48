/*
 * Simulates a module's power controller and the serial line in front of it, without a thread or
 * timer of its own. Register accesses and state queries first call CatchUp, which plays the
 * characters due by the unit's present time. Those bound for the controller go through Deliver to
 * the application or the boot loader, whose replies are queued with future arrival times and land
 * in the receive FIFO when due. Commands act at the arrival time of their character rather than at
 * the time of the call, so how often the host polls does not shift the timing.
 */
#include "sim/powerpic.h"
#include "sim/writedigest.h"

#include "sim/unit.h"
#include "sim/wander.h"

#include <algorithm>
#include <cmath>

namespace k7q::sim {

namespace {
constexpr uint8_t kEsc = 0x1B;
// Stands for the time of an empty queue; being later than any present time, it ends the loop in
// CatchUp.
constexpr uint64_t kNever = UINT64_MAX;

// LoaderByte recognises a command by its name and then waits for exactly payload more bytes. For
// WRITE that is 2 address bytes and 32 words of 2 bytes, 66 in all.
struct LoaderCmd {
    const char* name;
    size_t payload;
};
// The boot loader's commands after ESC, with the bytes that follow the name.
constexpr LoaderCmd kLoaderCmds[] = {{"G", 0}, {"V", 0}, {"R", 2}, {"ERASE", 2}, {"WRITE", 2 + 2 * 32}};

constexpr float kRailNominal[7] = {0.90f, 0.95f, 1.03f, 1.35f, 1.8f, 3.0f, 5.0f};
constexpr float kRailOff = 0.015f;

// 0.95 V gives 194.56, rounded to 195. 5 V gives 1024, one more than 10 bits hold, hence the cap
// at 1023.
int RailCode(float volts) {
    return std::min(1023, static_cast<int>(std::lround(volts * 1024.0f / 5.0f)));
}
} // namespace

PowerPic::PowerPic(const Unit& unit, const PowerPicScenario& sc, int charUs)
    : unit_(unit), sc_(sc), charUs_(charUs) {
    for (int a = 0; a < kWords; ++a)
        flash[a] = a < kBootRowsEnd ? 0x1000 + a : a < 0x800 ? 0x2000 + a : kErased;
    // A module found on counts as one switch-on, and bootAt_ 0 makes it booted from the first
    // call, without the scenario's boot delay.
    if (sc_.startOn && !sc_.silent && !sc_.neverBoots && sc_.bootAfterCycles == 0) {
        powerOns = 1;
        flags_ = kAllOn | kRunCY | kEnVIO | kEnVCore;
        bootOk_ = true;
        bootAt_ = 0;
    }
}

// Plays every event on the line up to the unit's present time, in time order.
void PowerPic::CatchUp() {
    const uint64_t now = unit_.NowUs();
    for (;;) {
        const uint64_t tPic = toPic_.empty() ? kNever : toPic_.front().at;
        const uint64_t tHost = toHost_.empty() ? kNever : toHost_.front().at;
        if (std::min(tPic, tHost) > now) break;
        // On equal times the character for the host lands first. Both queues are in time order, so
        // comparing their front entries is enough to find the next event.
        if (tHost <= tPic) {
            const uint8_t b = toHost_.front().byte;
            toHost_.pop_front();
            if (static_cast<int>(rxFifo_.size()) >= kRxFifo)
                overflow_ = true;
            else
                rxFifo_.push_back(b);
        } else {
            const Timed t = toPic_.front();
            // Taken off the queue before Deliver, because a status command comes back into CatchUp
            // through RailCodes and would otherwise play the same character again.
            toPic_.pop_front();
            Deliver(t.byte, t.at);
        }
    }
}

int PowerPic::ReadReg(int reg) {
    CatchUp();
    switch (reg) {
    case 0:
        return (sc_.txStuck || unit_.NowUs() < txFreeAt_) ? 2 : 0;
    case 1:
        // The FIFO limit of 127 keeps the count within bits 0-6, clear of the overflow bit.
        return static_cast<int>(rxFifo_.size()) | (overflow_ ? 0x80 : 0);
    case 2:
        return framingError;
    case 3: {
        if (rxFifo_.empty()) return 0;
        const uint8_t b = rxFifo_.front();
        rxFifo_.pop_front();
        return b;
    }
    default:
        return 0xFF;
    }
}

void PowerPic::WriteReg(int reg, int value) {
    CatchUp();
    const uint64_t now = unit_.NowUs();
    switch (reg) {
    case 0: {
        // toPic_ holds the character being shifted out as well as the waiting ones, so all of them
        // count against the 128.
        if (static_cast<int>(toPic_.size()) + stuckTx_ >= kTxFifo) return;
        // A stuck transmitter keeps its characters: they fill the FIFO and never go out.
        if (sc_.txStuck) {
            ++stuckTx_;
            break;
        }
        // A character starts when the one before it has ended, or now on an idle line. Two written
        // at 1000 us with the default 87 us end at 1087 and 1174.
        const uint64_t end = std::max(now, txFreeAt_) + charUs_;
        txFreeAt_ = end;
        toPic_.push_back({end, static_cast<uint8_t>(value)});
        break;
    }
    case 1:
        if (value == 0x81) {
            rxFifo_.clear();
            overflow_ = false;
        }
        break;
    case 2:
        if (value & 1) framingError = 0;
        // CatchUp has already delivered what was due, so only characters still under way are
        // dropped. With txFreeAt_ set to now, the next one starts at once.
        if (value & 2) {
            toPic_.clear();
            stuckTx_ = 0;
            txFreeAt_ = now;
        }
        break;
    default:
        break;
    }
}

bool PowerPic::Powered() {
    CatchUp();
    return flags_ & kRunPSU;
}

bool PowerPic::Booted() {
    CatchUp();
    // The boot timer is only compared here; nothing fires when it runs out. Losing RunCY or one of
    // the supplies makes this false at once.
    return (flags_ & kAllOn) == kAllOn && (flags_ & kRunCY) && bootOk_ && unit_.NowUs() >= bootAt_;
}

int PowerPic::Flags() {
    CatchUp();
    return flags_;
}

bool PowerPic::InBootLoader() {
    CatchUp();
    return loader_;
}

std::array<int, 7> PowerPic::RailCodes() {
    CatchUp();
    const bool psu = flags_ & kRunPSU;
    const bool on[7] = {psu, psu, (flags_ & kRunFPGA) != 0, (flags_ & kRunDDR) != 0, psu, psu, psu};
    std::array<int, 7> codes{};
    for (int r = 0; r < 7; ++r) {
        float v = kRailNominal[r];
        // The scenario's voltage is applied after the Vcore choice and so overrides it; a negative
        // entry leaves the rail alone. Neither shows while the rail is off.
        if (r == 0 && (flags_ & kEn0V95)) v = 0.95f;
        if (sc_.railMv[r] >= 0) v = static_cast<float>(sc_.railMv[r]) / 1000.0f;
        codes[r] = RailCode(on[r] ? v : kRailOff);
    }
    return codes;
}

bool PowerPic::Deafened() {
    // Must run before commands is raised: with deafFromCommand 3 and two commands taken, 2 + 1
    // reaches 3 and the third is lost. deaf_ then stays set.
    if (deafFromCommand > 0 && commands + 1 >= deafFromCommand) deaf_ = true;
    return deaf_;
}

void PowerPic::Deliver(uint8_t b, uint64_t at) {
    if (sc_.silent || deaf_) return;
    if (loader_)
        LoaderByte(b, at);
    else
        AppByte(b, at);
}

void PowerPic::Reply(const std::string& bytes, uint64_t at, int delayUs) {
    // A reply starts after the previous one has ended, which keeps toHost_ in time order as
    // CatchUp needs.
    uint64_t t = std::max(at + delayUs, picTxFreeAt_);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // The pause comes before bytes 9, 17 and so on, so a 19-byte frame gets two and a reply of
        // up to 8 bytes none.
        if (i > 0 && i % kBurst == 0) t += static_cast<uint64_t>(sc_.replyGapMs) * 1000;
        t += charUs_;
        toHost_.push_back({t, static_cast<uint8_t>(c)});
    }
    picTxFreeAt_ = t;
}

void PowerPic::AppByte(uint8_t b, uint64_t at) {
    if (b == lastChar_) {
        ++run_;
    } else {
        lastChar_ = b;
        run_ = 1;
    }
    if (run_ < 3) return;
    // Forgetting the character makes the next one start a new run: six equal characters are two
    // commands, and a fourth alone does nothing.
    lastChar_ = -1;
    run_ = 0;
    AppCommand(b, at);
}

// Called with the command's character or name; ERASE and WRITE add their two address bytes, so the
// words written do not enter the hash. A refused erase or write is recorded too.
void PowerPic::Wrote(const std::string& command) {
    WriteDigest d;
    for (char b : command) d.Add(static_cast<uint8_t>(b));
    const uint64_t h = d.Done();
    ++writes;
    writeSum += h;
    if (writeSink) writeSink->push_back(h);
}

void PowerPic::AppCommand(uint8_t c, uint64_t at) {
    if (Deafened()) return;
    if (c >= 0x20 && c <= 0x3F) {
        ++commands;
        Wrote(std::string(1, static_cast<char>(c)));
        // The low five bits are the flags themselves: 0x3E gives 0x1E, which is kAllOn, 0x3F adds
        // En0V95 and 0x20 switches everything off.
        SetPower(c & 0x1F, at);
        return;
    }
    switch (c) {
    case '@': {
        ++commands;
        std::string frame;
        std::array<int, 7> codes = RailCodes();
        if (unit_.scenario().readingsMove) {
            const int move = Wander(statusFrames_++, 1);
            // Rails reading the off code stay still. The clamp keeps a moved code within its 10
            // bits.
            for (int& code : codes)
                if (code > RailCode(kRailOff)) code = std::clamp(code + move, 0, 1023);
        }
        for (int code : codes) {
            // The upper 8 bits go first, then the lower 2 at the top of the next byte: 195 becomes
            // 0x30 0xC0. Seven rails take 14 bytes, and the flags and two versions bring the frame
            // to 19.
            frame += static_cast<char>(code >> 2);
            frame += static_cast<char>((code & 3) << 6);
        }
        frame += static_cast<char>(flags_);
        frame += static_cast<char>(sc_.bootLoaderVersion >> 8);
        frame += static_cast<char>(sc_.bootLoaderVersion);
        frame += static_cast<char>(sc_.appVersion >> 8);
        frame += static_cast<char>(sc_.appVersion);
        Reply(frame.substr(0, static_cast<size_t>(sc_.statusBytes)), at);
        break;
    }
    case 'C':
        ++commands;
        Reply(std::string(1, static_cast<char>(sc_.errStatus)), at);
        break;
    case 'A':
        ++commands;
        Wrote(std::string(1, 'A'));
        // While the module already runs, the command is counted but does not restart the boot
        // timer.
        if ((flags_ & kAllOn) == kAllOn && !(flags_ & kRunCY)) ReleaseCy(at);
        break;
    case 'B':
        ++commands;
        Wrote(std::string(1, 'B'));
        flags_ &= ~kRunCY;
        break;
    case 'P':
        ++commands;
        Wrote(std::string(1, 'P'));
        // Goes through SetPower so that the switch-off is counted in powerOffs.
        SetPower(0, at);
        loader_ = true;
        loaderBuf_.clear();
        break;
    default:
        break;
    }
}

void PowerPic::SetPower(int bits, uint64_t at) {
    const bool was = flags_ & kRunPSU;
    const bool is = bits & kRunPSU;
    if (!was && is) ++powerOns;
    if (was && !is) ++powerOffs;
    // Must be read before flags_ is replaced, since the command's five bits carry no RunCY. It
    // lets a repeated "All ON" keep RunCY and the boot time already set.
    const bool running = (flags_ & kAllOn) == kAllOn && (flags_ & kRunCY);
    flags_ = bits & 0x1F;
    if (is) flags_ |= kEnVIO | kEnVCore;
    if ((flags_ & kAllOn) == kAllOn) {
        if (running)
            flags_ |= kRunCY;
        else
            ReleaseCy(at);
    }
}

void PowerPic::ReleaseCy(uint64_t at) {
    flags_ |= kRunCY;
    releasedAt_ = at;
    // Decided once per release: with bootAfterCycles 2, a release after one switch-off stays down
    // and one after the second boots.
    bootOk_ = !sc_.neverBoots && powerOffs >= sc_.bootAfterCycles;
    bootAt_ = at + static_cast<uint64_t>(sc_.bootDelayMs) * 1000;
}

void PowerPic::LoaderByte(uint8_t b, uint64_t at) {
    if (loaderBuf_.empty()) {
        if (b == kEsc) loaderBuf_ = std::string(1, static_cast<char>(kEsc));
        return;
    }
    loaderBuf_ += static_cast<char>(b);
    const std::string body = loaderBuf_.substr(1);
    for (const LoaderCmd& cmd : kLoaderCmds) {
        const std::string name = cmd.name;
        // Compares only as much as has arrived, so "WR" keeps WRITE possible. The names differ in
        // their first letter, so at most one can match. After the name, payload bytes are taken
        // whatever their value, an ESC included.
        const size_t n = std::min(body.size(), name.size());
        if (body.compare(0, n, name, 0, n) != 0) continue;
        if (body.size() == name.size() + cmd.payload) {
            loaderBuf_.clear();
            LoaderCommand(name, body.substr(name.size()), at);
        }
        return;
    }
    // Not a command: an ESC may start the next one.
    loaderBuf_ = b == kEsc ? std::string(1, static_cast<char>(kEsc)) : std::string();
}

uint16_t PowerPic::Word(int addr) const {
    return addr >= 0 && addr < kWords ? flash[addr] : kErased;
}

void PowerPic::LoaderCommand(const std::string& name, const std::string& payload, uint64_t at) {
    if (Deafened()) return;
    ++commands;
    if (name == "G") {
        Wrote(name);
        loader_ = false;
        lastChar_ = -1;
        run_ = 0;
        return;
    }
    if (name == "V") {
        std::string v;
        v += static_cast<char>(sc_.bootLoaderVersion >> 8);
        v += static_cast<char>(sc_.bootLoaderVersion);
        v += static_cast<char>(sc_.appVersion >> 8);
        v += static_cast<char>(sc_.appVersion);
        Reply(v, at);
        return;
    }
    // G and V have returned by now, as they carry no payload to read an address from. Bytes 0x02
    // 0x10 give 0x210, rounded down to row 0x200.
    const int addr =
        (static_cast<uint8_t>(payload[0]) << 8 | static_cast<uint8_t>(payload[1])) & ~(kRowWords - 1);
    if (name == "R") {
        std::string row;
        for (int j = 0; j < kRowWords; ++j) {
            const uint16_t w = Word(addr + j);
            row += static_cast<char>(w >> 8);
            row += static_cast<char>(w & 0xFF);
        }
        Reply(row, at);
        return;
    }
    // ERASE and WRITE: the row they address.
    Wrote(name + payload.substr(0, 2));
    char ack = 0;
    if (addr >= kWords)
        ack = 2;
    else if (addr < kBootRowsEnd)
        ack = 1;
    if (ack == 0) {
        for (int j = 0; j < kRowWords; ++j) {
            if (name == "ERASE") {
                flash[addr + j] = kErased;
            } else {
                const int w =
                    static_cast<uint8_t>(payload[2 + 2 * j]) << 8 | static_cast<uint8_t>(payload[3 + 2 * j]);
                // Programming only clears bits: writing 0x1234 to an erased word gives 0x1234, and
                // 0x0F0F on top of that leaves 0x0204. The mask keeps the word to 14 bits.
                flash[addr + j] &= static_cast<uint16_t>(w & kErased);
            }
        }
    }
    // A refusal is answered without the flash delay, as nothing was changed.
    Reply(std::string(1, ack), at, ack == 0 ? kFlashOpUs : 0);
}

} // namespace k7q::sim
