// The modules' section of a scenario: each slot's mailbox firmware and its faults, the
// devices on the module and the faults of its test paths.
#include "sim/scenread.h"

#include <algorithm>
#include <climits>
#include <string>

namespace k7q::sim::scen {

namespace {
// Reads one EEPROM, used for the module's main one and for each of the further ones. Keys come
// first and the checks follow on the resulting values, so they also cover fields the scenario left
// alone.
void TakeEeprom(const json& j, EepromScenario& e, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using E = EepromScenario;
    static const Key<E> kKeys[] = {
        {"fitted", &E::fitted},
        {"bus", &E::bus},
        {"addr", &E::addr},
        {"size", &E::size},
        {"erased", &E::erased},
        {"corrupt", &E::corrupt},
        {"gx_corrupt", &E::gxCorrupt},
        {"gx_corrupt_preset", &E::gxCorruptPreset, 1, 2},
        {"gx_speed", &E::gxSpeed, 0, 0xFF},
        {"temp_record", &E::tempRecord},
    };
    TakeKeys(j, e, w, kKeys);
    if (e.bus < 0 || e.bus > 255) throw ScenarioError("scenario: " + w + "bus must be 0 to 255");
    // The address is in 8-bit form with bit 0 as the I2C read/write bit, hence even and at most
    // 0xFE.
    if (e.addr < 0 || e.addr > 0xFE || (e.addr & 1))
        throw ScenarioError("scenario: " + w + "addr must be an even 8-bit address");
    // Has to precede the fault keys, whose address limit is derived from this size.
    if (!EepromSize(e.size))
        throw ScenarioError("scenario: " + w + "size must be 256, 512, 8192, 16384, 32768 or 65536");
    TakeEepromFaults(j, e, w, e.size);
    // Judges the final stuck address against the final size, whichever of the two this object
    // gave.
    if (e.stuckAddr >= e.size)
        throw ScenarioError("scenario: " + w + "stuck_addr must be -1 (every address) or inside the device");
    // An empty string means no corruption was asked for; otherwise the text must match one of the
    // listed words exactly.
    if (!e.corrupt.empty() && e.corrupt != "signature" && e.corrupt != "checksum" &&
        e.corrupt != "product_id" && e.corrupt != "mac2" && e.corrupt != "size")
        throw ScenarioError("scenario: " + w +
                            "corrupt must be signature, checksum, product_id, mac2 or size");
    if (!e.gxCorrupt.empty() && e.gxCorrupt != "signature" && e.gxCorrupt != "checksum")
        throw ScenarioError("scenario: " + w + "gx_corrupt must be signature or checksum");
}

void TakeTemp(const json& j, TempScenario& t, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    using T = TempScenario;
    static const Key<T> kKeys[] = {
        {"ambient", &T::ambient},
        {"warm", &T::warm},
        {"code_zero", &T::codeZero},
        {"log_empty", &T::logEmpty},
        {"echo_lag", &T::echoLag},
        {"echo_wrong", &T::echoWrong},
        {"log_code_stuck", &T::logCodeStuck, -1, 3},
        {"code_all_ones", &T::codeOnes},
    };
    TakeKeys(j, t, w, kKeys);
    // The offset goes through a local variable so that t.offset is written just when the key is
    // given, and otherwise keeps its earlier state.
    if (j.contains("offset")) {
        int offset = 0;
        Take(j, "offset", offset, w, -10, 10);
        t.offset = offset;
    }
    // Ambient and warm are each held to the range on their own; neither their order nor their sum
    // with the offset is checked.
    if (t.ambient < -40 || t.ambient > 100 || t.warm < -40 || t.warm > 100)
        throw ScenarioError("scenario: " + w + "ambient and warm must be -40 to 100 degrees");
    if (t.echoLag < 0 || t.echoLag > 100) throw ScenarioError("scenario: " + w + "echo_lag must be 0 to 100");
}

// What the module is and how its mailbox firmware answers.
void TakeMailbox(const json& j, ModuleScenario& m, const std::string& w) {
    using M = ModuleScenario;
    // bad_ack has no limits in this table because its accepted values have a gap: -1 and 1 to 254,
    // but not 0. CheckMailboxAndStore judges it, along with the length of fpga_name.
    static const Key<M> kLink[] = {
        {"fitted", &M::fitted},
        {"powered", &M::powered},
        {"booted", &M::booted},
        {"never_ack", &M::neverAck},
        {"ack_delay_us", &M::ackDelayUs, 0, 1000000},
        {"ack_after_polls", &M::ackAfterPolls, 0, 100000000},
        {"bad_ack", &M::badAck},
        {"stop_ack_after", &M::stopAckAfter, -1, INT_MAX},
        {"ack_stops_after_ms", &M::ackStopsAfterMs, -1, kMaxHangMs},
        {"fpga_name", &M::fpgaName},
    };
    TakeKeys(j, m, w, kLink);
    TakeBytes(j, "firmware_version", m.version, w);
    TakeBytes(j, "io_board_id", m.ioBoardId, w);
}

// The processor system's store of FPGA images and its faults.
void TakeStore(const json& j, ModuleScenario& m, const std::string& w) {
    using M = ModuleScenario;
    // The table takes these values as they come. Their rules involve several fields, such as
    // selected against images, and are applied in CheckMailboxAndStore.
    static const Key<M> kStore[] = {
        {"images", &M::images},
        {"selected", &M::selected},
        {"refuse_chunk", &M::refuseChunk},
        {"refuse_execute", &M::refuseExecute},
        {"store_full", &M::storeFull},
        {"reboot_hangs", &M::rebootHangs},
    };
    TakeKeys(j, m, w, kStore);
}

// {"busy_stuck": true, "count_never_done": true}
void TakeXcvr(const json& x, XcvrScenario& xcvr, const std::string& wx) {
    using X = XcvrScenario;
    // The keys are split over two tables so that the field value can be checked between them.
    static const Key<X> kRate[] = {
        {"busy_stuck", &X::busyStuck},
        {"count_never_done", &X::countNeverDone},
        {"rx_rate_stuck_lch", &X::rxRateStuckLch, -1, 23},
        {"rx_rate_stuck_field", &X::rxRateStuckField, 0, 0x38},
    };
    static const Key<X> kAdapt[] = {
        {"adapt_never_done", &X::adaptNeverDone},
        {"dfe_seed", &X::dfeSeed, 0, 0x7FFFFFFF},
        {"pll_never_locks", &X::pllNeverLocks, -1, 66},
        {"zero_divider_target", &X::zeroDividerTarget, -1, 66},
        {"zero_divider_reg", &X::zeroDividerReg, 0x400, 0x7FC},
    };
    TakeKeys(x, xcvr, wx, kRate);
    // The range 0 to 0x38 alone would let through values that are not multiples of 8. For example
    // 24 (0x18) passes, while 26 (0x1A) has 26 & 7 = 2 and is refused.
    if ((xcvr.rxRateStuckField & 7) != 0)
        throw ScenarioError("scenario: " + wx + "rx_rate_stuck_field must be a field value 0, 8, ... 56");
    TakeKeys(x, xcvr, wx, kAdapt);
}

// {"udp": {"1": {"link_down": true, "arp_answer_on_request": 2049, "crc_per_s": 5}}}
void TakeUdpCores(const json& j, std::array<UdpCoreScenario, 4>& udp, const std::string& w) {
    using U = UdpCoreScenario;
    // The rates are per second. The partner's 1000000 to 30000000 kbps is 1 to 30 Gbit/s, and
    // link_drop_ms reaches up to 600000 ms, or ten minutes.
    static const Key<U> kUdp[] = {
        {"link_down", &U::linkDown},
        {"arp_never_answered", &U::arpNeverAnswered},
        {"arp_answer_on_request", &U::arpAnswerOnRequest, 0, 100000000},
        {"crc_per_s", &U::crcPerS, 0, 10000000},
        {"overflow_per_s", &U::overflowPerS, 0, 10000000},
        {"packet_err_per_s", &U::packetErrPerS, 0, 10000000},
        {"pause_per_s", &U::pausePerS, 0, 10000000},
        {"tx_framing_per_s", &U::txFramingPerS, 0, 10000000},
        {"partner_kbps", &U::partnerKbps, 1000000, 30000000},
        {"link_drop_ms", &U::linkDropMs, -1, 600000},
    };
    TakeKeyRows(j, "udp", udp, w, kUdp);
}

// The counter rows of the links, the video inputs and the SDI receivers.
void TakeVideoInputs(const json& j, ModuleScenario& m, const std::string& w) {
    // {"link_counters": {"video": {"2": {"crc_per_s": 40, "error": true, "no_video": true}}}}
    if (const json* lc = Section(j, "link_counters", w + "link_counters")) {
        // One row reader serves the video, hps and blocks groups, so a key added here becomes
        // available in all three.
        auto row = [](const json& r, LinkRowScenario& c, const std::string& at) {
            Take(r, "crc_per_s", c.crcPerS, at, 0, 10000000);
            Take(r, "error", c.errorFlag, at);
            Take(r, "no_video", c.noVideo, at);
        };
        const std::string at = w + "link_counters.";
        TakeRows(*lc, "video", m.videoRows, at, row);
        TakeRows(*lc, "hps", m.hpsRows, at, row);
        TakeRows(*lc, "blocks", m.blockRows, at, row);
    }
    // {"video_in": {"1": {"never_locks": true, "lock_after_writes": 3, "crc_per_read": 5, "pvid": true}}}
    TakeRows(j, "video_in", m.vidIn, w, [](const json& r, VidInScenario& c, const std::string& at) {
        Take(r, "never_locks", c.neverLocks, at);
        // The count starts at 1; an input that is never to lock is described with never_locks
        // instead.
        Take(r, "lock_after_writes", c.lockAfterWrites, at, 1, 1000000);
        Take(r, "crc_per_read", c.crcPerRead, at, 0, 127);
        Take(r, "pvid", c.pvidPerRead, at);
    });
    // {"sdi": {"5": {"signal": true, "crc_per_frame": 2, "pvid_per_frame": true, "loses_lock": false}}}
    TakeRows(j, "sdi", m.sdi, w, [](const json& r, SdiScenario& c, const std::string& at) {
        Take(r, "signal", c.signal, at);
        Take(r, "kind", c.kind, at, 0, 0xDF);
        Take(r, "channel", c.channel, at, -1, 23);
        // The range 0 to 0xDF still contains values with bit 5 set, such as 0x20 or 0x3F, so the
        // bit is tested separately. 0xDF is the largest byte with that bit clear.
        if (c.kind & 0x20) throw ScenarioError("scenario: " + at + "kind must leave bit 5 (lock) clear");
        Take(r, "crc_per_frame", c.crcPerFrame, at, 0, 127);
        Take(r, "pvid_per_frame", c.pvidPerFrame, at);
        Take(r, "loses_lock", c.losesLock, at);
    });
}

// The main EEPROM and the further ones are stored separately, and either key may be given without
// the other.
void TakeEeproms(const json& j, ModuleScenario& m, const std::string& w) {
    if (j.contains("eeprom")) {
        Mark(j, "eeprom");
        // Amends the EEPROM already in m, so keys that are not given keep their values.
        TakeEeprom(j.at("eeprom"), m.eeprom, w + "eeprom");
    }
    if (j.contains("eeproms")) {
        // Further EEPROMs: [{"bus": 2, "addr": "0xA2", "size": 256}, ...]
        Mark(j, "eeproms");
        const json& list = j.at("eeproms");
        if (!list.is_array() || list.size() > 16)
            throw ScenarioError("scenario: " + w + "eeproms must be a list of at most 16 EEPROMs");
        // Replaces any earlier list with fresh defaults, one per entry, unlike the main EEPROM,
        // which is amended. An empty list therefore removes the further EEPROMs. Sizing the vector
        // first also means that it does not grow while the entries are read.
        m.eeproms.assign(list.size(), EepromScenario{});
        for (size_t i = 0; i < list.size(); ++i)
            TakeEeprom(list[i], m.eeproms[i], w + "eeproms[" + std::to_string(i) + "]");
    }
}

// {"gxb_type": 3, "gxb_info1": 20, "sfp_test_loop": 0, "options": 16,
//  "ddr_uncalibrated": true, "ddr_never_calibrates": true, "ddr_errors_per_sec": 100}
void TakeGen(const json& g, GenScenario& gen, const std::string& wg) {
    using G = GenScenario;
    // Most of these keys carry no limits here; the checks after TakeKeys give gxb_type, options,
    // sfp_test_loop and ddr_errors_per_sec their own messages.
    static const Key<G> kKeys[] = {
        {"gxb_type", &G::gxbType},
        {"gxb_info1", &G::gxbInfo1},
        {"sfp_test_loop", &G::sfpTestLoop},
        {"options", &G::options},
        {"ddr_uncalibrated", &G::ddrUncalibrated},
        {"ddr_never_calibrates", &G::ddrNeverCalibrates},
        {"ddr_errors_per_sec", &G::ddrErrorsPerSec},
        {"out_rate_mask", &G::outRateMask, 0, 0xFF},
    };
    TakeKeys(g, gen, wg, kKeys);
    // The transceiver type word: 0x100 marks the newer transceiver generation.
    if (gen.gxbType < 0 || gen.gxbType > 0xFFFF)
        throw ScenarioError("scenario: " + wg + "gxb_type must be 0 to 0xFFFF");
    // Eight bits; the value 16 in the example above sets bit 4.
    if (gen.options < 0 || gen.options > 0xFF)
        throw ScenarioError("scenario: " + wg + "options is a single byte");
    if (gen.sfpTestLoop < 0 || gen.sfpTestLoop > 3)
        throw ScenarioError("scenario: " + wg + "sfp_test_loop must be 0 to 3");
    if (gen.ddrErrorsPerSec < 0 || gen.ddrErrorsPerSec > 1000000)
        throw ScenarioError("scenario: " + wg + "ddr_errors_per_sec must be 0 to 1000000");
}

// Faults of the test paths: the DPR, the links, the video and codec blocks, the DMA engines,
// the PTP echo, the module memory and the low-resolution capture.
void TakeTestPathFaults(const json& j, ModuleScenario& m, const std::string& w) {
    using M = ModuleScenario;
    // These keys sit directly in the module's object, while dma, ptp and mem_stuck below are
    // nested objects of their own.
    static const Key<M> kVideo[] = {
        {"dpr_bad_read", &M::dprBadRead, -1, 8191},
        {"io_link_stuck_bits", &M::ioLinkStuckBits, 0, 0xFF},
        {"y5_noise", &M::y5Noise, 0, 255},
        {"field_skip_after", &M::fieldSkipAfter, -1, 100000000},
        {"fifo_equilibrium", &M::fifoEquilibrium, 0, 4095},
        {"vidbuf_err_flags", &M::vidBufErrFlags, 0, 0xFF},
        {"codec_stuck", &M::codecStuck},
    };
    TakeKeys(j, m, w, kVideo);
    // {"dma": {"net_done_us": 2000, "net_never_done": true, "hps_never_done": true}}
    if (const json* d = Section(j, "dma", w + "dma")) {
        // The limit of 10000000 us is ten seconds.
        Take(*d, "net_done_us", m.dma.netDoneUs, w + "dma.", 0, 10000000);
        Take(*d, "net_never_done", m.dma.netNeverDone, w + "dma.");
        Take(*d, "hps_never_done", m.dma.hpsNeverDone, w + "dma.");
    }
    // {"ptp": {"link_down": true, "clear_after_read": true, "flip_reg": 5, "flip_bit": 2}}
    if (const json* pt = Section(j, "ptp", w + "ptp")) {
        Take(*pt, "link_down", m.ptp.linkDown, w + "ptp.");
        Take(*pt, "clear_after_read", m.ptp.clearAfterRead, w + "ptp.");
        // Registers run from 0 to 15, and -1 lies outside them, so it selects none.
        Take(*pt, "flip_reg", m.ptp.flipReg, w + "ptp.", -1, 15);
        Take(*pt, "flip_bit", m.ptp.flipBit, w + "ptp.", 0, 8);
    }
    // {"mem_stuck": {"addr": "0x1000", "bit": 5, "level": 0}}
    if (const json* ms = Section(j, "mem_stuck", w + "mem_stuck")) {
        // 0x1FFFFFFF is the last byte address of 512 MiB. The bit number goes up to 31, so it
        // counts within a 32-bit word, and level is the value that bit is stuck at.
        Take(*ms, "addr", m.memStuckAddr, w + "mem_stuck.", 0, 0x1FFFFFFF);
        Take(*ms, "bit", m.memStuckBit, w + "mem_stuck.", 0, 31);
        Take(*ms, "level", m.memStuckLevel, w + "mem_stuck.", 0, 1);
    }
    Take(j, "lr_field_odd", m.lrFieldOdd, w);
    Take(j, "lr_audio_bad_word", m.lrAudioBadWord, w, -1, 0x7FFFFF);
}

// Reads the SPI flash and the SPI EEPROM. The two sections are independent, and one that is not
// given leaves its device as it was.
void TakeSpi(const json& j, ModuleScenario& m, const std::string& w) {
    // {"spi_flash": {"size": "0x40000", "id": [1, 2, 18], "erase_hangs": 2, "stuck_sector": 1,
    //  "status_ignored": true, "fitted": false, "stops_after": 300}}
    if (const json* f = Section(j, "spi_flash", w + "spi_flash")) {
        const std::string wf = w + "spi_flash.";
        Take(*f, "fitted", m.spiFlash.fitted, wf);
        // The size may be from 64 KiB to 16 MiB. It has to be read before the sector keys, whose
        // limits are derived from it.
        TakeSize(*f, m.spiFlash.size, wf, 0x10000, 0x1000000);
        TakeBytes(*f, "id", m.spiFlash.id, wf);
        // Sectors are 64 KiB each: a size of 0x40000 gives 4, so erase_hangs and stuck_sector may
        // be 0 to 3, or -1. The smallest size still gives one sector, which keeps the upper limit
        // from falling below 0.
        const int sectors = m.spiFlash.size / 0x10000;
        Take(*f, "erase_hangs", m.spiFlash.eraseHangs, wf, -1, sectors - 1);
        Take(*f, "stuck_sector", m.spiFlash.stuckSector, wf, -1, sectors - 1);
        Take(*f, "status_ignored", m.spiFlash.statusIgnored, wf);
        Take(*f, "stops_after", m.spiFlash.stopsAfter, wf, -1, 1 << 30);
    }
    // {"spi_eeprom": {"size": 8192, "status_ignored": true, "fitted": false, "stops_after": 40}}
    if (const json* e = Section(j, "spi_eeprom", w + "spi_eeprom")) {
        const std::string we = w + "spi_eeprom.";
        Take(*e, "fitted", m.spiEeprom.fitted, we);
        // Its size runs from 1 KiB to 64 KiB. There are no sector keys for this device, so nothing
        // else here depends on the size.
        TakeSize(*e, m.spiEeprom.size, we, 0x400, 0x10000);
        Take(*e, "status_ignored", m.spiEeprom.statusIgnored, we);
        Take(*e, "stops_after", m.spiEeprom.stopsAfter, we, -1, 1 << 30);
    }
}

// {"fitted": true, "bus": 0, "addr": "0x30",
//  "channels": {"2": {"signal": false, "best_ctle": "0x60"}}}
void TakeRetimer(const json& r, RetimerScenario& retimer, const std::string& wr) {
    Take(r, "fitted", retimer.fitted, wr);
    Take(r, "bus", retimer.bus, wr, 0, 255);
    Take(r, "addr", retimer.addr, wr, 0, 0xFE);
    // Tests the resulting address, so it holds for one kept from before as well. The range given
    // to Take cannot express that the value must be even.
    if (retimer.addr & 1) throw ScenarioError("scenario: " + wr + "addr must be an even 8-bit address");
    TakeRetimerChannels(r, retimer.channels, wr);
}

// [{"bus": 1, "address": "0xA0"}, ...]; an empty list leaves the buses silent.
void TakeI2cDevices(const json& j, ModuleScenario& m, const std::string& w) {
    // An absent key and an empty list differ: without the key the present devices stay, while an
    // empty list clears them.
    if (!j.contains("i2c_devices")) return;
    Mark(j, "i2c_devices");
    const json& list = j.at("i2c_devices");
    if (!list.is_array()) throw ScenarioError("scenario: " + w + "i2c_devices must be a list");
    // The given list replaces the earlier devices instead of adding to them. It is cleared after
    // the type check, so a value that is not a list is refused with the devices still in place.
    m.i2cDevices.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string e = w + "i2c_devices[" + std::to_string(i) + "].";
        CheckObject(list[i], e);
        int bus = 0, address = 0;
        Take(list[i], "bus", bus, e, 0, 2);
        Take(list[i], "address", address, e, 0, 0xFF);
        m.i2cDevices.push_back({bus, address});
    }
}

// The mailbox and store fields, judged once every section is read.
void CheckMailboxAndStore(const ModuleScenario& m, const std::string& w) {
    // -1 means no bad acknowledge. 0 is refused, as are 255 and above and anything below -1.
    if (m.badAck < -1 || m.badAck == 0 || m.badAck > 254)
        throw ScenarioError("scenario: " + w + "bad_ack must be an error code 1 to 254 (-1: none)");
    if (m.fpgaName.size() > 64)
        throw ScenarioError("scenario: " + w + "fpga_name is longer than 64 characters");
    if (m.images.size() > 32) throw ScenarioError("scenario: " + w + "images holds at most 32 names");
    // The name lengths are checked one by one; an empty name would leave an image that cannot be
    // told from no name at all.
    for (const auto& name : m.images)
        if (name.empty() || name.size() > 64)
            throw ScenarioError("scenario: " + w + "images are names of 1 to 64 characters");
    // The name must match an image exactly, and DEFAULT is accepted even with no images. The test
    // needs the final values of both fields, since a scenario may give one of them and leave the
    // other as it was.
    if (m.selected != "DEFAULT" && std::find(m.images.begin(), m.images.end(), m.selected) == m.images.end())
        throw ScenarioError("scenario: " + w + "selected must be DEFAULT or one of the images");
    if (m.refuseChunk < 0) throw ScenarioError("scenario: " + w + "refuse_chunk must not be negative");
}
} // namespace

// Says whether a size is one of the six that a simulated EEPROM may have. It is a fixed list and
// not a power-of-two test: 1024 and 4096 are refused. The interface board's devices use it too, so
// a size added here must also go into the error messages of both callers.
bool EepromSize(int size) {
    for (int s : {256, 512, 8192, 16384, 32768, 65536})
        if (size == s) return true;
    return false;
}

// Reads the fault keys shared by the module's EEPROMs and the interface boards' I2C devices. The
// caller passes the size, which must already be checked, because it bounds stuck_addr.
void TakeEepromFaults(const json& j, EepromScenario& e, const std::string& w, int size) {
    using E = EepromScenario;
    // Unlike the other key tables this one must not be static: the limit of stuck_addr depends on
    // the size of this call. A static table would keep the limit of the first device read, so
    // after a 256-byte one, address 300 would be refused for a 32768-byte one.
    const Key<E> keys[] = {
        {"never_ready", &E::neverReady},
        {"write_protected", &E::writeProtected},
        {"stuck_bit", &E::stuckBit, -1, 7},
        {"stuck_addr", &E::stuckAddr, -1, size - 1},
        {"stuck_value", &E::stuckValue, 0, 1},
        {"fail_write_at", &E::failWriteAt, 0, 1000000},
        {"corrupt_read_at", &E::corruptReadAt, 0, 1000000},
        {"fail_read_at", &E::failReadAt, 0, 1000000},
    };
    TakeKeys(j, e, w, keys);
}

// Shared by the module's own retimer and the retimer section of an interface board, so a change to
// the keys or limits affects both.
void TakeRetimerChannels(const json& j, RetimerChannels& chs, const std::string& where) {
    using C = RetimerChannelScenario;
    // rate_kbps spans 100 Mbit/s to 30 Gbit/s. best_ctle takes a full byte, written as a number
    // or, as in the example at TakeRetimer, as a hex string.
    static const Key<C> kKeys[] = {
        {"signal", &C::signal},
        {"best_ctle", &C::bestCtle, 0, 0xFF},
        {"rate_kbps", &C::rateKbps, 100000, 30000000},
        {"noise", &C::noise, 0, 90},
        {"lock_ms", &C::lockMs, 0, kMaxMs},
    };
    TakeKeyRows(j, "channels", chs, where, kKeys);
}

// Reads one module by handing the same JSON object to a reader for each group of keys, which amend
// m in place. Sections that are not given leave their part of m as it was. An error thrown midway
// leaves m partly changed.
void TakeModule(const json& j, ModuleScenario& m, const std::string& where) {
    CheckObject(j, where);
    const std::string w = where + ".";
    // The mailbox and store keys lie flat in the module's object, so these two readers get j
    // itself, while nested sections such as xcvr and gen get their own object.
    TakeMailbox(j, m, w);
    TakeStore(j, m, w);
    if (const json* x = Section(j, "xcvr", w + "xcvr")) TakeXcvr(*x, m.xcvr, w + "xcvr.");
    TakeUdpCores(j, m.udp, w);
    TakeVideoInputs(j, m, w);
    TakeEeproms(j, m, w);
    if (j.contains("temp")) {
        Mark(j, "temp");
        // TakeTemp checks for itself that the value is an object and adds the dot to the path, so
        // it is given the name without one.
        TakeTemp(j.at("temp"), m.temp, w + "temp");
    }
    if (const json* g = Section(j, "gen", w + "gen")) TakeGen(*g, m.gen, w + "gen.");
    TakeTestPathFaults(j, m, w);
    TakeSpi(j, m, w);
    if (const json* r = Section(j, "retimer", w + "retimer")) TakeRetimer(*r, m.retimer, w + "retimer.");
    TakeI2cDevices(j, m, w);
    // Has to stay after TakeMailbox and TakeStore, whose fields it compares.
    CheckMailboxAndStore(m, w);
}

} // namespace k7q::sim::scen
