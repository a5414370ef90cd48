#include "sim/ifpic.h"
#include "sim/writedigest.h"

#include "sim/i2ceeprom.h"
#include "sim/i2creg.h"
#include "sim/retimer.h"
#include "sim/unit.h"
#include "sim/wander.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kStart = 0x80;
constexpr uint8_t kAck = 0xAA;
constexpr int kMaxFrameData = 64;
constexpr int kChannels = 4;
constexpr int kSfpIdAddr = 0xA0; // an SFP module's identity EEPROM, on the cage's bus

enum Refusal : int { kFormat = 0, kChecksum = 1, kCommand = 2, kCount = 3, kData = 4 };

// Port A pins by board type: what the link check of each chip screen expects. The
// retimer boards' SFP pins come from their cages (PortPins).
int PortAPins(int type) {
    switch (type) {
    case 3: return 0xAB;
    case 2: return 0x48;
    default: return 0x00;
    }
}

void PutText(std::vector<uint8_t>& b, int at, int width, const std::string& text) {
    for (int i = 0; i < width; ++i) b[at + i] = i < static_cast<int>(text.size()) ? text[i] : ' ';
}
} // namespace

std::vector<uint8_t> IfPic::SfpIdentity(const std::string& part, const std::string& rev, const std::string& serial) {
    std::vector<uint8_t> b(256, 0);
    b[0] = 0x03; // SFP
    b[1] = 0x04; // serial identification
    b[2] = 0x07; // LC connector
    b[11] = 0x01;
    b[12] = 0x78; // 12 Gb/s nominal, in 100 Mb/s
    PutText(b, 20, 16, "K7Q SIM OPTICS");
    PutText(b, 40, 16, part);
    PutText(b, 56, 4, rev);
    b[60] = 0x05; // 1310 nm
    b[61] = 0x1E;
    int sum = 0;
    for (int i = 0; i < 63; ++i) sum += b[i];
    b[63] = static_cast<uint8_t>(sum);
    PutText(b, 68, 16, serial);
    PutText(b, 84, 8, "261214");
    b[92] = 0x68; // diagnostics implemented, internally calibrated
    sum = 0;
    for (int i = 64; i < 95; ++i) sum += b[i];
    b[95] = static_cast<uint8_t>(sum);
    return b;
}

IfPic::IfPic(const IfBoardScenario& sc, const Unit& unit)
    : flash(kFlashBytes), cages(sc.sfp), sc_(sc), readingsMove_(unit.scenario().readingsMove) {
    for (const I2cDevScenario& d : sc.i2c) {
        if (!d.fitted) continue;
        if (d.kind == "reg") {
            AttachI2c(d.bus, d.addr, std::make_unique<I2cReg>(d));
            continue;
        }
        if (d.kind == "retimer") {
            auto rt = std::make_unique<Retimer>(unit, sc.retimer);
            if (sc.type == k9w8zType) rt->input = [this](int ch) { return LinkRetimerInput(ch); };
            AttachI2c(d.bus, d.addr, std::move(rt));
            continue;
        }
        EepromScenario es = d.faults;
        es.bus = d.bus;
        es.addr = d.addr;
        es.size = d.size;
        auto e = std::make_unique<I2cEeprom>(unit, es);
        const std::vector<uint8_t> id = d.kind == "sfp" ? SfpIdentity(d.part, d.rev, d.serial) : std::vector<uint8_t>{};
        for (size_t a = 0; a < id.size() && a < e->bytes.size(); ++a) e->bytes[a] = id[a];
        for (size_t a = 0; a < d.content.size() && a < e->bytes.size(); ++a) e->bytes[a] = static_cast<uint8_t>(d.content[a]);
        AttachI2c(d.bus, d.addr, std::move(e));
    }
    const bool byteAddr = ByteAddressed();
    for (int a = 0; a < kFlashBytes; ++a) flash[a] = byteAddr || !(a & 1) ? 0xFF : 0x3F;
    // The boot loader's own code: any fixed pattern of 14-bit words.
    for (int a = 0; a < BootEnd(); ++a) flash[a] = byteAddr ? (a * 5 + 0x11) & 0xFF : (a & 1 ? (a >> 3) & 0x3F : a & 0xFF);
    for (int a = AppStart(sc.type); a < AppStart(sc.type) + AppLength(sc.type); ++a)
        flash[a] = static_cast<uint8_t>(FactoryByte(sc.type, sc.firmwareVersion, a));
    if (GsBoard(sc.type)) gs = std::make_unique<GsChain>(sc.gs, sc.type, sc.variant);
    if (sc.type == kLmhType) lmh = std::make_unique<LmhChain>(sc.lmh);
    if (sc.type == kMacomType) macom = std::make_unique<MacomChain>(sc.macom);
    portPins[0] = PortAPins(sc.type);
    portPins[1] = 0x02;
    portPins[2] = 0x0F;
    if (sc.state == "debug115" || sc.state == "debug320") {
        mode = Mode::Debug;
        fast = sc.state == "debug320";
    } else if (sc.state == "boot") {
        mode = Mode::Boot;
    }
}

int IfPic::FactoryByte(int type, int fwVersion, int addr) {
    const int ver = VersionAddr(type);
    if (type == 64) {
        if (addr == ver) return fwVersion >> 8 & 0xFF;
        if (addr == ver + 1) return fwVersion & 0xFF;
        return (fwVersion * 3 + addr * 7) & 0xFF;
    }
    // The version as two "return literal" words (0x34kk), the way the firmware hands it out.
    if (addr >= ver && addr < ver + 4) {
        const int word = 0x3400 | (addr < ver + 2 ? fwVersion >> 8 & 0xFF : fwVersion & 0xFF);
        return addr & 1 ? word >> 8 : word & 0xFF;
    }
    const int word = (fwVersion * 0x31 + (addr >> 1)) & 0x3FFF;
    return addr & 1 ? word >> 8 : word & 0xFF;
}

int IfPic::FlashVersion() const {
    const int ver = VersionAddr(sc_.type);
    if (ByteAddressed()) return flash[ver] << 8 | flash[ver + 1];
    return flash[ver] << 8 | flash[ver + 2];
}

bool IfPic::AppPresent() const {
    // The boot loader starts the application only when its first word was written.
    const int a = AppStart(sc_.type);
    return ByteAddressed() ? (flash[a] & flash[a + 1]) != 0xFF : (flash[a] | flash[a + 1] << 8) != 0x3FFF;
}

std::array<uint8_t, 8> IfPic::Identity() const {
    const int fw = FlashVersion();
    return {static_cast<uint8_t>(sc_.type), static_cast<uint8_t>(sc_.revision), static_cast<uint8_t>(sc_.variant),
            static_cast<uint8_t>(sc_.bootLoaderVersion), 0, 0, static_cast<uint8_t>(fw >> 8),
            static_cast<uint8_t>(fw & 0xFF)};
}

// ---- SFP cages ---------------------------------------------------------------------

bool IfPic::CagePlugged(int cage) const {
    return HasCages() && cage >= 0 && cage < 2 && i2c_.count({1 + cage, kSfpIdAddr}) != 0;
}

bool IfPic::CageCarries(int cage) const {
    if (!CagePlugged(cage)) return false;
    const SfpCageScenario& c = cages[cage];
    return c.txOn && !c.txFault && c.light;
}

std::vector<uint8_t> IfPic::SfpFigures() const {
    std::vector<uint8_t> f(16, 0);
    for (int cage = 0; cage < 2; ++cage) {
        if (!CagePlugged(cage)) continue;
        const SfpCageScenario& c = cages[cage];
        const int b = 8 * cage;
        const bool sending = c.txOn && !c.txFault;
        f[b] = static_cast<uint8_t>(1 | (sending ? 2 : 0) | (c.txFault ? 4 : 0));
        f[b + 1] = static_cast<uint8_t>(c.txOn ? c.txLevel1 : 0);
        f[b + 2] = static_cast<uint8_t>(c.txOn ? c.txLevel2 : 0);
        f[b + 3] = static_cast<uint8_t>(c.code);
        f[b + 4] = static_cast<uint8_t>(1 | (c.light ? 2 : 0));
        f[b + 5] = static_cast<uint8_t>(c.light ? c.rxLevel1 : 0);
        f[b + 6] = static_cast<uint8_t>(c.light ? c.rxLevel2 : 0);
        f[b + 7] = static_cast<uint8_t>(c.code);
    }
    return f;
}

bool IfPic::SfpPinBoard(int type) {
    return type == 4 || type == k9w8zType;
}

// Ports A and B of the 8Z and 9W8Z boards carry each cage's module-absent and receiver
// loss-of-signal lines, high when the cage is empty or dark; port A bit 4 is tied high.
int IfPic::PortPins(int port) const {
    if (!SfpPinBoard(sc_.type) || port > 1) return portPins[port];
    const int abs = CagePlugged(port) ? 0 : 1;
    const int los = CagePlugged(port) && cages[port].light ? 0 : 1;
    if (port == 0) return 0x10 | abs << 3 | los << 2;
    return (portPins[1] & ~0x18) | abs << 4 | los << 3;
}

// A 9W8Z board's retimer: channels 1 (SFP1 out) and 2 (SFP1 in) carry the module's link of
// channel 17, channels 0 (SFP2 out) and 3 (SFP2 in) that of channel 19, all at the rate of
// the module's link PLLs; an incoming channel also needs its cage's module and light.
double IfPic::LinkRetimerInput(int ch) const {
    const double kbps = moduleLinkKbps ? moduleLinkKbps() : 0;
    if (ch < 2) return kbps;
    const int cage = ch - 2;
    return CagePlugged(cage) && cages[cage].light ? kbps : 0;
}

void IfPic::Restart() {
    mode = AppPresent() ? Mode::App : Mode::Boot;
    leftApp_ = false;
    deaf_ = false;
    fast = false;
    locked = false;
    buf_.clear();
    // Every port pin comes up as an input, latches cleared.
    portDir = {0xFF, 0xFF, 0xFF};
    portLatch = {};
    if (gs) gs->Reset();
}

void IfPic::Reply(const std::vector<uint8_t>& bytes, uint64_t at, bool framed) {
    std::vector<uint8_t> out = bytes;
    if (framed && sc_.badChecksum && out.size() > 1) out.back() = static_cast<uint8_t>(out.back() + 1);
    if (sc_.truncate && out.size() > 1) out.pop_back();
    for (int i = 0; i < sc_.strayBytes; ++i) out.push_back(kStrayByte);
    for (uint8_t b : out)
        if (send) send(b, at);
}

bool IfPic::LoaderIdleRestart(uint64_t at) {
    if (mode == Mode::Boot && leftApp_ && !locked && at - lastByteAt_ >= kLoaderIdleUs) {
        upAt_ = lastByteAt_ + kLoaderIdleUs + kAppBootUs;
        Restart();
    }
    return at >= upAt_;
}

bool IfPic::Hung(uint64_t at) const {
    if (sc_.silentAfterMs >= 0 && at >= static_cast<uint64_t>(sc_.silentAfterMs) * 1000) return true;
    return sc_.silentAfter >= 0 && frames + loaderCmds + debugCmds >= sc_.silentAfter;
}

bool IfPic::Dropped(uint64_t at) {
    if (dropUs_ == 0) return false;
    if (dropFrom_ == kNoDrop) dropFrom_ = at;
    if (at - dropFrom_ < dropUs_) return true;
    dropUs_ = 0;
    return false;
}

void IfPic::Receive(uint8_t b, uint64_t at) {
    ++heard;
    if (sc_.silent || deaf_ || Hung(at) || Dropped(at)) return;
    if (!LoaderIdleRestart(at)) return;
    if (at - lastByteAt_ > kGapUs) buf_.clear();
    lastByteAt_ = at;
    switch (mode) {
    case Mode::App: AppByte(b, at); break;
    case Mode::Debug: DebugByte(b, at); break;
    case Mode::Boot: LoaderByte(b, at); break;
    }
}

// ---- Application -------------------------------------------------------------------

void IfPic::AppByte(uint8_t b, uint64_t at) {
    if (buf_.empty() && b != kStart) return;
    buf_.push_back(b);
    if (buf_.size() < 3) return;
    const int n = buf_[2];
    if (n > kMaxFrameData) {
        buf_.clear();
        ++frames;
        Reply({kFormat}, at + kReplyUs, false);
        return;
    }
    if (static_cast<int>(buf_.size()) == 3 + 2 * n + 8) {
        AppFrame(at);
        buf_.clear();
    }
}

void IfPic::NoteActed(size_t head) {
    // The command and what it addresses (its first bytes), not the values it carries.
    WriteDigest d;
    for (size_t i = 0; i < buf_.size() && i < head; ++i) d.Add(buf_[i]);
    const uint64_t h = d.Done();
    actedSum += h;
    if (actedSink) actedSink->push_back(h);
}

void IfPic::AppFrame(uint64_t at) {
    ++frames;
    NoteActed(5);
    const uint64_t t = at + kReplyUs;
    const int cmd = buf_[1];
    const int n = buf_[2];
    for (size_t i = 3; i < buf_.size(); ++i)
        if (buf_[i] > 15) return Reply({kFormat}, t, false);
    std::vector<int> d(n);
    int sum = kStart + cmd + n;
    for (int i = 0; i < n; ++i) {
        d[i] = buf_[3 + 2 * i] << 4 | buf_[4 + 2 * i];
        sum += d[i];
    }
    sum &= 0xFFFF;
    const size_t ck = 3 + 2 * n;
    for (int k = 0; k < 4; ++k) {
        const int nib = sum >> (12 - 4 * k) & 0xF;
        if (buf_[ck + k] != nib || buf_[ck + 4 + k] != (nib ^ 0xF)) return Reply({kChecksum}, t, false);
    }
    if (sc_.refuse >= 0) return Reply({static_cast<uint8_t>(sc_.refuse)}, t, false);

    std::vector<uint8_t> data;
    uint64_t busUs = 0; // what the firmware did on its own I2C bus before answering
    auto accept = [&] {
        std::vector<uint8_t> r{kAck};
        int s = kAck;
        for (uint8_t x : data) {
            r.push_back(x);
            s += x;
        }
        r.push_back(static_cast<uint8_t>(0xFF - (s & 0xFF)));
        Reply(r, t + busUs, true);
    };
    switch (cmd) {
    case 0:
        if (n != 0) return Reply({kCount}, t, false);
        accept();
        mode = Mode::Boot;
        locked = false;
        leftApp_ = true;
        return;
    case 1:
        if (n != 1) return Reply({kCount}, t, false);
        ioCfg = d[0];
        return accept();
    case 2: {
        if (n != 0) return Reply({kCount}, t, false);
        for (uint8_t x : Identity()) data.push_back(x);
        return accept();
    }
    case 3:
        if (n != 5) return Reply({kCount}, t, false);
        if (std::string(d.begin(), d.end()) != "DEBUG") return Reply({kData}, t, false);
        accept();
        mode = Mode::Debug;
        fast = false;
        return;
    case 10:
        if (sc_.statusSilent) return;
        if (n != 0) return Reply({kCount}, t, false);
        data = SfpFigures();
        return accept();
    case 13: {
        if (n != 0) return Reply({kCount}, t, false);
        // The 1.8 V rail against 2.048 V and the 3.3 V rail against 4.096 V, as 10-bit
        // readings, left-aligned.
        const int move = readingsMove_ ? railReads_++ : 0;
        const int mv1 = sc_.gs.rail1v8 + (readingsMove_ ? Wander(move, 10) : 0);
        const int mv3 = sc_.gs.rail3v3 + (readingsMove_ ? Wander(move, 20) : 0);
        const int v1 = std::clamp(mv1 / 2, 0, 1023), v2 = std::clamp(mv3 / 4, 0, 1023);
        data = {static_cast<uint8_t>(v1 >> 2), static_cast<uint8_t>((v1 & 3) << 6), static_cast<uint8_t>(v2 >> 2),
                static_cast<uint8_t>((v2 & 3) << 6)};
        return accept();
    }
    case 14:
        if (n != 4) return Reply({kCount}, t, false);
        values = {d[0] << 8 | d[1], d[2] << 8 | d[3]};
        return accept();
    case 16: {
        if (n < 2 || n != 2 + 2 * d[0]) return Reply({kCount}, t, false);
        const int cnt = d[0], first = d[1];
        if (cnt < 1 || first + cnt > kChannels) return Reply({kData}, t, false);
        for (int k = 0; k < cnt; ++k) {
            chRx[first + k] = d[2 + 2 * k];
            chTx[first + k] = d[3 + 2 * k];
            chSet[first + k] = true;
        }
        for (int k = 0; k < cnt; ++k) busUs += LinkRatePreset(first + k);
        return accept();
    }
    case 17: {
        if (n != 2) return Reply({kCount}, t, false);
        const int cnt = d[0], first = d[1];
        if (cnt < 1 || first + cnt > kChannels) return Reply({kData}, t, false);
        for (int k = first; k < first + cnt; ++k) {
            int st = 0;
            if (chSet[k]) st = (chRx[k] & 0x10 ? 0 : 0x80) | (chTx[k] & 0x10 ? 0 : 0x40) | 1;
            data.push_back(static_cast<uint8_t>(st));
        }
        return accept();
    }
    case 27: {
        if (n < 2 || n != 2 + 9 * d[0]) return Reply({kCount}, t, false);
        const int cnt = d[0], first = d[1];
        if (cnt < 1 || cnt > 2 || first + cnt > kChannels) return Reply({kData}, t, false);
        for (int k = 0; k < cnt; ++k)
            for (int j = 0; j < 9; ++j) chParam[first + k][j] = d[2 + 9 * k + j];
        for (int k = 0; k < cnt; ++k) busUs += LinkParamRow(first + k);
        return accept();
    }
    default:
        return Reply({kCommand}, t, false);
    }
}

// ---- The IP links of a 9W8Z board ------------------------------------------------------

namespace {
// The retimer behind the links (bus 0, 0x30) as the firmware reaches it: whole register
// writes, masked writes as read-modify-write, the time each byte takes on the wire.
struct LinkRetimer {
    I2cDevice* dev;
    int bytes = 0;
    void Write(int reg, int v) {
        const uint8_t w[2] = {static_cast<uint8_t>(reg), static_cast<uint8_t>(v)};
        dev->Transfer(w, {});
        bytes += 3;
    }
    int Read(int reg) {
        const uint8_t w[1] = {static_cast<uint8_t>(reg)};
        uint8_t r[1] = {0xFF};
        dev->Transfer(w, r);
        bytes += 4;
        return r[0];
    }
    void Masked(int reg, int mask, int v) { Write(reg, (Read(reg) & ~mask) | (v & mask)); }
    void Page(int ch) { Write(Retimer::kPageReg, ch + 4); }
};
constexpr int kLinkBus = 0, kLinkRetimer = 0x30;
constexpr int kUnmanaged = 254;
// Board channel 2 carries DF channel 2 and its partner 1; board channel 3, 3 and 0.
int LinkDfCh(int boardCh) { return boardCh; }
int PartnerDfCh(int boardCh) { return boardCh == 2 ? 1 : 0; }
bool IpLinkCh(int boardCh) { return boardCh == 2 || boardCh == 3; }
} // namespace

// A parameter row of command 27 on a 9W8Z board: for the link's DF channel (items 0 and 1)
// and its partner (items 4 and 5), the driver code goes to de-emphasis 0x15 (bits 7-5 to
// bits 2-0, bit 4 to bit 6), limiting 0x13 bit 2 (bit 3) and VOD 0x2D bits 2-0 (bits 2-0),
// the equaliser value to 0x03; a value of 254 or more leaves its registers alone.
uint64_t IfPic::LinkParamRow(int boardCh) {
    I2cDevice* dev = I2cAt(kLinkBus, kLinkRetimer);
    if (sc_.type != k9w8zType || !IpLinkCh(boardCh) || dev == nullptr) return 0;
    LinkRetimer r{dev};
    const auto& row = chParam[boardCh];
    const int chs[2] = {LinkDfCh(boardCh), PartnerDfCh(boardCh)};
    for (int k = 0; k < 2; ++k) {
        const int drv = row[1 + 4 * k], eq = row[2 + 4 * k];
        if (drv >= kUnmanaged && eq >= kUnmanaged) continue;
        r.Page(chs[k]);
        if (drv < kUnmanaged) {
            r.Masked(0x15, 0x47, (drv >> 5 & 7) | (drv >> 4 & 1) << 6);
            r.Masked(0x13, 0x04, (drv >> 3 & 1) << 2);
            r.Masked(0x2D, 0x07, drv & 7);
        }
        if (eq < kUnmanaged) r.Write(0x03, eq);
    }
    return static_cast<uint64_t>(r.bytes) * kI2cByteUs;
}

// Command 16 setting a link channel of a 9W8Z board to 10G (code 5) or 12G5 (7) loads that
// rate preset into both DF channels of the link and resets their CDRs.
uint64_t IfPic::LinkRatePreset(int boardCh) {
    I2cDevice* dev = I2cAt(kLinkBus, kLinkRetimer);
    const int code = chRx[boardCh] & 0xF;
    if (sc_.type != k9w8zType || !IpLinkCh(boardCh) || dev == nullptr || (code != 5 && code != 7)) return 0;
    LinkRetimer r{dev};
    for (int ch : {LinkDfCh(boardCh), PartnerDfCh(boardCh)}) {
        r.Page(ch);
        for (const auto& [reg, v] : code == 5 ? Retimer::kRate10G : Retimer::kRate12G5) r.Write(reg, v);
        r.Masked(0x0A, 0x0C, 0x0C);
        r.Masked(0x0A, 0x0C, 0x00);
    }
    return static_cast<uint64_t>(r.bytes) * kI2cByteUs;
}

// ---- Debug mode --------------------------------------------------------------------

// Bytes the command in buf_ needs in all (ESC and opcode included); -1 for an opcode the
// firmware does not know.
int IfPic::DebugNeed() const {
    const int size = static_cast<int>(buf_.size());
    if (size < 2) return 2;
    switch (buf_[1]) {
    case 0x00:
    case 0x0E: return size < 3 ? 3 : 3 + buf_[2];
    case 0x01: case 0x02: case 0x04: case 0x05: case 0x07: case 0x08: case 0x0C: return 3;
    case 0x03: case 0x06: case 0x09: case 0x0B: case 0x0D: case 0x11: return 2;
    case 0x0A: {
        if (size < 5) return 5;
        const int base = 5 + buf_[4] + 1;
        if (size < base) return base;
        return base + ((buf_[3] & 4) && buf_[base - 1] != 0 ? 1 : 0);
    }
    case 0x10: return 8;
    case 0x20: return 5;
    case 0x21: return 4;
    case 0x23: return 3;
    default: return -1;
    }
}

void IfPic::DebugByte(uint8_t b, uint64_t at) {
    if (buf_.empty() && b != kEsc) return;
    buf_.push_back(b);
    const int need = DebugNeed();
    if (need < 0) {
        buf_.clear();
        return;
    }
    if (static_cast<int>(buf_.size()) < need) return;
    DebugCommand(at);
    buf_.clear();
}

I2cDevice* IfPic::I2cAt(int bus, int addr) {
    auto it = i2c_.find({bus, addr & 0xFE});
    return it == i2c_.end() ? nullptr : it->second.get();
}

void IfPic::AttachI2c(int bus, int addr, std::unique_ptr<I2cDevice> dev) {
    i2c_[{bus, addr & 0xFE}] = std::move(dev);
}

// The transaction in buf_: the reply (status, then the bytes read) and the bytes that
// crossed the bus.
std::vector<uint8_t> IfPic::I2cTransaction(int& busBytes) {
    ++i2cCmds;
    const int bus = buf_[2], flags = buf_[3], count = buf_[4];
    const int nrd = buf_[5 + count];
    const bool writePhase = (flags & 1) && count >= 1;
    const bool readPhase = (flags & 4) && nrd != 0;
    std::vector<uint8_t> reply(1 + nrd, 0xFF);
    reply[0] = 1;
    busBytes = (writePhase ? count : 0) + (readPhase ? 1 + nrd : 0);
    // Data bytes with no address in front of them reach nobody.
    if (!writePhase && (count > 0 || !readPhase)) return reply;
    if (i2cDeadFrom > 0 && i2cCmds >= i2cDeadFrom) return reply;
    const int addr = writePhase ? buf_[5] : buf_.back();
    I2cDevice* dev = I2cAt(bus, addr);
    if (!dev) return reply;
    std::vector<uint8_t> wr;
    if (writePhase) wr.assign(buf_.begin() + 6, buf_.begin() + 5 + count);
    std::span<uint8_t> rd(reply.data() + 1, readPhase ? nrd : 0);
    reply[0] = static_cast<uint8_t>(dev->Transfer(wr, rd) == 0 ? 0 : 1);
    return reply;
}

void IfPic::DebugCommand(uint64_t at) {
    const int op = buf_[1];
    if (deafFromDebugCmd > 0 && debugCmds + 1 >= deafFromDebugCmd) {
        deaf_ = true;
        return;
    }
    if (sc_.debugSilent && op != 0x0D) return;
    ++debugCmds;
    NoteActed(4);
    const uint64_t t = at + kReplyUs;
    auto port = [](int op) { return (op - 1) / 3; };
    switch (op) {
    case 0x0E:
        if (gs) return Reply(gs->Exchange(std::vector<uint8_t>(buf_.begin() + 3, buf_.end())), t, false);
        [[fallthrough]];
    case 0x00: {
        const std::vector<uint8_t> tx(buf_.begin() + 3, buf_.end());
        // The MACOM chain's chip select is port A bit 5, driven low.
        if (macom) return Reply(macom->Exchange(tx, !(portDir[0] & 0x20) && !(portLatch[0] & 0x20)), t, false);
        return Reply(tx, t, false); // a loop-back: what goes out comes back
    }
    case 0x01: case 0x04: case 0x07: portDir[port(op)] = buf_[2]; return;
    case 0x02: case 0x05: case 0x08: portLatch[port(op)] = buf_[2]; return;
    case 0x03: case 0x06: case 0x09: {
        const int p = port(op);
        return Reply({static_cast<uint8_t>((PortPins(p) & portDir[p]) | (portLatch[p] & ~portDir[p] & 0xFF))}, t,
                     false);
    }
    case 0x0A: {
        int busBytes = 0;
        const std::vector<uint8_t> r = I2cTransaction(busBytes);
        return Reply(r, t + static_cast<uint64_t>(busBytes) * kI2cByteUs, false);
    }
    case 0x0B:
        if (gs) gs->Reset();
        return;
    case 0x11: return;
    case 0x0C:
        fast = true;
        return;
    case 0x0D:
        mode = Mode::App;
        fast = false;
        return;
    case 0x10: // the measurement, then the stream
        if (gs) return Reply(gs->Eye(buf_[2] + 1), t + kEyeMeasureUs, false);
        return Reply({0xFF, 0xFF}, t, false);
    case 0x20: // the LMH chain, on the boards that carry it
        if (!lmh) return;
        lmh->Write(buf_[2] & 3, buf_[3], buf_[4]);
        return Reply({buf_[4]}, t, false);
    case 0x21:
        if (!lmh) return;
        return Reply({lmh->Read(buf_[2] & 3, buf_[3])}, t, false);
    case 0x23:
        if (!lmh) return;
        return Reply(lmh->Burst(buf_[2] & 3), t, false);
    default: return;
    }
}

// ---- Boot loader -------------------------------------------------------------------

void IfPic::LoaderByte(uint8_t b, uint64_t at) {
    if (buf_.empty() && b != kEsc) return;
    buf_.push_back(b);
    const std::string got(buf_.begin() + 1, buf_.end());
    struct Cmd {
        const char* name;
        size_t params;
    };
    static const Cmd kCmds[] = {{"V", 0}, {"S", 0}, {"LOCK", 0}, {"READ", 2}, {"ERASE", 2}, {"WRITE", 2 + kPageBytes}};
    for (const Cmd& c : kCmds) {
        const std::string name = c.name;
        if (got.size() <= name.size() ? name.compare(0, got.size(), got) == 0 : got.compare(0, name.size(), name) == 0) {
            if (got.size() == name.size() + c.params) {
                LoaderCommand(name, at);
                buf_.clear();
            }
            return;
        }
    }
    buf_.clear(); // nothing the boot loader knows
}

int IfPic::PageOf(int wireAddr) const {
    const int byteAddr = ByteAddressed() ? wireAddr : wireAddr * 2;
    return byteAddr & ~(kPageBytes - 1);
}

void IfPic::LoaderCommand(const std::string& name, uint64_t at) {
    if (deafFromLoaderCmd > 0 && loaderCmds + 1 >= deafFromLoaderCmd) {
        deaf_ = true;
        return;
    }
    ++loaderCmds;
    NoteActed(name.size() + 3);
    const uint64_t t = at + kReplyUs;
    if (name == "V") {
        const auto id = Identity();
        return Reply(std::vector<uint8_t>(id.begin(), id.end()), t, false);
    }
    if (name == "S") return Reply({static_cast<uint8_t>(locked ? 1 : 0)}, t, false);
    if (name == "LOCK") {
        locked = true;
        return Reply({0}, t, false);
    }
    const size_t p = 1 + name.size();
    const int page = PageOf(buf_[p] << 8 | buf_[p + 1]);
    const bool inFlash = page + kPageBytes <= kFlashBytes;
    // Word k of a page travels as bytes (2k+1, 2k) on a word-addressed flash.
    auto wireIndex = [&](int i) { return ByteAddressed() ? i : (i ^ 1); };
    if (name == "READ") {
        std::vector<uint8_t> r(kPageBytes, 0xFF);
        for (int i = 0; i < kPageBytes; ++i)
            if (inFlash) r[i] = flash[page + wireIndex(i)];
        return Reply(r, t, false);
    }
    const uint64_t done = at + kFlashOpUs;
    if (!inFlash) {
        ++refusedFlashOps;
        return Reply({2}, done, false);
    }
    if (page < BootEnd()) {
        ++refusedFlashOps;
        return Reply({1}, done, false);
    }
    if (name == "ERASE") {
        ++erases;
        for (int i = 0; i < kPageBytes; ++i) flash[page + i] = ByteAddressed() || !(i & 1) ? 0xFF : 0x3F;
    } else {
        ++writes;
        if (failWritesFrom > 0 && writes >= failWritesFrom) return Reply({3}, done, false);
        for (int i = 0; i < kPageBytes; ++i) flash[page + wireIndex(i)] &= buf_[p + 2 + i];
    }
    Reply({0}, done, false);
}

} // namespace k7q::sim
