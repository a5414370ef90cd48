// The simulated K7Q unit behind the port interface.
//
// Each port is routed to a device model; unmapped ports read 0xFF and ignore writes.
// The unit keeps its own clock: every port access takes 1 us (the bus time of one
// access on the real unit) and every sleep of the program passes on it too, so device
// timing is the same in interactive use and in tests.
//
// Main power (port 0x3FC): while it is off every port but the unit's own control ports
// reads 0xFF and writes are lost. Switching it on builds every device again from the
// scenario, as at the start, keeping the flash of the power PICs and interface-board PICs;
// references to devices taken before a power-up are stale afterwards. The scenario's
// power-up faults apply from their power-up on.
#pragma once

#include "platform/ports.h"
#include "sim/scenario.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace k7q::sim {

class Unit;

// One device on the ISA bus.
class Device {
public:
    virtual ~Device() = default;
    virtual int Read(int port) = 0;
    virtual void Write(int port, int value) = 0;
    // The unit time before which reads of the port give what the last one gave and change
    // nothing, in the device or its clock's use; 0 where the device cannot tell.
    virtual uint64_t QuietUntilUs(int port) const { return 0; }
    // The unit reset line was pulsed (a write to the reset port).
    virtual void UnitReset() {}
};

struct TraceEntry {
    uint64_t timeUs;
    int port;
    int value;
    bool write;
    bool operator==(const TraceEntry&) const = default;
};

class UnitControl;
class Genlock;
class AuxRegs;
class BaseBoard;
class PcInterface;
class ModFpga;
class IfBoards;
class Xcvr;
class ModGen;
class PowerPic;
class DprFace;
class HpsLw;
class OsdPort;
class Y5Link;
class VidRegs;
class VidIn;
class VidBuf;
class OsdBroadcast;
class LrCapture;
class Codec;
class SpiHost;
class LoopBack;
class ResultBoard;

class Unit : public k7q::Ports {
public:
    explicit Unit(const Scenario& scenario = Scenario{});
    ~Unit() override;

    int Inp(int port) override;
    void Out(int port, int value) override;
    // Reads the device's quiet reads in one step, the clock moving by each (never while
    // tracing, which records every access).
    int64_t InpWhile(int port, int value, int64_t most) override;
    void Elapse(uint64_t us) override { nowUs_ += us; }
    uint64_t ClockUs() const override { return nowUs_; }
    // The SPI flash and EEPROM of every module (spidev.h); their contents outlast a
    // power-down of the unit.
    k7q::SpiBus* Spi() override;
    SpiHost& spi() { return *spi_; }

    uint64_t NowUs() const { return nowUs_; }
    const Scenario& scenario() const { return scenario_; }

    // Routes ports first..last to a device the unit owns.
    void Map(int first, int last, Device* device);
    void Own(std::unique_ptr<Device> device) { devices_.push_back(std::move(device)); }
    void BroadcastUnitReset();
    // The main supply, as port 0x3FC switches it.
    void PowerOff();
    void PowerOn();
    bool MainPowerOn() const { return mainOn_; }
    int PowerUps() const { return powerUps_; }

    // Port accesses, recorded while tracing is on (tests switch it on).
    void SetTracing(bool on) { tracing_ = on; }
    bool Tracing() const { return tracing_; }
    const std::vector<TraceEntry>& Trace() const { return trace_; }
    void ClearTrace() { trace_.clear(); }

    UnitControl& control() { return *control_; }
    Genlock& genlock() { return *genlock_; }
    AuxRegs& aux() { return *aux_; }
    // Base board 1 or 2, the PC interface pair, and the module FPGA of slot 0-7.
    BaseBoard& board(int number) { return *boards_.at(number - 1); }
    PcInterface& pcIf() { return *pcIf_; }
    ModFpga& module(int slot) { return *modules_.at(slot); }
    // The UARTs to the interface board of each slot, with its PIC.
    IfBoards& ifBoards() { return *ifBoards_; }
    // The transceivers of the module in slot 0-7.
    Xcvr& xcvr(int slot) { return *xcvrs_.at(slot); }
    // The video generator, DDR and register window of the module in slot 0-7.
    ModGen& gen(int slot) { return *gens_.at(slot); }
    // The power micro-controller of slot 0-7, behind its board's indexes 0x20-0x2F.
    PowerPic& powerPic(int slot) { return *powerPics_.at(slot); }
    // The test paths of the module in slot 0-7: its DPR as the module sees it, the
    // processor's mailbox to its two DPRs, the OSD port pair, the link to the controller
    // board and the video registers the test tools read back.
    DprFace& dprFace(int slot) { return *dprFaces_.at(slot); }
    HpsLw& hpsLw(int slot) { return *hpsLws_.at(slot); }
    OsdPort& osdPort(int slot) { return *osdPorts_.at(slot); }
    Y5Link& y5Link(int slot) { return *y5Links_.at(slot); }
    VidRegs& vidRegs(int slot) { return *vidRegs_.at(slot); }
    // The four video inputs of the module in slot 0-7.
    VidIn& vidIn(int slot) { return *vidIns_.at(slot); }
    // The video buffer of the module in slot 0-7, behind its macroblock FIFO.
    VidBuf& vidBuf(int slot) { return *vidBufs_.at(slot); }
    // The low-resolution capture of the module in slot 0-7: pictures and audio into the
    // processor's memory.
    LrCapture& lrCapture(int slot) { return *lrCaptures_.at(slot); }
    // The codec registers of the module in slot 0-7.
    Codec& codec(int slot) { return *codecs_.at(slot); }
    // The loop-back test logic of every module's test image, with the cables between them.
    LoopBack& loopBack() { return *loopBack_; }
    // The result board on the auxiliary pair.
    ResultBoard& resultBoard() { return *resultBoard_; }

private:
    void Build();
    // The device a port reaches now: none where no device is mapped, and none but the unit's
    // own control ports while the main supply is off.
    Device* Answering(int port) const;
    Scenario base_; // as given; scenario_ is what the current power-up runs
    bool mainOn_ = true;
    int powerUps_ = 0;
    std::unique_ptr<Device> keptControl_; // the control ports across a power-up
    Scenario scenario_;
    uint64_t nowUs_ = 0;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<Device*> portMap_;
    bool tracing_ = false;
    std::vector<TraceEntry> trace_;
    UnitControl* control_ = nullptr;
    Genlock* genlock_ = nullptr;
    AuxRegs* aux_ = nullptr;
    std::vector<std::unique_ptr<ModFpga>> modules_;
    std::vector<std::unique_ptr<Xcvr>> xcvrs_;
    std::vector<std::unique_ptr<ModGen>> gens_;
    std::vector<std::unique_ptr<PowerPic>> powerPics_;
    std::vector<std::unique_ptr<DprFace>> dprFaces_;
    std::vector<std::unique_ptr<HpsLw>> hpsLws_;
    std::vector<OsdPort*> osdPorts_;
    std::vector<std::unique_ptr<Y5Link>> y5Links_;
    std::vector<std::unique_ptr<VidRegs>> vidRegs_;
    std::vector<std::unique_ptr<VidIn>> vidIns_;
    std::vector<std::unique_ptr<VidBuf>> vidBufs_;
    std::vector<std::unique_ptr<LrCapture>> lrCaptures_;
    std::vector<std::unique_ptr<Codec>> codecs_;
    std::unique_ptr<SpiHost> spi_;
    std::unique_ptr<LoopBack> loopBack_;
    ResultBoard* resultBoard_ = nullptr;
    std::array<BaseBoard*, 2> boards_{};
    PcInterface* pcIf_ = nullptr;
    IfBoards* ifBoards_ = nullptr;
};

} // namespace k7q::sim
