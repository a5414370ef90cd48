// The open graphics screen: presenter of the console, keyboard of the window, writer of
// PNG frames.
//
// SDL runs on the program's own thread: the window's events are taken on every key read
// and every frame shown, which is as often as the program looks at the keyboard. The
// program is single-threaded, so nothing else needs the window in between.
#include "platform/gfx.h"
#include "platform/gfx_sdl.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/psf.h"
#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>

namespace k7q {

namespace {

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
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
                pngDir_ = env ? env : "";
                pngDirSet_ = true;
            }
            open_ = true;
        }
        canvas.SetMode(mode, width, height);
        GfxFont(); // looked for (and its absence told) now rather than in the middle of a screen

        bool wantWindow = backend == GfxBackend::Window || (backend == GfxBackend::Auto && HaveDisplay());
        if (window_) {
            window_->Resize(canvas.Width(), canvas.Height());
        } else if (wantWindow && !windowFailed_) {
            std::string error;
            window_ = SdlWindow::Open(canvas.Width(), canvas.Height(), error);
            if (!window_) {
                windowFailed_ = true;
                PostNotice("No graphics window (" + error + "): graphics shown off-screen");
            }
        }
        if (window_)
            window_->SetTitle(GfxFont().Empty() ? "K7Q - no console font found, text not shown" : "K7Q");

        // The console's cells are the text cells of the 640x400 screen only.
        if (mode == GfxMode::Pal640x400) {
            SetConsoleObserver(this);
            AllWritten();
        } else {
            SetConsoleObserver(nullptr);
        }
        keys_.clear();
        shown_ = ~0ULL;
        SetConsolePresenter(this);
        SetKeyboard(window_ ? static_cast<Keyboard*>(this) : prevKeyboard_);
        return window_ != nullptr;
    }

    void Close(bool restore) {
        if (!open_) return;
        SetConsoleObserver(nullptr);
        window_.reset();
        if (restore) {
            SetConsolePresenter(prevPresenter_);
            SetKeyboard(prevKeyboard_);
        }
        prevPresenter_ = nullptr;
        prevKeyboard_ = nullptr;
        keys_.clear();
        open_ = false;
    }

    void Reset() {
        Close(false);
        // Nothing is restored, but nothing may go on pointing at the forgotten screen.
        if (CurrentConsolePresenter() == this) SetConsolePresenter(nullptr);
        if (&CurrentKeyboard() == this) SetKeyboard(nullptr);
        windowFailed_ = false;
        pngDir_.clear();
        pngDirSet_ = true;
        pngFailed_ = false;
        pngCount_ = 0;
        lastPng_.clear();
        lastFrame_.clear();
    }

    void SetPngDir(const std::string& dir) {
        pngDir_ = dir;
        pngDirSet_ = true;
        pngFailed_ = false;
        lastFrame_.clear();
    }

    bool IsOpen() const { return open_; }
    bool InWindow() const { return window_ != nullptr; }
    const std::string& LastPng() const { return lastPng_; }
    SdlWindow* Window() const { return window_.get(); }

    // Shows the canvas if it changed since it was last shown.
    void Show() {
        if (!open_) return;
        if (window_) window_->Pump(keys_);
        if (canvas.Version() == shown_) return;
        shown_ = canvas.Version();
        std::vector<uint32_t> rgb = canvas.Rgb();
        if (window_) window_->Show(rgb);
        WriteFrame(rgb);
    }

    // ConsoleObserver: text lands in the canvas as it is printed.
    void CellWritten(int row, int col, const Cell& cell) override {
        canvas.PutChar(row, col, cell.ch, cell.fg, cell.bg);
    }
    void AllWritten() override {
        const Console& con = Con();
        for (int r = 1; r <= kConRows; ++r)
            for (int c = 1; c <= kConCols; ++c) CellWritten(r, c, con.At(r, c));
    }

    // ConsolePresenter
    void Present(const Console& con) override {
        Show();
        // Off-screen, whatever showed the console before goes on showing its text, so a
        // technician without a display still sees the screen's words.
        if (!window_ && prevPresenter_) prevPresenter_->Present(con);
    }
    bool Pending() override { return open_ && canvas.Version() != shown_; }
    void Beep() override {
        if (prevPresenter_) prevPresenter_->Beep();
    }

    // Keyboard (in a window only). The terminal's keys still count: Ctrl+C there ends the
    // program, and a window hidden behind others does not lock the technician out.
    std::string Inkey() override {
        Poll();
        if (keys_.empty()) return prevKeyboard_ ? prevKeyboard_->Inkey() : "";
        std::string k = keys_.front();
        keys_.pop_front();
        return k;
    }
    bool KeyWaiting() override {
        Poll();
        return !keys_.empty() || (prevKeyboard_ && prevKeyboard_->KeyWaiting());
    }
    bool Held(int scan) override {
        Poll();
        return window_ && SdlKeyHeld(scan);
    }
    std::string PeekKey() override { return KeyWaiting() ? keys_.front() : ""; }

private:
    void Poll() {
        if (InterruptPending()) EndProgram(0);
        if (window_) window_->Pump(keys_);
    }

    void WriteFrame(const std::vector<uint32_t>& rgb) {
        if (pngDir_.empty() || pngFailed_) return;
        if (rgb == lastFrame_ && canvas.Width() == lastW_) return;
        std::error_code ec;
        std::filesystem::create_directories(pngDir_, ec);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%04d.png", pngCount_ + 1);
        std::string path = pngDir_ + name, error;
        if (!WritePng(path, canvas.Width(), canvas.Height(), rgb, error)) {
            pngFailed_ = true;
            PostNotice("Graphics frames not written: " + error);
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
    std::deque<std::string> keys_;
    uint64_t shown_ = ~0ULL;

    std::string pngDir_;
    bool pngDirSet_ = false;
    bool pngFailed_ = false;
    int pngCount_ = 0;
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

void GfxReset() {
    Screen().Reset();
    SetGfxFont(nullptr);
}

SdlWindow* GfxWindowForTests() {
    return Screen().Window();
}

} // namespace k7q
