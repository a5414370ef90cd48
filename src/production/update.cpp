#include "production/update.h"

#include "baseboard/sysdetect.h"
#include "hwaccess/dpr.h"
#include "hwaccess/dprdefs.h"
#include "hwaccess/failrule.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/time.h"
#include "production/fpgaimage.h"
#include "state/globals.h"
#include "ui/cfgfile.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"
#include "ui/viewer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>
#include <zlib.h>

namespace k7q {

namespace {

constexpr int kPathOfs = 0x134;
constexpr int kScriptOfs = 0x234;
constexpr int kFieldLen = 256;
constexpr int kProgressStep = 65536;
constexpr int kGzipMin = 18; // header and trailer of the smallest gzip file
// The largest image, package or plain file sent. The update packages of the modules' software
// are about 100 MiB and given two minutes to run, and a package of compressed images grows
// with the images: 256 MiB leaves room for both, and a file past it is taken for a mistake and
// refused before it is read (it would be held in memory whole, checked and sent).
constexpr int64_t kFileMax = int64_t{256} << 20;
constexpr int64_t kImageMax = kFileMax;
constexpr int64_t kPackageMax = kFileMax;
// The most an image or a package may hold inflated. An image inflates to the configuration
// of a module's FPGA, tens of MiB; a package of compressed images inflates to several hundred
// MiB. A file that inflates past 1 GiB is damaged or made to flood, and checking it to its
// end would hold the screen for many seconds (one for every 300 MiB or so): at the bound it
// has cost about three.
constexpr uint64_t kInflatedMax = uint64_t{1} << 30;
// A check that inflates more than this says on the message line that it is working, and
// how far it is, at each further step.
constexpr uint64_t kCheckNoteStep = uint64_t{16} << 20;
const std::string kTarGz = ".tar.gz";
const std::string kRbfExt = ".rbf.gz";
const std::string kModUpdDir = "data/app/qxr/";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string StripAll(std::string s, const std::string& tail) {
    while (EndsWith(s, tail)) s.resize(s.size() - tail.size());
    return s;
}

std::span<const uint8_t> AsBytes(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

std::string Capital(const std::string& noun) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(noun[0]))) + noun.substr(1);
}

// "268435457 bytes, over 256 MiB": a file refused unread, its true length told. The routine
// and the file's name say what it is: with a file's usual name the message keeps to its line.
std::string TooBig(int64_t length, int64_t limit) {
    return std::to_string(length) + " bytes, over " + SizeText(limit);
}

// A file of the current directory read once, whole: this copy is what is checked and what is
// sent, so a file rewritten meanwhile can never go under the verdict of other bytes. A file
// longer than limit is refused unread with "<routine> Error - <length> bytes, over <limit>:
// <file>". 0, the open error (the read error EIO), kTfNoBuffer when there is no memory for it,
// or kTfRefused.
int ReadWhole(const std::string& routine, const std::string& file, int64_t limit, std::string& bytes) {
    const FileRead r = ReadFileBytes(file, bytes, limit);
    switch (r.status) {
    case FileRead::Status::Read:
        return 0;
    case FileRead::Status::TooLong:
        ErrMsg(routine + " Error - " + TooBig(r.length, limit) + ": " + ShownName(file));
        return kTfRefused;
    case FileRead::Status::Unreadable:
    case FileRead::Status::NotPlain:
    case FileRead::Status::LongLine:
        ErrMsg(routine + " Error - " + FileRefusal(file, r));
        return kTfRefused;
    case FileRead::Status::NoMemory:
        PrintLn(" Not enough memory for file " + ShownName(file));
        return kTfNoBuffer;
    case FileRead::Status::Failed:
        PrintLn(" Cannot read file " + ShownName(file) + " (" + std::strerror(r.error != 0 ? r.error : EIO) +
                ")");
        return EIO;
    case FileRead::Status::NoFile:
        break;
    }
    PrintLn(" Cannot open file " + ShownName(file));
    return r.error != 0 ? r.error : ENOENT;
}

// Says on the message line, from the first step on, how far a long check has come.
class CheckNote {
public:
    explicit CheckNote(const std::string& file) : file_(file) {}
    CheckNote(const CheckNote&) = delete;
    CheckNote& operator=(const CheckNote&) = delete;
    ~CheckNote() { Done(); }
    void At(uint64_t inflated) {
        if (inflated < next_) return;
        const std::string text =
            "Checking " + ShownName(file_) + ": " + std::to_string(inflated >> 20) + " MiB inflated";
        MsgLine(shown_ ? 3 : 0, 24, 5, 15, text);
        shown_ = true;
        next_ = (inflated / kCheckNoteStep + 1) * kCheckNoteStep;
        PresentConsole();
    }
    // The line as it was before the note.
    void Done() {
        if (shown_) MsgLine(1, 24, 5, 15, "");
        shown_ = false;
    }

private:
    std::string file_;
    uint64_t next_ = kCheckNoteStep;
    bool shown_ = false;
};

// Why a gzip file is not whole and intact, or "" when it is: long enough for a gzip header
// and trailer and starting with the gzip magic, then each member inflated to its end with its
// CRC-32 and length checked against its trailer, something inflated at all, and no more than
// kInflatedMax in all. A package may hold several members and end in zero padding, as the gzip
// tool allows; an image is one member that ends the file, since its trailer makes its
// identity. The fault is said with the noun ("Package cut short", "Not a gzip image"), and one
// that inflates past the bound with the file's length ("6291456 bytes inflate past 1 GiB").
std::string GzipFault(std::span<const uint8_t> in, const std::string& noun, bool oneMember,
                      const std::string& file) {
    const std::string Noun = Capital(noun);
    if (in.empty()) return "Empty " + noun;
    if (in.size() < kGzipMin || in[0] != 0x1F || in[1] != 0x8B) return "Not a gzip " + noun;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return Noun + " not checked: out of memory";
    // zlib counts its input in 32 bits: a big file goes in pieces.
    constexpr size_t kPiece = 1 << 20;
    std::vector<unsigned char> out(64 * 1024);
    std::string fault;
    size_t next = 0;
    uint64_t inflated = 0;
    bool ended = false, padding = false;
    CheckNote note(file);
    while (fault.empty()) {
        if (zs.avail_in == 0) {
            const size_t got = std::min(in.size() - next, kPiece);
            if (got == 0) {
                if (!ended) fault = Noun + " cut short";
                break;
            }
            // zlib only reads through next_in.
            zs.next_in = const_cast<Bytef*>(in.data() + next);
            zs.avail_in = static_cast<uInt>(got);
            next += got;
        }
        if (padding) {
            for (; zs.avail_in > 0; ++zs.next_in, --zs.avail_in)
                if (*zs.next_in != 0) fault = Noun + " damaged";
            continue;
        }
        if (ended) {
            // Another member follows, or the padding begins; anything else is no part of a
            // gzip file.
            if (oneMember || (*zs.next_in != 0 && *zs.next_in != 0x1F)) {
                fault = Noun + " damaged";
                break;
            }
            if (*zs.next_in == 0) {
                padding = true;
                continue;
            }
            inflateReset(&zs);
            ended = false;
        }
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&zs, Z_NO_FLUSH);
        inflated += out.size() - zs.avail_out;
        note.At(inflated);
        if (inflated > kInflatedMax)
            fault = std::to_string(in.size()) + " bytes inflate past " +
                    SizeText(static_cast<int64_t>(kInflatedMax));
        else if (r == Z_STREAM_END)
            ended = true;
        else if (r != Z_OK && r != Z_BUF_ERROR)
            fault = Noun + " damaged";
    }
    inflateEnd(&zs);
    note.Done();
    // What gzip makes of an empty file is whole, but holds nothing to store or unpack.
    if (fault.empty() && inflated == 0) fault = "Empty " + noun;
    return fault;
}

// Why a package is no gzip file a module could unpack, or "" when it is one.
std::string PackageFault(std::span<const uint8_t> pkg, const std::string& file) {
    return GzipFault(pkg, "package", false, file);
}

void PutText(std::array<uint8_t, kUpdHdrLen>& h, int ofs, const std::string& text) {
    for (size_t i = 0; i < text.size() && i + 1 < kFieldLen; ++i) h[ofs + i] = static_cast<uint8_t>(text[i]);
}

std::array<uint8_t, kUpdHdrLen> Header(int type, const std::string& path, const std::string& script) {
    std::array<uint8_t, kUpdHdrLen> h{};
    h[0] = 1;
    h[2] = kUpdHdrLen & 0xFF;
    h[3] = kUpdHdrLen >> 8;
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(type >> (8 * i));
    PutText(h, kPathOfs, path);
    PutText(h, kScriptOfs, script);
    return h;
}

// The header in two chunks at stream offsets 0 and 512, the first one starting the
// transfer; false at the first chunk no module took.
bool SendHeader(const std::array<uint8_t, kUpdHdrLen>& h) {
    for (int half = 0; half < 2; ++half) {
        VDprWrData(kChunkMax, 0, std::span<const uint8_t>(h).subspan(half * kChunkMax, kChunkMax));
        VUpdChunk(half == 0 ? 1 : 0, kChunkMax, half * kChunkMax);
        VSndCmd(kDprCmdUpdate, 0);
        if (!gDprStatus.Reached()) return false;
    }
    return true;
}

// The end of a transfer that went on to the modules that answered: it failed for a module of
// the selection that was left out on the way.
int SelectionResult() {
    return SlotsNotFailed(SelectedSlots()) != SelectedSlots() ? kTfLeftOut : 0;
}

void NotAllowed(const std::string& routine, const std::string& name) {
    ErrMsg(routine + " Error - File name not allowed: " + ShownName(name));
}

// The header field holds the text and its NUL.
bool FitsField(const std::string& text) {
    return text.size() < kFieldLen;
}

// A destination on the module: allowed names joined by "/".
bool DestAllowed(const std::string& dest) {
    if (!FitsField(dest)) return false;
    size_t from = 0;
    for (;;) {
        const size_t slash = dest.find('/', from);
        if (!ModNameAllowed(dest.substr(from, slash == std::string::npos ? std::string::npos : slash - from)))
            return false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

template <class Work> void Timed(Work work) {
    const double t0 = Timer();
    const uint64_t reboots = RebootRequests();
    work();
    const double t1 = Timer();
    PrintLn(" Time Elapsed: " + FixFmt(static_cast<float>(t1 - t0), 2, 2, "0"));
    // Modules asked to reboot answer on while they shut down: the pause lets them go down,
    // whatever is typed, so that what follows (a re-detection above all) does not find
    // them still up, about to go.
    if (RebootRequests() != reboots)
        SleepMsFixed(1500);
    else
        SleepMs(1500);
}

std::string SubDirOf(const std::string& s) {
    return s.size() >= 2 ? s.substr(2) : "";
}

void SelectAll() {
    int m = -1;
    VSelMod(m);
}

void Reselect(int m) {
    VSelMod(m);
}

// The technician's re-detection (key space): every module is needed, as at start-up.
void Redetect() {
    gDprPage = -1;
    gDprAccType = -1;
    ChkGlk(0, 6);
    GetConf(255, 1);
    ReinitHct();
    VSetDprAccType(1);
    SelectAll();
}

} // namespace

// ---- Names and identities ----------------------------------------------------------

std::string UpdScriptName(const std::string& file) {
    const std::string name = StripAll(file, kTarGz);
    const size_t us = name.rfind('_');
    return (us == std::string::npos ? name : name.substr(0, us)) + ".sh";
}

int UpdExecTimoMs(int64_t length) {
    const int64_t ms = kExecTimoMs + length / (1024 * 1024) * kExecTimoPerMiB +
                       length % (1024 * 1024) * kExecTimoPerMiB / (1024 * 1024);
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

bool ModNameAllowed(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string RbfID_name(const std::string& dirName, const std::string& file, uint32_t crc, uint32_t isize) {
    return dirName + "^" + StripAll(file, kRbfExt) + "^" + HexZ(crc, 8) + HexZ(isize, 8) + kRbfExt;
}

int RbfImageId(const std::string& routine, const std::string& file, std::span<const uint8_t> image,
               std::string& id) {
    // A cut or damaged image would be stored and could be booted: only a whole one goes.
    if (const std::string fault = GzipFault(image, "image", true, file); !fault.empty()) {
        ErrMsg(routine + " Error - " + fault + ": " + ShownName(file));
        return kTfRefused;
    }
    const auto trailer = image.last(8);
    auto le = [&](int k) {
        return static_cast<uint32_t>(trailer[k]) | static_cast<uint32_t>(trailer[k + 1]) << 8 |
               static_cast<uint32_t>(trailer[k + 2]) << 16 | static_cast<uint32_t>(trailer[k + 3]) << 24;
    };
    std::string dirPart, dirName;
    SplitPath(CurDir(), dirPart, dirName);
    id = RbfID_name(dirName, file, le(0), le(4));
    // A cut identity would never match its query, so the image would be sent on every run.
    if (!ModNameAllowed(dirName) || !ModNameAllowed(StripAll(file, kRbfExt)) ||
        id.size() > static_cast<size_t>(kFpgaNameMax)) {
        NotAllowed(routine, ModNameAllowed(dirName) ? file : dirName);
        return kTfRefused;
    }
    return 0;
}

int RbfImageId(const std::string& routine, const std::string& file, std::string& id) {
    std::string image;
    const FileRead r = ReadFileBytes(file, image, kImageMax);
    switch (r.status) {
    case FileRead::Status::Read:
        return RbfImageId(routine, file, AsBytes(image), id);
    case FileRead::Status::TooLong:
        ErrMsg(routine + " Error - " + TooBig(r.length, kImageMax) + ": " + ShownName(file));
        break;
    case FileRead::Status::Unreadable:
    case FileRead::Status::NotPlain:
    case FileRead::Status::LongLine:
        ErrMsg(routine + " Error - " + FileRefusal(file, r));
        break;
    case FileRead::Status::NoMemory:
        ErrMsg(routine + " Error - Image not checked: out of memory: " + ShownName(file));
        break;
    case FileRead::Status::Failed:
        ErrMsg(routine + " Error - " + FileRefusal(file, r));
        break;
    case FileRead::Status::NoFile:
        ErrMsg(routine + " Error - Cannot open file: " + ShownName(file));
        break;
    }
    return kTfRefused;
}

// ---- Transfers ---------------------------------------------------------------------

int TfFileChunks(std::span<const uint8_t> bytes, int start, int mode) {
    const int row = CsrLin();
    const auto total = static_cast<int64_t>(bytes.size());
    int64_t sent = 0, since = 0;
    bool failed = false;
    while (sent < total) {
        const int n = static_cast<int>(std::min<int64_t>(total - sent, kChunkMax));
        const auto chunk = bytes.subspan(static_cast<size_t>(sent), static_cast<size_t>(n));
        const int ofs = static_cast<int>(start + sent);
        if (mode == 0) {
            VDprWrData(n, 0, chunk);
            VUpdChunk(0, n, ofs);
            VSndCmd(kDprCmdUpdate, 0);
        } else {
            const uint32_t sum = VDprWrBytes(n, kMbxTfData, chunk);
            VTfCtrl(0, n, ofs, sum);
            VSndCmd(kDprCmdFile, kTfChunkTimoMs);
        }
        // Sent to several modules, the transfer goes on to those that answer.
        if (!gDprStatus.Reached()) {
            failed = true;
            break;
        }
        sent += n;
        since += n;
        if (since > kProgressStep) {
            Locate(row, 1);
            Print(DecStrSp(static_cast<int>(sent)) + " bytes");
            since = 0;
        }
    }
    Locate(row, 1);
    PrintLn(DecStrSp(static_cast<int>(sent)) + " bytes");
    return failed ? kTfFailed : 0;
}

int RunUpdScript(std::span<const uint8_t> pkg, int reboot) {
    const int r = TfFileChunks(pkg, kUpdHdrLen, 0);
    // A package that did not arrive whole is never run.
    if (r != 0) {
        PrintLn(" Failed");
        return r;
    }
    Print(" Request script execution...");
    VUpdRunScript(UpdExecTimoMs(static_cast<int64_t>(pkg.size())));
    // A run that a module refused, or was left out of, is no success, though the others
    // ran the package and go on to their reboot.
    PrintLn(gDprStatus.Ok() ? " Success" : " Failed");
    if (!gDprStatus.Reached()) return kTfFailed;
    if (reboot == 1) {
        PrintLn(" Request Reboot");
        VUpdReboot();
        if (!gDprStatus.Reached()) return kTfFailed;
    }
    return SelectionResult();
}

int LoadUpdScript(const std::string& file, int reboot) {
    Cls();
    const std::string target = "/tmp/" + file;
    const std::string script = UpdScriptName(file);
    PrintLn("Script name: " + ShownName(script));
    PrintLn("Using  file: " + ShownName(file));
    PrintLn();
    if (!ModNameAllowed(file) || !FitsField(target) || !ModNameAllowed(script) || !FitsField(script)) {
        NotAllowed("LoadUpdScript", file);
        return kTfRefused;
    }
    std::string pkg;
    if (const int err = ReadWhole("LoadUpdScript", file, kPackageMax, pkg)) return err;
    // A module unpacks and runs what it is sent: only a whole, intact gzip file goes, and the
    // bytes sent are those checked.
    if (const std::string fault = PackageFault(AsBytes(pkg), file); !fault.empty()) {
        ErrMsg("LoadUpdScript Error - " + fault + ": " + ShownName(file));
        PrintLn(" Failed");
        return kTfRefused;
    }
    int r = kTfFailed;
    if (SendHeader(Header(kUpdTypeScript, target, script))) r = RunUpdScript(AsBytes(pkg), reboot);
    PrintLn(r == 0 ? " Success" : " Failed");
    return r;
}

int UpdateFile(const std::string& source, const std::string& dest, int type) {
    Cls();
    PrintLn("Updating file " + ShownName(source) + " to " + ShownName(dest));
    if (!DestAllowed(dest)) {
        NotAllowed("UpdateFile", source);
        return kTfRefused;
    }
    std::string data;
    if (const int err = ReadWhole("UpdateFile", source, kPackageMax, data)) return err;
    if (!SendHeader(Header(type, dest, ""))) {
        PrintLn(" Failed");
        return kTfFailed;
    }
    return RunUpdScript(AsBytes(data), 0);
}

void UpdateDefault(const std::string& fileName) {
    const int saved = gCurMod;
    SelectAll();
    if (const FileRead r = LookAtFile(fileName); r) {
        Timed([&] { LoadUpdScript(fileName, 1); });
    } else if (r.status == FileRead::Status::NoFile) {
        ErrMsg("UpdateDefault Error - File not found:" + ShownName(fileName));
    } else {
        ErrMsg("UpdateDefault Error - " + FileRefusal(fileName, r));
    }
    Reselect(saved);
}

int TfRbfToSlot(const std::string& file) {
    // Read once: the identity and the verdict are those of the very bytes stored.
    std::string image;
    if (const int err = ReadWhole("TfRbfToSlot", file, kImageMax, image)) {
        if (err == kTfNoBuffer) ErrMsg("Error");
        return err;
    }
    std::string id;
    if (const int r = RbfImageId("TfRbfToSlot", file, AsBytes(image), id)) return r;
    PrintLn(" " + id);
    std::array<uint8_t, kFpgaNameMax> field{};
    for (size_t i = 0; i < id.size() && i < field.size(); ++i) field[i] = static_cast<uint8_t>(id[i]);
    VDprWrBytes(kFpgaNameMax, kMbxTfName, field);
    VTfCtrl(kTfBegin, 0, 0, 0);
    VSndCmd(kDprCmdFile, 0);
    if (const int r = gDprStatus.Reached() ? TfFileChunks(AsBytes(image), 0, 1) : kTfFailed; r != 0) {
        // The module keeps no half image: without the end command nothing is stored. A
        // module that failed a command has had its message already.
        if (gDprStatus.Reached() || gDprStatus.GotData()) ErrMsg("Error");
        return r;
    }
    // The modules that answered store the image; one left out on the way keeps none, and the
    // transfer ends failed for it.
    VTfCtrl(kTfEnd, 0, 0, 0);
    VSndCmd(kDprCmdFile, kTfEndTimoMs);
    const int r = gDprStatus.Reached() ? SelectionResult() : kTfFailed;
    if (r != 0) {
        PrintLn(" Tf Failed");
        return r;
    }
    PrintLn(" Tf Success");
    return 0;
}

// ---- Update menu -------------------------------------------------------------------

namespace {

const char* const kMenuRows[] = {
    " <L> Load Update Script (One or All Mod)       <F1-F9> Select Module 1-8:",
    " <F> Tsf Fpga Config (RBF->uSD)",
    " <U> Update File (upd t9b code)                    < > Re-Detect Module",
    " <A> Apply existing slot                           <Q> Quit",
    " <S> GetCur FPGA name",
    " <I> List Slot Config",
    " <C> Select FPGA Config",
    " <D> Reset to Default FPGA Config",
    " <T> Full Reinit Slot Config (Clear All)",
    " <K> Check FPGA Config",
    " <*> Select RBF SubDir",
    " <M> Module Enabl Pattern for Upd RBF: ",
    " <E> Enc(1) Dec(0) Config for DualRbf: ",
    " <G> Chk FPGA, Tf & Reboot if needed",
    " <H> Chk FPGA, Tf & No Reboot",
    " <R> Reboot",
};

void Green(int row, int col, const std::string& text) {
    Locate(row, col);
    Color(10);
    Print(text);
    Color(7);
}

void DrawUpdateMenu(int pattern) {
    Color(7, 0);
    Cls();
    PrintLn("Update Menu     gCodeSubDir$=");
    PrintLn("------------");
    PrintLn();
    for (const char* row : kMenuRows) PrintLn(row);
    PrintLn();
    HotKeysBracketed(4, 2, "LFUASICDTK*MEGHR", 14, 0);
    HotKeysHorz(4, 48, "<F1-F9>", 14, 0);
    HotKeysHorz(6, 52, "< >", 14, 0);
    HotKeysHorz(7, 52, "<Q>", 14, 0);
    Green(1, 31, SubDirOf(gCodeSubDir));
    Green(4, 75, gCurMod < 0 ? "*" : Hex(static_cast<uint32_t>(gCurMod + 1)));
    Green(15, 40, Bin8(pattern));
    Green(16, 40, Bin8(gFpgaRbfConf));
}

// Leading binary digits, a bit for each of the eight modules; anything else gives 0. A
// pattern past eight modules is refused (false), never cut to its low bits.
bool BinaryAnswer(const std::string& text, int& value) {
    int v = 0;
    for (char c : Trim(text)) {
        if (c != '0' && c != '1') break;
        v = v << 1 | (c - '0');
        if (v > 0xFF) {
            NumberRefused(text);
            return false;
        }
    }
    value = v;
    return true;
}

bool ChooseFile(const std::string& title, const std::string& ext, std::string& file) {
    std::string message, key;
    int cls = 1;
    FileSel(title, "", message, ext, file, 0, key, cls);
    return key == KeyEnter && !file.empty();
}

void CheckSubDir(int& dual) {
    int err = 0;
    T9b_Check_DualRbf(SubDirOf(gCodeSubDir), dual, err);
}

void Survey(const std::string& heading, int pattern, bool discover) {
    const int saved = gCurMod;
    Cls();
    PrintLn(heading);
    PrintLn("----------------------------------");
    PrintLn();
    int dual = -1;
    CheckSubDir(dual);
    if (dual >= 0) {
        int missing = 0, changed = 0, encCur = 0;
        T9bDualRbf(dual, discover ? -1 : gFpgaRbfConf, pattern, 2, discover ? 0 : 1, missing, changed,
                   encCur);
    }
    Reselect(saved);
}

void CurrentNames() {
    const int saved = gCurMod;
    Cls();
    PrintLn("Current RBF Code");
    PrintLn("-----------------");
    PrintLn();
    for (int m = 0; m <= gMaxMod; ++m) {
        int slot = m;
        if (VSelMod(slot) != 0 || slot != m) continue;
        std::string name;
        VGetCurFpgaName(name);
        PrintLn("nMod" + Hex(static_cast<uint32_t>(m)) + ": " + name);
    }
    PressAnyKey();
    Reselect(saved);
}

void SlotList() {
    std::vector<std::string> lines(kFpgaSlots + 1);
    for (int slot = 0; slot < kFpgaSlots; ++slot) {
        std::string name;
        VGetSlotName(slot, name);
        lines[slot + 1] = DecZ(slot, 2) + " : " + name;
    }
    ViewTxtArray("RBF Slot Configs", lines, kFpgaSlots);
}

void ApplySlot() {
    const std::string answer = LineInput("Enter slot number");
    if (answer.empty()) return;
    // One of the store's slots: the slot travels as a byte, and a number past the slots would
    // name the slot of its low bits.
    int slot = 0;
    if (!DecVal(answer, slot, 0, kFpgaSlots - 1)) return;
    std::string name;
    VGetSlotName(slot, name);
    PrintLn("Selected config : " + name);
    const std::string confirm = LineInput("Apply this config (y or Y to confirm)");
    // A slot whose name could not be read has nothing to select.
    if (UCase(confirm) != "Y" || name.empty()) return;
    VSelRbfConf(name + std::string(1, '\0'), 0);
    SleepMsFixed(1500);
}

void ClearAll() {
    Cls();
    ErrBeep();
    Color(12);
    const std::string answer = LineInput("Clear all RBF slot configs - Sure [N]");
    Color(7);
    if (answer != "Y") return;
    VClearSlots();
    if (!gDprStatus.Ok()) return;
    PrintLn();
    PrintLn("Clear Done");
    PressAnyKey();
}

void ChooseSubDir() {
    ChDir(ProgramDir());
    std::string message, dir;
    SelSubDir("Select Codec", "", message, dir);
    if (!dir.empty()) {
        gCodeSubDir = ".\\" + Trim(dir);
        SaveCodeSubDir(gParamPth, gCfgFin, 1);
    }
    int dual = -1;
    CheckSubDir(dual);
    ClsNormal();
}

} // namespace

void UpdateMenu() {
    int pattern = 255;
    const int saved = gCurMod;
    std::string file;
    SelectAll();
    int dual = -1;
    CheckSubDir(dual);
    const std::array<const std::string*, 8> fKeys = {&KeyF1, &KeyF2, &KeyF3, &KeyF4,
                                                     &KeyF5, &KeyF6, &KeyF7, &KeyF8};
    for (;;) {
        DrawUpdateMenu(pattern);
        Locate(25, 1);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        Locate(21, 1);
        int fSlot = -1;
        for (int i = 0; i < 8; ++i)
            if (key == *fKeys[i]) fSlot = i;
        if (key == "Q" || key == KeyEsc) {
            Reselect(saved);
            return;
        } else if (key == "*") {
            ChooseSubDir();
        } else if (key == " ") {
            Redetect();
        } else if (key == KeyF9) {
            SelectAll();
        } else if (fSlot >= 0) {
            VSelMod(fSlot);
        } else if (key == "L") {
            if (ChooseFile("Update Script Selection", "tar.gz", file)) Timed([&] { LoadUpdScript(file, 1); });
        } else if (key == "F") {
            if (ChooseFile("Compressed Fpga File Selection", "gz", file)) Timed([&] { TfRbfToSlot(file); });
        } else if (key == "A") {
            ApplySlot();
        } else if (key == "E") {
            const std::string answer = LineInput("Select Enc(1) Dec(0) config for DuaRbf (hexa):");
            if (answer.empty())
                gFpgaRbfConf = 0;
            // A bit for each module.
            else if (uint32_t v = 0; HexVal(answer, v, kHex8))
                gFpgaRbfConf = static_cast<int>(v);
        } else if (key == "M") {
            BinaryAnswer(LineInput("Select Module Enable Pattern (Binary) (1=enbl 0=dis):"), pattern);
        } else if (key == "U") {
            if (ChooseFile("Update File Selection", "tar.gz", file))
                Timed([&] {
                    // Every module that ran the file is rebooted into it, as after L: one that
                    // failed on the way has had its message, and the reboot leaves it out.
                    const int r = UpdateFile(file, kModUpdDir + file, kUpdTypeFile);
                    if (r == 0 || r == kTfLeftOut) VUpdReboot();
                });
        } else if (key == "R") {
            Cls();
            PrintLn("Reboot");
            PrintLn();
            // As after G: a module that does not come back is left out, where the start-up's
            // detection would power-cycle it five times and end the program.
            RebootAndRedetect();
        } else if (key == "S") {
            CurrentNames();
        } else if (key == "I") {
            SlotList();
        } else if (key == "C") {
            Survey("Select RBF config for each module", pattern, false);
        } else if (key == "K") {
            Survey("Check RBF config for each module", pattern, true);
        } else if (key == "G" || key == "H") {
            SelRbf_on_Modules_GH(key == "G" ? 1 : 0, gCodeSubDir, gFpgaRbfConf, pattern, 1);
        } else if (key == "D") {
            VSelRbfConf("DEFAULT" + std::string(1, '\0'), 0);
        } else if (key == "T") {
            ClearAll();
        }
    }
}

} // namespace k7q
