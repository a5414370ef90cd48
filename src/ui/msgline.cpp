#include "ui/msgline.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/screen.h"

#include <algorithm>
#include <vector>

namespace k7q {

namespace {
// What the screen looked like before a message was put on a row.
struct RowState {
    uint32_t colorWord = 7;
    int fg = 7, bg = 0;
    int row = 1, col = 1;
};
RowState gRowState[kConRows + 1];
// The states each row had when the messages standing on it began, the outermost first: a
// message shown while another stands on the row (an error within a notice's wait) gives back
// the notice's colours, and the notice then the screen's. Messages nest a few deep at most;
// one left open for good is forgotten first.
std::vector<RowState> gRowSaved[kConRows + 1];
constexpr size_t kMaxNested = 8;

// Error messages do not beep: the count never gets below a cap of -1. Raise the cap to
// make them beep (while the beep switch is on).
constexpr int kErrBeepCap = -1;
int gErrBeepCount = 0;

// Texts put on each row by MsgLine so far.
uint64_t gRowShown[kConRows + 1] = {};

RowState& StateOf(int row) { return gRowState[std::clamp(row, 1, kConRows)]; }

// A notice on the message line, white on bg, for two seconds or until a key (which stays
// waiting).
void ShowAWhile(int bg, const std::string& text) {
    MsgLine(0, 24, bg, 15, text);
    SleepMs(2000);
    MsgLine(1, 24, bg, 15, text);
}
} // namespace

void WaitKey(std::string& key) { key = WaitKeyRaw(); }

void KeyFlush() {
    while (!Inkey().empty()) {
    }
}

void PressAnyKey() {
    PrintLn();
    PrintLn("Press any key to continue");
    PrintLn();
    MessageKeys answer;
    std::string key;
    WaitKey(key);
}

void MsgLine(int mode, int row, int bg, int fg, const std::string& text) {
    RowState& st = StateOf(row);
    std::vector<RowState>& saved = gRowSaved[std::clamp(row, 1, kConRows)];
    if (mode == 1 || mode == 2) {
        if (!saved.empty()) {
            st = saved.back();
            saved.pop_back();
        }
        Color(st.fg, st.bg);
        if (mode == 1) {
            Locate(row, 1);
            Print(std::string(79, ' '));
        }
        Locate(st.row, st.col);
        return;
    }
    if (mode == 0) {
        st.colorWord = CurColorWord();
        st.fg = static_cast<int>(st.colorWord & 0xFFFF);
        st.bg = static_cast<int>(st.colorWord >> 16);
        st.row = CsrLin();
        st.col = Pos();
        if (saved.size() >= kMaxNested) saved.erase(saved.begin());
        saved.push_back(st);
    }
    if (row >= 1 && row <= kConRows) ++gRowShown[row];
    // A name from the disk in the text keeps to the row: its control characters written out.
    const std::string printable = ShownName(text);
    int len = static_cast<int>(printable.size());
    int pad = std::max(78 - len, 1);
    std::string shown = (" " + printable + std::string(pad, ' ')).substr(0, 78);
    // The text covers columns 2 to 79; the two at the ends lose their characters too, in the
    // colours they have, so that no letter of a listing under the message reads as its own.
    for (int col : {1, kConCols}) {
        if (row < 1 || row > kConRows) break;
        const Cell c = CellAt(row, col);
        Color(c.fg, c.bg);
        Locate(row, col);
        Print(" ");
    }
    Color(fg, bg);
    Locate(row, 2);
    Print(shown);
    // Leave the cursor one blank after the text, where a following input is typed.
    if (len < 76) Locate(row, len + 4);
}

uint64_t MsgLineShown(int row) { return row >= 1 && row <= kConRows ? gRowShown[row] : 0; }

void MsgLineWait(int row, int bg, int fg, const std::string& text, std::string& key, int ms) {
    MsgLine(0, row, bg, fg, text);
    MessageKeys answer(ms == 0);
    if (ms == 0) {
        WaitKey(key);
        if (key == KeyHome) {
            ClsNormal();
            EndProgram(0);
        }
    } else {
        SleepMsFixed(ms);
        key = Inkey();
    }
    MsgLine(1, row, bg, fg, text);
}

void ShowNotices() {
    for (const std::string& text : TakeNotices()) ShowAWhile(4, text);
}

void FileSavedMsg(const std::string& file) {
    // The name as it is on the disk (a save goes to the file found without regard to case),
    // from the root, where the technician can find it again.
    std::string path = FindFileCI(file);
    if (path.empty()) path = file;
    if (path.front() != '/') path = CurDir() + "/" + path;
    ShowAWhile(2, FitRow("File saved: ", path, kMsgLineWidth));
}

void ErrMsgNoBeep(const std::string& text) {
    std::string key;
    MsgLineWait(24, 12, 15, text, key, 0);
}

void ErrMsg(const std::string& text) {
    ErrBeep();
    ErrMsgNoBeep(text);
}

bool ErrMsgOnce(const std::string& text) {
    if (gOnceAction != ActionKeys()) {
        gOnceTexts.clear();
        gOnceAction = ActionKeys();
    }
    if (std::find(gOnceTexts.begin(), gOnceTexts.end(), text) != gOnceTexts.end()) return false;
    gOnceTexts.push_back(text);
    ErrMsg(text);
    return true;
}

void ErrBeep() {
    if (gErrBeepCount < kErrBeepCap) {
        ++gErrBeepCount;
        if (gBeepMode == 1) Beep();
    }
}

void ClearRow(int row) {
    Locate(row, 1);
    Print(std::string(79, ' '));
    Locate(row, 1);
}

void WaitKeyDiscard() {
    MessageKeys answer;
    std::string key;
    WaitKey(key);
    Inkey();
}

void PauseOnKey() {
    SleepMs(500);
    std::string key = Inkey();
    if (!key.empty() && key != KeyEsc) WaitKey(key);
}

void ContAbortPrompt(int row, int bg, int fg, const std::string& text, std::string& key) {
    MsgLine(0, row, bg, fg, text);
    MessageKeys answer;
    for (;;) {
        WaitKey(key);
        if (key == KeyF10 || key == KeyF11) {
            ClsNormal();
            EndProgram(0);
        }
        if (key == KeyF9 || key == "\x12") break;
        Color(fg, bg);
        Locate(row, 2);
        Print(" <F9> to continue   <F10/F11> to abort   <Ctrl-R> to reset K7Q & continue     ");
        SleepMsFixed(1500);
        MsgLine(3, row, bg, fg, text);
    }
    MsgLine(1, row, bg, fg, text);
}

void MsgLinePlain(int row, int bg, int fg, const std::string& text) {
    // Shown without saving: a message already on the row keeps what it restores.
    MsgLine(3, row, bg, fg, text);
    Color(0, 0);
}

} // namespace k7q
