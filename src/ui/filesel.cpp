/*
 * Draws and runs the full-screen pickers for files and directories, plus a small line editor. Each
 * picker fills a list whose first entry is at index 1, draws it, waits for a key and offers that
 * key to ListNav first; a key ListNav uses comes back empty, and what remains is handled as a
 * command. Drawing also pulls the cursor and window top back into range, so it has to come before
 * a key handler that indexes the list. Pane positions live in file-level memory between calls
 * until ResetFileSelMemory clears them.
 */
#include "ui/filesel.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/time.h"
#include "state/globals.h"
#include "ui/msgline.h"
#include "ui/numtext.h"
#include "ui/screen.h"
#include "ui/textparse.h"

#include <algorithm>

namespace k7q {

namespace {

// Lists start at row 7, so 14 rows end at row 20, clear of the key line on row 22.
constexpr int kListRows = 14;
// Letters typed within this many tenths of a second extend the type-ahead prefix.
constexpr int64_t kTypeAheadTenths = 11;

// Cut or padded with blanks to exactly width characters.
std::string Pad(const std::string& s, int width) {
    // Without this test a negative width would turn into a huge unsigned length in substr.
    if (width <= 0) return "";
    return static_cast<int>(s.size()) >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

// A path in a field of 70: a longer one keeps its start and shows "...".
std::string PathField(const std::string& path) {
    const std::string shown = ShownName(path);
    return shown.size() > 70 ? shown.substr(0, 67) + "..." : Pad(shown, 70);
}

// The type-ahead clock runs in tenths of a second on the monotonic clock, so it cannot
// jump at midnight.
int64_t Tenths() {
    // Adding half a tenth rounds to the nearest one: 149,999 us gives 1 and 150,000 us gives 2.
    return static_cast<int64_t>((NowUs() + 50'000) / 100'000);
}

// Letters typed in quick succession form one search text; the result goes straight to ListFind.
struct TypeAhead {
    std::string prefix;
    int64_t last = 0;
    void Reset() {
        prefix.clear();
        last = Tenths();
    }
    // The prefix after one more letter.
    const std::string& Add(const std::string& key) {
        int64_t now = Tenths();
        // A gap of exactly 11 tenths still extends the prefix; 12 starts a new one.
        if (now - last > kTypeAheadTenths)
            prefix = key;
        else
            prefix += key;
        last = now;
        return prefix;
    }
};

bool IsListKey(const std::string& k) {
    return k == KeyUp || k == KeyDown || k == KeyPgUp || k == KeyPgDn || k == KeyHome || k == KeyEnd;
}

// Lower case is not accepted here, so the key must have been through UCaseKey first.
bool IsTypeAheadKey(const std::string& k) {
    return k.size() == 1 && ((k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9'));
}

bool IsYes(const std::string& k) {
    return k == "Y" || k == "y";
}

// The overflow marker stands where a list ran out of room; it names no file.
bool IsMarker(const std::vector<std::string>& names, int count, int i) {
    // Sorting can move the marker away from the end, so it is looked for by text at any index. It
    // counts only in a completely full list, because FillFileList writes it into the last free
    // slot; in a shorter list the same text is an ordinary name.
    return count == static_cast<int>(names.size()) - 1 && i >= 1 && i <= count && names[i] == kTooMuchFiles;
}

// The name at i, or "" when there is none or it is the marker.
std::string NameAt(const std::vector<std::string>& names, int count, int i) {
    if (i < 1 || i > count || i >= static_cast<int>(names.size()) || IsMarker(names, count, i)) return "";
    return names[i];
}

const char* const kMarkerMsg = "Too many names in this directory to list them all: choose another";

// A name typed for a new file or directory must stay in the current directory.
bool IsBadNewName(const std::string& name) {
    // Separators would lead out of the directory, and wildcards would make the name a pattern.
    return name == "." || name == ".." || name.find_first_of("/\\*?") != std::string::npos;
}

void ClsDarkGrey() {
    Color(7, 8);
    Cls();
}

void ShowTitle(const std::string& title, int titleBg) {
    Color(15, titleBg);
    Locate(2, 2);
    // One blank on each side of 76 characters fills columns 2 to 79.
    Print(" " + Pad(title, 76) + " ");
}

// Row 24: the caller's message once (then it is cleared), else the help text.
void ShowMessageOrHelp(std::string& message, const std::string& help) {
    Locate(24, 3);
    if (!message.empty()) {
        Color(15, 12);
        Print(" " + Pad(message, 76));
        message.clear();
    } else {
        Color(15, 8);
        Print(Pad(help, 77));
    }
}

// A question in a field of row 24; true when it is answered with Y.
bool AskRow24(const std::string& question) {
    Color(7, 8);
    Locate(24, 1);
    // Only 79 columns are blanked: a character in column 80 would leave the cursor waiting to
    // wrap.
    Print(std::string(79, ' '));
    Color(15, 12);
    Locate(24, 38);
    Print(std::string(42, ' '));
    Locate(24, 38);
    Print(question);
    std::string k;
    WaitKey(k);
    // Any key but Y counts as no, which is the [N] the questions show.
    return IsYes(k);
}

// Draw-time normalisation shared by the list routines.
void KeepInWindow(int height, int count, int& top, int& cur) {
    // The cursor is clamped first and the window then follows it. With height 14, top 1 and cur
    // 20, top becomes 7, so the cursor sits on the last row. An empty list leaves cur at 1, so
    // callers must still check count before they index.
    if (height < 1) height = 1;
    if (count < height) top = 1;
    cur = std::clamp(cur, 1, std::max(count, 1));
    if (top < 1) top = 1;
    if (cur < top) top = cur;
    if (cur > top + height - 1) top = cur - height + 1;
}

// Compares two runs of decimal digits as integers of any length; empty counts as 0.
int NumCompare(const std::string& a, const std::string& b) {
    // With leading zeros gone, the longer run is the larger number and equal lengths compare as
    // text: "10" follows "9", and "007" equals "7". No conversion takes place, so long runs cannot
    // overflow.
    size_t i = a.find_first_not_of('0'), j = b.find_first_not_of('0');
    std::string x = i == std::string::npos ? "" : a.substr(i);
    std::string y = j == std::string::npos ? "" : b.substr(j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

// Splits the trailing decimal digits off a text.
std::string TakeTrailingDigits(std::string& s) {
    // Shortens the caller's text as well: "chan12" becomes "chan" and "12" is returned. A text of
    // digits alone ends up empty.
    size_t i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    std::string num = s.substr(i);
    s.erase(i);
    return num;
}

// True when a must come after b in the given order.
bool ComesAfter(const std::string& a0, const std::string& b0, int order) {
    std::string a = UCase(a0), b = UCase(b0);
    switch (order) {
    case 0:
        return a > b;
    // Extension first, then the name without its number, then the number by value, so "run2.cfg"
    // comes before "run10.cfg".
    case 1: {
        std::string ab, an, ae, bb, bn, be;
        SortKeyExt(a, ab, an, ae);
        SortKeyExt(b, bb, bn, be);
        if (ae != be) return ae > be;
        if (ab != bb) return ab > bb;
        return NumCompare(an, bn) > 0;
    }
    // A shorter word comes first whatever its letters, so "b1" precedes "aa1"; the number and the
    // rest of the line only decide between equal words.
    case 2: {
        std::string aw, an, ar, bw, bn, br;
        SortKeyNum(a, aw, an, ar);
        SortKeyNum(b, bw, bn, br);
        if (aw.size() != bw.size()) return aw.size() > bw.size();
        if (aw != bw) return aw > bw;
        int c = NumCompare(an, bn);
        if (c != 0) return c > 0;
        return ar > br;
    }
    // "." and ".." stay at the head of a directory list, and the other names follow
    // alphabetically.
    case 3: {
        auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
        int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra > rb;
        return ra == 2 && a > b;
    }
    default:
        return false;
    }
}

// What the file selector keeps between calls.
struct SelMemory {
    int fileTop = 1, fileCur = 1, dirTop = 1, dirCur = 1;
    std::string lastExt;
    // Passed to ListDrawCut as cutLeft; the space bar flips it.
    int longNames = 0;
};
SelMemory gSel;

struct SubDirMemory {
    int top = 1, cur = 1;
};
SubDirMemory gSub;

// The file selector screen; in directory mode Enter in the path pane returns the current
// directory in result.
void FileDirSel(const std::string& title, const std::string& help, std::string& message,
                const std::string& ext, std::string& result, int mode, std::string& key, int& clsFirst,
                bool dirMode) {
    // A file position means nothing in a list of another extension, so it starts over; the
    // directory position is kept.
    if (ext != gSel.lastExt) {
        gSel.fileTop = gSel.fileCur = 1;
        gSel.lastExt = ext;
    }
    // Index 0 is never used, hence the extra element.
    std::vector<std::string> dirs(kDirListSize + 1), files(kFileListSize + 1);
    int nDirs = 0, nFiles = 0;

    // A caller that passes "+" or "-" gets the neighbour of the last file without the selector
    // being shown. The answer looks like a normal choice, with key set to Enter; from entry 3, "+"
    // gives entry 4. An empty list gives "".
    if (!dirMode && (key == "+" || key == "-") && mode <= 0) {
        FillFileList(ext, 0, files, nFiles);
        int step = key == "+" ? 1 : -1;
        int cur = std::clamp(gSel.fileCur + step, 1, std::max(nFiles, 1));
        // Step over the marker; at the end of the list stay where we were.
        if (IsMarker(files, nFiles, cur)) {
            int next = cur + step;
            cur = next >= 1 && next <= nFiles ? next : std::clamp(gSel.fileCur, 1, std::max(nFiles, 1));
        }
        gSel.fileCur = cur;
        result = NameAt(files, nFiles, cur);
        key = KeyEnter;
        clsFirst = 0;
        ClsDarkGrey();
        return;
    }

    if (clsFirst == 1) {
        ClsDarkGrey();
        clsFirst = 0;
    }
    gSel.fileTop = std::max(gSel.fileTop, 1);
    gSel.dirTop = std::max(gSel.dirTop, 1);
    // Directory mode starts on the path, so Enter at once takes the current directory.
    int focus = dirMode ? 0 : 2; // 0 path, 1 directories, 2 files
    TypeAhead ahead;
    ahead.Reset();
    auto readLists = [&] {
        FillFileList("", 1, dirs, nDirs);
        FillFileList(ext, 0, files, nFiles);
    };
    readLists();
    const int titleBg = mode == 1 ? 4 : mode == -1 ? 5 : 1;
    const std::string keysWord = dirMode ? "Dir Sel Keys: " : "File Sel Keys: ";
    const std::string navKeys = "Lf Rg Tab Up Dw Pup Pdw Home End A-Z 0-9 Enter Esc";
    // Several endings hand back "", so the caller has to look at key: Esc means cancelled, Ctrl-A
    // all files. Likewise Enter marks an existing file and Ins a new name.
    auto finish = [&](const std::string& value) {
        result = value;
        ClsNormal();
    };

    for (;;) {
        CursorOn(false);
        ShowTitle(title, titleBg);
        Color(15, titleBg);
        Locate(4, 2);
        Print(" Path:");
        if (focus == 0)
            Color(0, 15);
        else
            Color(7, 0);
        Locate(4, 8);
        Print(" " + PathField(CurDir()) + " ");
        Color(15, titleBg);
        Locate(6, 2);
        Print(Pad(" Directories:", 35));
        Locate(6, 38);
        Print(" " + Pad("Files: *." + ext, 40) + " ");
        // The draw calls correct top and cur by reference, which keeps them valid after the lists
        // were read again and came back shorter.
        ListDrawCut(dirs, 7, 2, 33, kListRows, nDirs, gSel.dirTop, gSel.dirCur, focus == 1 ? 1 : 0,
                    gSel.longNames);
        ListDrawCut(files, 7, 38, 40, kListRows, nFiles, gSel.fileTop, gSel.fileCur, focus == 2 ? 1 : 0,
                    gSel.longNames);
        std::string helpLine = keysWord + "Lf Rg Tab A-Z";
        if (focus == 1) helpLine = keysWord + navKeys + (mode == 1 ? " Ins" : "");
        if (focus == 2) helpLine = keysWord + navKeys + (mode == 1 ? " Ins" : " Ctrl-A");
        Color(7, 8);
        Locate(22, 3);
        Print(Pad(helpLine, 72));
        ShowMessageOrHelp(message, help);

        WaitKey(key);
        key = UCaseKey(key);
        // Only the focused pane sees the movement keys. On the path they are dropped here,
        // otherwise they would reach the last branch and end the selector.
        if (focus == 1)
            ListNav(key, kListRows, nDirs, gSel.dirTop, gSel.dirCur);
        else if (focus == 2)
            ListNav(key, kListRows, nFiles, gSel.fileTop, gSel.fileCur);
        else if (IsListKey(key))
            key.clear();
        if (key.empty()) continue;

        if (key == KeyTab || key == KeyRight || key == KeyShTab || key == KeyLeft) {
            // Adding 2 steps back one pane without going negative: from 0, (0 + 2) % 3 is 2.
            focus = (key == KeyTab || key == KeyRight) ? (focus + 1) % 3 : (focus + 2) % 3;
            ahead.Reset();
        } else if (key == KeyEnter) {
            if (focus == 0) {
                if (dirMode) return finish(CurDir());
            } else if (focus == 2) {
                // Files are shown for information in directory mode and cannot be chosen.
                if (dirMode || nFiles == 0) continue;
                if (IsMarker(files, nFiles, gSel.fileCur)) {
                    message = kMarkerMsg;
                    continue;
                }
                // Mode 1 picks a file to write, so an existing one needs a Y; any other answer
                // returns to the list.
                if (mode != 1 || AskRow24(" File Already Exists! Continue [N]?"))
                    return finish(NameAt(files, nFiles, gSel.fileCur));
            } else {
                if (nDirs == 0) continue;
                if (IsMarker(dirs, nDirs, gSel.dirCur)) {
                    message = kMarkerMsg;
                    continue;
                }
                const std::string name = dirs[gSel.dirCur];
                // ".." is one level up and "." the root of the tree.
                ChDir(name == "." ? "/" : name);
                readLists();
                // Both lists now belong to another directory, so the old positions no longer
                // apply.
                gSel.fileTop = gSel.fileCur = gSel.dirTop = gSel.dirCur = 1;
            }
        } else if (key == "\x01" && focus == 2 && mode < 1 && !dirMode) {
            if (AskRow24(" Select All Files, Sure [N]?")) return finish("");
        } else if (IsTypeAheadKey(key)) {
            if (focus == 0) {
                // No drive letters here; a digit only reads the lists again.
                if (key[0] <= '9') readLists();
            } else if (focus == 1) {
                ListFind(ahead.Add(key), dirs, kListRows, nDirs, gSel.dirTop, gSel.dirCur);
            } else {
                ListFind(ahead.Add(key), files, kListRows, nFiles, gSel.fileTop, gSel.fileCur);
            }
        } else if (key == KeyIns) {
            // Names can be created only in mode 1, and the path pane has nothing to create.
            if (mode != 1 || focus == 0) continue;
            bool filePane = focus == 2;
            // The typed name ends inside the field: a longer one would wrap onto row 25 and
            // scroll the screen.
            const int fieldCol = filePane ? 38 : 2, fieldWidth = filePane ? 42 : 78;
            const std::string prompt = filePane ? " New File:" : " Make New dir:";
            // The file prompt is 10 characters long, leaving 42 - 12 = 30 for the name; the
            // directory prompt is 14, leaving 78 - 16 = 62. Both fields end in column 79.
            const size_t room = fieldWidth - (prompt.size() + 2); // after the prompt's "? "
            Color(0, 15);
            Locate(24, fieldCol);
            Print(std::string(fieldWidth, ' '));
            Locate(24, fieldCol);
            std::string name = Trim(LineInput(prompt, true, room));
            if (!name.empty() && IsBadNewName(name)) {
                message = "FileSel - Invalid name: " + name;
            } else if (!name.empty() && filePane) {
                // A wildcard pattern is no extension to give a new file.
                if (ext.find_first_of("*?") == std::string::npos &&
                    UCase(name).find(UCase("." + ext)) == std::string::npos)
                    name += "." + ext;
                // Any entry of that name counts, hidden ones too, so nothing is overwritten
                // without the question.
                if (FindFileCI(name).empty()) {
                    // Ins tells the caller that the name is new and no such file was found.
                    key = KeyIns;
                    return finish(name);
                }
                // The name is taken, so the selector stays open with the cursor moved towards it;
                // Enter there asks the overwrite question.
                ListFind(name, files, kListRows, nFiles, gSel.fileTop, gSel.fileCur);
            } else if (!name.empty()) {
                if (!MakeDir(name)) message = "FileSel - Cannot make directory: " + name;
                readLists();
            }
            ClsDarkGrey();
        } else if (key == KeyEsc) {
            return finish("");
        } else if (key == " ") {
            readLists();
            // Names too wide for the pane change between showing their start and showing their
            // end.
            gSel.longNames ^= 1;
        } else {
            // Keys the selector has no use for go back to the caller with the current file.
            result = dirMode ? CurDir() : NameAt(files, nFiles, gSel.fileCur);
            // Unlike finish, this leaves the selector on the screen, and key still holds what was
            // pressed.
            return;
        }
    }
}

} // namespace

// Fills names from index 1 and sets count; the size of the vector is the limit, so the caller must
// size it beforehand. Mode 1 lists directories and ignores ext, any other mode lists files.
void FillFileList(const std::string& ext, int mode, std::vector<std::string>& names, int& count) {
    count = 0;
    const int cap = static_cast<int>(names.size()) - 1;
    // A vector of fewer than two elements has no usable slot.
    if (cap < 1) return;
    std::vector<DirEntry> entries;
    if (mode == 1)
        entries = ListDir("*.*", 0x3F);
    else
        entries = ListDir("*." + ext,
                          fattr::ReadOnly | fattr::Hidden | fattr::System | fattr::Volume | fattr::Archive);
    for (const auto& e : entries) {
        if (mode == 1 && !(e.attr & fattr::Directory)) continue;
        // The last slot is held back for the marker, which is written only when a further entry
        // really exists. With room for 4, three names fit, and a fourth entry puts the marker in
        // its place.
        if (count == cap - 1) {
            names[++count] = kTooMuchFiles;
            break;
        }
        names[++count] = LTrim(e.name);
    }
    // With "*" the extensions differ, so plain name order is used; a single extension allows
    // number order.
    ShellSort(names, count, mode == 1 ? 3 : ext == "*" ? 0 : 1);
}

void FileSel(const std::string& title, const std::string& help, std::string& message, const std::string& ext,
             std::string& file, int mode, std::string& key, int& clsFirst) {
    FileDirSel(title, help, message, ext, file, mode, key, clsFirst, false);
}

void DirSel(const std::string& title, const std::string& help, std::string& message, const std::string& ext,
            std::string& dir, int mode, std::string& key) {
    // Zero leaves the screen uncleared, so the selector is drawn over what is already there.
    int clsFirst = 0;
    FileDirSel(title, help, message, ext, dir, mode, key, clsFirst, true);
}

void ResetFileSelMemory() {
    gSel = SelMemory{};
    gSub = SubDirMemory{};
}

// Gives back a bare name in dir, or "" after Esc, and never changes the current directory. "." and
// ".." are not handed out as a choice. Keys without a use are ignored here, whereas FileDirSel
// returns them to its caller.
void SelSubDir(const std::string& title, const std::string& help, std::string& message, std::string& dir) {
    std::vector<std::string> dirs(kDirListSize + 1);
    int n = 0;
    FillFileList("", 1, dirs, n);
    TypeAhead ahead;
    ahead.Reset();
    ClsDarkGrey();
    for (;;) {
        CursorOn(false);
        ShowTitle(title, 1);
        Color(15, 1);
        Locate(4, 2);
        Print(" Path:");
        Color(7, 0);
        Locate(4, 8);
        Print(" " + PathField(UCase(CurDir())) + " ");
        Color(15, 1);
        Locate(6, 2);
        Print(Pad(" Directories:", 78));
        ListDraw(dirs, 7, 2, 76, kListRows, n, gSub.top, gSub.cur, 1);
        Color(7, 8);
        Locate(22, 3);
        Print(Pad("Use Keys: <Up> <Dw> <Pup> <Pdw> <Home> <End> <A-Z> <0-9> <Enter> <Esc>", 72));
        ShowMessageOrHelp(message, help);

        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        ListNav(key, kListRows, n, gSub.top, gSub.cur);
        if (key.empty()) continue;
        if (key == KeyEnter) {
            if (n == 0) continue;
            if (IsMarker(dirs, n, gSub.cur)) {
                message = kMarkerMsg;
                continue;
            }
            const std::string& name = dirs[gSub.cur];
            if (name == "." || name == "..") {
                FillFileList("", 1, dirs, n);
                gSub.top = gSub.cur = 1;
                continue;
            }
            dir = name;
            break;
        }
        if (key == KeyEsc) {
            dir.clear();
            break;
        }
        if (key == " ") {
            FillFileList("", 1, dirs, n);
        } else if (IsTypeAheadKey(key)) {
            ListFind(ahead.Add(key), dirs, kListRows, n, gSub.top, gSub.cur);
        }
    }
    Color(7, 0);
    Cls();
}

void ListDraw(const std::vector<std::string>& names, int row, int col, int width, int height, int count,
              int& top, int& cur, int focus) {
    ListDrawCut(names, row, col, width, height, count, top, cur, focus, 0);
}

void ListDrawCut(const std::vector<std::string>& names, int row, int col, int width, int height, int count,
                 int& top, int& cur, int focus, int cutLeft) {
    // The count is held to what the vector can hold, so names[n] below stays inside it.
    count = std::clamp(count, 0, std::max(static_cast<int>(names.size()) - 1, 0));
    KeepInWindow(height, count, top, cur);
    for (int i = 1; i <= height; ++i) {
        int n = top + i - 1;
        std::string text;
        if (n <= count) {
            // A name's control characters written out: a line feed would break the rows.
            const std::string name = ShownName(names[n]);
            // In a width of 33, a name of 40 characters shows its first 30 and "...", or with
            // cutLeft "..." and its last 30, which keeps the extension in sight.
            if (static_cast<int>(name.size()) <= width)
                text = Pad(name, width);
            else if (cutLeft)
                text = "..." + name.substr(name.size() - std::max(width - 3, 0));
            else
                text = name.substr(0, std::max(width - 3, 0)) + "...";
        } else {
            text = std::string(std::max(width, 0), ' ');
        }
        // An unfocused pane shows no bar, nor does an empty list, although its cur is 1.
        if (focus == 1 && n == cur && n <= count)
            Color(0, 15);
        else
            Color(7, 0);
        Locate(row + i - 1, col);
        // The blanks at both sides make a row two columns wider than width.
        Print(" " + text + " ");
    }
    Color(7, 0);
}

void ListNav(std::string& key, int height, int count, int& top, int& cur) {
    if (key == KeyUp) {
        --cur;
    } else if (key == KeyDown) {
        ++cur;
    } else if (key == KeyPgUp) {
        // The first press goes to the top row, the next a page further. With height 14, top 20 and
        // cur 25, cur becomes 20 and then 6.
        cur = cur == top ? cur - height : top;
    } else if (key == KeyPgDn) {
        // The mirror of page up: from top 1 the cursor goes to 14, then to 28, which moves top to
        // 15.
        cur = cur == top + height - 1 ? cur + height : top + height - 1;
    } else if (key == KeyHome) {
        cur = 1;
    } else if (key == KeyEnd) {
        cur = count;
    } else {
        return;
    }
    // An empty key tells the caller that the movement is done; steps past either end are pulled
    // back by KeepInWindow.
    key.clear();
    KeepInWindow(height, count, top, cur);
}

void ListFind(const std::string& prefix, const std::vector<std::string>& names, int height, int count,
              int& top, int& cur) {
    const std::string p = UCase(prefix);
    count = std::clamp(count, 0, std::max(static_cast<int>(names.size()) - 1, 0));
    // When every name sorts before the prefix, the cursor stays on the last one.
    cur = count;
    for (int i = 1; i <= count; ++i) {
        std::string head = UCase(names[i]);
        // Names are cut to the prefix length, or filled with zero bytes so that a shorter one
        // sorts before it: "A" stays below "AB".
        head.resize(p.size(), '\0');
        // The first name at or after the prefix is taken, so "M" finds "NODE" when nothing starts
        // with M. This relies on the list being in ascending order.
        if (head >= p) {
            cur = i;
            break;
        }
    }
    KeepInWindow(height, count, top, cur);
}

// Sorts entries 1 to n in place and leaves index 0 alone. An unknown order leaves the list as it
// was.
void ShellSort(std::vector<std::string>& names, int n, int order) {
    if (order < 0 || order > 3) return;
    n = std::min(n, static_cast<int>(names.size()) - 1);
    int gap = n / 2;
    while (gap > 0) {
        int limit = n - gap;
        // Passes repeat at one gap until nothing is swapped, and the final gap of 1 compares
        // direct neighbours, which settles the order.
        for (;;) {
            int lastSwap = 0;
            for (int i = 1; i <= limit; ++i) {
                if (ComesAfter(names[i], names[i + gap], order)) {
                    std::swap(names[i], names[i + gap]);
                    lastSwap = i;
                }
            }
            if (lastSwap == 0) break;
            // Pairs beyond the last swap are already in order, so the next pass can stop there.
            limit = lastSwap;
        }
        // Half the gap, an exact half rounded to the even neighbour (3 -> 2, 5 -> 2, 7 -> 4).
        int half = gap / 2;
        // From a gap of 2 or more the result is at least 1, so the pass with gap 1 is never
        // skipped; a gap of 1 gives 0 and ends the loop. Ten names use the gaps 5, 2 and 1.
        gap = (gap % 2 == 0 || half % 2 == 0) ? half : half + 1;
    }
}

// "run10.cfg" splits into "run", "10" and ".cfg"; without a dot ext is empty.
void SortKeyExt(const std::string& name, std::string& base, std::string& num, std::string& ext) {
    size_t dot = name.rfind('.');
    ext = dot == std::string::npos ? "" : name.substr(dot);
    base = dot == std::string::npos ? name : name.substr(0, dot);
    num = TakeTrailingDigits(base);
}

void SortKeyNum(const std::string& line, std::string& word, std::string& num, std::string& rest) {
    int pos = 1, found = 0;
    std::string token;
    NextToken(line, pos, token, found);
    // A line without a token gets an empty word, which puts it before lines that have one.
    if (found != 1) {
        word.clear();
        num.clear();
        rest = Trim(line);
        return;
    }
    word = token;
    num = TakeTrailingDigits(word);
    word = Trim(word);
    // pos counts from 1, hence the -1; the test covers a token that ends the line.
    rest = pos - 1 < static_cast<int>(line.size()) ? Trim(line.substr(pos - 1)) : "";
}

void ListFiles(const std::string& ext, int width, int cutExt) {
    // The smallest width leaves one character of the name and the blank after it.
    width = std::clamp(width, 2, 79);
    PrintLn("Files: " + ShownName(CurDir()) + "/*." + ext);
    std::vector<std::string> names;
    for (const auto& e : ListDir("*." + ext, fattr::ReadOnly | fattr::Archive)) names.push_back(e.name);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return UCase(a) < UCase(b); });
    // Lines of 80 columns: the console wraps only when the next character comes.
    const int perLine = std::max(kConCols / width, 1);
    int onLine = 0;
    for (const auto& name : names) {
        // The cut is at the first dot, so "a.b.cfg" shows as "a"; a name without a dot is shown
        // whole.
        std::string shown = ShownName(cutExt ? name.substr(0, name.find('.')) : name);
        Print(Pad(shown, width - 1) + " ");
        // A width of 20 puts four names on a line of 80 columns.
        if (++onLine == perLine) {
            PrintLn();
            onLine = 0;
        }
    }
    if (onLine > 0) PrintLn();
}

// Works directly on the caller's lines, from index 1. The vector never grows, so its size sets how
// many lines can be inserted.
void ListEdit(const std::string& title, std::vector<std::string>& lines, int& count, int& cur, int editable) {
    constexpr int kRows = 18;
    const int cap = static_cast<int>(lines.size()) - 1;
    count = std::clamp(count, 0, std::max(cap, 0));
    // Esc restores only this cursor position; inserted, deleted or sorted lines stay changed.
    const int entryCur = cur;
    int top = 1;
    TypeAhead ahead;
    ahead.Reset();
    ClsNormal();
    for (;;) {
        CursorOn(false);
        ShowTitle(title, 1);
        ListDraw(lines, 3, 2, 76, kRows, count, top, cur, 1);
        Color(7, 8);
        Locate(22, 3);
        Print(Pad("Keys: <Up><Dw><Pu><Pd><Home><End> <A-Z,0-9> <Ins><Del>  <Enter> <Esc> <CtlX>", 77));
        Color(7, 0);
        std::string key;
        WaitKey(key);
        key = UCaseKey(key);
        if (key == "\x18") {
            ClsNormal();
            // Ctrl-X leaves the whole program, not just the editor.
            EndProgram(0);
        }
        ListNav(key, kRows, count, top, cur);
        if (key.empty()) continue;
        if (key == KeyEnter) break;
        if (key == KeyEsc) {
            cur = entryCur;
            break;
        }
        if (key == " ") {
            // The text is remembered so that the cursor can follow its line through the sort;
            // among equal lines it lands on the first.
            std::string keep = cur >= 1 && cur <= count ? lines[cur] : "";
            ShellSort(lines, count, 0);
            for (int i = 1; i <= count; ++i)
                if (lines[i] == keep) {
                    cur = i;
                    break;
                }
        } else if (IsTypeAheadKey(key)) {
            ListFind(ahead.Add(key), lines, kRows, count, top, cur);
        } else if (key == KeyIns && editable && count < cap) {
            ClearRow(24);
            std::string line = LineInput(" New Line");
            // The new line goes in before the cursor line, and in an empty list to index 1.
            int at = std::clamp(cur, 1, count + 1);
            // Copying from the end upwards keeps each line from being overwritten before it has
            // moved.
            for (int i = count; i >= at; --i) lines[i + 1] = lines[i];
            lines[at] = line;
            ++count;
            cur = at;
        } else if (key == KeyDel && editable && count > 0 && cur >= 1 && cur <= count) {
            ClearRow(24);
            Print(" Sure you want to delete the line [N]?"); // [N]: anything but Y keeps it
            std::string k;
            WaitKey(k);
            if (IsYes(k)) {
                for (int i = cur; i < count; ++i) lines[i] = lines[i + 1];
                lines[count].clear();
                // Deleting the last line leaves cur one past the end until the next draw pulls it
                // back.
                --count;
            }
        }
        ClearRow(24);
    }
    ClsNormal();
}

} // namespace k7q
