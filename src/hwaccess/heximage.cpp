#include "hwaccess/heximage.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"

#include <algorithm>
#include <fstream>

namespace k7q {

namespace {
constexpr int kPageBytes = 64;
constexpr int kMaxData = 16;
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
    if (pos + 1 > line.size()) return -1;
    const int hi = HexDigit(line[pos - 1]);
    const int lo = HexDigit(line[pos]);
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

void BlankImage(int byteAddr) {
    for (size_t p = 1; p < gHexCode.size(); ++p)
        for (int b = 0; b < kPageBytes; ++b) gHexCode[p][b] = (b & 1) && !byteAddr ? 0x3F : 0xFF;
    std::fill(gHexCode_Add.begin(), gHexCode_Add.end(), 0);
}
} // namespace

bool GetHexCode(const std::string& path, int byteAddr) {
    return LoadHexCode(path, byteAddr) == HexLoad::Ok;
}

HexLoad LoadHexCode(const std::string& path, int byteAddr) {
    gHexCode_Ok = 0;
    bool ok = true;
    if (gHexCode.size() != gHexCode_Add.size()) {
        ErrMsg("GetHexCode Error: Dim Array not match");
        ok = false;
    }
    // The page bound both arrays can take.
    const int maxPages = static_cast<int>(std::min(gHexCode.size(), gHexCode_Add.size())) - 1;
    gHexCode_Nline = 0;
    BlankImage(byteAddr);

    // Where it was looked for: a name alone means the current directory, which the
    // screen asking may not show.
    const bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    const std::string where = absolute ? path : CurDir() + "/" + path;
    std::ifstream in;
    if (FileExists(path)) in.open(FindFileCI(path), std::ios::binary);
    if (!in.is_open()) {
        ErrMsg(FitRow("HexCode not found: ", where, kMsgWidth));
        return HexLoad::Missing;
    }

    bool endSeen = false;
    uint32_t ext = 0;
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const size_t first = raw.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string line = raw.substr(first);

        std::string problem;
        const int count = Field(line, 2);
        const int addHi = Field(line, 4);
        const int addLo = Field(line, 6);
        const int type = Field(line, 8);
        if (line[0] != ':' || count < 0 || addHi < 0 || addLo < 0 || type < 0) {
            problem = "Non Valid line: " + line;
        } else if (count > kMaxData) {
            problem = "Bad nbr of data in HexCode: " + line;
        } else {
            int data[kMaxData] = {};
            int sum = count + addHi + addLo + type;
            for (int i = 0; i < count && problem.empty(); ++i) {
                data[i] = Field(line, 10 + 2 * i);
                if (data[i] < 0) problem = "Non Valid line: " + line;
                sum += data[i];
            }
            const int check = Field(line, 10 + 2 * count);
            if (problem.empty() && check < 0) problem = "Non Valid line: " + line;
            if (problem.empty() && ((sum + check) & 0xFF) != 0) problem = "Checksum Error: " + line;
            if (problem.empty()) {
                switch (type) {
                case 4:
                    if (addHi != 0 || addLo != 0)
                        problem = "Bad add on line Type 4: " + line;
                    else if (count != 2)
                        problem = "Bad nbr of data on line Type 4: " + line;
                    else
                        ext = static_cast<uint32_t>(data[0] << 8 | data[1]) << 16;
                    break;
                case 1:
                    endSeen = true;
                    break;
                case 0: {
                    const uint32_t abs = static_cast<uint32_t>(addHi << 8 | addLo) + ext;
                    const int pageAdd = static_cast<int>(abs & 0xFFFFC0);
                    int page = 0;
                    for (int p = 1; p <= gHexCode_Nline && page == 0; ++p)
                        if (gHexCode_Add[p] == pageAdd) page = p;
                    if (page == 0) {
                        if (gHexCode_Nline >= maxPages) {
                            problem = "gHexCode_Nline Overflow!";
                            break;
                        }
                        page = ++gHexCode_Nline;
                        gHexCode_Add[page] = pageAdd;
                    }
                    const int ofs = static_cast<int>(abs & 0x3F);
                    if (ofs + count - 1 > kPageBytes - 1) {
                        problem = "Add Overflow in page: " + line;
                        break;
                    }
                    for (int i = 0; i < count; ++i) gHexCode[page][ofs + i] = data[i];
                    break;
                }
                default:
                    problem = "Unknown Type: " + line;
                    break;
                }
            }
        }
        if (!problem.empty()) {
            ErrMsg(problem);
            ok = false;
            break;
        }
    }
    in.close();
    if (!endSeen) {
        ErrMsg("No end of dat in Hexcode!");
        ok = false;
    }
    gHexCode_Ok = ok ? 1 : 0;
    return ok ? HexLoad::Ok : HexLoad::Bad;
}

void SetBadHexCode() {
    for (int p = 1; p <= gHexCode_Nline && p < static_cast<int>(gHexCode.size()); ++p)
        for (int b = 0; b < kPageBytes; ++b) gHexCode[p][b] = (b & 1) ? 0x3F : 0xAA;
}

void WrHexCodeTxt() {
    std::vector<std::string> lines;
    lines.push_back("gHexCode_Nline=" + DecStrSp(gHexCode_Nline));
    for (int p = 1; p <= gHexCode_Nline && p < static_cast<int>(gHexCode.size()); ++p) {
        std::string l = HexZ(static_cast<uint32_t>(gHexCode_Add[p]), 6) + " : ";
        for (int b = 0; b < kPageBytes; ++b) l += HexZ(static_cast<uint32_t>(gHexCode[p][b]), 2) + " ";
        lines.push_back(l);
    }
    if (const FileResult r = WriteLinesAtomic("Hexcode.txt", lines); !r) {
        ErrMsg("WrHexCodeTxt - Cannot write file: " + CurDir() + "/Hexcode.txt" + r.Why());
        return;
    }
    PrintLn();
    PrintLn(FitRow(" Pth: ", CurDir() + " Hexcode.txt file generated"));
    SleepMs(2000);
}

void DisCodePage(const std::string& title, const std::array<int, 32>& words) {
    Cls();
    PrintLn(title);
    PrintLn();
    for (int r = 0; r < 4; ++r) {
        std::string l;
        for (int c = 0; c < 8; ++c) l += HexZ(static_cast<uint32_t>(words[r * 8 + c]), 4) + " ";
        PrintLn(l);
    }
    PrintLn();
    PressAnyKey();
}

} // namespace k7q
