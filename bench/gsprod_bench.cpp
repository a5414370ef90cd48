// What a technician waits for on the GS production screen of a TQVA board, through the
// simulated link: opening it (board detection, debug mode at 320000 baud, the register
// set, the firmware words of the four chips, the first turn and leaving) and one turn
// that moves the register cursor (the register line read from the chip and the counter
// panel). Reported: the bytes on the PIC link both ways, the port accesses and the time
// on the unit's clock.
#include "bench_unit.h"

#include "ifboard/tqvags.h"
#include "platform/gfx.h"
#include "platform/program.h"
#include "state/globals.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace gsprod_bench {

using namespace k7q;
namespace fs = std::filesystem;

constexpr const char* kWords = "020E-0027  120E-0027  020E-0027  120E-0027";

struct Bench : BenchUnit {
    BenchDir dir{"k7q_gsprod_bench"};
    PicLinkMeter meter;

    Bench()
        : BenchUnit(
              sim::ParseScenario(R"({"ifboards": {"slots": {"0": {"family": "TQVA", "type": 2, "variant": 0,
              "firmware_version": "0x0102"}}}})")),
          meter(*this, 0) {
        // The program directory: the firmware list and the board's register set.
        fs::create_directories(dir.dir / "PIC");
        std::ofstream(dir.dir / "PIC" / "T9bTqva_Pic.dat", std::ios::binary)
            << "> T02R01C00L03_0102  " << kWords << "\r\n";
        std::ofstream set(dir.dir / "GS121xx.dat", std::ios::binary);
        set << "# bench set\r\n";
        for (const char* line :
             {R"(<REG name="EQ_BOOST" addr="1E" data="3" />)", R"(<REG name="CDR_BW" addr="2A" data="18" />)",
              R"(<REG name="DRV_SWING" addr="2B" data="101" />)"})
            set << line << "\r\n";
        set.close();
        SetProgramDir(dir.dir.string());
        SetGfxBackend(GfxBackend::Offscreen);
        SelectAll();
        gT9bPresent = 1;
    }

    // One visit of the screen with the keys given before Q.
    LinkCost Visit(int downs) {
        for (int i = 0; i < downs; ++i) keys.Type(KeyDown);
        keys.Type("q");
        return meter.Measure([] {
            int u = 1;
            Tqva_GS_EditReg(u);
        });
    }
    ~Bench() { GfxReset(); }
};

void BM_GsProdOpen(benchmark::State& state) {
    Bench b;
    LinkCost total;
    for (auto _ : state) total += b.Visit(0);
    ReportLinkCost(state, total, false);
}
K7Q_BENCHMARK(BM_GsProdOpen)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

// Ten cursor turns against a visit without them; the difference is ten turns.
void BM_GsProdRegisterTurn(benchmark::State& state) {
    ReportTurnCost<Bench>(state, 10, false);
}
K7Q_BENCHMARK(BM_GsProdRegisterTurn)->Unit(benchmark::kMillisecond)->Iterations(::k7q::BenchIterations(3));

} // namespace gsprod_bench
