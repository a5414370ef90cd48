// The interface boards' section of a scenario: each slot's board, its PIC and the devices
// behind it.
#include "sim/scenread.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace k7q::sim {

// Builds the stock I2C device list that goes with a board type: two SFP cages with an id and a
// diagnostics device each, a register device, a retimer or a second register device, and an
// EEPROM, seven in all. TakeIfBoard uses it as the base that the scenario's own i2c entries then
// amend.
std::vector<I2cDevScenario> DefaultIfI2c(int type) {
    // Types other than these four start with an empty list, so their devices have to come from the
    // i2c entries.
    if (type != 4 && type != 5 && type != 64 && type != 128) return {};
    std::vector<I2cDevScenario> d;
    // The returned reference points into the vector and may dangle after the next add, because
    // push_back can move the elements. Each device is therefore filled in completely before the
    // next one is added.
    auto add = [&](int bus, int addr, const char* kind, int size) -> I2cDevScenario& {
        d.push_back({});
        d.back().bus = bus;
        d.back().addr = addr;
        d.back().kind = kind;
        d.back().size = size;
        return d.back();
    };
    const char* parts[2] = {"SDI-12G-RX", "SDI-12G-TX"};
    const char* serials[2] = {"S1001", "S1002"};
    for (int cage = 0; cage < 2; ++cage) {
        // Cage 0 sits on bus 1 and cage 1 on bus 2, which lets both use the same addresses 0xA0
        // and 0xA2.
        I2cDevScenario& id = add(1 + cage, 0xA0, "sfp", 256);
        id.part = parts[cage];
        id.rev = "A1";
        id.serial = serials[cage];
        // Diagnostics: alarm and warning thresholds, then the live readings at 96-105
        // (35.5 degrees, 3.30 V, 6 mA bias, 0.5 mW out, 0.4 mW in) and the status byte.
        I2cDevScenario& diag = add(1 + cage, 0xA2, "reg", 256);
        // Content covers the first 128 of the 256 bytes, and what the live readings don't
        // overwrite stays zero. It must be sized before the indexed writes below.
        diag.content.assign(128, 0);
        // The readings are 16-bit values, high byte first: 0x23 0x80 is 35 + 128/256 = 35.5
        // degrees.
        const int live[] = {0x23, 0x80, 0x80, 0xE8, 0x0B, 0xB8, 0x13, 0x88, 0x0F, 0xA0};
        for (int k = 0; k < 10; ++k) diag.content[96 + k] = live[k];
        // Offsets 0 to 109 are read-only; 110 and above stay writable.
        for (int r = 0; r < 110; ++r) diag.readOnly.push_back(r);
    }
    I2cDevScenario& reg = add(1, 0x6E, "reg", 256);
    reg.readOnly = {0xF0, 0xF1};
    // One address holds a different kind by type: a retimer for types 4 and 5, plain registers for
    // types 64 and 128.
    add(0, 0x30, type == 4 || type == 5 ? "retimer" : "reg", 256);
    add(0, 0xAE, "eeprom", 32768);
    return d;
}

namespace scen {

namespace {
// "i2c": [{"bus": 1, "address": "0xA0", ...}, ...]: an entry at the place of one of the
// board's devices changes only the keys it gives; any other adds a device.
void TakeIfI2c(const json& j, IfBoardScenario& b, const std::string& w) {
    Mark(j, "i2c");
    const json& list = j.at("i2c");
    // The limit counts the entries given here, not the devices the board ends up with, since the
    // list may already hold defaults.
    if (!list.is_array() || list.size() > 32)
        throw ScenarioError("scenario: " + w + "i2c must be a list of at most 32 devices");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        const std::string at = w + "i2c[" + std::to_string(i) + "].";
        CheckObject(e, at);
        // Bus and address together identify a device, so both are needed before the lookup, even
        // when the entry changes just one other key.
        if (!e.contains("bus") || !e.contains("address"))
            throw ScenarioError("scenario: " + at + "bus and address are required");
        int bus = 0, addr = 0;
        Take(e, "bus", bus, at, 0, 7);
        Take(e, "address", addr, at, 0, 0xFE);
        // Addresses are in 8-bit form, where bit 0 is the read/write bit: 7-bit address 0x50 is
        // written 0xA0.
        if (addr & 1) throw ScenarioError("scenario: " + at + "address must be an even 8-bit address");
        // The search also sees devices added by earlier entries, so a second entry for the same
        // bus and address amends the first instead of adding a duplicate.
        auto it = std::find_if(b.i2c.begin(), b.i2c.end(),
                               [&](const I2cDevScenario& d) { return d.bus == bus && d.addr == addr; });
        if (it == b.i2c.end()) {
            if (!e.contains("kind"))
                throw ScenarioError("scenario: " + at + "kind is required for a new device");
            // The push_back invalidates the iterator, so it is taken again from the end of the
            // list.
            b.i2c.push_back({});
            it = b.i2c.end() - 1;
            it->bus = bus;
            it->addr = addr;
        }
        I2cDevScenario& d = *it;
        using D = I2cDevScenario;
        static const Key<D> kKeys[] = {
            {"kind", &D::kind}, {"fitted", &D::fitted}, {"size", &D::size, 1, 65536},
            {"part", &D::part}, {"rev", &D::rev},       {"serial", &D::serial},
        };
        TakeKeys(e, d, at, kKeys);
        // An sfp device has a fixed size, which overrides any size key. This must come after
        // TakeKeys and before the checks and byte lists that depend on the size.
        if (d.kind == "sfp") d.size = 256;
        // The checks from here on judge the merged device, so a change of kind alone can fail on a
        // size kept from before: turning the 32768-byte EEPROM into a reg needs a size of at most
        // 256 as well.
        if (d.kind != "eeprom" && d.kind != "reg" && d.kind != "sfp" && d.kind != "retimer")
            throw ScenarioError("scenario: " + at + "kind must be eeprom, reg, sfp or retimer");
        if (d.kind == "eeprom" && !EepromSize(d.size))
            throw ScenarioError("scenario: " + at + "size must be 256, 512, 8192, 16384, 32768 or 65536");
        if (d.kind == "reg" && d.size > 256) throw ScenarioError("scenario: " + at + "size must be 1 to 256");
        if (d.part.size() > 16 || d.rev.size() > 4 || d.serial.size() > 16)
            throw ScenarioError("scenario: " + at + "part, serial at most 16 characters, rev at most 4");
        // Reads an optional list of numbers. An absent key keeps the present list, while a given
        // one replaces it whole, so an empty list clears it. The length is held to the device's
        // final size.
        auto bytes = [&](const char* key, std::vector<int>& out, int hi) {
            if (!e.contains(key)) return;
            Mark(e, key);
            const json& l = e.at(key);
            if (!l.is_array() || static_cast<int>(l.size()) > d.size)
                throw ScenarioError("scenario: " + at + key + " must be a list of at most the device's size");
            out.clear();
            for (const json& v : l) {
                const int x = Number(v, at + key);
                if (x < 0 || x > hi)
                    throw ScenarioError("scenario: " + at + key + " must hold 0 to " + std::to_string(hi));
                out.push_back(x);
            }
        };
        bytes("content", d.content, 0xFF);
        // These values are offsets into the device rather than data, so the highest one allowed is
        // size - 1, for instance 255 for 256 bytes.
        bytes("read_only", d.readOnly, d.size - 1);
        // Needed for content the entry did not give: shrinking the default diagnostics device to
        // 64 bytes would leave its 128 content bytes in place, and is refused here.
        if (static_cast<int>(d.content.size()) > d.size)
            throw ScenarioError("scenario: " + at + "content is larger than the device");
        // Comes last because the size passed on bounds the stuck address.
        TakeEepromFaults(e, d.faults, at, d.size);
    }
}

// {"sfp": {"1": {"light": false, "rx_level1": 10}}, "status_silent": true}
void TakeSfpCages(const json& j, std::array<SfpCageScenario, 2>& sfp, const std::string& w) {
    using C = SfpCageScenario;
    // These cage settings are stored apart from the sfp devices in the i2c list, so reading them
    // leaves the id and diagnostics bytes there unchanged.
    static const Key<C> kSfp[] = {
        {"tx_on", &C::txOn},
        {"tx_fault", &C::txFault},
        {"light", &C::light},
        {"tx_level1", &C::txLevel1, 0, 255},
        {"tx_level2", &C::txLevel2, 0, 255},
        {"rx_level1", &C::rxLevel1, 0, 255},
        {"rx_level2", &C::rxLevel2, 0, 255},
        {"code", &C::code, 0, 255},
    };
    TakeKeyRows(j, "sfp", sfp, w, kSfp);
}

void TakeGs(const json& g, GsChainScenario& gs, const std::string& wg) {
    using G = GsChainScenario;
    // The numbers after a member are its lowest and highest accepted value. The mask's 0 to 15
    // covers four bits, and dead_chip can name one of four chips, 0 to 3.
    static const Key<G> kGs[] = {
        {"eye_width", &G::eyeWidth, 0, 31},
        {"dead_chip", &G::deadChip, -1, 3},
        {"unlocked_mask", &G::unlockedMask, 0, 15},
        {"flip_echo", &G::flipEcho},
        {"flip_data", &G::flipData},
        {"eye_bytes", &G::eyeBytes, -1, 65535},
        {"rail_1v8_mv", &G::rail1v8, 0, 4092},
        {"rail_3v3_mv", &G::rail3v3, 0, 4092},
        {"odd_firmware", &G::oddFirmware},
    };
    TakeKeys(g, gs, wg, kGs);
}

// {"devices": [{"signal": "none"}, {}, {"cable_m": 120}, {}], "capture_stuck": 2}
void TakeLmh(const json& lp, LmhChainScenario& lmh, const std::string& lw) {
    Take(lp, "capture_stuck", lmh.captureStuck, lw, 0, 4);
    // Without a devices list the four entries keep the values they had.
    if (!lp.contains("devices")) return;
    Mark(lp, "devices");
    const json& l = lp.at("devices");
    // The limit also bounds the index into lmh.dev below.
    if (!l.is_array() || l.size() > 4)
        throw ScenarioError("scenario: " + lw + "devices must be a list of at most 4");
    for (size_t i = 0; i < l.size(); ++i) {
        const std::string dw = lw + "devices[" + std::to_string(i) + "].";
        CheckObject(l[i], dw);
        // Entries go by position, so an empty object skips a device: in the example above the 120
        // m cable lands on dev[2].
        LmhDevScenario& d = lmh.dev[i];
        Take(l[i], "signal", d.signal, dw);
        Take(l[i], "cable_m", d.cableM, dw, 0, 400);
        static const char* const kSignals[] = {"SD", "HD", "3G", "6G", "12G", "10G", "none"};
        // The match is exact, including case, and is made even when the entry gives no signal.
        if (std::find(std::begin(kSignals), std::end(kSignals), d.signal) == std::end(kSignals))
            throw ScenarioError("scenario: " + dw + "signal must be SD, HD, 3G, 6G, 12G, 10G or none");
    }
}

// The board's identity and state, judged once every section is read.
void CheckIdentity(const IfBoardScenario& b, const std::string& w) {
    // These checks look at the resulting values and not at which keys were given.
    if (b.family != "ZQVA" && b.family != "TQVA")
        throw ScenarioError("scenario: " + w + "family must be ZQVA or TQVA");
    for (int v : {b.type, b.revision, b.variant, b.bootLoaderVersion})
        if (v < 0 || v > 0xFF) throw ScenarioError("scenario: " + w + "identity fields are single bytes");
    // Version 1.2 is 1 << 8 | 2 = 0x0102, or 258 in decimal.
    if (b.firmwareVersion < 0 || b.firmwareVersion > 0xFFFF)
        throw ScenarioError("scenario: " + w + "firmware_version is two bytes, major << 8 | minor");
    if (b.state != "app" && b.state != "debug115" && b.state != "debug320" && b.state != "boot")
        throw ScenarioError("scenario: " + w + "state must be app, debug115, debug320 or boot");
    if (b.refuse < -1 || b.refuse > 4)
        throw ScenarioError("scenario: " + w + "refuse must be -1 (none) or 0 to 4");
    if (b.strayBytes < 0 || b.strayBytes > 64)
        throw ScenarioError("scenario: " + w + "stray_bytes must be 0 to 64");
}
} // namespace

// Reads one board by amending b in place: flat keys first, then the nested sections, then the I2C
// devices, then the checks. An error thrown midway leaves b partly changed.
void TakeIfBoard(const json& j, IfBoardScenario& b, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using B = IfBoardScenario;
    static const Key<B> kKeys[] = {
        {"fitted", &B::fitted},
        {"family", &B::family},
        {"type", &B::type},
        {"revision", &B::revision},
        {"variant", &B::variant},
        {"boot_loader_version", &B::bootLoaderVersion},
        {"firmware_version", &B::firmwareVersion},
        {"state", &B::state},
        {"silent", &B::silent},
        {"bad_checksum", &B::badChecksum},
        {"refuse", &B::refuse},
        {"truncate", &B::truncate},
        {"stray_bytes", &B::strayBytes},
        {"debug_silent", &B::debugSilent},
        {"status_silent", &B::statusSilent},
        {"silent_after", &B::silentAfter, -1, INT_MAX},
        {"silent_after_ms", &B::silentAfterMs, -1, kMaxHangMs},
    };
    TakeKeys(j, b, w, kKeys);
    TakeSfpCages(j, b.sfp, w);
    if (const json* gp = Section(j, "gs", w + "gs")) TakeGs(*gp, b.gs, w + "gs.");
    if (const json* lp = Section(j, "lmh", w + "lmh")) TakeLmh(*lp, b.lmh, w + "lmh.");
    if (const json* rp = Section(j, "retimer", w + "retimer"))
        TakeRetimerChannels(*rp, b.retimer.channels, w + "retimer.");
    if (const json* mp = Section(j, "macom", w + "macom"))
        Take(*mp, "stuck_device", b.macom.stuckDevice, w + "macom.", 0, 4);
    // A given type replaces the whole device list, so this has to run after TakeKeys has read
    // b.type and before the i2c entries amend the result. Without a type key the list stays as it
    // was. An out-of-range type such as 300 yields an empty list here and is refused by
    // CheckIdentity below.
    if (j.contains("type")) b.i2c = DefaultIfI2c(b.type);
    if (j.contains("i2c")) TakeIfI2c(j, b, w);
    CheckIdentity(b, w);
}

} // namespace scen
} // namespace k7q::sim
