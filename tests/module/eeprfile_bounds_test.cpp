// Files loaded into and compared with the module's EEPROM and SPI flash: a file longer than
// the room from its start is refused unread, however long.
#include "module/i2ceepr.h"
#include "module/spitool.h"
#include "sim/i2ceeprom.h"
#include "sim/spidev.h"

#include "mod_fixture.h"

#include <fstream>
#include <unistd.h>

namespace k7q::test {
namespace {

class EeprFileBoundsTest : public ModSlotTest {
protected:
    sim::I2cEeprom& Eepr() { return dynamic_cast<sim::I2cEeprom&>(*Mod(0).I2cAt(1, 0xA0)); }
    sim::SpiFlash& Flash() { return unit().spi().flash(0); }
    // A file of that length without its bytes on the disk: it reads as zeros.
    void Sparse(const std::string& name, int64_t length) {
        std::ofstream(tmp / name) << "";
        ASSERT_EQ(::truncate((tmp / name).c_str(), length), 0);
    }
};

// 2^32 + 10 bytes are no 10 bytes: with the device's first bytes equal to the file's, a length
// cut to 32 bits would load ten bytes and verify them as equal. Each routine says why once and
// the devices see no transfer.
TEST_F(EeprFileBoundsTest, AFileOfFourGigabytesAndTenBytesIsNoTenByteFile) {
    Sparse("huge.bin", (int64_t{1} << 32) + 10);
    std::ofstream(tmp / "tail.bin", std::ios::binary) << std::string(300, '\x5A');
    for (int i = 0; i < 10; ++i) {
        Eepr().bytes[i] = 0;
        Flash().SetByte(i, 0);
    }
    const std::vector<uint8_t> eepr = Eepr().bytes;
    struct Case {
        const char* what;
        std::function<bool()> run;
        const char* message;
    } cases[] = {
        {"EEPROM load", [&] { return I2cEprLdFile(Sx, 1, 0xA0, 8192, 0, "huge.bin"); },
         "I2cEprLdFile - huge.bin: 4294967306 bytes run past the 8 KiB EEPROM"},
        {"EEPROM verify", [&] { return I2cEprVerifyFile(Sx, 1, 0xA0, 8192, 0, "huge.bin"); },
         "I2cEprVerifyFile - huge.bin: 4294967306 bytes run past the 8 KiB EEPROM"},
        {"EEPROM verify past the end",
         [&] { return I2cEprVerifyFile(Sx, 1, 0xA0, 8192, 8192 - 299, "tail.bin"); },
         "I2cEprVerifyFile - tail.bin: 300 bytes from 0x1ED5 run past the 8 KiB EEPROM"},
        {"flash load", [&] { return SpiLd(Sx, "huge.bin", 0, 0); },
         "SpiLd Error - huge.bin: 4294967306 bytes run past the 16 MiB flash"},
        {"flash verify",
         [&] {
             int errors = 5;
             SpiVerify(Sx, "huge.bin", 0, 0, 0, errors);
             return errors != -1;
         },
         "SpiVerify Error - huge.bin: 4294967306 bytes run past the 16 MiB flash"},
        {"flash verify past the end",
         [&] {
             int errors = 5;
             SpiVerify(Sx, "tail.bin", 0x1000000 - 299, 0, 0, errors);
             return errors != -1;
         },
         "SpiVerify Error - tail.bin: 300 bytes from 0xFFFED5 run past the 16 MiB flash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.frames.clear();
        Eepr().log.clear();
        unit().spi().trace.clear();
        AnswerErrors(1);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
        EXPECT_TRUE(Eepr().log.empty());
        EXPECT_TRUE(unit().spi().trace.empty());
    }
    EXPECT_EQ(Eepr().bytes, eepr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Flash().Byte(i), i < 10 ? 0 : 0xFF) << i;
}

} // namespace
} // namespace k7q::test
