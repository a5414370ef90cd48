#include "sim/unit.h"

#include "sim/auxregs.h"
#include "sim/baseboard.h"
#include "sim/genlock.h"
#include "sim/modfpga.h"
#include "sim/unitctl.h"

namespace k7q::sim {

namespace {
constexpr int kPortCount = 0x400;
}

Unit::Unit(const Scenario& scenario) : scenario_(scenario), portMap_(kPortCount, nullptr) {
    auto control = std::make_unique<UnitControl>(*this);
    control_ = control.get();
    Map(UnitControl::kResetPort, UnitControl::kFlagPort, control_);
    Map(UnitControl::kPowerPort, UnitControl::kPowerPort, control_);
    Own(std::move(control));

    auto genlock = std::make_unique<Genlock>(*this, scenario_.genlock);
    genlock_ = genlock.get();
    Map(Genlock::kBase, Genlock::kBase + 3, genlock_);
    Own(std::move(genlock));

    auto aux = std::make_unique<AuxRegs>();
    aux_ = aux.get();
    Map(AuxRegs::kDataPort, AuxRegs::kIndexPort, aux_);
    Own(std::move(aux));

    for (int slot = 0; slot < 8; ++slot)
        modules_.push_back(std::make_unique<ModFpga>(*this, slot, scenario_.modules[slot]));
    for (int n = 1; n <= 2; ++n) {
        std::array<ModFpga*, 4> slots{};
        for (int k = 0; k < 4; ++k) slots[k] = modules_[4 * (n - 1) + k].get();
        auto board = std::make_unique<BaseBoard>(n, slots);
        boards_[n - 1] = board.get();
        Map(board->DataPort(), board->IndexPort(), board.get());
        Own(std::move(board));
    }
    auto pcIf = std::make_unique<PcInterface>(*boards_[0], *boards_[1]);
    pcIf_ = pcIf.get();
    Map(PcInterface::kDataPort, PcInterface::kIndexPort, pcIf_);
    Own(std::move(pcIf));
}

Unit::~Unit() = default;

void Unit::Map(int first, int last, Device* device) {
    for (int p = first; p <= last; ++p)
        if (p >= 0 && p < kPortCount) portMap_[p] = device;
}

int Unit::Inp(int port) {
    ++nowUs_;
    int value = 0xFF;
    if (port >= 0 && port < kPortCount && portMap_[port]) value = portMap_[port]->Read(port) & 0xFF;
    if (tracing_) trace_.push_back({nowUs_, port, value, false});
    return value;
}

void Unit::Out(int port, int value) {
    ++nowUs_;
    value &= 0xFF;
    if (tracing_) trace_.push_back({nowUs_, port, value, true});
    if (port >= 0 && port < kPortCount && portMap_[port]) portMap_[port]->Write(port, value);
}

void Unit::BroadcastUnitReset() {
    for (auto& d : devices_) d->UnitReset();
}

} // namespace k7q::sim
