// The open graphics screen: presenter of the console, keyboard of the window, writer of
// PNG frames.
//
// Off-screen (no display, or no window to be had) the terminal goes on showing the
// screen's text: the console itself at 640x400, where the console's cells are the text
// cells, and in the other modes the text cells drawn on the canvas. The first screen of a
// run that cannot be seen says so on the message line, over its own first picture, until
// the technician's next key (which the notice takes) or for two seconds.
//
// SDL runs on the program's own thread: the window's events are taken on every key read
// and every frame shown, which is as often as the program looks at the keyboard. The
// program is single-threaded, so nothing else needs the window in between.
#include "platform/gfx.h"
#include "platform/gfx_sdl.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/psf.h"
#include "platform/terminal.h"
#include "platform/time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <utility>

namespace k7q {

namespace {

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

// The message line as it shows a notice: white on red from column 2, 78 columns.
constexpr int kNoticeRow = 24, kNoticeCol = 2, kNoticeWidth = 78;
constexpr int kNoticeFg = 15, kNoticeBg = 4;
constexpr int kNoticeMs = 2000;
// What a window closed from the window manager is to its screen.
constexpr const char* kLeaveKey = "\x1B";

void DrawNotice(Console& view, const std::string& text) {
    std::string shown = " " + text;
    shown.resize(kNoticeWidth, ' ');
    view.SetColor(kNoticeFg, kNoticeBg);
    view.Locate(kNoticeRow, kNoticeCol);
    view.Print(shown);
}

// The text cells of the canvas's visual page as the terminal's 80x25. A mode with more
// text rows than that (80x30) gives up rows without text from the bottom up, so every
// prompt, value and key still shows, in its order.
// Text printed on the console meanwhile (a message) is laid over it at its own place.
Console TextView(const Canvas& canvas, const std::vector<TextCell>& consoleText) {
    const int cols = std::min(canvas.TextCols(), kConCols);
    auto hasText = [&](int r) {
        for (int c = 1; c <= cols; ++c)
            if (canvas.TextAt(r, c).ch != 0) return true;
        return false;
    };
    std::vector<int> rows;
    for (int r = 1; r <= canvas.TextRows(); ++r) rows.push_back(r);
    for (auto it = rows.end(); rows.size() > static_cast<size_t>(kConRows) && it != rows.begin();) {
        --it;
        if (!hasText(*it)) it = rows.erase(it);
    }
    if (rows.size() > static_cast<size_t>(kConRows)) rows.resize(kConRows);

    Console view;
    view.SetCursorVisible(false);
    auto put = [&](int row, int col, uint8_t ch, int fg, int bg) {
        view.SetColor(fg, bg);
        view.Locate(row, col);
        view.Print(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    };
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 1; c <= cols; ++c)
            if (const TextCell t = canvas.TextAt(rows[i], c); t.ch != 0)
                put(static_cast<int>(i) + 1, c, t.ch, canvas.TextColour(t.fg), canvas.TextColour(t.bg));
    for (int r = 1; r <= kConRows; ++r)
        for (int c = 1; c <= kConCols; ++c)
            if (const TextCell t = consoleText[static_cast<size_t>(r - 1) * kConCols + (c - 1)]; t.ch != 0)
                put(r, c, t.ch, static_cast<int>(t.fg), static_cast<int>(t.bg));
    return view;
}

// The last number a frame takes: its 8 digits are the most HighestFrame reads back.
constexpr int kLastFrame = 99'999'999;

// The highest number of the frame-N.png files in a directory, or 0. A number longer than any
// a run could reach is no frame of ours.
int HighestFrame(const std::string& dir) {
    int highest = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kHead = "frame-", kTail = ".png";
        if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail))
            continue;
        const std::string digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
        if (digits.size() > 8 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        highest = std::max(highest, std::stoi(digits));
    }
    return highest;
}

class GfxScreen : public ConsolePresenter, public Keyboard, public ConsoleObserver {
public:
    Canvas canvas;
    GfxBackend backend = GfxBackend::Auto;

    bool Open(GfxMode mode, int width, int height) {
        if (!open_) {
            // Never its own predecessor: presenting would call itself for ever.
            prevPresenter_ = CurrentConsolePresenter() == this ? nullptr : CurrentConsolePresenter();
            prevKeyboard_ = &CurrentKeyboard() == this ? nullptr : &CurrentKeyboard();
            if (!pngDirSet_) {
                const char* env = std::getenv("K7Q_GFX_PNG");
                SetPngDir(env ? env : "");
            }
            open_ = true;
        }
        canvas.SetMode(mode, width, height);
        GfxFont(); // looked for (and its absence told) now rather than in the middle of a screen

        bool wantWindow = backend == GfxBackend::Window || (backend == GfxBackend::Auto && HaveDisplay());
        if (window_) {
            window_->Resize(canvas.Width(), canvas.Height());
        } else if (wantWindow && !windowFailed_ && !windowClosed_) {
            std::string error;
            window_ = SdlWindow::Open(canvas.Width(), canvas.Height(), error);
            if (!window_) {
                windowFailed_ = true;
                offScreenWhy_ = "No graphics window (" + error + ")";
            }
        }

        if (window_)
            window_->SetTitle(GfxFont().Empty() ? "K7Q - no console font found, text not shown" : "K7Q");
        SetWindowWakeFd(window_ ? window_->EventFd() : -1);

        // The console's cells are the text cells of the 640x400 screen only; in the other
        // modes what the console is given is kept for the terminal (messages).
        consoleText_.assign(kConRows * kConCols, TextCell{});
        consoleBg_ = Con().Bg();
        SetConsoleObserver(this);
        if (mode == GfxMode::Pal640x400) AllWritten();
        // Keys typed in a window closed on this screen, before its close, are still to be read.
        if (!windowClosed_) keys_.clear();
        shown_ = ~0ULL;
        SetConsolePresenter(this);
        // Told once a run, on the screen a person watches, where the text goes on showing:
        // when the screen first looks for a key, so over what it has drawn by then.
        if (!window_ && prevPresenter_ && prevPresenter_->Live() && !offScreenTold_) {
            offScreenTold_ = true;
            noticeWhy_ = wantWindow ? offScreenWhy_ : "No display";
        }
        ChooseKeyboard();
        return window_ != nullptr;
    }

    void Close(bool restore) {
        if (!open_) return;
        // A screen left before it looked for a key still says it once.
        if (restore && !noticeWhy_.empty()) TellOffScreen();
        drawnNote_.clear();
        SetConsoleObserver(nullptr);
        window_.reset();
        SetWindowWakeFd(-1);
        if (restore) {
            SetConsolePresenter(prevPresenter_);
            SetKeyboard(prevKeyboard_);
        }
        prevPresenter_ = nullptr;
        prevKeyboard_ = nullptr;
        keys_.clear();
        windowClosed_ = false;
        leaveOwed_ = leaveAnswered_ = false;
        open_ = false;
    }

    void Reset() {
        Close(false);
        offScreenTold_ = false;
        offScreenWhy_.clear();
        noticeWhy_.clear();
        notice_.clear();
        drawnNote_.clear();
        drawnShown_.clear();
        // Nothing is restored, but nothing may go on pointing at the forgotten screen.
        if (CurrentConsolePresenter() == this) SetConsolePresenter(nullptr);
        if (&CurrentKeyboard() == this) SetKeyboard(nullptr);
        windowFailed_ = false;
        pngDir_.clear();
        pngDirSet_ = true;
        pngFailed_ = false;
        pngError_.clear();
        pngCount_ = -1;
        lastPng_.clear();
        lastFrame_.clear();
    }

    void SetPngDir(const std::string& dir) {
        pngDir_ = FromStartDir(dir);
        pngDirSet_ = true;
        pngFailed_ = false;
        pngError_.clear();
        pngCount_ = -1;
        lastFrame_.clear();
    }

    bool IsOpen() const { return open_; }
    bool InWindow() const { return window_ != nullptr; }
    const std::string& LastPng() const { return lastPng_; }
    SdlWindow* Window() const { return window_.get(); }

    // Shows the canvas if it changed since it was last shown.
    void Show() {
        if (!open_) return;
        PumpWindow();
        if (canvas.Version() == shown_) return;
        shown_ = canvas.Version();
        // Off-screen with no frames to write, nothing takes the picture: it is not made.
        if (!window_ && (pngDir_.empty() || pngFailed_)) return;
        std::vector<uint32_t> rgb = canvas.Rgb();
        if (window_) window_->Show(rgb);
        WriteFrame(rgb);
    }

    // ConsoleObserver: text lands in the canvas as it is printed.
    void CellWritten(int row, int col, const Cell& cell) override {
        if (canvas.Mode() == GfxMode::Pal640x400) {
            canvas.PutChar(row, col, cell.ch, cell.fg, cell.bg);
            return;
        }
        // A blank on the console's own background gives the cell back to the canvas: a
        // message put away.
        const bool away = cell.ch == ' ' && cell.bg == consoleBg_;
        consoleText_[static_cast<size_t>(row - 1) * kConCols + (col - 1)] =
            away ? TextCell{} : TextCell{cell.ch, cell.fg, cell.bg};
    }
    void AllWritten() override {
        if (canvas.Mode() != GfxMode::Pal640x400) {
            std::fill(consoleText_.begin(), consoleText_.end(), TextCell{});
            return;
        }
        const Console& con = Con();
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) CellWritten(r, c, con.At(r, c));
    }

    // Off-screen, on the message line until the technician's next key, without waiting
    // for it: what a key drew, and where its frame went.
    void TellDrawn(const std::string& what) {
        if (!open_ || window_ || !prevPresenter_ || !prevPresenter_->Live()) return;
        Show();
        std::string text = what + " drawn off-screen";
        constexpr size_t kTextWidth = kNoticeWidth - 1;
        // Show() has just written the picture, or found it the same as the last frame.
        if (!pngDir_.empty() && !pngFailed_ && !lastPng_.empty())
            text = FitRow(text + ", frame ", lastPng_, kTextWidth);
        drawnNote_ = text.substr(0, std::min(text.size(), kTextWidth));
        ChooseKeyboard();
    }

    // ConsolePresenter
    void Present(const Console& con) override {
        Show();
        if (!prevPresenter_) return;
        // In a window, the terminal keeps what it showed before the screen opened: drawn
        // again whole when it was written over (the shell's lines while suspended).
        if (window_) {
            if (prevPresenter_->Pending()) prevPresenter_->ShowAgain();
            return;
        }
        // Off-screen, whatever showed the console before goes on showing the screen's
        // text, so a technician without a display still sees its words and keys.
        Console view = canvas.Mode() == GfxMode::Pal640x400 ? con : TextView(canvas, consoleText_);
        textShown_ = canvas.Version();
        const std::string& note = !notice_.empty() ? notice_ : drawnNote_;
        drawnShown_ = note;
        if (!note.empty()) DrawNotice(view, note);
        prevPresenter_->Present(view);
    }
    bool Pending() override {
        if (!open_) return false;
        if (canvas.Version() != shown_) return true;
        if (!prevPresenter_) return false;
        // The terminal's own need to draw again (resized, continued after a suspension), and
        // off-screen its view of canvas text drawn since or a notice put up or over.
        if (window_) return prevPresenter_->Pending();
        return canvas.Version() != textShown_ || drawnShown_ != (!notice_.empty() ? notice_ : drawnNote_) ||
               prevPresenter_->Pending();
    }
    void Beep() override {
        if (prevPresenter_) prevPresenter_->Beep();
    }

    // Keyboard (in a window only). The terminal's keys still count: Ctrl+C there ends the
    // program, and a window hidden behind others does not lock the technician out.
    std::string Inkey() override {
        Poll();
        std::string k = NextKey();
        if (!k.empty() && !drawnNote_.empty()) {
            drawnNote_.clear();
            ChooseKeyboard();
        }
        return k;
    }
    bool KeyWaiting() override {
        Poll();
        return !keys_.empty() || LeaveKeyDue() || (prevKeyboard_ && prevKeyboard_->KeyWaiting());
    }
    bool Exhausted() override {
        return keys_.empty() && !LeaveKeyDue() && (!prevKeyboard_ || prevKeyboard_->Exhausted());
    }
    bool Held(int scan) override {
        Poll();
        if (window_) return SdlKeyHeld(scan);
        return prevKeyboard_ && prevKeyboard_->Held(scan);
    }
    std::string PeekKey() override {
        Poll();
        if (!keys_.empty()) return keys_.front();
        if (LeaveKeyDue()) return kLeaveKey;
        return prevKeyboard_ ? prevKeyboard_->PeekKey() : "";
    }
    // One wait for the window and the terminal: the terminal's keyboard waits on its keys and
    // on the window's events (its display connection, see SetWindowWakeFd). A window whose
    // connection cannot be had is looked at every kKeyLookMs.
    void WaitForKey(int maxMs) override {
        if (OwnKeyDue()) return;
        if (!prevKeyboard_) return Keyboard::WaitForKey(maxMs);
        prevKeyboard_->WaitForKey(window_ && window_->EventFd() < 0 ? std::min(maxMs, kKeyLookMs) : maxMs);
    }
    void WaitForKeyIdle(int stepMs) override {
        if (OwnKeyDue()) return;
        if (!prevKeyboard_) return Keyboard::WaitForKeyIdle(stepMs);
        if (window_ && window_->EventFd() < 0) return prevKeyboard_->WaitForKey(kKeyLookMs);
        prevKeyboard_->WaitForKeyIdle(stepMs);
    }

private:
    // A key of the window's own (or its close's) is there; the window's events were taken
    // just now, so a wait that follows sleeps only until more come.
    bool OwnKeyDue() {
        Poll();
        return !keys_.empty() || LeaveKeyDue();
    }

    // The window's keys first, then the leave key owed, then the terminal's.
    std::string NextKey() {
        if (!keys_.empty()) {
            std::string k = std::move(keys_.front());
            keys_.pop_front();
            return k;
        }
        if (LeaveKeyDue()) {
            // A message up when the window was closed takes the leave key as its answer;
            // the key is still the screen's.
            if (InMessageWait())
                leaveAnswered_ = true;
            else
                leaveOwed_ = false;
            return kLeaveKey;
        }
        return prevKeyboard_ ? prevKeyboard_->Inkey() : std::string();
    }

    // Once a run, where the technician looks: why nothing is seen, and where the frames
    // go, or why they do not (the first frame is due by now). The reason is kept whole: the
    // words the row can spare go first, then a path's beginning.
    void TellOffScreen() {
        const std::string why = std::exchange(noticeWhy_, {});
        Show();
        constexpr size_t kTextWidth = kNoticeWidth - 1;
        std::string tail, name;
        if (pngDir_.empty()) {
        } else if (pngFailed_) {
            tail = ", no frames: ";
            name = PngReason();
        } else {
            tail = ", frames in ";
            name = pngDir_;
        }
        // The room a path's end needs at least to say anything ("...", a directory's name);
        // a reason why no frame is written is wanted whole too.
        constexpr size_t kNameLeast = 14;
        const size_t need = pngFailed_ ? ShownName(name).size() : std::min(ShownName(name).size(), kNameLeast);
        std::string label;
        for (const char* shown : {": graphics shown off-screen", ": off-screen", ""}) {
            label = why + shown + tail;
            if (label.size() + need <= kTextWidth) break;
        }
        notice_ = FitRow(label, name, kTextWidth, kNameLeast);
        PresentConsole();
        // As long as the message line shows a notice, and no longer: afterwards it would
        // hide the screen's own last row or a message. The key that ends it is the
        // notice's; one typed before it came is the screen's, and the notice has its time.
        if (!prevKeyboard_ || prevKeyboard_->KeyWaiting()) {
            SleepMsFixed(kNoticeMs);
        } else {
            const uint64_t end = NowUs() + static_cast<uint64_t>(kNoticeMs) * 1000;
            for (uint64_t now = NowUs(); now < end; now = NowUs()) {
                if (prevKeyboard_->KeyWaiting()) {
                    prevKeyboard_->Inkey();
                    break;
                }
                prevKeyboard_->WaitForKey(static_cast<int>((end - now + 999) / 1000));
            }
        }
        notice_.clear();
        ChooseKeyboard();
        PresentConsole();
    }

    // Why frames cannot be written, without the file's name: the notice has room for the
    // reason, and the directory is the one the technician set.
    std::string PngReason() const {
        const size_t open = pngError_.rfind(" (");
        if (open != std::string::npos && pngError_.back() == ')')
            return pngError_.substr(open + 2, pngError_.size() - open - 3);
        return pngError_;
    }

    // The screen's keys come from the window, or from the terminal straight while nothing
    // of ours waits on them: a notice still to be said, a note a key puts away.
    void ChooseKeyboard() {
        if (!open_) return;
        const bool ours = window_ || windowClosed_ || !noticeWhy_.empty() || !drawnNote_.empty();
        SetKeyboard(ours ? static_cast<Keyboard*>(this) : prevKeyboard_);
    }

    void Poll() {
        if (InterruptPending()) EndProgram(0);
        PumpWindow();
        if (!noticeWhy_.empty() && !window_) TellOffScreen();
    }

    // A window closed from the window manager is the screen's leave key (Esc, which every
    // graphics screen takes), after the keys typed in the window before it; the screen goes
    // on in the terminal until it is left, and its later modes do not open a window again.
    // The next screen may.
    void PumpWindow() {
        if (!window_) return;
        window_->Pump(keys_);
        if (!window_->Closed()) return;
        window_.reset();
        SetWindowWakeFd(-1);
        windowClosed_ = true;
        leaveOwed_ = true;
        leaveAnswered_ = false;
        textShown_ = ~0ULL;
    }

    // The leave key is owed to the screen until the screen itself reads a key; a message
    // waiting meanwhile is answered with it once, and then waits for the terminal's keys.
    bool LeaveKeyDue() const { return leaveOwed_ && !(leaveAnswered_ && InMessageWait()); }

    void WriteFrame(const std::vector<uint32_t>& rgb) {
        if (pngDir_.empty() || pngFailed_) return;
        if (rgb == lastFrame_ && canvas.Width() == lastW_) return;
        std::error_code ec;
        std::filesystem::create_directories(pngDir_, ec);
        // A run goes on after the frames already there (an earlier run's, another copy's):
        // none is written over.
        if (pngCount_ < 0) pngCount_ = HighestFrame(pngDir_);
        std::string path, bytes, error;
        bool written = EncodePng(canvas.Width(), canvas.Height(), rgb, bytes, error);
        // Each number is taken only where no file has it yet, the next one tried while another
        // copy's frame (or anything else) holds it. Any other failure is the directory's, and
        // every further number would meet it too: the frames stop there.
        while (written) {
            if (pngCount_ >= kLastFrame) {
                written = false;
                error = "no frame number left in " + pngDir_;
                break;
            }
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%04d.png", pngCount_ + 1);
            path = pngDir_ + name;
            bool taken = false;
            const FileResult r = WriteNewFileBytes(path, bytes, taken);
            if (r) break;
            if (!taken) {
                written = false;
                error = "cannot write " + path + r.Why();
                break;
            }
            ++pngCount_;
        }
        if (!written) {
            pngFailed_ = true;
            pngError_ = error;
            // The off-screen notice still to come says it, whole, where it is seen.
            if (noticeWhy_.empty()) PostNotice("Graphics frames not written: " + error);
            return;
        }
        ++pngCount_;
        lastPng_ = path;
        lastFrame_ = rgb;
        lastW_ = canvas.Width();
    }

    bool open_ = false;
    ConsolePresenter* prevPresenter_ = nullptr;
    Keyboard* prevKeyboard_ = nullptr;
    std::unique_ptr<SdlWindow> window_;
    bool windowFailed_ = false;
    bool windowClosed_ = false;  // closed by the technician while this screen is open
    bool leaveOwed_ = false;     // the close's leave key, not yet read by the screen
    bool leaveAnswered_ = false; // a message has had it as its answer
    std::deque<std::string> keys_;
    uint64_t shown_ = ~0ULL;
    uint64_t textShown_ = ~0ULL;
    std::vector<TextCell> consoleText_; // console text given while not in the 640x400 mode
    int consoleBg_ = 0;

    bool offScreenTold_ = false;
    std::string offScreenWhy_;
    std::string noticeWhy_;  // the off-screen notice still to be said, or ""
    std::string notice_;     // the notice on the message line while it is up
    std::string drawnNote_;  // what a key drew off-screen, until the next key
    std::string drawnShown_; // the note the terminal shows

    std::string pngDir_;
    bool pngDirSet_ = false;
    bool pngFailed_ = false;
    std::string pngError_;
    int pngCount_ = -1; // the number of the last frame, -1 until the directory is looked at
    std::string lastPng_;
    std::vector<uint32_t> lastFrame_;
    int lastW_ = 0;
};

GfxScreen& Screen() {
    static GfxScreen screen;
    return screen;
}

} // namespace

void SetGfxBackend(GfxBackend backend) {
    Screen().backend = backend;
}
void SetGfxPngDir(const std::string& dir) {
    Screen().SetPngDir(dir);
}
std::string GfxLastPng() {
    return Screen().LastPng();
}
bool GfxOpen(GfxMode mode, int width, int height) {
    return Screen().Open(mode, width, height);
}
void GfxClose() {
    Screen().Close(true);
}
bool GfxIsOpen() {
    return Screen().IsOpen();
}
bool GfxInWindow() {
    return Screen().InWindow();
}
Canvas& Gfx() {
    return Screen().canvas;
}
void GfxShow() {
    Screen().Show();
}
void GfxTellDrawn(const std::string& what) {
    Screen().TellDrawn(what);
}

void GfxReset() {
    Screen().Reset();
    SetGfxFont(nullptr);
}

SdlWindow* GfxWindowForTests() {
    return Screen().Window();
}

} // namespace k7q
