/*
 * Builds the whole simulated unit from a scenario, connects its models and carries port accesses
 * to them. Inp and Out advance the unit clock by one microsecond, look the port up through
 * Answering and pass the access to the device mapped there. Build creates the models in dependency
 * order and wires them with raw pointers, while devices_ and the per-slot vectors own them.
 * PowerOn tears nearly all of this down and calls Build again, carrying over the flash contents
 * and the unit control. base_ keeps the scenario as given; scenario_ is the working copy that
 * Build and the power-up faults alter.
 */
#include "sim/unit.h"

#include "sim/auxregs.h"
#include "sim/baseboard.h"
#include "sim/dprface.h"
#include "sim/genlock.h"
#include "sim/hpslw.h"
#include "sim/i2cprobe.h"
#include "sim/ifuart.h"
#include "sim/loopback.h"
#include "sim/modfpga.h"
#include "sim/modgen.h"
#include "sim/osdport.h"
#include "sim/powerpic.h"
#include "sim/retimer.h"
#include "sim/udpcore.h"
#include "sim/spidev.h"
#include "sim/resultboard.h"
#include "sim/unitctl.h"
#include "sim/vidin.h"
#include "sim/vidbuf.h"
#include "sim/vidregs.h"
#include "sim/lrcapture.h"
#include "sim/codec.h"
#include "sim/xcvr.h"
#include "sim/y5link.h"

#include <algorithm>

namespace k7q::sim {

namespace {
constexpr int kPortCount = 0x400;
}

Unit::Unit(const Scenario& scenario) : base_(scenario), scenario_(scenario), portMap_(kPortCount, nullptr) {
    Build();
    // The SPI devices are made once, outside Build, so their contents outlast the rebuild in
    // PowerOn.
    spi_ = std::make_unique<SpiHost>(*this, base_);
}

k7q::SpiBus* Unit::Spi() {
    return spi_.get();
}

// The models stay in place until the next PowerOn; meanwhile Answering hides all but the unit
// control.
void Unit::PowerOff() { mainOn_ = false; }

void Unit::PowerOn() {
    // A second call while the unit is on must not rebuild, as that would reset every running
    // model.
    if (mainOn_) return;
    mainOn_ = true;
    ++powerUps_;
    // Flash survives; everything else starts as at the scenario's start.
    std::vector<std::array<uint16_t, PowerPic::kWords>> picFlash;
    std::vector<std::vector<uint8_t>> ifFlash;
    for (int s = 0; s < 8; ++s) {
        picFlash.push_back(powerPics_[s]->flash);
        ifFlash.push_back(ifBoards_->slot(s).pic ? ifBoards_->slot(s).pic->flash : std::vector<uint8_t>{});
    }
    const auto j2fFlash = aux_->j2f.pic().flash;
    const auto n8lFlash = aux_->n8l.pic().flash;
    // Starting from base_ again undoes what Build or an earlier fault changed in the working copy.
    scenario_ = base_;
    const PowerUpFaultScenario& f = base_.powerUpFault;
    // A fromPowerUp of 0 turns the fault off; with 2 it applies once powerUps_ reaches 2 and at
    // every later power-up. Slots below 0 leave their part of the fault out.
    if (f.fromPowerUp > 0 && powerUps_ >= f.fromPowerUp) {
        if (f.missingSlot >= 0) scenario_.powerPics[f.missingSlot].silent = true;
        if (f.ioBoardSlot >= 0) scenario_.modules[f.ioBoardSlot].ioBoardId = f.ioBoardId;
        if (f.genlockNeverBack) scenario_.genlock.neverBack = true;
    }
    // The unit control is moved out before the list is cleared, and Build takes it up again, so
    // its state survives the power cycle.
    keptControl_.reset();
    for (auto& d : devices_)
        if (d.get() == control_) keptControl_ = std::move(d);
    // From here until Build has run, genlock_, aux_, boards_, ifBoards_ and the other raw pointers
    // into this list are stale, so nothing may use them.
    devices_.clear();
    // Every per-slot model goes with its module: one kept would serve a module that is gone.
    vidIns_.clear();
    vidRegs_.clear();
    y5Links_.clear();
    osdPorts_.clear();
    hpsLws_.clear();
    dprFaces_.clear();
    gens_.clear();
    vidBufs_.clear();
    lrCaptures_.clear();
    modules_.clear();
    xcvrs_.clear();
    powerPics_.clear();
    codecs_.clear();
    // Ports that Build does not map again, such as those of an unfitted board, would otherwise
    // point at destroyed devices.
    std::fill(portMap_.begin(), portMap_.end(), nullptr);
    Build();
    // The saved flash goes back only after Build, which has just created new PIC models.
    aux_->j2f.pic().flash = j2fFlash;
    aux_->n8l.pic().flash = n8lFlash;
    for (int s = 0; s < 8; ++s) {
        powerPics_[s]->flash = picFlash[s];
        // A board with no saved contents keeps the flash its new model starts with.
        if (ifBoards_->slot(s).pic && !ifFlash[s].empty()) ifBoards_->slot(s).pic->flash = ifFlash[s];
    }
}

// The order matters: modules and power PICs come first because transceivers, generators and base
// boards refer to them, then the per-slot models that need the boards' mailboxes, then the
// interface boards, which need the modules' cores and transceivers. Raw pointers are taken before
// Own receives each device, since the local owner is empty afterwards.
void Unit::Build() {
    std::unique_ptr<Device> control = std::move(keptControl_);
    if (!control) control = std::make_unique<UnitControl>(*this);
    control_ = static_cast<UnitControl*>(control.get());
    Map(UnitControl::kResetPort, UnitControl::kFlagPort, control_);
    Map(UnitControl::kPowerPort, UnitControl::kPowerPort, control_);
    Own(std::move(control));

    auto genlock = std::make_unique<Genlock>(*this, scenario_.genlock);
    genlock_ = genlock.get();
    Map(Genlock::kBase, Genlock::kBase + 3, genlock_);
    Own(std::move(genlock));

    auto aux = std::make_unique<AuxRegs>(*this, scenario_.j2fUart, scenario_.n8lUart);
    aux_ = aux.get();
    Own(std::move(aux));
    // The result board listens on the pair and hands every other index on to it.
    auto result = std::make_unique<ResultBoard>(*this, *aux_, scenario_.resultBoard);
    resultBoard_ = result.get();
    Map(AuxRegs::kDataPort, AuxRegs::kIndexPort, resultBoard_);
    Own(std::move(result));

    for (int slot = 0; slot < 8; ++slot) {
        // A board that is not fitted carries no modules.
        if (!scenario_.boards[slot >> 2].fitted) scenario_.modules[slot].fitted = false;
        modules_.push_back(std::make_unique<ModFpga>(*this, slot, scenario_.modules[slot]));
        // The module runs only while its power PIC has it booted; the module's own flags
        // still hold it down. A slot without a module has no PIC to answer.
        PowerPicScenario ps = scenario_.powerPics[slot];
        if (!scenario_.modules[slot].fitted) ps.silent = true;
        powerPics_.push_back(std::make_unique<PowerPic>(*this, ps));
        ModFpga* m = modules_.back().get();
        PowerPic* pic = powerPics_.back().get();
        // The hooks hold raw pointers, which stay valid because PowerOn drops the modules and
        // their PICs together.
        m->runningHook = [m, pic] { return m->powered && m->booted && pic->Booted(); };
        m->startHook = [pic] { return pic->ReleasedAtUs(); };
    }
    for (int slot = 0; slot < 8; ++slot)
        xcvrs_.push_back(std::make_unique<Xcvr>(*this, *modules_[slot], scenario_.modules[slot].xcvr));
    for (int slot = 0; slot < 8; ++slot)
        gens_.push_back(std::make_unique<ModGen>(*this, *modules_[slot], scenario_.modules[slot].gen));
    for (int n = 1; n <= 2; ++n) {
        std::array<ModFpga*, 4> slots{};
        // Board 1 takes slots 0-3, board 2 slots 4-7.
        for (int k = 0; k < 4; ++k) slots[k] = modules_[4 * (n - 1) + k].get();
        auto board = std::make_unique<BaseBoard>(n, slots);
        boards_[n - 1] = board.get();
        const BoardScenario& bs = scenario_.boards[n - 1];
        // Indexes 0-3 read the board's identity whatever was written there (index 0 is
        // also the reset register, index 3 the high address latch).
        const int identity[4] = {bs.id, bs.ide, bs.rbf, bs.pcb};
        board->HookRegs(0, 3, [identity](int i) { return identity[i]; }, nullptr);
        // Indexes 0x20-0x2F: the UART quads of the power PICs of its four positions.
        std::array<PowerPic*, 4> pics{};
        for (int k = 0; k < 4; ++k) pics[k] = powerPics_[4 * (n - 1) + k].get();
        // Each PIC has four consecutive indexes: 0x26 is 6 past the start, so it reaches the PIC
        // in position 1, register 2.
        board->HookRegs(
            0x20, 0x2F, [pics](int i) { return pics[(i - 0x20) >> 2]->ReadReg(i & 3); },
            [pics](int i, int v) { pics[(i - 0x20) >> 2]->WriteReg(i & 3, v); });
        // An unfitted board is still created, because the slot loop below takes its mailboxes and
        // hooks registers on it; only its ports stay unmapped.
        if (bs.fitted) Map(board->DataPort(), board->IndexPort(), board.get());
        Own(std::move(board));
    }
    for (int slot = 0; slot < 8; ++slot) {
        const ModuleScenario& ms = scenario_.modules[slot];
        ModFpga& m = *modules_[slot];
        BaseBoard& board = *boards_[slot >> 2];
        dprFaces_.push_back(std::make_unique<DprFace>(m, board.MailboxOf(slot), ms.dprBadRead));
        hpsLws_.push_back(std::make_unique<HpsLw>(m, board.MailboxOf(slot)));
        vidRegs_.push_back(std::make_unique<VidRegs>(*this, m, ms));
        // The inputs lose their lock whenever the module boots again: a power cycle by its
        // PIC or a reboot of its processor system.
        PowerPic* pic = powerPics_[slot].get();
        // The two counters are packed into one number that changes when either does: 2 power-offs
        // and 3 reboots give 0x200000003. Casting the lower one to 32 bits keeps it out of the
        // upper half.
        vidIns_.push_back(std::make_unique<VidIn>(*this, m, ms, [pic, &m] {
            return static_cast<uint64_t>(pic->powerOffs) << 32 | static_cast<uint32_t>(m.proc.reboots);
        }));
        vidBufs_.push_back(std::make_unique<VidBuf>(m, ms));
        // After the field counter: its out-of-phase fault writes that counter.
        lrCaptures_.push_back(std::make_unique<LrCapture>(*this, m, ms));
        codecs_.push_back(std::make_unique<Codec>(*this, m, ms.codecStuck));
        y5Links_.push_back(std::make_unique<Y5Link>(*this, m, ms.y5Noise));
        Y5Link* link = y5Links_.back().get();
        // Each slot has four board indexes for its link: slot 6 is position 2 on its board, so 24
        // to 27.
        const int first = 16 + 4 * (slot & 3);
        board.HookRegs(
            first, first + 3, [link, first](int i) { return link->ReadY5(i - first); },
            [link, first](int i, int v) { link->WriteY5(i - first, v); });
        auto osd = std::make_unique<OsdPort>(m, OsdPort::kPorts[slot], ms.ioLinkStuckBits);
        osdPorts_.push_back(osd.get());
        Map(osd->DataPort(), osd->DataPort() + 1, osd.get());
        Own(std::move(osd));
        // An address already taken on the bus is left alone. The retimer goes before the
        // scenario's plain probes, so it wins where both name the same address.
        if (ms.retimer.fitted && !m.HasI2c(ms.retimer.bus, ms.retimer.addr))
            m.AttachI2c(ms.retimer.bus, ms.retimer.addr, std::make_unique<Retimer>(*this, ms.retimer));
        for (const auto& [bus, address] : ms.i2cDevices)
            if (!m.HasI2c(bus, address)) m.AttachI2c(bus, address, std::make_unique<I2cProbe>());
    }
    // The broadcast device is built after the loop, when osdPorts_ holds the ports of all eight
    // slots.
    auto osdAll = std::make_unique<OsdBroadcast>(osdPorts_);
    Map(OsdBroadcast::kDataPort, OsdBroadcast::kDataPort + 1, osdAll.get());
    Own(std::move(osdAll));
    auto ifBoards = std::make_unique<IfBoards>(*this, modules_, scenario_.ifBoards);
    ifBoards_ = ifBoards.get();
    ifBoards_->SetLoopPlugs(scenario_.loopPlugs);
    for (int slot = 0; slot < 8; ++slot) {
        PowerPic* pic = powerPics_[slot].get();
        ifBoards_->slot(slot).supplyOffs = [pic] { return pic->powerOffs; };
        // The module's IP links run through the SFP cages of a retimer board.
        IfPic* board = ifBoards_->slot(slot).pic.get();
        // cageCarries is set only where the board has cages; left empty, the cores skip the cage
        // check and their ends depend on the clocks and the scenario alone.
        if (board && board->HasCages())
            modules_[slot]->udp->cageCarries = [board](int cage) { return board->CageCarries(cage); };
        // The links leave the module only while its FPGA runs.
        ModFpga* m = modules_[slot].get();
        Xcvr* x = xcvrs_[slot].get();
        if (board)
            board->moduleLinkKbps = [m, x] {
                // Without a hook the module's own flags decide. A module that does not run reports
                // a rate of 0, even if its transceiver model still holds a configured one.
                const bool runs = m->fitted && (m->runningHook ? m->runningHook() : m->powered && m->booted);
                return runs ? x->LinkKbps() : 0.0;
            };
    }
    Own(std::move(ifBoards));
    loopBack_ = std::make_unique<LoopBack>(*this, scenario_.loopback);
    // The PC interface keeps to the two base boards, so it can only be made once both exist.
    auto pcIf = std::make_unique<PcInterface>(*boards_[0], *boards_[1]);
    pcIf_ = pcIf.get();
    Map(PcInterface::kDataPort, PcInterface::kIndexPort, pcIf_);
    Own(std::move(pcIf));
}

// Defined here, where the included headers have completed the model types that the owning pointers
// must delete.
Unit::~Unit() = default;

// A later mapping replaces an earlier one on the same port, and ports outside the table are
// dropped silently.
void Unit::Map(int first, int last, Device* device) {
    for (int p = first; p <= last; ++p)
        if (p >= 0 && p < kPortCount) portMap_[p] = device;
}

Device* Unit::Answering(int port) const {
    if (port < 0 || port >= kPortCount) return nullptr;
    Device* dev = portMap_[port];
    // With the main supply off only the unit control still answers.
    return mainOn_ || dev == control_ ? dev : nullptr;
}

int Unit::Inp(int port) {
    // The clock moves before the device is asked, so the device sees the time of this access, the
    // same time the trace records.
    ++nowUs_;
    Device* dev = Answering(port);
    const int value = dev ? dev->Read(port) & 0xFF : 0xFF;
    if (tracing_) trace_.push_back({nowUs_, port, value, false});
    return value;
}

// Counts successive reads that give value, up to most, with the same result and clock as calling
// Inp in a loop. The read that differs is not counted, though it has taken its microsecond.
int64_t Unit::InpWhile(int port, int value, int64_t most) {
    int64_t n = 0;
    while (n < most) {
        if (Unit::Inp(port) != value) return n;
        ++n;
        // While tracing, every read is really made so that each one appears in the trace.
        if (tracing_ || n == most) continue;
        // A port no device answers, or one switched off, reads 0xFF for good.
        const Device* dev = Answering(port);
        const uint64_t until = dev ? dev->QuietUntilUs(port) : UINT64_MAX;
        // The reads made at the times nowUs_ + 1 to until - 1 would give `value` again.
        if (until <= nowUs_ + 1) continue;
        // With the clock at 100 and the port quiet until 150, 49 reads are skipped and the clock
        // goes to 149, so the next real read falls at 150. The second limit keeps the count from
        // passing most.
        const int64_t quiet =
            static_cast<int64_t>(std::min<uint64_t>(until - 1 - nowUs_, uint64_t(most - n)));
        nowUs_ += static_cast<uint64_t>(quiet);
        n += quiet;
    }
    return n;
}

void Unit::Out(int port, int value) {
    ++nowUs_;
    value &= 0xFF;
    // The write is traced before the lookup, so one that no device answers still appears in the
    // trace.
    if (tracing_) trace_.push_back({nowUs_, port, value, true});
    if (Device* dev = Answering(port)) dev->Write(port, value);
}

void Unit::BroadcastUnitReset() {
    // Only devices in this list are called; the models held in the per-slot vectors get no direct
    // call.
    for (auto& d : devices_) d->UnitReset();
}

} // namespace k7q::sim
