// Files loaded into and compared with the EEPROMs behind the interface-board PICs: a file
// longer than the room from its start is measured and refused unread, however long.
#include "i2c_fixture.h"

#include <fstream>
#include <unistd.h>

namespace k7q::test {
namespace {

class IfEeprFileBoundsTest : public I2cPicTest {
protected:
    // A 4 GiB file and ten bytes, without its bytes on the disk: it reads as zeros, and so
    // do the EEPROM's first ten bytes.
    void HugeFile() {
        std::ofstream(tmp / "huge.bin") << "";
        ASSERT_EQ(::truncate((tmp / "huge.bin").c_str(), kHuge), 0);
        for (int i = 0; i < 10; ++i) Epr(3, 0xA8).bytes[i] = 0;
    }
    static constexpr int64_t kHuge = (int64_t{1} << 32) + 10;
    const std::string kRefusal = "I2C EEPR - huge.bin: 4294967306 bytes run past the 8 KiB EEPROM";
};

// Cut to 32 bits the length would be 10: ten bytes loaded, ten bytes verified as equal.
TEST_F(IfEeprFileBoundsTest, AFileOfFourGigabytesAndTenBytesIsNoTenByteFile) {
    HugeFile();
    const std::vector<uint8_t> before = Epr(3, 0xA8).bytes;
    for (bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "verify");
        Con().Reset();
        rec.frames.clear();
        Sent(0);
        AnswerErrors(1);
        if (load)
            Zqva_I2C_LdEeprFile(sx, 3, 0xA8, 8192, 0, "huge.bin");
        else
            Zqva_I2C_VfyEeprFile(sx, 3, 0xA8, 8192, 0, "huge.bin");
        EXPECT_EQ(Errors(), std::vector<std::string>{kRefusal});
        EXPECT_TRUE(Frames().empty());
    }
    EXPECT_EQ(Epr(3, 0xA8).bytes, before);
}

// The viewer's load tells the file's true length before it asks where to load it.
TEST_F(IfEeprFileBoundsTest, TheViewerTellsTheTrueLengthAndLoadsNothing) {
    HugeFile();
    const std::vector<uint8_t> before = Epr(3, 0xA8).bytes;
    int bus = 3, addr = 0xA8, size = 8192;
    keys.Type("l");
    keys.Type(KeyEnter);
    keys.TypeText("0\r");
    keys.Type(" ");
    keys.Type("q");
    Sent(0);
    AnswerErrors(1);
    Zqva_I2CEprDump(sx, bus, addr, size);
    EXPECT_NE(rec.FindRow(23, " File length: 4294967306 -  Start Address for load (hexa):? 0"), nullptr);
    EXPECT_EQ(Errors(), std::vector<std::string>{kRefusal});
    EXPECT_TRUE(Pieces(Frames(), 2).empty());
    EXPECT_EQ(Epr(3, 0xA8).bytes, before);
}

} // namespace
} // namespace k7q::test
