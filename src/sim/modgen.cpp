#include "sim/modgen.h"

#include "sim/modfpga.h"
#include "sim/tempsensor.h"
#include "sim/unit.h"

namespace k7q::sim {

namespace {
constexpr int kWinGxbType = 0, kWinGxbInfo1 = 1, kWinSfpLoop = 62;

// Registers kept as written and logged: first, last byte address.
constexpr uint32_t kRecorded[][2] = {
    {0x1002, 0x1003}, {0x1006, 0x1006}, {0x1020, 0x1023},
    {0x1040, 0x1047}, {0x106C, 0x106C}, {0x1800, 0x187F},
};
} // namespace

ModGen::ModGen(const Unit& unit, ModFpga& fpga, const GenScenario& sc)
    : calibrated(!sc.ddrUncalibrated && !sc.ddrNeverCalibrates), unit_(unit), fpga_(fpga), sc_(sc) {
    window[kWinGxbType] = static_cast<uint32_t>(sc.gxbType);
    window[kWinGxbInfo1] = static_cast<uint32_t>(sc.gxbInfo1);
    window[kWinSfpLoop] = static_cast<uint32_t>(sc.sfpTestLoop);
    fpga_.regs.AddHandler(
        kOptions, kOptions,
        [this](uint32_t, int) -> uint32_t { return static_cast<uint32_t>(sc_.options) & 0xFF; }, nullptr);

    // The index and value registers also keep what was written, as plain storage.
    fpga_.regs.AddHandler(
        kWinIdxWr, kWinIdxRd + 3,
        [this](uint32_t a, int w) -> uint32_t {
            if (a == kWinValue) return window[fpga_.regs.Peek(kWinIdxRd) & kWinMask];
            return fpga_.regs.Peek(a, w);
        },
        [this](uint32_t a, uint32_t v, int w) {
            fpga_.regs.Poke(a, v, w);
            if (a == kWinValue) {
                const uint32_t i = fpga_.regs.Peek(kWinIdxWr) & kWinMask;
                // The identity words are fixed by the FPGA image; the SFP test loop is the
                // program's to start and stop.
                if (i != kWinGxbType && i != kWinGxbInfo1) window[i] = v;
            }
        });

    fpga_.regs.AddHandler(
        kDdrStatus, kDdrCalReq,
        [this](uint32_t a, int) -> uint32_t { return a == kDdrStatus ? DdrStatus() : 0; },
        [this](uint32_t a, uint32_t v, int) {
            if (a != kDdrCalReq) return;
            if ((v & 0xFF) == 0) {
                calArmed_ = true;
            } else if ((v & 0xFF) == 0x80 && calArmed_) {
                calArmed_ = false;
                ++calRequests;
                calibrated = false;
                calibrating = true;
                calDoneUs_ = unit_.NowUs() + kCalUs;
            }
        });

    for (auto* c : {&ddrd, &ddru}) {
        const uint32_t addr = c == &ddrd ? kDdrdCount : kDdruCount;
        fpga_.regs.AddHandler(
            addr, addr + 3,
            [this, c](uint32_t a, int) -> uint32_t { return (a & 3) == 0 ? CounterValue(*c) : 0; },
            [this, c](uint32_t a, uint32_t v, int) {
                if ((a & 3) == 0) CounterWrite(*c, v);
            });
    }

    for (const auto& r : kRecorded)
        fpga_.regs.AddHandler(r[0], r[1], nullptr, [this](uint32_t a, uint32_t v, int w) {
            writes.push_back({a, v, w});
            if (a != kPattern) return fpga_.regs.Poke(a, v, w);
            // The pattern goes to the generator; the byte keeps reading the genlock status.
            pattern = static_cast<int>(v & 0xFF);
            if (w > 1) fpga_.regs.Poke(a + 1, v >> 8, w - 1);
        });
    fpga_.regs.AddHandler(kSfpSwitch, kSfpSwitch + 3, nullptr, [this](uint32_t a, uint32_t v, int w) {
        // The build time underneath stays as the image has it.
        if (a == kSfpSwitch) sfpSwitch = v;
        else fpga_.regs.Poke(a, v, w);
    });
    // 0x1060 read as a byte is the output-rate mask; as 32 bits it is the temperature log.
    fpga_.regs.AddHandler(
        TempSensor::kLogReg, TempSensor::kLogReg + 3,
        [this](uint32_t a, int w) -> uint32_t {
            if (a != TempSensor::kLogReg) return 0;
            return w == 1 ? static_cast<uint32_t>(sc_.outRateMask) & 0xFF : fpga_.temp->ReadLog();
        },
        [this](uint32_t a, uint32_t v, int) {
            if (a == TempSensor::kLogReg) fpga_.temp->SelectLog(v);
        });
}

uint32_t ModGen::DdrStatus() {
    if (calibrating && !sc_.ddrNeverCalibrates && unit_.NowUs() >= calDoneUs_) {
        calibrating = false;
        calibrated = true;
    }
    if (calibrated) return kCalibrated;
    return calibrating ? kCalibrating : 0;
}

void ModGen::Advance(Counter& c) {
    const uint64_t now = unit_.NowUs();
    if (c.running && sc_.ddrErrorsPerSec > 0) {
        // Whole errors only; the remainder of the stretch waits for the next look.
        const uint64_t errs = (now - c.sinceUs) * static_cast<uint64_t>(sc_.ddrErrorsPerSec) / 1000000;
        if (errs > 0) {
            c.count += errs;
            c.sinceUs += errs * 1000000 / static_cast<uint64_t>(sc_.ddrErrorsPerSec);
        }
    } else {
        c.sinceUs = now;
    }
}

uint32_t ModGen::CounterValue(Counter& c) {
    Advance(c);
    return c.count > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(c.count);
}

void ModGen::CounterWrite(Counter& c, uint32_t value) {
    Advance(c);
    if (value & 8) c.count = 0;
    const bool run = value & 1;
    if (run && !c.running) c.sinceUs = unit_.NowUs();
    c.running = run;
}

} // namespace k7q::sim
