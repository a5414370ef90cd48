/*
 * Fills 1 KB blocks of module memory with test patterns, checks them by computing the expected
 * words again, and runs an interactive hex viewer in three layouts. Fill and check share one
 * pattern generator, so a check needs only the seeds and no stored copy. The three public dump
 * calls differ just in the layout record they hand to one common loop, which reads the memory,
 * draws it, waits for a key and moves, fills, saves or leaves. The position belongs to the caller
 * and is updated in place, so a screen can be reopened where it was left.
 */
#include "module/ddrtool.h"

#include "hwaccess/failrule.h"
#include "hwaccess/modreg.h"
#include "module/i2ceepr.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/random.h"
#include "state/globals.h"
#include "ui/filesel.h"
#include "ui/msgline.h"
#include "ui/numentry.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>
#include <array>
#include <vector>

namespace k7q {

namespace {

using Block = std::array<uint32_t, kDdrBlockWords>;

// Four draws of floor(draw x 256), the first in the most significant byte.
uint32_t RandomWord() {
    uint32_t w = 0;
    // The shift leaves a byte only while a draw stays below 32768: 32767 >> 7 is 255. The number
    // and order of draws fix the pattern, so fill and check must both come through here.
    for (int b = 0; b < 4; ++b) w = w << 8 | static_cast<uint32_t>(Rnd15() >> 7);
    return w;
}

// The block a mode-3 fill writes for these seeds.
void Mode3Block(uint32_t value, uint32_t value2, Block& w) {
    Randomize(value + value2);
    for (auto& x : w) x = RandomWord();
    // The seeds replace words 2 and 3 after all 256 draws, so the words behind them stay the same
    // as in a plain random block with the same sum as seed.
    w[2] = value2;
    w[3] = value;
}

// Reverses the four bytes for display: 0x12345678 becomes 0x78563412. Memory and saved files keep
// the unreversed word.
uint32_t Swap(uint32_t w) {
    return (w >> 24) | (w >> 8 & 0xFF00) | (w << 8 & 0xFF0000) | (w << 24);
}

std::string Prompt24(const std::string& prompt) {
    ClearRow(24);
    return LineInput(prompt, false);
}

// ---- The dump screens ------------------------------------------------------------------

struct Step {
    // Points at a string that must outlive the returned list, which is why the letter keys in
    // StepsOf are static.
    const std::string* key;
    int delta;
};

enum class Kind { Dump128, Dump16B, View32 };

struct Screen {
    Kind kind;
    int unitWords;       // words per position unit
    const char* legend;  // first word of the legend line
    const char* heading; // the row-address column's heading
    const char* ask;     // prompt of key I
};

// A screen holds 128 words, which is 4 position units here, 2 in kDump16B and 128 in kView32.
const Screen kDump128{Kind::Dump128, 32, "Add1KB:", "Add128B ", "Select New Start Address 128B (hexa): "};
const Screen kDump16B{Kind::Dump16B, 64, "Add1KB:", "Add16B  ", "Select New Start Address 256B (hexa): "};
const Screen kView32{Kind::View32, 1, "Ad1KB", "Index   ", "Select 32-bit Array Index (hexa): "};

// Deltas count position units, not bytes: page down adds 32 units, which is 4 KB in Dump128 and 8
// KB in Dump16B.
std::vector<Step> StepsOf(Kind kind) {
    static const std::string kU = "U", kD = "D", kPlus = "+", kMinus = "-", kN = "N", kM = "M", kO = "O",
                             kP = "P";
    switch (kind) {
    case Kind::Dump128:
    case Kind::Dump16B: {
        // One full screen in either layout: 4 units of 32 words or 2 units of 64 words are both
        // 128 words.
        const int pm = kind == Kind::Dump128 ? 4 : 2;
        return {{&kU, -1},           {&kD, 1},          {&kPlus, pm},        {&kMinus, -pm},
                {&KeyPgDn, 32},      {&KeyPgUp, -32},   {&kN, -0x1000},      {&kM, 0x1000},
                {&kO, -0x4000},      {&kP, 0x4000},     {&KeyLeft, -0x8000}, {&KeyRight, 0x8000},
                {&KeyDel, -0x80000}, {&KeyX54, 0x80000}};
    }
    case Kind::View32:
        return {{&kPlus, 8},         {&kMinus, -8},         {&KeyPgDn, 0x80},    {&KeyPgUp, -0x80},
                {&KeyX56, 0x800},    {&KeyCtlPgUp, -0x800}, {&kN, -0x1000},      {&kM, 0x1000},
                {&kO, -0x4000},      {&kP, 0x4000},         {&KeyLeft, -0x4000}, {&KeyRight, 0x4000},
                {&KeyDel, -0x40000}, {&KeyX54, 0x40000},    {&kU, -1},           {&kD, 1}};
    }
    return {};
}

// The last position whose 128 words still lie inside the memory.
int LastPosition(const Screen& s) {
    // For Dump128 this gives 0x3FFFFC: 0x400000 units in the memory less the 4 that one screen
    // covers.
    return (kDdrWords - kDdrScreenWords) / s.unitWords;
}

void DrawDump(const Screen& s, const std::string& title, int pos, bool reversed, bool ok,
              const std::array<uint32_t, kDdrScreenWords>& w) {
    const int64_t word = static_cast<int64_t>(pos) * s.unitWords;
    ClsNormal();
    Color(13);
    Locate(1, 1);
    Print(title);
    Color(15);
    Locate(2, 1);
    // The KB figure rounds down to the block holding the first word. Position 5 of Dump128 is word
    // 160, so it shows KB 0 and byte 0x280.
    Print(std::string(s.legend) + HexZ(static_cast<uint32_t>(word / 256), 6) +
          "  Pos:" + HexZ(static_cast<uint32_t>(pos), 7) +
          "  Byte:" + HexZ(static_cast<uint32_t>(word * 4), 8) + (reversed ? "  Byte-reversed" : ""));
    Color(14);
    Locate(3, 1);
    Print(s.kind == Kind::View32
              ? "<U/D>1 <+/->8 <PU/PD>80 <C-PU/S-F3>800 <N/M>1000 <O/P,Lt/Rt>4000 <Del/S-F1>40000"
              : "<U/D>1 <+/->" + DecStr(s.kind == Kind::Dump128 ? 4 : 2) +
                    " <PU/PD>32 <N/M>1000 <O/P>4000 <Lt/Rt>8000 <Del/S-F1>80000");
    Locate(4, 1);
    switch (s.kind) {
    case Kind::Dump128:
        Print("<Home/End> <I/S> Address <Z> Fill 12345678 <A> Reverse <Sp> Redraw");
        break;
    case Kind::Dump16B:
        Print("<Home/End> <I> Address <0/F> Fill <Z> Fill 12345678 <S> Save <A> Reverse");
        break;
    case Kind::View32:
        Print("<I> Index <A> Reverse <Sp> Redraw");
        break;
    }
    Color(15);
    Locate(5, 1);
    Print(std::string(s.heading) + "  +0       +4       +8       +C       +10      +14      +18      +1C");
    for (int r = 0; r < 16; ++r) {
        const int64_t rowWord = word + 8 * r;
        // Row labels count 16-byte units, words or bytes by layout. The second row, 8 words on, is
        // labelled 2, 8 or 20 (hex) when the screen starts at 0.
        const int64_t label = s.kind == Kind::Dump16B  ? rowWord / 4
                              : s.kind == Kind::View32 ? rowWord
                                                       : rowWord * 4;
        Color(15);
        Locate(6 + r, 1);
        Print(HexZ(static_cast<uint32_t>(label), 8) + " ");
        Color(ok ? 7 : 12);
        for (int c = 0; c < 8; ++c) {
            const uint32_t v = reversed ? Swap(w[8 * r + c]) : w[8 * r + c];
            // A block that could not be read shows as such, never as older words.
            Print(ok ? HexZ(v, 8) + " " : "-------- ");
        }
    }
    Color(7);
}

// Whole KB from a word address into a binary file, each word least significant byte
// first; a read that fails stops the save and leaves no file.
void SaveKb(int& Sx, int64_t word, int nKb, const std::string& file) {
    FileWriter out;
    if (const FileResult r = out.Open(file, FileWriter::Mode::Replace); !r) {
        ErrMsg("QZ27x_DDRDump16B - Cannot write file: " + file + r.Why());
        return;
    }
    Block w{};
    std::array<char, 4 * kDdrBlockWords> bytes{};
    for (int k = 0; k < nKb; ++k) {
        // The caller has already limited nKb to what fits behind the start word, so the sum stays
        // inside the memory and the narrowing to int loses nothing.
        if (!QZ27x_RdDDR(Sx, static_cast<int>(word + int64_t{k} * kDdrBlockWords), kDdrBlockWords, w, 0)) {
            out.Abandon();
            // After the mailbox's own message for the module this one would be a second.
            ModuleMsg(Sx, "QZ27x_DDRDump16B - Read failed at KB " + DecStr(k) + ", file not saved: " + file);
            return;
        }
        // Shifting the bytes out one by one fixes the file's byte order whatever the host's own:
        // 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < kDdrBlockWords; ++i)
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>(w[i] >> (8 * b) & 0xFF);
        if (const FileResult r = out.Write(std::string_view(bytes.data(), bytes.size())); !r) {
            ErrMsg("QZ27x_DDRDump16B - Cannot write file: " + file + r.Why());
            return;
        }
    }
    // Success is reported only once the commit has gone through; writes that succeeded are not
    // enough.
    if (const FileResult r = out.Commit(); !r)
        ErrMsg("QZ27x_DDRDump16B - Cannot write file: " + file + r.Why());
    else
        FileSavedMsg(file);
}

// Asks for a file name, then a length, and saves from the first word on the screen. Leaving the
// file selection by another key than Enter or Insert, or giving a blank name or length, ends it
// without a message.
void SaveDialog(int& Sx, int64_t word, std::string& file) {
    std::string message, key;
    int clsFirst = 1;
    ClsNormal();
    FileSel("Select File to Save HBUF", "", message, "bin", file, 1, key, clsFirst);
    if ((key != KeyEnter && key != KeyIns) || file.empty()) return;
    if (file.find('.') == std::string::npos) file += ".bin";
    const std::string t = Prompt24(" Number of 1KB to save:");
    if (Trim(t).empty()) return;
    const int n = CIntRound(Val(t));
    // Whole blocks only, rounded down: from word 0 there are 0x80000, while a start less than 256
    // words before the end leaves 0 and each count is refused.
    const int64_t room = (kDdrWords - word) / kDdrBlockWords;
    if (n < 1 || n > room) {
        ErrMsg("QZ27x_DDRDump16B - Number of 1KB out of range (1 to " + DecStr(static_cast<int>(room)) +
               "): " + DecStr(n));
        return;
    }
    SaveKb(Sx, word, n, file);
}

void DumpScreen(const Screen& s, int& Sx, const std::string& title, int& pos, std::string& key) {
    const auto steps = StepsOf(s.kind);
    const int last = LastPosition(s);
    bool reversed = false;
    std::string file; // the save dialog's name while the screen is open
    std::array<uint32_t, kDdrScreenWords> w{};
    // The caller's position may lie outside the memory; it is brought into range before the first
    // read uses it.
    pos = std::clamp(pos, 0, last);
    for (;;) {
        const int word = pos * s.unitWords;
        w.fill(0);
        // The memory is read again on each pass, so after a fill the screen shows what the module
        // returns, not the words that were sent.
        const bool ok = QZ27x_RdDDR(Sx, word, kDdrScreenWords, w, 0);
        DrawDump(s, title, pos, reversed, ok, w);
        Locate(23, 1);
        WaitKey(key);
        const std::string k = UCaseKey(key);
        // Wider than int, so that a typed 32-bit address plus the clamp below cannot overflow.
        int64_t next = pos;
        bool stepped = false;
        for (const Step& st : steps)
            if (k == *st.key) {
                next += st.delta;
                stepped = true;
                break;
            }
        // The empty branches for a step and for the space bar keep those keys from reaching the
        // final else, which closes the screen.
        if (stepped) {
        } else if (k == " ") {
        } else if (k == "A") {
            reversed = !reversed;
        } else if (k == "I" || (k == "S" && s.kind == Kind::Dump128)) {
            const std::string t =
                Prompt24(k == "S" ? "Select Nbr of 128BNew Start Address 128B (hexa): " : s.ask);
            // The cast keeps an entry with its top bit set positive: -1 in v becomes 4294967295
            // and is clamped to the last position instead of 0. A blank or refused entry keeps the
            // position.
            if (int v = 0; !Trim(t).empty() && DumpHexVal(t, v, kHex32)) next = static_cast<uint32_t>(v);
        } else if (s.kind != Kind::View32 && k == KeyHome) {
            next = 0;
        } else if (s.kind != Kind::View32 && k == KeyEnd) {
            next = last;
        } else if (s.kind != Kind::View32 &&
                   (k == "Z" || (s.kind == Kind::Dump16B && (k == "0" || k == "F")))) {
            // The fill covers just the 128 words on the screen and is written at once, without a
            // question.
            const uint32_t v = k == "Z" ? 0x12345678u : k == "0" ? 0u : 0xFFFFFFFFu;
            w.fill(v);
            QZ27x_WrDDR(Sx, word, kDdrScreenWords, w, 0);
        } else if (s.kind == Kind::Dump16B && k == "S") {
            SaveDialog(Sx, word, file);
        } else {
            // Any key the layout does not handle leaves, with the key as typed in `key`. In View32
            // that includes Home, End, Z and S.
            return;
        }
        pos = static_cast<int>(std::clamp<int64_t>(next, 0, last));
    }
}

} // namespace

// Blocks 0 to 0x7FFFF lie inside the memory. Only mode 3 can be checked later by QZ27x_ChkDDR_1KB,
// and only mode 3 uses value2.
void QZ27x_FillDDR_1KB(int& Sx, int block, int mode, uint32_t value, uint32_t value2) {
    Block w{};
    switch (mode) {
    case 0:
        w.fill(value);
        break;
    case 1:
        // The sum wraps at 32 bits: with value 0xFFFFFFFF, word 0 is 0xFFFFFFFF and word 1 is 0.
        for (int i = 0; i < kDdrBlockWords; ++i) w[i] = static_cast<uint32_t>(i) + value;
        break;
    case 2:
        Randomize(value);
        for (auto& x : w) x = RandomWord();
        break;
    case 3:
        Mode3Block(value, value2, w);
        break;
    default:
        break; // other modes write the block as it stands: zeros
    }
    QZ27x_WrDDR(Sx, block * kDdrBlockWords, kDdrBlockWords, w, 0);
}

// Compares a block with the XOR of the mode-3 patterns of all passes; with one pass that is
// exactly what a mode-3 fill with the same seeds writes. A refused mode leaves text and errors
// untouched.
void QZ27x_ChkDDR_1KB(int& Sx, int block, int mode, uint32_t seed1, uint32_t seed2, int passes,
                      std::string& text, int& errors) {
    if (mode != 3) {
        ErrMsg("QZ27x_ChkDDR_1KB mode not managed " + DecStr(mode));
        return;
    }
    Block got{};
    if (!QZ27x_RdDDR(Sx, block * kDdrBlockWords, kDdrBlockWords, got, 0)) {
        errors = -1;
        text = "Read failed";
        return;
    }
    Block exp{}, pass{};
    for (int l = 0; l < std::max(passes, 1); ++l) {
        // Pass l equals a fill with value seed1 and value2 seed2 + l. The generator sees only the
        // sum, so l may be added to seed1 here, but words 2 and 3 must then be set again.
        Mode3Block(seed1 + static_cast<uint32_t>(l), seed2, pass);
        pass[2] = static_cast<uint32_t>(l) + seed2;
        pass[3] = seed1;
        // Starting from zeros, the first pass is copied and later ones are folded in. With two
        // passes word 3 cancels to 0, and seed2 = 4 gives 4 ^ 5 = 1 in word 2.
        for (int i = 0; i < kDdrBlockWords; ++i) exp[i] ^= pass[i];
    }
    errors = 0;
    for (int i = 0; i < kDdrBlockWords; ++i) errors += got[i] != exp[i];
    auto words = [](const Block& b) {
        std::string t;
        for (int i = 0; i < 4; ++i) t += HexZ(b[i], 8) + " ";
        return t;
    };
    text = words(got);
    // The count is in hex, so Ner=10 means 16 words. Only the first four words are shown, and the
    // differing ones may lie beyond them.
    text += errors == 0 ? "OK" : "Ner=" + Hex(static_cast<uint32_t>(errors)) + "  Exp: " + words(exp);
}

void QZ27x_DDRDump(int& Sx, const std::string& title, int& position, std::string& key) {
    DumpScreen(kDump128, Sx, title, position, key);
}

void QZ27x_DDRDump16B(int& Sx, const std::string& title, int& position, std::string& key) {
    DumpScreen(kDump16B, Sx, title, position, key);
}

// With one word per unit, the index is also the word address that is read.
void QZ27x_DDRView32(int& Sx, const std::string& title, int& index, std::string& key) {
    DumpScreen(kView32, Sx, title, index, key);
}

} // namespace k7q
