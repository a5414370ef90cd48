#include "ui/msgline.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/screen.h"

#include <algorithm>
#include <cctype>
#include <string_view>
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

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Whether the text between two separators is a folder's name inside one path: blanks are
// allowed ("My Documents"), but not the words that end a name and go on with the message
// ("x.prm: dangling link to /mnt/...", "a/b (Permission denied) c/d").
bool FolderName(std::string_view piece) {
    if (!piece.empty() && (piece.front() == ' ' || piece.back() == ' ')) return false;
    for (const char* stop : {": ", " (", ") ", ", ", " - ", "; "})
        if (piece.find(stop) != std::string_view::npos) return false;
    return true;
}

// A path in a text: its folders joined by '/' or '\', from the word that holds its first
// separator to the name after its last (up to the next blank). It keeps its first part and
// its last (the file's name, with what follows it); the parts between can go, the first of
// them first, each run that went shown as "...". A path whose last part names a file the text
// named before it (a link's target, after the link) keeps its first two parts instead, where
// the share or folder it lacks shows: its parts go from the end.
struct PathInText {
    size_t start = 0, length = 0;
    std::vector<std::string> parts;
    std::vector<char> seps; // seps[i] joins parts[i] and parts[i + 1]
    size_t head = 0;        // the part kept at the front: the first that is not empty
    size_t dropped = 0;     // the parts that went
    bool fromEnd = false;
    bool headGone = false;

    // The head is kept, and the part after it or the last one.
    size_t Droppable() const { return parts.size() - head - 2 - dropped; }
    std::string Shown() const {
        std::string t;
        if (headGone) {
            t = "...";
        } else {
            for (size_t i = 0; i <= head; ++i) t += (i ? std::string(1, seps[i - 1]) : "") + parts[i];
            if (dropped > 0 && !fromEnd) t += std::string(1, seps[head]) + "...";
        }
        const size_t end = fromEnd ? parts.size() - dropped : parts.size();
        for (size_t i = head + 1 + (fromEnd ? 0 : dropped); i < end; ++i) t += seps[i - 1] + parts[i];
        if (fromEnd && dropped > 0) t += std::string(1, seps[end - 1]) + "...";
        return t;
    }
};

std::vector<PathInText> FindPaths(const std::string& text) {
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); ++i)
        if (IsSeparator(text[i])) at.push_back(i);
    std::vector<PathInText> paths;
    size_t from = 0; // where the last path ended
    for (size_t a = 0; a < at.size();) {
        size_t b = a;
        while (b + 1 < at.size() &&
               FolderName(std::string_view(text).substr(at[b] + 1, at[b + 1] - at[b] - 1)))
            ++b;
        PathInText p;
        const size_t blank = at[a] == 0 ? std::string::npos : text.rfind(' ', at[a] - 1);
        p.start = blank == std::string::npos || blank < from ? from : blank + 1;
        const size_t nameEnd = std::min(text.find(' ', at[b] + 1), text.size());
        p.length = nameEnd - p.start;
        p.parts.push_back(text.substr(p.start, at[a] - p.start));
        for (size_t i = a; i <= b; ++i) {
            p.seps.push_back(text[at[i]]);
            p.parts.push_back(text.substr(at[i] + 1, (i < b ? at[i + 1] : nameEnd) - at[i] - 1));
        }
        while (p.head + 1 < p.parts.size() && p.parts[p.head].empty()) ++p.head;
        const std::string& name = p.parts.back();
        p.fromEnd = name.size() > 3 && text.substr(0, p.start).find(name) != std::string::npos;
        if (p.parts.size() >= p.head + 2) paths.push_back(std::move(p));
        from = nameEnd;
        a = b + 1;
        while (a < at.size() && at[a] < from) ++a;
    }
    return paths;
}

// Where the file's name stands in a text: the first word (less a ':', ',', ';' or ')' after it)
// that ends in a '.' and an extension of one to five letters and digits, one letter at least
// ("set.gxc", ".../frame-0001.png", "T9B.rbf.gz:"). npos when there is none.
size_t NameAt(const std::string& text, size_t& end) {
    for (size_t at = 0; at < text.size();) {
        const size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        end = std::min(text.find(' ', start), text.size());
        at = end;
        while (end > start && std::string_view(":,;)").find(text[end - 1]) != std::string_view::npos) --end;
        const std::string_view word = std::string_view(text).substr(start, end - start);
        const size_t dot = word.rfind('.');
        if (dot == std::string_view::npos || dot == 0 || word.size() - dot - 1 < 1 ||
            word.size() - dot - 1 > 5 || IsSeparator(word[dot - 1]) || word[dot - 1] == '.')
            continue;
        const std::string_view ext = word.substr(dot + 1);
        const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        const auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
        if (std::all_of(ext.begin(), ext.end(), alnum) && std::any_of(ext.begin(), ext.end(), alpha))
            return start;
    }
    return std::string::npos;
}

// s in room columns, its middle given up for "...", cut between words where a blank is near.
std::string MiddleCut(const std::string& s, size_t room) {
    const std::string cut = "...";
    if (s.size() <= room) return s;
    // Too little room for a start and an end to say anything.
    constexpr size_t kLeast = 10, kNear = 8;
    if (room < kLeast) return cut;
    const size_t keep = room - cut.size();
    size_t head = (keep + 1) / 2, from = s.size() - (keep - head);
    if (const size_t blank = s.rfind(' ', head);
        blank != std::string::npos && blank > 0 && head - blank <= kNear)
        head = blank + 1;
    if (from > 0 && std::string_view(" _-").find(s[from - 1]) == std::string_view::npos)
        if (const size_t blank = s.find(' ', from); blank != std::string::npos && blank + 1 - from <= kNear)
            from = blank + 1;
    return s.substr(0, head) + cut + s.substr(from);
}

// A text still longer than the row once its paths are short: the file's name and what follows
// it (the reason) stay whole, and the words before the name lose their middle, keeping the
// routine at their start and what leads to the name at their end. A name too long for that
// loses its middle instead, beside a share of the words before it. A text that names no file
// is cut at its end by the row, as any text is.
std::string KeepEnds(const std::string& text, size_t width) {
    size_t nameEnd = 0;
    const size_t name = NameAt(text, nameEnd);
    if (name == std::string::npos) return text;
    const std::string before = text.substr(0, name), file = text.substr(name, nameEnd - name),
                      after = text.substr(nameEnd);
    if (file.size() + after.size() + 3 <= width)
        return MiddleCut(before, width - file.size() - after.size()) + file + after;
    const std::string lead = MiddleCut(before, std::min(before.size(), width / 2));
    const std::string reason = MiddleCut(after, std::min(after.size(), width / 3));
    return lead + MiddleCut(file, width - lead.size() - reason.size()) + reason;
}

// A text longer than the message line with the middles of its paths shortened, longest path
// first, until it fits: the file's name and the words around it (the routine, the reason)
// stay whole. A text that still does not fit loses the middle of the words before the name.
std::string FitPaths(const std::string& text, size_t width) {
    if (text.size() <= width) return text;
    std::vector<PathInText> paths = FindPaths(text);
    auto compose = [&] {
        std::string t;
        size_t from = 0;
        for (const PathInText& p : paths) {
            t += text.substr(from, p.start - from) + p.Shown();
            from = p.start + p.length;
        }
        return t + text.substr(from);
    };
    std::string fitted = compose();
    // The parts between first, from the longest path; then the heads of those that keep
    // their ends.
    for (bool heads : {false, true}) {
        while (fitted.size() > width) {
            PathInText* longest = nullptr;
            for (PathInText& p : paths) {
                // A head shorter than the "..." in its place stays.
                const bool can = heads ? !p.fromEnd && !p.headGone && p.parts[p.head].size() + p.head > 3
                                       : p.Droppable() > 0;
                if (can && (longest == nullptr || p.Shown().size() > longest->Shown().size())) longest = &p;
            }
            if (longest == nullptr) break;
            if (heads)
                longest->headGone = true;
            else
                ++longest->dropped;
            fitted = compose();
        }
    }
    if (fitted.size() <= width) return fitted;
    // Paths of short parts only grow by their "...": the text as it was.
    return KeepEnds(fitted.size() < text.size() ? fitted : text, width);
}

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

void DropLoopKeys() {
    KeyFlush();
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
    // A text put up counts; one shown again in its place (a progress line's next figure, a
    // prompt's text after its legend) is the message that stands.
    if (mode == 0 && row >= 1 && row <= kConRows) ++gRowShown[row];
    // A name from the disk in the text keeps to the row: its control characters written out,
    // and a path too long for the row shortened in its middle.
    const std::string printable = FitPaths(ShownName(text), kMsgLineWidth);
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

void NoteAWhile(const std::string& text) {
    ShowAWhile(1, text.substr(0, kMsgLineWidth));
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
