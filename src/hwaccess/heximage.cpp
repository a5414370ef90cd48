/*
 * Loads an Intel HEX file into the global code image of 64-byte pages. ReadHexFile parses into a
 * HexFile, one page per distinct page address in order of first appearance, with -1 for each byte
 * no record set, and leaves the globals alone. PutHexImage lays those pages over a blank image,
 * and LoadHexCode joins the two and shows the message. A missing or bad file also replaces the
 * image, with gHexCode_Ok at 0, so that flag or the result has to be checked before the image is
 * used. gHexCode_Nline bounds the later walks over it.
 */
#include "hwaccess/heximage.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>

namespace k7q {

namespace {
// The masks 0xFFFFC0 and 0x3F in TakeLine are tied to this size.
constexpr int kPageBytes = 64;
constexpr int kMaxData = 16;
// The 512 pages of an image take some 2100 records of at most 45 characters: many times
// that is no image of ours.
constexpr int64_t kHexFileMax = 1 << 20;
// What the message line shows of a message's text.
constexpr size_t kMsgWidth = 77;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The two-digit field at 1-based character position pos, or -1 when the line ends
// before it or a digit is not hexadecimal.
int Field(const std::string& line, size_t pos) {
    // Position pos is index pos - 1, so the field's second digit is at index pos and the line
    // needs at least pos + 1 characters.
    if (pos + 1 > line.size()) return -1;
    const int hi = HexDigit(line[pos - 1]);
    const int lo = HexDigit(line[pos]);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

void BlankImage(int byteAddr) {
    // Page 0 is left out, as pages count from 1. With byteAddr 0 each byte pair becomes FF 3F, the
    // word 0x3FFF low byte first; otherwise every byte is 0xFF.
    for (size_t p = 1; p < gHexCode.size(); ++p)
        for (int b = 0; b < kPageBytes; ++b) gHexCode[p][b] = (b & 1) && !byteAddr ? 0x3F : 0xFF;
    std::fill(gHexCode_Add.begin(), gHexCode_Add.end(), 0);
}

// The page bound both image arrays can take.
int MaxPages() {
    // One less than the array size, because index 0 holds no page.
    return static_cast<int>(std::min(gHexCode.size(), gHexCode_Add.size())) - 1;
}

// What a line of the file does to it: "" when it is sound, else the problem.
std::string TakeLine(const std::string& line, HexFile& f, uint32_t& ext, bool& endSeen) {
    // A record reads ":CCAAAATT", then the data and a checksum, which gives positions 2, 4, 6 and
    // 8. The line must not be empty, as line[0] is read below; ReadHexFile skips blank lines for
    // that reason.
    const int count = Field(line, 2);
    const int addHi = Field(line, 4);
    const int addLo = Field(line, 6);
    const int type = Field(line, 8);
    if (line[0] != ':' || count < 0 || addHi < 0 || addLo < 0 || type < 0) return "Non Valid line: " + line;
    if (count > kMaxData) return "Bad nbr of data in HexCode: " + line;
    int data[kMaxData] = {};
    int sum = count + addHi + addLo + type;
    for (int i = 0; i < count; ++i) {
        data[i] = Field(line, 10 + 2 * i);
        if (data[i] < 0) return "Non Valid line: " + line;
        sum += data[i];
    }
    const int check = Field(line, 10 + 2 * count);
    if (check < 0) return "Non Valid line: " + line;
    // All bytes including the checksum add up to 0 modulo 256: ":00000001FF" gives 1 + 0xFF =
    // 0x100, which passes.
    if (((sum + check) & 0xFF) != 0) return "Checksum Error: " + line;
    switch (type) {
    case 4:
        if (addHi != 0 || addLo != 0) return "Bad add on line Type 4: " + line;
        if (count != 2) return "Bad nbr of data on line Type 4: " + line;
        // Holds for all data records up to the next type 4: data 00 01 puts them at 0x10000 and
        // up.
        ext = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
        return "";
    case 1:
        // Only noted: lines after the end record are still checked and taken.
        endSeen = true;
        return "";
    case 0: {
        // With ext 0x10000, address 0x0050 falls in page 0x10040 at offset 0x10. The page mask
        // keeps 24 address bits.
        const uint32_t abs = static_cast<uint32_t>(addHi << 8 | addLo) + ext;
        const int pageAdd = static_cast<int>(abs & 0xFFFFC0);
        auto at = std::find(f.add.begin(), f.add.end(), pageAdd);
        if (at == f.add.end()) {
            // Tested only when a new page is needed, so a full image still takes data for pages it
            // already has.
            if (static_cast<int>(f.add.size()) >= MaxPages()) return "gHexCode_Nline Overflow!";
            f.add.push_back(pageAdd);
            f.bytes.emplace_back();
            f.bytes.back().fill(-1);
            // Looked up afresh because push_back may have moved the vector. Its index also finds
            // the page in f.bytes, so the two must grow together.
            at = f.add.end() - 1;
        }
        const int ofs = static_cast<int>(abs & 0x3F);
        // A record may not run into the next page: 8 bytes at offset 0x38 end at 63 and fit, 9 are
        // refused.
        if (ofs + count - 1 > kPageBytes - 1) return "Add Overflow in page: " + line;
        auto& page = f.bytes[static_cast<size_t>(at - f.add.begin())];
        for (int i = 0; i < count; ++i) page[ofs + i] = data[i];
        return "";
    }
    default:
        return "Unknown Type: " + line;
    }
}

// One message for a file that did not read whole: the problem, cut where the row needs it,
// and the file's name kept.
std::string BadFileText(const std::string& problem, const std::string& path) {
    const std::string tail = " - " + path;
    if (problem.size() + tail.size() <= kMsgWidth) return problem + tail;
    constexpr size_t kProblemMin = 24;
    const std::string cut = "...";
    // The path stays whole when that leaves the problem at least 24 characters, so with a tail of
    // up to 50. A longer one gets the problem cut to 24 and the rest fitted by FitRow.
    if (tail.size() + cut.size() + kProblemMin <= kMsgWidth)
        return problem.substr(0, kMsgWidth - tail.size() - cut.size()) + cut + tail;
    return FitRow(problem.substr(0, kProblemMin) + cut + " - ", path, kMsgWidth);
}
} // namespace

bool GetHexCode(const std::string& path, int byteAddr) {
    return LoadHexCode(path, byteAddr) == HexLoad::Ok;
}

HexLoad ReadHexFile(const std::string& path, HexFile& f, std::string& problem) {
    f = {};
    problem.clear();
    std::vector<std::string> lines;
    const FileRead r = ReadLines(path, lines, kHexFileMax);
    // Returns with problem empty; LoadHexCode words this case itself.
    if (r.status == FileRead::Status::NoFile) return HexLoad::Missing;
    // Refused means the file could not be read, Bad that its contents or the image arrays did not
    // fit.
    if (!r) {
        problem = FileReadWhy(r);
        return HexLoad::Refused;
    }
    if (gHexCode.size() != gHexCode_Add.size()) {
        problem = "GetHexCode Error: Dim Array not match";
        return HexLoad::Bad;
    }
    bool endSeen = false;
    uint32_t ext = 0;
    for (const std::string& raw : lines) {
        const size_t first = raw.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        problem = TakeLine(raw.substr(first), f, ext, endSeen);
        // The end record was not reached because the reading stopped: that is no second
        // problem of the file.
        if (!problem.empty()) return HexLoad::Bad;
    }
    if (!endSeen) {
        problem = "No end of dat in Hexcode!";
        return HexLoad::Bad;
    }
    return HexLoad::Ok;
}

void PutHexImage(const HexFile& f, int byteAddr, bool whole) {
    // Blanked first, so that bytes the file leaves out do not keep values of the image before.
    BlankImage(byteAddr);
    const int n = std::min(static_cast<int>(f.add.size()), MaxPages());
    for (int p = 1; p <= n; ++p) {
        gHexCode_Add[p] = f.add[p - 1];
        for (int b = 0; b < kPageBytes; ++b)
            if (f.bytes[p - 1][b] >= 0) gHexCode[p][b] = f.bytes[p - 1][b];
    }
    gHexCode_Nline = n;
    gHexCode_Ok = whole ? 1 : 0;
}

HexLoad LoadHexCode(const std::string& path, int byteAddr) {
    HexFile f;
    std::string problem;
    const HexLoad r = ReadHexFile(path, f, problem);
    // Done before the result is looked at, so a failed load leaves the pages read up to the
    // problem, or a blank image when there were none.
    PutHexImage(f, byteAddr, r == HexLoad::Ok);
    if (r == HexLoad::Missing) {
        // Where it was looked for: a name alone means the current directory, which the
        // screen asking may not show.
        const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
        const std::string where = absolute ? path : CurDir() + "/" + path;
        ErrMsg(FitRow("HexCode not found: ", where, kMsgWidth));
    } else if (r == HexLoad::Bad || r == HexLoad::Refused) {
        ErrMsg(BadFileText(problem, path));
    }
    return r;
}

void SetBadHexCode() {
    // Overwrites the pages in use with AA 3F pairs; their addresses, the page count and
    // gHexCode_Ok stay as they are.
    for (int p = 1; p <= gHexCode_Nline && p < static_cast<int>(gHexCode.size()); ++p)
        for (int b = 0; b < kPageBytes; ++b) gHexCode[p][b] = (b & 1) ? 0x3F : 0xAA;
}

bool WrHexCodeTxt() {
    std::vector<std::string> lines;
    lines.push_back("gHexCode_Nline=" + DecStrSp(gHexCode_Nline));
    // The second bound keeps the walk inside the array whatever gHexCode_Nline holds.
    for (int p = 1; p <= gHexCode_Nline && p < static_cast<int>(gHexCode.size()); ++p) {
        std::string l = HexZ(static_cast<uint32_t>(gHexCode_Add[p]), 6) + " : ";
        for (int b = 0; b < kPageBytes; ++b) l += HexZ(static_cast<uint32_t>(gHexCode[p][b]), 2) + " ";
        lines.push_back(l);
    }
    if (const FileResult r = WriteLinesAtomic("Hexcode.txt", lines); !r) {
        ErrMsg("WrHexCodeTxt - Cannot write file: " + CurDir() + "/Hexcode.txt" + r.Why());
        return false;
    }
    PrintLn();
    PrintLn(FitRow(" Pth: ", CurDir() + " Hexcode.txt file generated"));
    SleepMs(2000);
    return true;
}

void DisCodePage(const std::string& title, const std::array<int, 32>& words) {
    Cls();
    PrintLn(title);
    PrintLn();
    // Four rows of eight cover the 32 words: row 2, column 3 is words[19].
    for (int r = 0; r < 4; ++r) {
        std::string l;
        for (int c = 0; c < 8; ++c) l += HexZ(static_cast<uint32_t>(words[r * 8 + c]), 4) + " ";
        PrintLn(l);
    }
    PrintLn();
    PressAnyKey();
}

} // namespace k7q
