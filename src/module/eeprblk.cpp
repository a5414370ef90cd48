/*
 * Builds, burns, reads and checks the blocks of a module's EEPROM, held in images with one byte
 * per array element. Burning an identity block checks the caller's image against the MAC plan of
 * the board kind, fills in the serial number and MAC table, sums the block, writes it and compares
 * what comes back. Reading one takes the size field first, then that many bytes, and tests
 * signature and checksum before the contents count as valid. A block that did not come is reported
 * differently from one that came and is bad.
 */
#include "module/eeprblk.h"

#include "hwaccess/failrule.h"
#include "module/i2ceepr.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {
// Blocks are read into a buffer of 256 bytes, zeroed first, so that a size field or a MAC
// index never reaches past what was read. False when the bytes did not come: the zeros
// are then no contents of the EEPROM.
bool ReadEepr(int& Sx, int start, int count, EeprImage& buf) {
    buf.fill(0);
    return I2cEprRd(Sx, kEprBus, kEprAdd, kEprSize, start, std::clamp(count, 0, kEeprImgSize - 1), buf);
}

// The 2-byte size field at byte 10, or -1 when it was not read.
int ReadSize(int& Sx, EeprImage& buf) {
    // The two bytes land at elements 0 and 1, not 10 and 11, so the buffer must be read again
    // before fields are taken at their block offsets. 0x00 0x6C gives 108.
    if (!ReadEepr(Sx, 10, 2, buf)) return -1;
    return buf[0] * 256 + buf[1];
}

std::string H2(int v) {
    return HexZ(static_cast<uint32_t>(v), 2);
}

void VerifyFailed(const std::string& text) {
    std::string key;
    MsgLineWait(24, 12, 15, text, key, 0);
}
} // namespace

// Each element is masked to 8 bits, so 0x12, 0x34, 0x56 give 0x123456. There is no bounds check:
// at + n must stay within the image, and n within 4 or the leading bytes are shifted out.
uint32_t EeprGetBe(const EeprImage& b, int at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint32_t>(b[at + i] & 0xFF);
    return v;
}

// The highest byte goes first, and bits above n bytes are dropped: 300 in 3 bytes becomes 0, 1,
// 44. n may be at most 4, because a larger one would shift by 32 or more.
void EeprPutBe(EeprImage& b, int at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<int>(v >> (8 * (n - 1 - i)) & 0xFF);
}

// Only the low four bits choose the product, so 0x002 and 0x312 both give 1.
int QZ27x_ProdIdOfSx(int Sx) {
    switch (Sx & 0xF) {
    case 0:
    case 2:
        return 1;
    case 1:
    case 4:
        return 2;
    case 3:
        return 3;
    default:
        return -1;
    }
}

// The sum starts after the checksum's own four bytes, so storing the result does not change it. A
// size of 4 or less gives 0, and one beyond the image stops at its end.
uint32_t QZ27x_EeprChkSum(const EeprImage& img, int size) {
    uint32_t sum = 0;
    for (int i = 4; i < std::min(size, kEeprImgSize); ++i) sum += static_cast<uint32_t>(img[i] & 0xFF);
    return sum;
}

void QZ27x_GenMacAdd(int productId, int& snMin, int& snMax, int& nMac, uint32_t& oui, uint32_t& nicBase) {
    struct Plan {
        int snMin, snMax, nMac;
    };
    // Indexed by product ID, with row 0 as filler. Serial ranges include both ends: product 2 has
    // 8277 - 86 + 1 = 8192 serials of 28 addresses, 229376 in all, which fits the 24-bit part
    // below the OUI. A refused ID leaves the outputs untouched, so callers set them to 0 first.
    static const Plan kPlan[5] = {{0, 0, 0}, {90, 32857, 8}, {86, 8277, 28}, {90, 8281, 6}, {90, 8281, 1}};
    if (productId < 1 || productId > 4) {
        ErrMsg("QZ27x_GenMacAdd Error - Bad BValue for Sx: 0x" + HexZ(static_cast<uint32_t>(productId), 3));
        return;
    }
    snMin = kPlan[productId].snMin;
    snMax = kPlan[productId].snMax;
    nMac = kPlan[productId].nMac;
    oui = gMacOui;
    nicBase = gMacNicBase[productId];
}

// The checks come before any change, so a refused image stays as it was. After them the caller's
// image is completed in place, even for verifyOnly, since the comparison needs the same serial
// number, addresses and checksum as a burn.
bool QZ27x_BurnEepr(int& Sx, int verifyOnly, EeprImage& image, int serial) {
    const int expected = QZ27x_ProdIdOfSx(Sx);
    if (image[44] != expected) {
        ErrMsg("QZ27x_BurnEepr Error - Bad Product ID: Exp=" + Hex(static_cast<uint32_t>(expected)) +
               " Cfg=" + Hex(static_cast<uint32_t>(image[44])));
        return false;
    }
    int snMin = 0, snMax = 0, nMac = 0;
    uint32_t oui = 0, nicBase = 0;
    QZ27x_GenMacAdd(expected, snMin, snMax, nMac, oui, nicBase);
    if (serial < snMin || serial > snMax) {
        ErrMsg("QZ27x_BurnEepr Error - Invalid Serial Number: " + DecStr(serial));
        return false;
    }
    // 60 fixed bytes and 6 for each address: 108 for product 1 and 228 for product 2, the longest,
    // still below the 255 bytes ReadEepr can fetch.
    const int n = 60 + 6 * nMac;
    const int cfg = image[10] * 256 + image[11];
    if (cfg != n) {
        ErrMsg("QZ27x_BurnEepr Error - Nbyte_Exp=" + DecStr(n) + " Nbyte_Cfg=" + DecStr(cfg));
        return false;
    }
    EeprPutBe(image, 45, static_cast<uint32_t>(serial), 3);
    // Each serial number owns a run of nMac consecutive addresses, so runs within a product never
    // overlap: serial 88 of product 2 starts (88 - 86) * 28 = 56 above the base.
    uint32_t nic = nicBase + static_cast<uint32_t>(serial - snMin) * static_cast<uint32_t>(nMac);
    for (int i = 0; i < nMac; ++i, ++nic) {
        EeprPutBe(image, 60 + 6 * i, oui, 3);
        EeprPutBe(image, 63 + 6 * i, nic, 3);
    }
    // The checksum must come last, as it covers the serial number and addresses just filled in.
    EeprPutBe(image, 0, QZ27x_EeprChkSum(image, n), 4);
    // A write that stopped has said so; what it left is not worth a verify.
    if (verifyOnly == 0 && !I2cEprWr(Sx, kEprBus, kEprAdd, kEprSize, 0, n, image)) return false;
    const std::string head =
        "Verify EEPR Failed - Sx=" + HexZ(static_cast<uint32_t>(Sx), 3) + " SN=" + DecZ(serial, 4) + " Ner: ";
    EeprImage rd{};
    if (!ReadEepr(Sx, 0, n, rd)) {
        // Nothing came back to compare: no count of differences, and no success either.
        ModuleMsg(Sx, head + "--");
        return false;
    }
    int ner = 0;
    for (int i = 0; i < n; ++i) ner += (rd[i] & 0xFF) != (image[i] & 0xFF);
    if (ner > 0) VerifyFailed(head + DecStr(ner));
    return ner == 0;
}

bool QZ27x_RdEeprInfo(int& Sx, int& serial, std::string& description, std::string& info, std::string& mac,
                      std::string& status, int& ok) {
    ok = 1;
    status.clear();
    EeprImage b{};
    int size = ReadSize(Sx, b);
    // An oversized block is still read up to byte 240, enough for every field shown below. With a
    // small size the fields past it show the zeros of the cleared buffer.
    if (size < 0 || !ReadEepr(Sx, 0, size > 255 ? 240 : size, b)) {
        // Nothing of the block came: every field shows as not read, and serial keeps its value.
        ok = 0;
        status = kEeprNotReadStatus;
        description.clear();
        info = kEeprNotReadInfo;
        mac = kEeprNotReadMac;
        return false;
    }
    if (size > 255) {
        status = "Size too high  ";
        size = 240;
        ok = 0;
    }
    description.clear();
    for (int i = 12; i < 44 && b[i] != 0; ++i) description += b[i] < 32 ? ' ' : static_cast<char>(b[i]);
    // The caller's serial is replaced before the block is judged, so it may come from an invalid
    // one; only ok tells.
    serial = static_cast<int>(EeprGetBe(b, 45, 3));
    info = H2(b[44]) + "  " + DecZ(serial, 5) + "  " + H2(b[48]) + "  " + DecZ(b[49], 3) + "  " + H2(b[52]) +
           H2(b[53]) + "." + H2(b[54]) + H2(b[55]) + "  " + H2(b[56]) + H2(b[57]) + "." + H2(b[58]) +
           H2(b[59]);
    mac.clear();
    for (int i = 60; i < 66; ++i) mac += (i > 60 ? "-" : "") + H2(b[i]);
    if (ok == 0) return true;
    // ok stays 0 until every test has passed, and the first failure sets the status. The signature
    // test is needed beside the checksum: a block of zeros has size 0 and a stored sum of 0, which
    // would match.
    ok = 0;
    if (EeprGetBe(b, 4, 4) != kEeprSignature) {
        status = "No Signature!  ";
        return true;
    }
    if (EeprGetBe(b, 0, 4) != QZ27x_EeprChkSum(b, size)) {
        status = "ChkSum Err!    ";
        return true;
    }
    if (EeprGetBe(b, 8, 2) != kEeprInfoVersion) {
        status = "Layout Version!";
        return true;
    }
    const int pid = QZ27x_ProdIdOfSx(Sx);
    if (b[44] != pid) {
        status = "Bad Prod ID!   ";
        return true;
    }
    int snMin = 0, snMax = 0, nMac = 0;
    uint32_t oui = 0, nicBase = 0;
    QZ27x_GenMacAdd(pid, snMin, snMax, nMac, oui, nicBase);
    // This test also guards the address loop below: it keeps every entry within the bytes that
    // were read.
    if (size != 60 + 6 * nMac) {
        status = "Bad Info Size  ";
        return true;
    }
    if (serial < snMin || serial > snMax) {
        status = "SN out of range";
        return true;
    }
    const uint32_t nic0 = nicBase + static_cast<uint32_t>(serial - snMin) * static_cast<uint32_t>(nMac);
    for (int i = 0; i < nMac; ++i) {
        const int p = 60 + 6 * i;
        // The stored parts are 3 bytes wide, so the expected values are cut to 24 bits before
        // comparing.
        if (EeprGetBe(b, p, 3) != (oui & 0xFFFFFF) || EeprGetBe(b, p + 3, 3) != ((nic0 + i) & 0xFFFFFF)) {
            status = "Err MacAdd #" + DecZ(i + 1, 2);
            return true;
        }
    }
    ok = 1;
    return true;
}

std::string QZ27x_SerialText(int& Sx) {
    int serial = 0, ok = 0;
    std::string description, info, mac, status;
    if (!QZ27x_RdEeprInfo(Sx, serial, description, info, mac, status, ok)) return "-----";
    return ok == 1 ? DecZ(serial, 5) : "xxxxx";
}

void QZ27x_GetEeprMac(int& Sx, int index, uint32_t& macLow, uint32_t& macHigh, int& ok) {
    ok = 0;
    const std::string prefix = "QZ27x_GetEeprMac Sx=0x" + Hex(static_cast<uint32_t>(Sx));
    EeprImage b{};
    const int size = ReadSize(Sx, b);
    bool valid = false;
    if (size < 0) {
        ModuleMsg(Sx, prefix + kEeprNotReadMsg);
    } else if (size > 255) {
        ErrMsg(prefix + " - NbytEepr too high! ");
    } else if (!ReadEepr(Sx, 0, size, b)) {
        ModuleMsg(Sx, prefix + kEeprNotReadMsg);
    } else {
        if (EeprGetBe(b, 4, 4) != kEeprSignature) {
            ErrMsg(prefix + " - No Signature!");
        } else if (EeprGetBe(b, 0, 4) != QZ27x_EeprChkSum(b, size)) {
            ErrMsg(prefix + " - ChkSum Err!");
        } else {
            const int p = 60 + 6 * index;
            // Beyond the buffer the bytes count as zeros, which fail the OUI test.
            const bool inside = index >= 0 && p + 5 < kEeprImgSize;
            const uint32_t hi = inside ? EeprGetBe(b, p, 2) : 0;
            const uint32_t lo = inside ? EeprGetBe(b, p + 2, 4) : 0;
            // The six bytes are split 2 and 4, so the OUI straddles both outputs: OUI 0x024B37
            // with 0x000102 gives macHigh 0x024B and macLow 0x37000102.
            if (inside && EeprGetBe(b, p, 3) == (gMacOui & 0xFFFFFF)) {
                macHigh = hi;
                macLow = lo;
                ok = 1;
                valid = true;
            } else {
                ErrMsg(prefix + " - Invalid Mac Add!");
            }
        }
    }
    if (valid) return;
    // Every failure ends here with ok 0 but a usable address. Its last byte is 16 times Sx bits
    // 10-8 plus index, so indexes 0 to 15 keep modules apart: Sx 0x300 and index 2 give 0x32.
    const uint32_t m = static_cast<uint32_t>(Sx >> 8 & 7);
    macHigh = gMacOui >> 8 & 0xFFFF;
    macLow =
        (gMacOui & 0xFF) << 24 | 0x01u << 16 | 0xC0u << 8 | ((16 * m + static_cast<uint32_t>(index)) & 0xFF);
}

// Mode 0 reads the fields, 1 compares the block with the given values, 2 writes it, and 3 writes
// and then compares. Modes 1 to 3 touch status only on failure, so their success shows in the
// return value.
bool QZ27x_BurnEepr_TempInf1(int& Sx, int mode, int& size, int& version, uint32_t& time, int& ambient,
                             int& code1, int& code2, int& code3, int address, int& status) {
    EeprImage blk{};
    const int n = std::clamp(size & 0xFFFF, 0, 255);
    if (mode >= 1 && mode <= 3) {
        EeprPutBe(blk, 4, kEeprSignature, 4);
        EeprPutBe(blk, 8, static_cast<uint32_t>(version) & 0xFFFF, 2);
        EeprPutBe(blk, 10, static_cast<uint32_t>(size) & 0xFFFF, 2);
        EeprPutBe(blk, 12, time, 4);
        EeprPutBe(blk, 16, static_cast<uint32_t>(ambient) & 0xFFFF, 2);
        EeprPutBe(blk, 18, static_cast<uint32_t>(code1) & 0xFFFF, 2);
        EeprPutBe(blk, 20, static_cast<uint32_t>(code2) & 0xFFFF, 2);
        EeprPutBe(blk, 22, static_cast<uint32_t>(code3) & 0xFFFF, 2);
        EeprPutBe(blk, 0, QZ27x_EeprChkSum(blk, n), 4);
    }
    // A write that stopped has said so: the block is not verified, and the caller hears of it.
    if ((mode == 2 || mode == 3) && !I2cEprWr(Sx, kEprBus, kEprAdd, kEprSize, address, n, blk)) {
        status = 1;
        return false;
    }
    if (mode == 0) {
        EeprImage b{};
        if (!ReadEepr(Sx, address, kEeprTempSize, b)) {
            // No field came: the outputs keep their values.
            status = kEeprTempNotRead;
            return false;
        }
        version = static_cast<int>(EeprGetBe(b, 8, 2));
        size = std::min(static_cast<int>(EeprGetBe(b, 10, 2)), 255);
        time = EeprGetBe(b, 12, 4);
        ambient = static_cast<int>(EeprGetBe(b, 16, 2));
        code1 = static_cast<int>(EeprGetBe(b, 18, 2));
        code2 = static_cast<int>(EeprGetBe(b, 20, 2));
        code3 = static_cast<int>(EeprGetBe(b, 22, 2));
        status = 0;
        // The two faults add up, so 3 means both. The fields are already handed out and the return
        // is still true, because the block did come.
        if (EeprGetBe(b, 0, 4) != QZ27x_EeprChkSum(b, size)) status += 1;
        if (EeprGetBe(b, 4, 4) != kEeprSignature) status += 2;
    }
    if (mode == 1 || mode == 3) {
        const std::string head =
            "QZ27x_BurnEepr_TempInf1 - Verify EEPR Failed - Sx=" + HexZ(static_cast<uint32_t>(Sx), 3) +
            " Ner: ";
        EeprImage b{};
        if (!ReadEepr(Sx, address, n, b)) {
            status = 1;
            ModuleMsg(Sx, head + "--");
            return false;
        }
        int ner = 0;
        for (int i = 0; i < n; ++i) ner += b[i] != blk[i];
        if (ner > 0) {
            status = 1;
            VerifyFailed(head + DecStr(ner));
            return false;
        }
    }
    return true;
}

} // namespace k7q
