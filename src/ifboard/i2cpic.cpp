#include "ifboard/i2cpic.h"

#include "hwaccess/ifdebug.h"
#include "ifboard/i2cpicfile.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace k7q {

namespace {
constexpr int kPollTries = 1001;  // acknowledge polls after a page
constexpr int kPieceMax = 64 + 2; // one page and its address bytes
constexpr int kBlock = 32;        // file pieces and test blocks
const char* const kWrEeprMsg = "I2C WR EEPR wait for EEPROM ready time out!";
} // namespace

// ---- Transactions ------------------------------------------------------------------

I2cPicBus ZqBus(int Sx, int bus) {
    return {ZqLink(Sx), bus};
}

I2cPicBus TqBus() {
    return {TqLink(), gPicI2cBus};
}

void I2cPicXfer(const I2cPicBus& b, int addr8, int nwr, int nrd, std::span<int> data) {
    LinkI2cXfer(b.link, b.bus, addr8, nwr, nrd, data);
}

void I2cPicProbe(const I2cPicBus& b, int addr8, int& present) {
    LinkI2cProbe(b.link, b.bus, addr8, present);
}

void Zqva_I2C_Cmd(int& Sx, int bus, int addr8, int nwr, int wraddr, int b1, int nrd, int rdaddr, int b3,
                  std::span<int> data, int& status) {
    LinkI2cCmd(ZqLink(Sx), bus, addr8, nwr, wraddr, b1, nrd, rdaddr, b3, data, status);
}

void Zqva_I2C_Xfer(int& Sx, int bus, int addr8, int nwr, int nrd, std::span<int> data) {
    LinkI2cXfer(ZqLink(Sx), bus, addr8, nwr, nrd, data);
}

void Zqva_I2C_XferNoMsg(int& Sx, int bus, int addr8, int nwr, int nrd, int& status, std::span<int> data) {
    LinkI2cXferNoMsg(ZqLink(Sx), bus, addr8, nwr, nrd, status, data);
}

void Zqva_I2C_Probe(int& Sx, int bus, int addr8, int& present) {
    LinkI2cProbe(ZqLink(Sx), bus, addr8, present);
}

void Zqva_I2C_Rd(int& Sx, int bus, int addr8, int reg, int count, std::span<int> data) {
    LinkI2cRd(ZqLink(Sx), bus, addr8, reg, count, data);
}

void Zqva_I2C_WrMsk(int& Sx, int bus, int addr8, int reg, int mask, int value) {
    LinkI2cWrMsk(ZqLink(Sx), bus, addr8, reg, mask, value);
}

// ---- EEPROMs -----------------------------------------------------------------------

int I2cPicEprPage(int size) {
    return size < 8192 ? 8 : size == 8192 ? 32 : 64;
}

int I2cPicEprAddrBytes(int size) {
    return size <= 256 ? 1 : 2;
}

bool I2cPicEprFits(int size, int start, int64_t count) {
    // The device would wrap such a write onto its low addresses (an SFP's identity).
    if (start >= 0 && start <= size && count >= 0 && count <= size - start) return true;
    // (Start + count: a count of a file's length keeps the text on the message line.)
    ErrMsg("I2C EEPR - Address range outside the EEPROM (0x" + HexZ(static_cast<uint32_t>(start), 4) + " + " +
           std::to_string(count) + ", size " + DecStr(size) + ")!");
    return false;
}

bool I2cPicWrEepr(const I2cPicBus& b, int addr8, int size, int start, int count, std::span<const int> data) {
    if (!I2cPicEprFits(size, start, count) || count > static_cast<int>(data.size())) return false;
    const int page = I2cPicEprPage(size);
    const int nab = I2cPicEprAddrBytes(size);
    std::array<int, kPieceMax> buf{};
    for (int done = 0; done < count;) {
        const int addr = start + done;
        // A piece ends at the next page boundary: the device would wrap inside the page.
        const int n = std::min(page - addr % page, count - done);
        if (nab == 2) buf[0] = addr >> 8 & 0xFF;
        buf[nab - 1] = addr & 0xFF;
        for (int i = 0; i < n; ++i) buf[nab + i] = data[done + i] & 0xFF;
        int status = 1;
        LinkI2cXferNoMsg(b.link, b.bus, addr8, n + nab, 0, status, buf);
        done += n;
        // The EEPROM takes no command until the page is written: it is asked until it
        // acknowledges again.
        int present = 0;
        if (status == 0)
            for (int k = 0; k < kPollTries && !present; ++k) I2cPicProbe(b, addr8, present);
        if (!present) {
            // A board that stopped answering (or its module) has said so: the EEPROM's word
            // is for one behind a board that answers, and names the board.
            LinkConclusionMsg(b.link, LinkMsgText(b.link, kWrEeprMsg));
            return false;
        }
    }
    return true;
}

bool I2cPicRdEepr(const I2cPicBus& b, int addr8, int size, int start, int count, std::span<int> data) {
    if (data.size() < 2) return false;
    int nwr = 1;
    if (size <= 256) {
        data[0] = start & 0xFF;
    } else {
        data[0] = start >> 8 & 0xFF;
        data[1] = start & 0xFF;
        nwr = 2;
    }
    int status = 1;
    LinkI2cXferNoMsg(b.link, b.bus, addr8, nwr, count, status, data);
    return status == 0;
}

bool Zqva_I2C_WrEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<const int> data) {
    return I2cPicWrEepr(ZqBus(Sx, bus), addr8, size, start, count, data);
}

bool Tqva_I2C_WrEepr(int addr8, int size, int start, int count, std::span<const int> data) {
    return I2cPicWrEepr(TqBus(), addr8, size, start, count, data);
}

bool Zqva_I2C_RdEepr(int& Sx, int bus, int addr8, int size, int start, int count, std::span<int> data) {
    return I2cPicRdEepr(ZqBus(Sx, bus), addr8, size, start, count, data);
}

bool Tqva_I2C_RdEepr(int addr8, int size, int start, int count, std::span<int> data) {
    return I2cPicRdEepr(TqBus(), addr8, size, start, count, data);
}

namespace {
void ChkEepr(const I2cPicBus& b, int addr8, int size, std::string& result, int& ok) {
    int present = 0;
    I2cPicProbe(b, addr8, present);
    if (!present) {
        result = "Bad I2C Ack Before test";
        return;
    }
    const uint32_t seed = static_cast<uint32_t>(std::floor(Timer() * 10)) & 0x7FFF;
    const int blocks = size / kBlock;
    std::array<int, kBlock> blk{};
    // A page that failed (already shown) ends the test as failed.
    auto writeAll = [&](auto fill) {
        for (int n = 0; n < blocks; ++n) {
            fill();
            if (!I2cPicWrEepr(b, addr8, size, n * kBlock, kBlock, blk)) {
                result = kWrEeprMsg;
                ok = 0;
                return false;
            }
        }
        return true;
    };
    Randomize(seed);
    if (!writeAll([&] {
            for (int& v : blk) v = Rnd15() >> 7; // floor(draw x 256), draw in [0, 1)
        }))
        return;
    int errors = 0;
    Randomize(seed);
    // Bytes that were not read are neither right nor wrong: a block not read leaves the test
    // failed with no count, never one made of bytes the device did not give.
    bool allRead = true;
    for (int n = 0; n < blocks && allRead; ++n) {
        allRead = I2cPicRdEepr(b, addr8, size, n * kBlock, kBlock, blk);
        if (allRead)
            for (int v : blk) errors += v != Rnd15() >> 7;
    }
    if (!writeAll([&] { blk.fill(0xFF); })) return;
    if (allRead && errors == 0) {
        result = " Rnd Write & Verify + Clear OK";
        ok = 1;
    } else {
        result = " Rnd Write & Verify Failed - Ner=" + (allRead ? DecZ(errors, 4) : std::string(4, '-'));
        ok = 0;
    }
}
} // namespace

bool I2cPicEprLoad(const I2cPicBus& b, int addr8, int size, int start, const std::string& bytes) {
    if (!I2cPicEprFits(size, start, static_cast<int64_t>(bytes.size()))) return false;
    const int len = static_cast<int>(bytes.size());
    std::array<int, kBlock> blk{};
    for (int done = 0; done < len; done += kBlock) {
        const int n = std::min(kBlock, len - done);
        for (int i = 0; i < n; ++i) blk[i] = static_cast<unsigned char>(bytes[done + i]);
        if (!I2cPicWrEepr(b, addr8, size, start + done, n, blk)) return false;
    }
    return true;
}

namespace {
void LdEeprFile(const I2cPicBus& b, int addr8, int size, int start, const std::string& file) {
    std::string bytes;
    const FileRead r = ReadEprFile(file, bytes, {"EEPROM", size, start});
    if (!r) return;
    Print("File length:" + EprFileLength(r.length));
    PrintLn();
    I2cPicEprLoad(b, addr8, size, start, bytes);
}

void VfyEeprFile(const I2cPicBus& b, int addr8, int size, int start, const std::string& file) {
    std::string bytes;
    // Read on past its end, the device would give its first bytes again.
    if (!ReadEprFile(file, bytes, {"EEPROM", size, start})) return;
    const int len = static_cast<int>(bytes.size());
    std::array<int, kBlock> blk{};
    bool failed = false;
    for (int done = 0; done < len; done += kBlock) {
        const int n = std::min(kBlock, len - done);
        // A piece that did not read back verifies nothing: said once (by the board when it
        // stopped answering), and the verify fails.
        if (!I2cPicRdEepr(b, addr8, size, start + done, n, blk)) {
            LinkI2cErrMsg(b.link, b.bus, addr8);
            return;
        }
        for (int i = 0; i < n; ++i)
            if (blk[i] != static_cast<unsigned char>(bytes[done + i])) {
                ErrMsg("Verify failed @offset " + DecStrSp(start + done + i + 1));
                failed = true;
            }
    }
    if (failed) ErrMsg("Verify EEPROM failed!");
}
} // namespace

void Zqva_I2C_ChkEepr(int& Sx, int bus, int addr8, int size, std::string& result, int& ok) {
    ChkEepr(ZqBus(Sx, bus), addr8, size, result, ok);
}

void Tqva_I2C_ChkEepr(int addr8, int size, std::string& result, int& ok) {
    ChkEepr(TqBus(), addr8, size, result, ok);
}

void Zqva_I2C_LdEeprFile(int& Sx, int bus, int addr8, int size, int start, const std::string& file) {
    LdEeprFile(ZqBus(Sx, bus), addr8, size, start, file);
}

void Tqva_I2C_LdEeprFile(int addr8, int size, int start, const std::string& file) {
    LdEeprFile(TqBus(), addr8, size, start, file);
}

void Zqva_I2C_VfyEeprFile(int& Sx, int bus, int addr8, int size, int start, const std::string& file) {
    VfyEeprFile(ZqBus(Sx, bus), addr8, size, start, file);
}

void Tqva_I2C_VfyEeprFile(int addr8, int size, int start, const std::string& file) {
    VfyEeprFile(TqBus(), addr8, size, start, file);
}

} // namespace k7q
