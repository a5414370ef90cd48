/*
 * Talks to I2C devices on the selected module, from single registers to whole EEPROMs, and runs
 * the text screens that dump, edit, test, load and save them. Each transfer goes through I2C,
 * which selects the module and hands back 0 for success, -1 for a transfer that was not carried
 * and has had its message, and another value when the device did not acknowledge. The EEPROM layer
 * puts the memory address ahead of the data, cuts writes at page ends and waits out each write
 * cycle; the file, check and clear routines build on it. The screens take select word, bus and
 * address by reference, so a change made in one carries back to its caller.
 */
#include "module/i2ceepr.h"

#include "hwaccess/dpr.h"
#include "hwaccess/dprcmd.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "hwaccess/ifuart.h"
#include "hwaccess/modreg.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/random.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace k7q {

namespace {
// Serves both failures of a page write: a page the device did not take, and a device that stays
// silent through all the polls after it.
const char* const kWrTimeOut = "I2C WR EEPR wait for EEPROM ready time out!";
constexpr int kMsgMs = 3000;

// The page-write buffer: two address bytes and at most one 64-byte page.
std::array<int, 2 + 64> gPgBuf{};

std::string NoAckText(int addr) {
    return "I2cEprChk Error No Ack - (Add=0x" + HexZ(static_cast<uint32_t>(addr), 2) + ")";
}

// The key that may end the wait is dropped: the message is only information, and the caller gives
// up whatever is pressed.
void AbsentMsg(const std::string& text) {
    std::string key;
    ErrBeep();
    MsgLineWait(24, 12, 15, text, key, kMsgMs);
}

} // namespace

// ---- Files and prompts of the dump screens ---------------------------------------------

bool DumpHexAddr(std::string& text, int& value, uint32_t max) {
    // The value is compared as unsigned, so a number with its top bit set counts as too large
    // instead of slipping under max as a negative one. On refusal the caller's value stays as it
    // was.
    const auto v = static_cast<uint32_t>(HexToInt(text));
    if (!TypedFits(text, v, 0, max)) return false;
    value = static_cast<int>(v);
    return true;
}

// The number is range-checked as a double before it is narrowed, so a long entry cannot be cut to
// 32 bits and then pass. Callers hand in live settings such as Sx or addr directly, relying on
// value being untouched when this returns false.
bool DumpHexVal(const std::string& text, int& value, uint32_t max) {
    const double v = ValAmp("&H" + LTrim(text));
    if (!TypedFits(text, v, 0, max)) return false;
    value = static_cast<int>(static_cast<uint32_t>(v));
    return true;
}

// The view carries the vector's length, so zero bytes in a memory image are written like any
// others and do not end the data.
FileResult DumpWriteFile(const std::string& file, const std::vector<char>& bytes) {
    return WriteFileBytes(file, std::string_view(bytes.data(), bytes.size()));
}

// A name typed on the register editor's save prompt stays in the current directory.
bool DumpPlainName(const std::string& name) {
    // Path separators, wildcards and shell characters are all turned down, as are an empty name,
    // "." and "..". So "regs.bin" passes, while "../regs.bin" fails on its slash.
    return !name.empty() && name.find_first_of("/\\:*?\"<>|;&$`") == std::string::npos && name != "." &&
           name != "..";
}

// A line typed at a prompt on row 23, the row cleared first.
std::string DumpRow23Prompt(const std::string& prompt) {
    // Printing the blanks moves the cursor along the row, so it has to be placed at column 1 a
    // second time before the prompt.
    Locate(23, 1);
    Print(std::string(79, ' '));
    Locate(23, 1);
    return LineInput(prompt);
}

// ---- Transactions ------------------------------------------------------------------

void I2C(int& Sx, int bus, int addr, int nwr, int nrd, int& status, std::span<int> data) {
    // The low byte of the select word must be zero here; a word with any of those bits set is
    // refused before a module is selected or the bus is touched.
    if ((Sx & 0xFF) != 0) {
        SxRefused("I2C", Sx);
        // Callers then see the device as absent rather than a stale status.
        status = -1;
        return;
    }
    // The transfer below is not given Sx, so the module it reaches is the one selected here; the
    // selection must come first. The same data span serves both directions: the nwr bytes to send
    // are taken from its front, and the bytes read are stored from index 0 over them.
    QZ27x_SelMod(Sx);
    VI2cXfer(bus, addr, nwr, nrd, status, data);
}

// Sends an empty transfer and flips bit 0 of its status: 0 becomes 1 (present) and 1 becomes 0. A
// transfer that was not carried gives -1 ^ 1 = -2, so callers must test for present == 1 and not
// just for non-zero.
void I2cProbe(int& Sx, int bus, int addr, int& present) {
    int status = 0;
    I2C(Sx, bus, addr, 0, 0, status, gPgBuf);
    present = status ^ 1;
}

// Register number and value travel as two bytes of one transfer, each cut to 8 bits, so a caller
// may pass a value with higher bits set.
bool I2cWrReg(int& Sx, int bus, int addr, int reg, int value) {
    std::array<int, 2> d{reg & 0xFF, value & 0xFF};
    int status = 0;
    I2C(Sx, bus, addr, 2, 0, status, d);
    return status == 0;
}

// One element is enough: it carries the register number out and the register's content back. On
// failure it may still hold the number, which is why value is set only after the status check.
bool I2cRdReg(int& Sx, int bus, int addr, int reg, int& value) {
    std::array<int, 1> d{reg & 0xFF};
    int status = 0;
    I2C(Sx, bus, addr, 1, 1, status, d);
    if (status != 0) return false;
    value = d[0];
    return true;
}

// Changes only the bits set in mask, by reading the register, merging and writing it back. A full
// mask of 0xFF needs no old value and skips the read, which also lets it work on a register that
// cannot be read. With a partial mask, value comes back as the merged byte, even if the write then
// fails.
bool I2cWrMsk(int& Sx, int bus, int addr, int reg, int mask, int& value) {
    if ((mask & 0xFF) != 0xFF) {
        int old = 0;
        // Merging into a value that was never read would change the other bits.
        if (!I2cRdReg(Sx, bus, addr, reg, old)) return false;
        // For example, old 0xA5, mask 0x0F and value 0x3C keep 0xA0 from the register and take
        // 0x0C from the caller, so 0xAC is written.
        value = (old & ~mask & 0xFF) | (value & mask & 0xFF);
    }
    return I2cWrReg(Sx, bus, addr, reg, value);
}

// The first element of data is overwritten with the register number before the read, so it does
// not keep its earlier content even when the read fails. The caller's buffer must have room for
// count elements.
bool I2cRd(int& Sx, int bus, int addr, int reg, int count, std::span<int> data) {
    if (data.empty()) return false;
    data[0] = reg & 0xFF;
    int status = 0;
    I2C(Sx, bus, addr, 1, count, status, data);
    return status == 0;
}

// ---- EEPROM layer ------------------------------------------------------------------

int I2cEprPageSize(int size) {
    // Gives the step in which I2cEprWr cuts its data: 4096 bytes gives 8, 8192 gives 32 and 65536
    // gives 64. Each result must be a power of two, because the page end is found with a bit mask,
    // and at most 64, because gPgBuf holds no more.
    return size <= 256 ? 8 : size < 8192 ? 8 : size == 8192 ? 32 : 64;
}

// One byte can address 256 cells; larger devices get the address as two bytes, high byte first.
// Reads and writes both take the count from here and so agree on the format.
int I2cEprAddrBytes(int size) {
    return size <= 256 ? 1 : 2;
}

namespace {
// The status of a transfer the mailbox did not carry (refused, skipped, not acknowledged):
// its message has been shown by the layer that refused it.
bool Reached(int status) {
    return status != -1;
}

// One transfer of an EEPROM read: its status (0 when every byte came).
int EprRead(int& Sx, int bus, int addr, int size, int start, int count, std::span<int> data) {
    // The memory address is placed in the caller's own buffer and then overwritten by the bytes
    // read. That is why at least two elements are required, even to read a single byte; a smaller
    // buffer returns -1, which callers treat as needing no further message.
    const int nab = I2cEprAddrBytes(size);
    if (data.size() < 2) return -1;
    if (nab == 1) {
        data[0] = start & 0xFF;
    } else {
        data[0] = start >> 8 & 0xFF;
        data[1] = start & 0xFF;
    }
    int status = 0;
    // Address and read form one transfer, so the device delivers from the address just sent. For
    // start 0x1234 on a two-byte device, 0x12 and 0x34 go out first.
    I2C(Sx, bus, addr, nab, count, status, data);
    return status;
}

// Whether the device at addr acknowledges an empty transfer. When the transfer reached it
// and it did not, absentText is shown; one the mailbox did not carry has had its message.
// The whole file for the EEPROM from start, or false with the message: a file that would run
// past the device's end is refused unread, its length measured against the room left.
bool FileFitsEepr(const std::string& routine, const std::string& file, int size, int start,
                  std::string& bytes) {
    // The reader is told the device's size and the start, so it can judge the file against the
    // room left. The bytes are good to use only when this returns true.
    const FileRead r = ReadFileForDevice(file, bytes, {"EEPROM", size, start});
    if (r.status == FileRead::Status::NoFile)
        ErrMsg("File " + file + " Not found!");
    else if (!r)
        ErrMsg(routine + " - " + FileRefusal(file, r));
    return static_cast<bool>(r);
}

bool DeviceAnswers(int& Sx, int bus, int addr, const std::string& absentText) {
    int status = 0;
    // No data is asked for in either direction: the acknowledge of the address alone is the
    // answer, and the device's content is not changed.
    I2C(Sx, bus, addr, 0, 0, status, gPgBuf);
    if (status == 0) return true;
    if (Reached(status)) AbsentMsg(absentText);
    return false;
}
} // namespace

// Writes page by page and returns true only when the device has answered again after the last
// page, so a read may follow at once. On failure the pages already written stay written. A count
// of 0 succeeds without a transfer. The caller keeps start + count within size, as only the count
// against the data is checked here.
bool I2cEprWr(int& Sx, int bus, int addr, int size, int start, int count, std::span<const int> data) {
    if (count < 0 || count > static_cast<int>(data.size()) || start < 0) {
        ErrMsg("I2cEprWr - Invalid count: " + DecStr(count));
        return false;
    }
    // A refused select word reaches no device: one message, not one per poll.
    if ((Sx & 0xFF) != 0) {
        int status = 0;
        I2C(Sx, bus, addr, 0, 0, status, gPgBuf);
        return false;
    }
    const int page = I2cEprPageSize(size);
    const int nab = I2cEprAddrBytes(size);
    int pos = 0;
    while (count > 0) {
        // Setting the low bits gives the last address of the current page. An EEPROM that is sent
        // data past its page end wraps to the start of that page, so no transfer may cross it.
        // With 64-byte pages, 100 bytes from 0x30 go as 16 bytes to 0x3F, 64 from 0x40 and 20 from
        // 0x80.
        const int end = start | (page - 1);
        const int n = std::min(end - start + 1, count);
        int k = 0;
        if (nab == 1) {
            gPgBuf[k++] = start & 0xFF;
        } else {
            gPgBuf[k++] = start >> 8 & 0xFF;
            gPgBuf[k++] = start & 0xFF;
        }
        // At most two address bytes and 64 data bytes are collected, which is exactly the room
        // gPgBuf has.
        for (int i = 0; i < n; ++i) gPgBuf[k++] = data[pos + i] & 0xFF;
        int status = 0;
        I2C(Sx, bus, addr, k, 0, status, gPgBuf);
        // The pages after a failed one would only fail the same way, one message each.
        if (status != 0) {
            if (Reached(status)) ModuleMsg(Sx, kWrTimeOut);
            return false;
        }
        start += n;
        count -= n;
        pos += n;
        // Acknowledge polling: the device answers again once its write cycle is over.
        status = 1;
        // Any non-zero status would start the loop; the 1 set above stands for a device still
        // busy. A busy device is asked again up to the limit, but a transfer that was not carried
        // ends the write at once, since its message has been shown.
        for (int tries = 0; tries < kEprPollTries && status != 0; ++tries) {
            I2C(Sx, bus, addr, 0, 0, status, gPgBuf);
            if (!Reached(status)) return false;
        }
        if (status != 0) {
            ModuleMsg(Sx, kWrTimeOut);
            return false;
        }
    }
    return true;
}

// Reduces the status to yes or no and shows nothing for a silent device, so the caller chooses the
// message. The buffer needs at least two elements, because it first carries the memory address.
bool I2cEprRd(int& Sx, int bus, int addr, int size, int start, int count, std::span<int> data) {
    return EprRead(Sx, bus, addr, size, start, count, data) == 0;
}

// The file is checked as a whole before the first byte goes out, so a file that is too long
// changes nothing. A write that fails later leaves the earlier chunks in the device.
bool I2cEprLdFile(int& Sx, int bus, int addr, int size, int start, const std::string& file) {
    std::string bytes;
    // Written on, the rest would wrap over the start of the device (the identity block).
    if (!FileFitsEepr("I2cEprLdFile", file, size, start, bytes)) return false;
    const auto len = static_cast<int64_t>(bytes.size());
    std::array<int, kEprFileChunk> chunk{};
    int64_t done = 0;
    while (done < len) {
        const int n = static_cast<int>(std::min<int64_t>(kEprFileChunk, len - done));
        // Going through unsigned char keeps each element in 0 to 255 where char is signed; byte
        // 0xFF would otherwise be held as -1.
        for (int i = 0; i < n; ++i) chunk[i] = static_cast<unsigned char>(bytes[done + i]);
        // The write has said why it stopped.
        if (!I2cEprWr(Sx, bus, addr, size, start + static_cast<int>(done), n, chunk)) return false;
        done += n;
    }
    return true;
}

// Saves the bytes from first to last, both included. They are gathered in memory and the file is
// written only after the last read has succeeded, so a failed read leaves an existing file of that
// name as it was.
bool I2cEprSvFile(int& Sx, int bus, int addr, int size, int first, int last, const std::string& file) {
    if (first < 0 || first >= size || last < 0 || last >= size) {
        ErrMsg("I2cEprSvFile - Address out of EEPROM: " + Hex(static_cast<uint32_t>(first)) + "-" +
               Hex(static_cast<uint32_t>(last)));
        return false;
    }
    std::vector<char> bytes;
    std::array<int, kEprFileChunk> chunk{};
    for (int a = first; a <= last;) {
        // Both ends count, hence the + 1: with a equal to last, one byte is still read.
        const int n = std::min(kEprFileChunk, last - a + 1);
        // A byte that was not read has no place in the file, nor has anything after it.
        if (const int status = EprRead(Sx, bus, addr, size, a, n, chunk); status != 0) {
            if (Reached(status))
                ModuleMsg(Sx, "I2cEprSvFile - Read failed @" + Hex(static_cast<uint32_t>(a)) +
                                  ", file not written: " + file);
            return false;
        }
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(chunk[i]));
        a += n;
    }
    if (const FileResult r = DumpWriteFile(file, bytes); !r) {
        ErrMsg("I2cEprSvFile - Cannot write file: " + file + r.Why());
        return false;
    }
    FileSavedMsg(file);
    return true;
}

// Tests the device by filling it with pseudo-random bytes and comparing them, which destroys its
// content from startBlock on; the blocks below are kept. errors stays -1 until each block has been
// written and read back, so -1 means the test did not finish, and 0 or more is a real count of
// wrong bytes.
void I2cEprChk(int& Sx, int bus, int addr, int startBlock, int size, int& errors) {
    // Only whole blocks are covered; a remainder at the end of a size that is not a multiple of
    // the block is left alone.
    const int lastBlock = size / kEprBlock - 1;
    errors = -1;
    if (!DeviceAnswers(Sx, bus, addr, NoAckText(addr))) return;
    // The seed stays in memory between writing and checking.
    const uint32_t seed = static_cast<uint32_t>(std::floor(Timer() * 100)) & 0x7FFF;
    std::array<int, kEprBlock> block{};
    Randomize(seed);
    for (int b = std::max(startBlock, 0); b <= lastBlock; ++b) {
        for (int& v : block) v = Rnd15() >> 7; // floor(draw x 256), draw in [0, 1)
        // A device that stopped taking pages has no count of errors.
        if (!I2cEprWr(Sx, bus, addr, size, b * kEprBlock, kEprBlock, block)) return;
    }
    int count = 0;
    // Seeding again with the same number replays the same sequence, so the expected data need not
    // be stored. Both passes must walk the same blocks and draw once per byte; one extra draw in
    // either would shift all later comparisons.
    Randomize(seed);
    for (int b = std::max(startBlock, 0); b <= lastBlock; ++b) {
        if (const int st = EprRead(Sx, bus, addr, size, b * kEprBlock, kEprBlock, block); st != 0) {
            // Bytes that were not read are neither right nor wrong: the device did not answer.
            if (Reached(st)) ModuleMsg(Sx, NoAckText(addr));
            return;
        }
        for (int v : block)
            if (v != Rnd15() >> 7) ++count;
    }
    errors = count;
}

// Overwrites with 0xFF, the value of an erased EEPROM cell, and keeps the blocks below startBlock.
// It stops at the first block that fails; I2cEprWr has then shown the reason, and the blocks
// before it are already cleared.
bool I2cEprClr(int& Sx, int bus, int addr, int startBlock, int size) {
    const int lastBlock = size / kEprBlock - 1;
    if (!DeviceAnswers(Sx, bus, addr, NoAckText(addr))) return false;
    std::array<int, kEprBlock> block{};
    block.fill(0xFF);
    for (int b = std::max(startBlock, 0); b <= lastBlock; ++b)
        if (!I2cEprWr(Sx, bus, addr, size, b * kEprBlock, kEprBlock, block)) return false;
    return true;
}

// Text is produced even when the read fails, with a not-read mark in the place of each byte, so
// columns on a screen keep their width. A count outside 0 to 32 is brought into that range first.
// Each byte is followed by a blank, the last one too.
bool I2cEprHexStr(int& Sx, int bus, int addr, int size, int start, int count, std::string& text) {
    std::array<int, 32> buf{};
    count = std::clamp(count, 0, 32);
    const bool ok = I2cEprRd(Sx, bus, addr, size, start, count, buf);
    text.clear();
    for (int i = 0; i < count; ++i) text += HexZOr(ok, static_cast<uint32_t>(buf[i]), 2) + " ";
    return ok;
}

// Unlike the hex form, a failed read leaves the text empty. Bytes below 32 become dots so that
// control codes cannot disturb the screen: 0x41 0x00 0x42 gives "A.B".
bool I2cEprAscStr(int& Sx, int bus, int addr, int size, int start, int count, std::string& text) {
    std::array<int, kI2cMaxCount> buf{};
    count = std::clamp(count, 0, kI2cMaxCount);
    text.clear();
    if (!I2cEprRd(Sx, bus, addr, size, start, count, buf)) return false;
    for (int i = 0; i < count; ++i) text += buf[i] < 32 ? '.' : static_cast<char>(buf[i]);
    return true;
}

// Compares the whole file and names each differing offset, counted from the start of the file and
// not of the device. A mismatch does not stop the comparison, but a failed read does.
bool I2cEprVerifyFile(int& Sx, int bus, int addr, int size, int start, const std::string& file) {
    std::string bytes;
    // Read on past its end, the device would give its first bytes again.
    if (!FileFitsEepr("I2cEprVerifyFile", file, size, start, bytes)) return false;
    const int len = static_cast<int>(bytes.size());
    std::array<int, kEprFileChunk> chunk{};
    bool failed = false;
    for (int off = 0; off < len; off += kEprFileChunk) {
        const int n = std::min(kEprFileChunk, len - off);
        // What was not read is not compared: the verify has failed, once.
        if (!I2cEprRd(Sx, bus, addr, size, start + off, n, chunk)) {
            ModuleMsg(Sx, "Verify EEPROM failed!");
            return false;
        }
        // The file byte is widened as unsigned to match the 0 to 255 held in chunk; a signed 0xFF
        // would be -1 and never compare equal.
        for (int i = 0; i < n; ++i)
            if (chunk[i] != static_cast<unsigned char>(bytes[off + i])) {
                failed = true;
                ErrMsg("Verify failed @offset " + DecStr(off + i));
            }
    }
    if (failed) ErrMsg("Verify EEPROM failed!");
    return !failed;
}

// ---- The "DUMP I2C EEPROM" screen --------------------------------------------------

void DumpSaveDialog(const std::string& title, int size, std::string& file,
                    const std::function<void(int first, int last, const std::string& file)>& save) {
    std::string message, key;
    for (;;) {
        int clsFirst = 1;
        ClsNormal();
        FileSel(title, "", message, "bin", file, 1, key, clsFirst);
        if (key == KeyEsc) return;
        if ((key != KeyEnter && key != KeyIns) || file.empty()) continue;
        if (file.find('.') == std::string::npos) file += ".bin";
        std::string a = DumpRow23Prompt(" Start Address (hexa):");
        if (a.empty()) continue;
        int first = 0, last = 0;
        if (!DumpHexAddr(a, first, static_cast<uint32_t>(size - 1))) return;
        std::string b = DumpRow23Prompt(" End Address inclusive (hexa):");
        if (b.empty()) continue;
        if (!DumpHexAddr(b, last, static_cast<uint32_t>(size - 1))) return;
        save(first, last, file);
        return;
    }
}

namespace {
// Draws the parts that do not change from key to key. The dump loop repeats it only after a prompt
// or dialog has disturbed the screen.
void DumpStatic(const std::string& title) {
    ClsNormal();
    Color(13);
    Locate(1, 1);
    // Six characters at most, so the title ends before the column heading that starts at column 8.
    Print(title.substr(0, 6));
    Color(15);
    Locate(1, 8);
    Print("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F     DUMP I2C EEPROM");
    const std::pair<int, const char*> legend[] = {
        {3, "<X> Sx......:"},   {5, "<U> I2CBus..:"},  {7, "<N> I2CAdd..:"},
        {9, "<Z> Size....:"},   {11, "<S> Save Data"}, {12, "<L> Load Data"},
        {14, "<W> Write Data"}, {15, "<A> Write Add"}, {17, "<Q> Quit"},
    };
    for (auto [row, text] : legend) {
        Locate(row, 60);
        Print(text);
    }
    HotKeysBracketed(3, 60, "X U N Z SL WA Q", 14, gBgColor);
    Color(14);
    Locate(20, 8);
    Print("<C-PU><C-PD> <PU><PD> <Up><Dn> <Home><End> <Q>");
    Color(7);
}

// Reads the 256 bytes of the page from the device at each call, one transfer per row, so the
// screen shows what the device holds now, including the effect of a byte just written. A row that
// fails does not affect the others.
void DumpDynamic(int& Sx, int bus, int addr, int size, int base, int row, int col) {
    std::array<int, 16> buf{};
    for (int r = 0; r < 16; ++r) {
        // A row the device did not deliver shows as not read, never as older bytes.
        const bool ok = I2cEprRd(Sx, bus, addr, size, base + 16 * r, 16, buf);
        Color(15);
        Locate(r + 3, 1);
        Print(HexZ(static_cast<uint32_t>(base + 16 * r), 4));
        Locate(r + 3, 8);
        for (int c = 0; c < 16; ++c) {
            // The cursor in green over a byte read, in yellow over one not read: green over
            // dashes would pass for a byte that came.
            Color(r == row && c == col ? (ok ? 10 : 14) : 7);
            Print(HexZOr(ok, static_cast<uint32_t>(buf[c]), 2) + " ");
        }
    }
    Color(10);
    Locate(3, 74);
    Print(HexZ(static_cast<uint32_t>(Sx), 3));
    Locate(5, 74);
    Print(HexZ(static_cast<uint32_t>(bus), 2));
    Locate(7, 74);
    // The address is shown in its 8-bit form and, shifted right by one, in the 7-bit form: 0xA0
    // appears as A0/50.
    Print(HexZ(static_cast<uint32_t>(addr), 2) + "/" + HexZ(static_cast<uint32_t>(addr >> 1), 2));
    Locate(9, 74);
    // The blanks at the end wipe what a longer text left behind, since changing the size does not
    // redraw the static part.
    Print(size <= 512 ? DecStr(size) + "B  " : DecStr(size / 1024) + "KB  ");
    Color(7);
}

void DumpSave(int& Sx, int bus, int addr, int size, std::string& file) {
    DumpSaveDialog("Select File to Save EEPR", size, file, [&](int first, int last, const std::string& name) {
        I2cEprSvFile(Sx, bus, addr, size, first, last, name);
    });
}

// Unlike the save dialog, an empty start address aborts the load instead of going back to the file
// list, and is not taken as 0. Whether the file fits from that start is checked by I2cEprLdFile
// before anything is written.
void DumpLoad(int& Sx, int bus, int addr, int size, std::string& file) {
    std::string message, key;
    for (;;) {
        int clsFirst = 1;
        FileSel("Select File To Load in EEPR", "", message, "bin", file, 0, key, clsFirst);
        if (key == KeyEsc) return;
        if (key != KeyEnter || file.empty()) continue;
        ClsNormal();
        std::string a = LineInput("Start Address for load (hexa):");
        std::string k;
        if (a.empty()) {
            ErrBeep();
            MsgLineWait(23, 12, 15, "Load EEprom Aborted", k, 1500);
        } else {
            int start = 0;
            if (!DumpHexAddr(a, start, static_cast<uint32_t>(size - 1))) return;
            MsgLineWait(23, 2, 15, "Load EEprom", k, 1000);
            I2cEprLdFile(Sx, bus, addr, size, start, file);
        }
        return;
    }
}
} // namespace

// Applies a movement key and returns false for any other key, which lets the caller go on testing
// its commands. Row and column always come back within 0 to 15, but base may end up outside the
// device, so the caller must pass it through DumpPageBase before the next read.
bool DumpMoveKey(const std::string& key, int size, int& base, int& row, int& col) {
    if (key == KeyHome) {
        base = row = col = 0;
    } else if (key == KeyEnd) {
        base = size - 256;
        row = col = 0;
    } else if (key == KeyRight) {
        // Left and right run on through the rows and wrap within the page: right from row 15,
        // column 15 gives row 0, column 0. The page itself does not move.
        if (++col > 15) {
            col = 0;
            row = (row + 1) % 16;
        }
    } else if (key == KeyLeft) {
        if (--col < 0) {
            col = 15;
            // Adding 15 modulo 16 steps back by one without a negative intermediate value: row 0
            // becomes 15.
            row = (row + 15) % 16;
        }
    } else if (key == KeyDown) {
        row = (row + 1) % 16;
    } else if (key == KeyUp) {
        row = (row + 15) % 16;
    } else if (key == KeyPgDn) {
        base += 256;
    } else if (key == KeyPgUp) {
        base -= 256;
    } else if (key == KeyX56) {
        base += 4096;
    } else if (key == KeyCtlPgUp) {
        base -= 4096;
    } else {
        return false;
    }
    return true;
}

namespace {
// The page kept inside the device after every key: never below 0, never past its last 256
// bytes.
int DumpPageBase(int base, int size) {
    if (base < 0) base = 0;
    // For a 4096-byte device, base 4096 falls back to 3840. This test comes last, so the size must
    // be at least 256 or the result would be negative.
    if (base + 255 > size) base = size - 256;
    return base;
}
} // namespace

// Asks for the device once, on entry; if it goes silent later, the rows simply show as not read.
// Select word, bus, address and size are the caller's own variables, so changes made here remain
// after leaving.
void QZ27x_I2cEprDump(int& Sx, int& bus, int& addr, int& size, const std::string& title) {
    if (!DeviceAnswers(Sx, bus, addr,
                       "q - I2C Device (Add=" + HexZ(static_cast<uint32_t>(addr), 2) + ") not responding!"))
        return;
    int base = 0, row = 0, col = 0;
    std::string file;
    bool redraw = true;
    for (;;) {
        if (redraw) DumpStatic(title);
        redraw = false;
        DumpDynamic(Sx, bus, addr, size, base, row, col);
        Locate(23, 1);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "Z") {
            // Doubles through 256, 512 and so on up to 65536, then starts over at 256.
            size = size >= 65536 ? 256 : size * 2;
        } else if (DumpMoveKey(key == KeyCtlPgDn ? KeyX56 : key, size, base, row, col)) {
            // the cursor or the page moved (the legend's <C-PD> steps as Shift+F3 does)
        } else if (key == "X") {
            std::string t = DumpRow23Prompt(" New Sx Value (hexa):");
            if (!t.empty()) DumpHexVal(t, Sx, kSxMax);
            redraw = true;
        } else if (key == "U") {
            std::string t = DumpRow23Prompt(" New I2C Bus:");
            if (int b = 0; !t.empty() && DecVal(t, b, 0, kI2cBusMax)) bus = b;
            redraw = true;
        } else if (key == "N") {
            std::string t = DumpRow23Prompt(" New I2C Address (8-bit, hexa):");
            if (!t.empty()) DumpHexVal(t, addr, 0xFF);
            redraw = true;
        } else if (key == "W") {
            std::string t = LTrim(DumpRow23Prompt(" New Data (hexa):"));
            // Writes one byte under the cursor: base 0x100, row 2 and column 5 address 0x125. A
            // failed write shows its own message, and the next pass reads the page again, so the
            // result is visible either way.
            if (std::array<int, 1> d{}; !t.empty() && DumpHexVal(t, d[0], 0xFF))
                I2cEprWr(Sx, bus, addr, size, base + 16 * row + col, 1, d);
            redraw = true;
        } else if (key == "A") {
            // An address of the page's 16 bits (one past them would be cut); one past the
            // device takes the page at the device's end, as after every key, and the address
            // taken is said.
            std::string t = DumpRow23Prompt(" New Address (hexa):");
            if (int v = 0; !t.empty() && DumpHexVal(t, v, kHex16)) {
                // The address splits into page, row and column: 0x1234 gives base 0x1200, row 3,
                // column 4. On a 4096-byte device the page becomes 0x0F00, so the cursor lands on
                // 0x0F34 and that address is reported.
                base = DumpPageBase(v & 0xFF00, size);
                col = v & 0xF;
                row = (v & 0xF0) / 16;
                if (const int taken = base + 16 * row + col; taken != v)
                    NumberClamped(t, HexZ(static_cast<uint32_t>(taken), 4));
            }
            redraw = true;
        } else if (key == "S") {
            DumpSave(Sx, bus, addr, size, file);
            redraw = true;
        } else if (key == "L") {
            DumpLoad(Sx, bus, addr, size, file);
            redraw = true;
        } else if (key == "Q" || key == KeyEsc) {
            return;
        }
        // Runs after each key that stays in the loop, not just the moving ones: a size that went
        // from 65536 back to 256 can leave the page beyond the new end.
        base = DumpPageBase(base, size);
    }
}

// ---- Register editor ---------------------------------------------------------------

namespace {
// Decides what a digit key does in the register editor: in Set, Reset and Toggle it changes that
// bit at once, in Write and Step it only chooses the amount for + and -, which work in all modes.
// The order must match kModeNames, which is indexed by it.
enum class EdMode { Write, Set, Reset, Toggle, Step };

// A register that was not read holds kRegNotRead.
constexpr int kRegNotRead = -1;

// Reads in blocks of 64 and marks a whole block as not read when its transfer fails, so the other
// blocks stay usable. Entries from count upwards are not touched.
void RegRead(int& Sx, int bus, int addr, int count, std::array<int, 256>& regs) {
    std::array<int, 64> buf{};
    for (int first = 0; first < count; first += 64) {
        const int n = std::min(64, count - first);
        const bool ok = I2cRd(Sx, bus, addr, first, n, buf);
        for (int i = 0; i < n; ++i) regs[first + i] = ok ? buf[i] : kRegNotRead;
    }
}

// Saves a range of registers, both ends included, from a fresh read rather than from the values on
// the screen. An empty answer at any prompt leaves without writing.
void RegSave(int& Sx, int bus, int addr, int count) {
    std::string name = Trim(DumpRow23Prompt(" File Name (.BIN):"));
    if (name.empty()) return;
    if (!DumpPlainName(name)) {
        ErrMsg("I2CDump - Invalid file name: " + name);
        return;
    }
    if (name.find('.') == std::string::npos) name += ".BIN";
    std::string a = DumpRow23Prompt(" First Register (hexa):");
    if (a.empty()) return;
    std::string b = DumpRow23Prompt(" Last Register (hexa):");
    if (b.empty()) return;
    int first = 0, last = 0;
    const auto lastReg = static_cast<uint32_t>(count - 1);
    if (!DumpHexVal(a, first, lastReg) || !DumpHexVal(b, last, lastReg)) return;
    if (first < 0 || last >= count || first > last) {
        ErrMsg("I2CDump - Invalid register range: " + Hex(static_cast<uint32_t>(first)) + "-" +
               Hex(static_cast<uint32_t>(last)));
        return;
    }
    std::array<int, 256> regs{};
    RegRead(Sx, bus, addr, count, regs);
    // Only the requested range must have been read; a block that failed elsewhere does not stop
    // the save. The + 1 is there because the end iterator is exclusive while last is included.
    if (std::any_of(regs.begin() + first, regs.begin() + last + 1, [](int v) { return v == kRegNotRead; })) {
        ModuleMsg(Sx, "I2CDump - Registers not read, file not written: " + name);
        return;
    }
    std::vector<char> bytes;
    for (int r = first; r <= last; ++r) bytes.push_back(static_cast<char>(regs[r]));
    if (const FileResult r = DumpWriteFile(name, bytes); !r)
        ErrMsg("I2CDump - Cannot write file: " + name + r.Why());
    else
        FileSavedMsg(name);
}
} // namespace

// Shows and edits up to 256 registers, reading all of them again before each key so that the
// screen follows the device. Changes to bus and address stay with the caller, as does the count,
// which is first brought into 1 to 256.
void QZ27x_I2CDump(int& Sx, int& bus, int& addr, int& count) {
    if (!DeviceAnswers(Sx, bus, addr,
                       "I2CDump - I2C Device (Add=" + HexZ(static_cast<uint32_t>(addr), 2) +
                           ") not responding!"))
        return;
    count = std::clamp(count, 1, 256);
    static const char* const kModeNames[] = {"Write ", "SetBit", "ResBit", "TogBit", "Step  "};
    EdMode mode = EdMode::Write;
    int bit = 1, cur = 0;
    std::array<int, 256> regs{};
    for (;;) {
        RegRead(Sx, bus, addr, count, regs);
        ClsNormal();
        Color(15);
        Locate(1, 1);
        Print("I2C REGISTER EDIT   Bus:" + HexZ(static_cast<uint32_t>(bus), 2) +
              "  Add:" + HexZ(static_cast<uint32_t>(addr), 2) + "/" +
              HexZ(static_cast<uint32_t>(addr >> 1), 2) + "  Count:" + DecStr(count) +
              "  Mode:" + kModeNames[static_cast<int>(mode)] + "  Bit/Step:" + DecStr(bit));
        Locate(2, 6);
        Print("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
        for (int r = 0; r * 16 < count; ++r) {
            Color(15);
            Locate(r + 3, 1);
            Print(HexZ(static_cast<uint32_t>(r * 16), 2));
            Locate(r + 3, 6);
            for (int c = 0; c < 16 && r * 16 + c < count; ++c) {
                Color(r * 16 + c == cur ? 10 : 7);
                const int v = regs[r * 16 + c];
                Print((v == kRegNotRead ? std::string("--") : HexZ(static_cast<uint32_t>(v), 2)) + " ");
            }
        }
        Color(7);
        Locate(20, 1);
        Print("<Y> Write <S> Set <R> Reset <T> Toggle <P> Step  <1>-<7> Bit/Step  <+><-> Change");
        Locate(21, 1);
        Print("<W> Write Value <I> Index <U> Bus <N> Address <Z> Count <V> Save  <Q> Quit");
        Locate(23, 1);
        std::string key;
        WaitKey(key);
        // Bit and step changes start from the value shown on the screen, without another read just
        // before the write.
        const int v = regs[cur];
        if (key == "q" || key == "Q" || key == KeyEsc) return;
        key = UCaseKey(key);
        if (key == KeyRight) {
            cur = (cur + 1) % count;
        } else if (key == KeyLeft) {
            cur = (cur + count - 1) % count;
        } else if (key == KeyDown) {
            cur += 16;
        } else if (key == KeyUp) {
            cur -= 16;
        } else if (key == KeyHome) {
            cur &= ~15;
        } else if (key == KeyEnd) {
            cur |= 15;
        } else if (key == KeyPgUp) {
            cur &= 15;
        } else if (key == KeyPgDn) {
            // Goes to the last row in the same column: with 40 registers, cursor 5 gives 32 + 5 =
            // 37. Column 12 would give 44, which the check at the end of the loop brings back to
            // 39.
            cur = ((count - 1) & ~15) | (cur & 15);
        } else if (key == "Y") {
            mode = EdMode::Write;
        } else if (key == "S") {
            mode = EdMode::Set;
        } else if (key == "R") {
            mode = EdMode::Reset;
        } else if (key == "T") {
            mode = EdMode::Toggle;
        } else if (key == "P") {
            mode = EdMode::Step;
        } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '7') {
            // Keys 1 to 7 stand for the values 1, 2, 4 up to 64, so key 3 gives 4; the same number
            // is the step for + and -.
            bit = 1 << (key[0] - '1');
            // A bit change of a register that was not read would write a made-up value.
            const bool bitMode = mode == EdMode::Set || mode == EdMode::Reset || mode == EdMode::Toggle;
            if (bitMode && v == kRegNotRead)
                ErrBeep();
            else if (mode == EdMode::Set)
                I2cWrReg(Sx, bus, addr, cur, v | bit);
            else if (mode == EdMode::Reset)
                I2cWrReg(Sx, bus, addr, cur, v & ~bit);
            else if (mode == EdMode::Toggle)
                I2cWrReg(Sx, bus, addr, cur, v ^ bit);
        } else if (key == "+" || key == "-") {
            // A step that would leave 0 to 255 does not wrap: 250 + 8 = 258 is out of range, so
            // 250 is written again.
            const int nv = key == "+" ? v + bit : v - bit;
            if (v == kRegNotRead)
                ErrBeep();
            else
                I2cWrReg(Sx, bus, addr, cur, nv < 0 || nv > 255 ? v : nv);
        } else if (key == "W") {
            std::string t = DumpRow23Prompt(" New Value (hexa):");
            // This v is the typed number and hides the register value above. No old value is
            // needed, so a register that could not be read may still be written.
            if (int v = 0; !t.empty() && DumpHexVal(t, v, 0xFF)) I2cWrReg(Sx, bus, addr, cur, v);
        } else if (key == "I") {
            std::string t = DumpRow23Prompt(" Register (hexa):");
            if (!t.empty()) DumpHexVal(t, cur, static_cast<uint32_t>(count - 1));
        } else if (key == "U") {
            bus = (bus + 1) % 3;
        } else if (key == "N") {
            std::string t = DumpRow23Prompt(" New I2C Address (8-bit, hexa):");
            // Bit 0 of an 8-bit I2C address is the read/write flag, not part of the address, so it
            // is cleared: 0xA1 becomes 0xA0.
            if (int v = 0; !t.empty() && DumpHexVal(t, v, 0xFF)) addr = v & 0xFE;
        } else if (key == "Z") {
            std::string t = DumpRow23Prompt(" Register Count (hexa):");
            // Outside 1..256 refused, never taken as the nearest count.
            if (int v = 0; !t.empty() && DumpHexVal(t, v, 256)) {
                if (v >= 1)
                    count = v;
                else
                    NumberRefused(t);
            }
        } else if (key == "V") {
            RegSave(Sx, bus, addr, count);
        }
        // Repairs the cursor after a move or a smaller count. Going up from the first row wraps to
        // the last: with 40 registers the rows span 48, so 5 - 16 = -11 becomes 37. Going down
        // past the end stops at the last register instead, 37 + 16 = 53 becoming 39. Without this,
        // regs[cur] would be read out of range.
        if (cur < 0 || cur >= count)
            cur = std::clamp(cur < 0 ? cur + ((count + 15) & ~15) : cur, 0, count - 1);
    }
}

// ---- Test menu ---------------------------------------------------------------------

void QZ27x_I2cTstMenu(int& Sx, int& bus, int& addr, int& size) {
    VSetDprAccType(1);
    // Check and clear overwrite the device from this block on, so the first eight blocks are kept
    // unless a lower offset is chosen with O.
    int startBlock = 8;
    std::vector<std::string> out;
    for (;;) {
        ClsNormal();
        Color(15);
        Locate(1, 1);
        Print("I2C Test Menu");
        Color(7);
        const std::pair<int, std::string> items[] = {
            {3, "<X> Sx.............: " + HexZ(static_cast<uint32_t>(Sx), 3)},
            {4, "<B> I2C Bus........: " + DecStr(bus)},
            {5, "<A> I2C Address....: " + HexZ(static_cast<uint32_t>(addr), 2) + "/" +
                    HexZ(static_cast<uint32_t>(addr >> 1), 2)},
            {6, "<S> Scan Bus"},
            {7, "<U> Register Editor"},
            {8, "<Z> EEPROM Size....: " + DecStr(size)},
            {9, "<O> Start Offset...: " + HexZ(static_cast<uint32_t>(startBlock * kEprBlock), 4)},
            {10, "<E> Dump EEPROM"},
            {11, "<K> Check EEPROM"},
            {12, "<C> Clear EEPROM"},
            {13, "<Q> Quit"},
        };
        for (const auto& [row, text] : items) {
            Locate(row, 2);
            Print(text);
        }
        HotKeysVert(3, 3, "XBASUZOEKCQ", 14, gBgColor);
        // Shows the result of the last scan or check. Eight lines from row 15 end at row 22, just
        // above the prompt row.
        for (size_t i = 0; i < out.size() && i < 8; ++i) {
            Locate(15 + static_cast<int>(i), 2);
            Print(out[i]);
        }
        Locate(23, 1);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "Q" || key == KeyEsc) return;
        if (key == "X") {
            int v = Sx, empty = 0;
            Locate(23, 1);
            InputHexDec(" New Sx", v, empty, 0, kSxMax);
            if (!empty) {
                int ok = 0;
                Sx = v;
                // The new word is stored before it is checked, and a word that does not pass only
                // beeps. I2C still refuses it at the first transfer if its low byte is not zero.
                QZ27x_ChkSelx(Sx, ok);
                if (ok != 1) Beep();
            }
        } else if (key == "B") {
            std::string t = DumpRow23Prompt(" New I2C Bus:");
            if (int b = 0; !t.empty() && DecVal(t, b, 0, kI2cBusMax)) bus = b;
        } else if (key == "A") {
            std::string t = DumpRow23Prompt(" New I2C Address (8-bit, hexa):");
            if (int v = 0; !t.empty() && DumpHexVal(t, v, 0xFF)) addr = v & 0xFE;
        } else if (key == "S") {
            out.clear();
            // Scans the chosen bus and the one after it. The addresses are in 8-bit form, so only
            // the even ones are tried, and the empty probe transfers write nothing to the devices
            // found.
            for (int b = bus; b <= bus + 1; ++b) {
                std::string line = "Bus " + DecStr(b) + ":";
                for (int a = 0; a <= 254; a += 2) {
                    int present = 0;
                    I2cProbe(Sx, b, a, present);
                    if (present == 1) line += " " + HexZ(static_cast<uint32_t>(a), 2);
                }
                out.push_back(line);
            }
        } else if (key == "U") {
            int count = 256;
            QZ27x_I2CDump(Sx, bus, addr, count);
        } else if (key == "Z") {
            std::string t = DumpRow23Prompt(" EEPROM Size (bytes):");
            // The lower bound is what the dump screen needs, since it always shows a full page of
            // 256 bytes; the upper one is the reach of a two-byte memory address.
            if (int v = 0; !t.empty() && DecVal(t, v, 256, 65536)) size = v;
        } else if (key == "O") {
            std::string t = DumpRow23Prompt(" Start Offset (hexa, multiple of 64):");
            if (int v = 0; !t.empty() && DumpHexVal(t, v, static_cast<uint32_t>(size - 1))) {
                // Only an offset on a block boundary is taken, because check and clear count in
                // blocks: with blocks of 64 bytes, 0x240 gives block 9.
                if (v >= 0 && v < size && v % kEprBlock == 0)
                    startBlock = v / kEprBlock;
                else
                    ErrBeep();
            }
        } else if (key == "E") {
            QZ27x_I2cEprDump(Sx, bus, addr, size, "I2CTst");
        } else if (key == "K") {
            int errors = 0;
            I2cEprChk(Sx, bus, addr, startBlock, size, errors);
            // A count of -1 in the failure line means that the check did not run to its end, not
            // that a byte was wrong.
            out = {errors == 0 ? " EEProm Check OK" : "EEProm Check Failure - Nbr_Error: " + DecStr(errors)};
        } else if (key == "C") {
            I2cEprClr(Sx, bus, addr, startBlock, size);
        }
    }
}

} // namespace k7q
