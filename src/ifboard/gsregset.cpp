#include "ifboard/gsregset.h"

#include "ifboard/gsaccess.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "state/globals.h"
#include "ui/fatalmsg.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace k7q {

namespace {
constexpr int kMaxEntries = 256;
constexpr int kBlockBits = 0x7300;
constexpr int kChipWriteLimit = 128;
constexpr int kListLines = 127;
// A set file holds a title and at most 256 element lines of some 60 bytes, a Word file as
// many short lines: many times that is no such file.
constexpr int64_t kSetFileMax = 256 << 10;

// The chips' register addresses are 23 bits wide, their values 16 bits.
constexpr uint32_t kAddrMax = 0x7FFFFF, kDataMax = 0xFFFF;

// The leading hexadecimal digits of a value; none reads as 0. False when the number does not
// fit its field (0..max): it is refused, never cut to its low bits.
bool LeadHex(const std::string& s, uint32_t max, int& value) {
    uint32_t v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        v = v << 4 |
            static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                              : (std::toupper(c) - 'A' + 10));
        if (v > max) return false;
    }
    value = static_cast<int>(v);
    return true;
}

// The refusal of a file whose line holds a number that does not fit.
std::string NoFit(const std::string& file, size_t line) {
    return file + " line " + std::to_string(line) + ": number out of range";
}

// The quoted value after the keyword, searched from pos; pos moves past its closing quote.
// found is cleared when the keyword is not there.
std::string Attr(const std::string& line, const std::string& upper, const std::string& key, size_t& pos,
                 bool& found) {
    const size_t k = upper.find(key + "\"", pos);
    if (k == std::string::npos) {
        found = false;
        return "";
    }
    const size_t start = k + key.size() + 1;
    const size_t end = line.find('"', start);
    if (end == std::string::npos) {
        pos = line.size();
        return line.substr(start);
    }
    pos = end + 1;
    return line.substr(start, end - start);
}
} // namespace

bool Tqva_GS_LdRegVal(const std::string& file, int set) {
    std::vector<std::string> lines;
    const FileRead r = ReadLines(file, lines, kSetFileMax);
    if (r.status == FileRead::Status::NoFile) {
        FatalErrMsg(file + " - File not found!");
        EndProgram(0);
    }
    if (!r) {
        ErrMsg("Tqva_GS_LdRegVal - " + FileRefusal(file, r));
        return false;
    }
    // Read whole before the set changes: a line refused leaves the set as it was, so nothing
    // of a file that did not read is written to a chip.
    std::string title = gRegSetTitle[set];
    std::vector<std::string> names;
    std::vector<int> adds, vals;
    int found = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string line = LTrim(lines[n]);
        if (line.empty()) continue;
        if (line[0] == '#') {
            title = line.substr(1);
            continue;
        }
        if (line[0] != '<') continue;
        const std::string upper = UCase(line);
        size_t pos = 0;
        bool whole = true;
        const std::string name = Attr(line, upper, "REG NAME=", pos, whole);
        const std::string addr = Attr(line, upper, "ADDR=", pos, whole);
        const std::string data = Attr(line, upper, "DATA=", pos, whole);
        // An element without all three keywords is not a register: it is left out.
        if (!whole) continue;
        int a = 0, v = 0;
        if (!LeadHex(addr, kAddrMax, a) || !LeadHex(data, kDataMax, v)) {
            ErrMsg("Tqva_GS_LdRegVal - " + NoFit(file, n + 1) + ", set not loaded");
            return false;
        }
        if (found < kMaxEntries) {
            if (name.empty() || name[0] != '_') a |= kBlockBits;
            names.push_back(name);
            adds.push_back(a);
            vals.push_back(v);
        }
        ++found;
    }
    gRegSetTitle[set] = title;
    for (size_t j = 0; j < names.size(); ++j) {
        gRegName[set][j] = names[j];
        gRegAdd[set][j] = adds[j];
        gRegVal[set][j] = vals[j];
    }
    gRegNbr[set] = std::min(found, kMaxEntries);
    if (found > kMaxEntries) ErrMsg("Sub Tqva_GS_LdRegVal - gRegAdd Dim error " + DecStrSp(found));
    return true;
}

void Tqva_GS_SvRegVal(const std::string& file, int set) {
    std::vector<std::string> lines{"#" + gRegSetTitle[set]};
    for (int j = 0; j < gRegNbr[set]; ++j)
        lines.push_back("    <REG name=\"" + gRegName[set][j] + "\" addr=\"" +
                        Hex(static_cast<uint32_t>(gRegAdd[set][j])) + "\" data=\"" +
                        Hex(static_cast<uint32_t>(gRegVal[set][j] & 0xFFFF)) + "\" />");
    lines.push_back(" ");
    lines.push_back(" ");
    if (const FileResult r = WriteLinesAtomic(file, lines); !r)
        ErrMsg("Tqva_GS_SvRegVal - Cannot write " + file + r.Why());
    else
        FileSavedMsg(file);
}

void GS_DisRegVal(int set) {
    // Line 0 is not shown; the listing grows with the set rather than dropping entries.
    std::vector<std::string> lines(std::max(kListLines, gRegNbr[set] + 2) + 1);
    lines[1] = gRegSetTitle[set] + "   Nbr of data:" + DecStrSp(gRegNbr[set]);
    lines[2] = " ";
    for (int j = 0; j < gRegNbr[set]; ++j)
        lines[3 + j] = HexZ(static_cast<uint32_t>(gRegAdd[set][j] & 0xFFFF), 4) + " " +
                       HexZ(static_cast<uint32_t>(gRegVal[set][j] & 0xFFFF), 4) + " " + gRegName[set][j];
    ViewTxtArray("GS_DisRegVal", lines, gRegNbr[set] + 2);
}

void LinkGsWrRegSet(const IfLink& l, int set, int unit) {
    int result = 0;
    for (int j = 0; j < gRegNbr[set]; ++j)
        if (gRegAdd[set][j] < kChipWriteLimit)
            LinkGsSpi(l, 0, 0, unit, gRegAdd[set][j], gRegVal[set][j], result);
}

void Zqva_GS_WrRegSet(int& Sx, int set, int unit) {
    LinkGsWrRegSet(ZqLink(Sx), set, unit);
}

void Tqva_GS_WrRegSet(int set, int unit) {
    LinkGsWrRegSet(TqLink(), set, unit);
}

bool LinkGsRdRegSet(const IfLink& l, const std::string& title, int set, int unit) {
    gRegSetTitle[set] = title;
    for (int j = 0; j < gRegNbr[0]; ++j) {
        gRegName[set][j] = gRegName[0][j];
        gRegAdd[set][j] = gRegAdd[0][j];
        int v = 0;
        LinkGsSpi(l, 1, 0, unit, gRegAdd[0][j], 0, v);
        if (!GsSpiGotData()) {
            gRegNbr[set] = j;
            return false;
        }
        gRegVal[set][j] = v;
    }
    gRegNbr[set] = gRegNbr[0];
    return true;
}

bool Zqva_GS_RdRegSet(int& Sx, const std::string& title, int set, int unit) {
    return LinkGsRdRegSet(ZqLink(Sx), title, set, unit);
}

bool Tqva_GS_RdRegSet(const std::string& title, int set, int unit) {
    return LinkGsRdRegSet(TqLink(), title, set, unit);
}

void LinkGsLdWordFile(const IfLink& l, const std::string& file) {
    std::vector<std::string> lines;
    const FileRead r = ReadLines(file, lines, kSetFileMax);
    // A missing file writes nothing, as ever; one that is there and refused is said.
    if (r.status == FileRead::Status::NoFile) return;
    if (!r) {
        ErrMsg(std::string(l.Pfx()) + "GS_LdWordFile - " + FileRefusal(file, r));
        return;
    }
    // Every line is read before the first is written: a line refused writes nothing.
    struct Word {
        std::string key;
        int addr, data;
    };
    std::vector<Word> words;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string line = LTrim(lines[n]);
        if (line.compare(0, 4, "Word") != 0) continue;
        int pos = 0, found = 0;
        std::string key, addr, data;
        NextToken(line, pos, key, found);
        NextToken(line, pos, addr, found);
        NextToken(line, pos, data, found);
        Word w{key, 0, 0};
        if (!LeadHex(addr, kAddrMax, w.addr) || !LeadHex(data, kDataMax, w.data)) {
            ErrMsg(std::string(l.Pfx()) + "GS_LdWordFile - " + NoFit(file, n + 1) + ", nothing written");
            return;
        }
        words.push_back(w);
    }
    for (const Word& w : words) {
        Locate(1, 60);
        Print(w.key);
        int result = 0;
        LinkGsSpi(l, 0, 1, 0, w.addr, w.data, result);
    }
}

void Zqva_GS_LdWordFile(int& Sx, const std::string& file) {
    LinkGsLdWordFile(ZqLink(Sx), file);
}

void Tqva_GS_LdWordFile(const std::string& file) {
    LinkGsLdWordFile(TqLink(), file);
}

} // namespace k7q
